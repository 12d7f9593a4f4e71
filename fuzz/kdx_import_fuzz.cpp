// The KDX import through the stand-in reader library: the input is the file
// the reader opens. Whatever it holds, the import answers a mesh with the
// units asked for whose triangles name its points.
//
// Input: one byte of choices (bit 0: inch units), then the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/module_loader.h"
#include "plugin/kdx_import.h"
#include "plugin/kdx_reader.h"
#include "runtime/exception.h"

namespace {

using measures::tqUnitsFactory;

const detail::KdxReaderApi& Api() {
  static detail::KdxReaderApi api;
  static const tq::platform::ModuleHandle module = [] {
    tq::platform::ModuleHandle m = tq::platform::LoadModule(tqfuzz::Units(TQ_KDX_READER_LIBRARY, false).view());
    if (!m || !detail::ResolveKdxReaderApi(m, api)) tqfuzz::Fail("the reader library does not load", TQ_KDX_READER_LIBRARY);
    return m;
  }();
  (void)module;
  return api;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tqfuzz::Input in(data, size);
  const tqUnitsFactory::Units units = in.Bit() ? tqUnitsFactory::INCH : tqUnitsFactory::METRIC;
  const std::string path = tqfuzz::WriteScratchFile("mesh.kdx", in.Rest());
  const detail::KdxReaderApi& api = Api();
  try {
    const detail::KdxMeshPtr mesh = detail::ReadKdxMeshFile(api, tqfuzz::Units(path, false), units);
    tqfuzz::Check(!mesh.IsNull(), "the import answered no mesh");
    tqfuzz::Check(mesh->GetUnits() == units, "the mesh has other units");
    tqfuzz::CheckMesh(*mesh, "KDX mesh");
  } catch (const misc::tqException& e) {
    tqfuzz::Check(e.GetErrorCode() == 3514, "undocumented error code", std::to_string(e.GetErrorCode()));
  }
  tqfuzz::Check(detail::KdxReader::LiveCount() == 0, "a reader object outlived the import");
  return 0;
}
