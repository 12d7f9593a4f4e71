/*
 * Lets separately loaded modules of one process find the same singleton registry. The first Get in
 * a module builds a static object that attaches the module: under a named mutex it opens a small
 * named block, creates the registry if the block holds no address, and counts the module in. When
 * that static is destroyed the module is counted out the same way, and the last one deletes the
 * registry. Later Get calls only read this module's own link and take no named mutex.
 */
#include "services/named_storage.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "platform/named_objects.h"
#include "platform/process_info.h"
#include "runtime/exception.h"
#include "runtime/tqstring.h"

namespace misc::internal {

namespace {

// Our own GUID and the dotted release: modules of one version meet, modules
// of another version keep a registry of their own.
constexpr char kObjectNamePrefix[] = "Local\\{6F1C2B8E-94D3-4A57-B0E2-3C8D71A5F9E4}_" TQ_VERSION_TAG "_";

// Holds the named mutex for the length of a scope. If the constructor throws, the destructor does
// not run, which is right because no handle was obtained.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(const std::string& objectName) {
    bool existed = false;
    handle = tq::platform::CreateNamedMutex((objectName + "_Mutex").c_str(), true, &existed);
    if (handle == nullptr) {
      throw tqException(0, tqstring("misc::internal::`anonymous-namespace'::NamedMutexLock::NamedMutexLock") +
                               tqstring(u": ") + tqstring("CreateMutex failed"));
    }
    // A mutex created by this call is owned from the start; one that already existed belongs to
    // whoever holds it, so ownership must be waited for.
    if (existed) tq::platform::WaitNamedMutex(handle);
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  ~NamedMutexLock() {
    tq::platform::ReleaseNamedMutex(handle);
    tq::platform::CloseNamedObject(handle);
  }

 private:
  tq::platform::NamedObject* handle = nullptr;
};

// This module's link; allocated by the first Get, freed when the module unloads.
detail::ModuleLink* moduleLink = nullptr;

void ReleaseModuleLink() {
  detail::ModuleLink* link = moduleLink;
  // Cleared before the teardown, so that Get answers null from here on and not a link about to be
  // deleted.
  moduleLink = nullptr;
  if (link == nullptr) return;
  try {
    link->Detach();
  } catch (...) {
    // Nothing may escape a static destructor; the storage then stays behind.
  }
  delete link;
}

// The link is published only after Attach succeeds. On failure the exception leaves the static's
// constructor in Get, so the static counts as not built and the next Get tries again.
void AttachModule() {
  auto* link = new detail::ModuleLink;
  try {
    link->Attach(NamedStorage::MakeObjectName(typeid(NamedStorage).name()));
  } catch (...) {
    delete link;
    throw;
  }
  moduleLink = link;
}

// Built by the first Get, inside the first singleton's set-up, so it is
// destroyed after the singletons' releases when the module unloads.
struct ModuleRelease {
  ModuleRelease() { AttachModule(); }
  ModuleRelease(const ModuleRelease&) = delete;
  ModuleRelease& operator=(const ModuleRelease&) = delete;
  ~ModuleRelease() { ReleaseModuleLink(); }
};

}  // namespace

NamedStorage* NamedStorage::Get() {
  // The language runs this initialisation once even when several threads arrive together; the
  // others wait until the module is attached.
  static const ModuleRelease release;
  (void)release;
  return moduleLink != nullptr ? moduleLink->Storage() : nullptr;
}

std::string NamedStorage::MakeObjectName(const std::string& typeName) {
  // The process id keeps processes of one session apart. This matters because the block holds a
  // plain address, which means something only inside the process that wrote it.
  return detail::MakeObjectName(typeName, static_cast<std::uint32_t>(tq::platform::ProcessId()));
}

namespace detail {

// Writes each byte of the type name as two hex digits, so no character of it can clash with the
// syntax of object names. Process 42 and type name "Ab" give a name ending in "42_[4162]".
std::string MakeObjectName(const std::string& typeName, std::uint32_t processId) {
  std::string name = kObjectNamePrefix;
  name += std::to_string(processId);
  name += "_[";
  for (const char c : typeName) {
    char hex[3];
    // The cast through unsigned char stops a negative char from being sign-extended: byte 0xE9
    // gives "e9", which with the terminator just fits the three-character buffer.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    name += hex;
  }
  name += "]";
  return name;
}

FileMapping::FileMapping(const std::string& objectName) {
  if (objectName.empty()) throw std::invalid_argument("FileMapping: name");
  bool existed = false;
  handle = tq::platform::CreateNamedBlock(objectName.c_str(), size, &existed);
  if (handle == nullptr) throw std::bad_alloc();
  view = static_cast<SharedBlock*>(tq::platform::NamedBlockData(handle));
  if (view == nullptr) {
    // The destructor does not run for a constructor that throws, so the handle has to be closed
    // here.
    tq::platform::CloseNamedObject(handle);
    throw std::bad_alloc();
  }
  created = !existed;  // a new block comes zeroed
}

FileMapping::~FileMapping() { tq::platform::CloseNamedObject(handle); }

// Closes the block without counting the module out; only Detach does that.
ModuleLink::~ModuleLink() { delete mapping; }

NamedStorage* ModuleLink::Attach(const std::string& objectName) {
  // Held until the return, so testing for a storage, creating it and counting the module form one
  // step for all modules.
  NamedMutexLock lock(objectName);
  auto* m = new FileMapping(objectName);
  SharedBlock* block = m->View();
  // Zero means either a fresh block or one whose last module has counted out while a handle was
  // still open. Both start again at zero modules; two modules attaching in turn then give 1 and 2.
  if (block->storage == 0) {
    block->modules = 0;
    block->storage = reinterpret_cast<std::uintptr_t>(new NamedStorage);
  }
  ++block->modules;
  name = objectName;
  mapping = m;
  storage = reinterpret_cast<NamedStorage*>(static_cast<std::uintptr_t>(block->storage));
  return storage;
}

void ModuleLink::Detach() {
  // A link that is not attached has nothing to undo, so a second Detach does nothing.
  if (mapping == nullptr) return;
  {
    NamedMutexLock lock(name);
    SharedBlock* block = mapping->View();
    // The address is zeroed along with the deletion, still under the mutex. A module that opens
    // the block before the handle below is closed thus builds a new storage and does not pick up a
    // deleted one.
    if (--block->modules <= 0) {
      delete reinterpret_cast<NamedStorage*>(static_cast<std::uintptr_t>(block->storage));
      block->storage = 0;
    }
  }
  storage = nullptr;
  delete mapping;
  mapping = nullptr;
  name.clear();
}

}  // namespace detail

bool ReadManifestResource(const void* /*module*/, std::int32_t type, const char* /*name*/,
                          const std::string& resource, std::string& out) {
  constexpr std::int32_t kManifest = 24;
  if (type != kManifest) return true;
  // Only a manifest changes out; for other types it keeps what the caller had in it.
  out = resource;
  return false;
}

}  // namespace misc::internal
