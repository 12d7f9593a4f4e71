// misc::internal::NamedStorage: the one registry of named singletons of the
// process, shared by every module built from the same library version.
//
// Each module carries its own (hidden) copy of this code. The modules meet
// through a 16-byte named block holding the module count and the storage's
// address; a named mutex of the same name + "_Mutex" serialises the set-up
// and the teardown. The object name joins our GUID, the version tag, the
// process id and the storage's type name, so another library version gets a
// registry of its own.
//
// Callers may rely on:
//  - Get answers the process's storage from this module's first call until
//    the module unloads, and null afterwards;
//  - GetInstance / ReleaseInstance count references per key: the first
//    creates T with its default constructor, the last deletes it;
//  - an instance created by one module may be deleted by another.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "runtime/export.h"

namespace tq::platform {
struct NamedObject;
}

namespace misc::internal {

class TQ_HIDDEN NamedStorage {
 public:
  struct Entry {
    std::int32_t count = 0;
    void* instance = nullptr;
  };

  // The process's storage; null once this module has released it at unload.
  static NamedStorage* Get();

  // The instance kept under key, created as T on first use; one reference.
  template <class T>
  T* GetInstance(const std::string& key) {
    std::lock_guard<std::mutex> guard(mutex);
    Entry& e = map[key];
    if (e.instance == nullptr) {
      e.count = 0;
      e.instance = new T();
    }
    ++e.count;
    return static_cast<T*>(e.instance);
  }

  // Drops one reference of key; the last one deletes the instance as T.
  template <class T>
  void ReleaseInstance(const std::string& key) {
    std::lock_guard<std::mutex> guard(mutex);
    auto it = map.find(key);
    if (it == map.end()) return;
    if (--it->second.count < 1) {
      delete static_cast<T*>(it->second.instance);
      map.erase(it);
    }
  }

  // The object name of the current process for a type name.
  static std::string MakeObjectName(const std::string& typeName);

 private:
  std::map<std::string, Entry> map;
  std::mutex mutex;
};

namespace detail {

std::string MakeObjectName(const std::string& typeName, std::uint32_t processId);

// The shared block's layout.
struct SharedBlock {
  std::int32_t modules;
  std::int32_t reserved;
  std::uint64_t storage;  // address of the NamedStorage, 0 when none
};
static_assert(sizeof(SharedBlock) == 16, "the shared block has 16 bytes");

// One module's handle and view of the shared block.
class TQ_HIDDEN FileMapping {
 public:
  // Empty name: std::invalid_argument "FileMapping: name"; a block that
  // cannot be created or mapped: std::bad_alloc.
  explicit FileMapping(const std::string& objectName);
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  SharedBlock* View() const { return view; }
  bool Created() const { return created; }

 private:
  tq::platform::NamedObject* handle = nullptr;
  std::size_t size = sizeof(SharedBlock);
  SharedBlock* view = nullptr;
  bool created = false;
};

// One module's attachment to the storage named objectName: Attach counts the
// module in (creating the storage when there is none), Detach counts it out
// (deleting the storage with the last module).
class TQ_HIDDEN ModuleLink {
 public:
  ModuleLink() = default;
  ModuleLink(const ModuleLink&) = delete;
  ModuleLink& operator=(const ModuleLink&) = delete;
  ~ModuleLink();

  NamedStorage* Attach(const std::string& objectName);
  void Detach();
  NamedStorage* Storage() const { return storage; }

 private:
  std::string name;
  FileMapping* mapping = nullptr;
  NamedStorage* storage = nullptr;
};

}  // namespace detail

// Enumeration callback for a module's resources: copies a manifest's bytes
// (type 24) into out and stops; answers true to go on for any other type.
// resource holds the resource's bytes.
bool ReadManifestResource(const void* module, std::int32_t type, const char* name,
                          const std::string& resource, std::string& out);

}  // namespace misc::internal
