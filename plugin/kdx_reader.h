// The host's KDX reader library, reached only at run time: its constructor and
// member functions are resolved with dlsym by their mangled names and called
// through function pointers; the plug-in never links against it. Objects are
// destroyed through their virtual destructor.
#pragma once

#include <cstdint>

#include "host/kdxreader/KDXReader.h"
#include "platform/module_loader.h"
#include "runtime/tqstring.h"

namespace detail {

// The reader operations the import calls; member functions take the object first.
struct KdxReaderApi {
  void (*construct)(void* self, std::int32_t mode);
  bool (*open)(void* self, const std::wstring& path, bool read);
  bool (*readHeader)(void* self, KDXHeader& header);
  bool (*readVector)(void* self, KDXVector3d& vector);
  bool (*readPolygon)(void* self, KDXIndexPoly& polygon);
};

// Resolves every operation from module; false when one does not resolve.
bool ResolveKdxReaderApi(const tq::platform::ModuleHandle& module, KdxReaderApi& api);

// The process's one binding, made from module at the first call and kept, with
// a reference of its own to that module, for the rest of the process; null
// when it could not be made.
const KdxReaderApi* BindKdxReader(const tq::platform::ModuleHandle& module);

// One reader object (a UtCompressedKDXfstream), alive from construction to
// destruction of this wrapper.
class KdxReader {
 public:
  explicit KdxReader(const KdxReaderApi& api);
  KdxReader(const KdxReader&) = delete;
  KdxReader& operator=(const KdxReader&) = delete;
  ~KdxReader();

  bool Open(const misc::tqstring& path);
  bool Read(KDXHeader& header) { return api->readHeader(object, header); }
  bool Read(KDXVector3d& vector) { return api->readVector(object, vector); }
  bool Read(KDXIndexPoly& polygon) { return api->readPolygon(object, polygon); }

  // Reader objects alive in this process (for tests).
  static int LiveCount();

 private:
  const KdxReaderApi* api;
  void* object;
};

}  // namespace detail
