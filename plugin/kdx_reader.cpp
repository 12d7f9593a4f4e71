/*
 * Binds the reader library's functions by symbol name and wraps one reader object built in raw
 * memory. ResolveKdxReaderApi fills the function table, BindKdxReader does so once for the
 * process, and each KdxReader passes its object as the first argument of calls through that table.
 * A KdxReader stores only a pointer to the table, which must therefore outlive it.
 */
#include "plugin/kdx_reader.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

namespace detail {

namespace {

std::atomic<int> liveReaders{0};

// Leaves function untouched when the symbol is missing. Nothing compares F with the symbol's real
// signature, so the KdxReaderApi fields and the mangled names must be changed together.
template <class F>
bool Resolve(const tq::platform::ModuleHandle& module, const char* symbol, F& function) {
  void* address = tq::platform::FindModuleSymbol(module, symbol);
  if (!address) return false;
  function = reinterpret_cast<F>(address);
  return true;
}

}  // namespace

bool ResolveKdxReaderApi(const tq::platform::ModuleHandle& module, KdxReaderApi& api) {
  // Filled separately so that api keeps its old contents unless every symbol resolves.
  KdxReaderApi found{};
  const bool ok =
      Resolve(module, "_ZN22UtCompressedKDXfstreamC1Ei", found.construct) &&
      Resolve(module, "_ZN19UtCompressedfstream4OpenERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEEb",
              found.open) &&
      Resolve(module, "_ZN22UtCompressedKDXfstream4ReadER9KDXHeader", found.readHeader) &&
      Resolve(module, "_ZN22UtCompressedKDXfstream4ReadER11KDXVector3d", found.readVector) &&
      Resolve(module, "_ZN22UtCompressedKDXfstream4ReadER12KDXIndexPoly", found.readPolygon);
  if (ok) api = found;
  return ok;
}

const KdxReaderApi* BindKdxReader(const tq::platform::ModuleHandle& module) {
  // Never destroyed: the binding and its module reference last for the process.
  struct Binding {
    KdxReaderApi api{};
    tq::platform::ModuleHandle module;
    bool bound = false;
  };
  static Binding* binding = new Binding;
  static std::once_flag once;
  // A failed first attempt counts too: later calls return null whatever module they pass.
  std::call_once(once, [&module] {
    if (ResolveKdxReaderApi(module, binding->api)) {
      binding->module = module;
      binding->bound = true;
    }
  });
  return binding->bound ? &binding->api : nullptr;
}

KdxReader::KdxReader(const KdxReaderApi& readerApi) : api(&readerApi), object(nullptr) {
  void* memory = ::operator new(sizeof(UtCompressedKDXfstream));
  try {
    api->construct(memory, kKdxReaderMode);
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
  // Set only after construct succeeds; if it throws, the memory is released above, and neither the
  // destructor nor the live count is involved.
  object = memory;
  ++liveReaders;
}

KdxReader::~KdxReader() {
  // Slot 0 of the object's virtual table is the complete-object destructor;
  // the memory is ours.
  using Destructor = void (*)(void*);
  // The object's first word is the address of its virtual table.
  Destructor destroy = (*static_cast<Destructor* const*>(object))[0];
  destroy(object);
  ::operator delete(object);
  --liveReaders;
}

bool KdxReader::Open(const misc::tqstring& path) {
  // One UTF-16 unit per wchar_t, as the reader expects.
  const std::wstring wide(path.begin(), path.end());
  return api->open(object, wide, true);
}

int KdxReader::LiveCount() { return liveReaders.load(); }

}  // namespace detail
