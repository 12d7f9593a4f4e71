// misc::tqScopedSingleton<T>: this module's access to the process's one
// instance of T, kept in the per-process shared registry (NamedStorage).
//
// Callers may rely on:
//  - Get creates or finds the instance on the module's first call
//    (thread-safe) and answers the same pointer in every module of the
//    process built from the same library version;
//  - when the module unloads (or the process exits), its reference is
//    released and Get answers null from then on, so code running in a later
//    static destructor must check for null instead of using a freed object.
#pragma once

#include <atomic>
#include <string>
#include <typeinfo>
#include <utility>

#include "runtime/export.h"
#include "services/named_storage.h"

namespace misc {

template <class T, class U = void>
class TQ_HIDDEN tqScopedSingleton {
 public:
  template <class V>
  struct TagFactory {
    struct Tag {};
  };

  // The process's instance of T; null once this module released it.
  static T* Get() {
    // A static object, so its destructor runs when this module unloads
    // (dlclose or exit), before the registry's own release.
    static const Releaser releaser{Attach()};
    (void)releaser;
    return instance.load(std::memory_order_acquire);
  }

  // The registry key: the same text in every module of one version.
  static std::string Key() { return typeid(std::pair<T, typename TagFactory<void>::Tag>).name(); }

 private:
  struct Releaser {
    bool attached;
    ~Releaser() {
      if (attached) Release();
    }
  };

  static bool Attach() {
    internal::NamedStorage* storage = internal::NamedStorage::Get();
    if (storage == nullptr) return false;
    registry = storage;
    instance.store(storage->GetInstance<T>(Key()), std::memory_order_release);
    return true;
  }

  static void Release() {
    T* held = instance.exchange(nullptr, std::memory_order_acq_rel);
    if (held != nullptr && registry != nullptr) registry->template ReleaseInstance<T>(Key());
  }

  static inline std::atomic<T*> instance{nullptr};
  static inline internal::NamedStorage* registry = nullptr;
};

}  // namespace misc
