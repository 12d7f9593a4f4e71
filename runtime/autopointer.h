// misc::tqAutoPointer<T>: shared ownership with a counted control block.
//
// Copies of one pointer may be made, assigned and released on different
// threads at once; a spin lock in the block serialises the count. The held
// object itself is never locked. One pointer object must not be written by one
// thread while another reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "platform/interlocked.h"
#include "runtime/export.h"

namespace misc {
namespace detail {

// The interlocked word operations the spin lock is built on. Each is a full
// memory barrier.
class TQ_API WindowsInterlocked {
 public:
  WindowsInterlocked() = default;
  WindowsInterlocked(const WindowsInterlocked&) = default;
  WindowsInterlocked& operator=(const WindowsInterlocked&);
  WindowsInterlocked& operator=(WindowsInterlocked&&);

  // Stores exchange when *dest equals comparand; answers the previous value.
  static std::uint32_t CompareExchange(volatile std::uint32_t* dest, std::uint32_t exchange,
                                       std::uint32_t comparand) {
    return tq::platform::InterlockedCompareExchange(dest, exchange, comparand);
  }
  // Answers the new value.
  static std::uint32_t Decrement(volatile std::uint32_t* dest) {
    return tq::platform::InterlockedDecrement(dest);
  }
  // Answers the previous value.
  static std::uint32_t Exchange(volatile std::uint32_t* dest, std::uint32_t value) {
    return tq::platform::InterlockedExchange(dest, value);
  }
  // Answers the previous value.
  static std::uint32_t ExchangeAdd(volatile std::uint32_t* dest, std::uint32_t addend) {
    return tq::platform::InterlockedExchangeAdd(dest, addend);
  }
  // Answers the new value.
  static std::uint32_t Increment(volatile std::uint32_t* dest) {
    return tq::platform::InterlockedIncrement(dest);
  }
  // Gives up the rest of the calling thread's time slice.
  static void Yield();
};

// Destroys the held object; owned by the control block.
class TQ_API deleterBase {
 public:
  deleterBase() = default;
  deleterBase(const deleterBase&) = delete;
  deleterBase& operator=(const deleterBase&) = delete;
  virtual ~deleterBase();
  virtual void Delete() = 0;
  // The stored deleter function when its type is the one asked for, else null.
  virtual void* GetDeleter(const std::type_info& type) const;
};

template <class T>
class pointerDeleter : public deleterBase {
 public:
  explicit pointerDeleter(T* p) : object(p) {}
  void Delete() override { delete object; }

 private:
  T* object;
};

template <class T, class D>
class customDeleter : public deleterBase {
 public:
  customDeleter(D f, T* p) : function(f), object(p) {}
  void Delete() override { function(object); }
  void* GetDeleter(const std::type_info& type) const override {
    return type == typeid(D) ? const_cast<void*>(static_cast<const void*>(&function)) : nullptr;
  }

 private:
  D function;
  T* object;
};

struct RefCountBlock {
  std::int32_t count;
  bool owns;
  deleterBase* deleter;
  std::uint32_t lock;
};

inline void AcquireBlock(RefCountBlock* b) {
  while (WindowsInterlocked::CompareExchange(&b->lock, 1u, 0u) != 0u) WindowsInterlocked::Yield();
}
inline void ReleaseBlock(RefCountBlock* b) { WindowsInterlocked::Exchange(&b->lock, 0u); }

// Adds one reference to a block (null: nothing).
inline void AddReference(RefCountBlock* b) {
  if (!b) return;
  AcquireBlock(b);
  ++b->count;
  ReleaseBlock(b);
}

// Drops one reference; the last one destroys the object (when owned), the
// deleter and the block.
TQ_API void DropReference(RefCountBlock* b) noexcept;

// Makes a block for a deleter; on failure the deleter (and with it the
// object) is destroyed before the failure propagates.
TQ_API RefCountBlock* NewBlock(deleterBase* d);

[[noreturn]] TQ_API void ThrowNullPointerAccess();

}  // namespace detail

template <class T>
class tqAutoPointer {
 public:
  tqAutoPointer() noexcept : block(nullptr), object(nullptr) {}
  tqAutoPointer(std::nullptr_t) noexcept : block(nullptr), object(nullptr) {}

  // Takes ownership of p. The object is deleted as the type it was handed
  // over as, so a class without a virtual destructor is destroyed correctly.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  tqAutoPointer(U* p) : block(nullptr), object(nullptr) {
    if (!p) return;
    detail::deleterBase* d;
    try {
      d = new detail::pointerDeleter<U>(p);
    } catch (...) {
      delete p;
      throw;
    }
    block = detail::NewBlock(d);
    object = p;
  }

  // Takes ownership of p; the last release calls f(p).
  template <class D>
  tqAutoPointer(T* p, D f) : block(nullptr), object(nullptr) {
    if (!p) return;
    detail::deleterBase* d;
    try {
      d = new detail::customDeleter<T, D>(f, p);
    } catch (...) {
      f(p);
      throw;
    }
    block = detail::NewBlock(d);
    object = p;
  }

  tqAutoPointer(const tqAutoPointer& other) noexcept : block(other.block), object(other.object) {
    detail::AddReference(block);
  }
  tqAutoPointer(tqAutoPointer&& other) noexcept : block(other.block), object(other.object) {
    other.block = nullptr;
    other.object = nullptr;
  }
  ~tqAutoPointer() { detail::DropReference(block); }

  // The new reference is taken before the old one is dropped: the old object
  // may own the source (node = node->next).
  tqAutoPointer& operator=(const tqAutoPointer& other) noexcept {
    if (this == &other) return *this;
    detail::RefCountBlock* b = other.block;
    T* o = other.object;
    detail::AddReference(b);
    detail::RefCountBlock* old = block;
    block = b;
    object = o;
    detail::DropReference(old);
    return *this;
  }
  tqAutoPointer& operator=(tqAutoPointer&& other) noexcept {
    if (this == &other) return *this;
    detail::RefCountBlock* old = block;
    block = other.block;
    object = other.object;
    other.block = nullptr;
    other.object = nullptr;
    detail::DropReference(old);
    return *this;
  }

  T* operator->() const {
    if (!object) detail::ThrowNullPointerAccess();
    return object;
  }
  T& operator*() const {
    if (!object) detail::ThrowNullPointerAccess();
    return *object;
  }

  bool IsNull() const noexcept { return object == nullptr; }
  T* Get() const noexcept { return object; }

  int GetRefCount() const noexcept {
    if (!block) return 0;
    detail::AcquireBlock(block);
    const int n = block->count;
    detail::ReleaseBlock(block);
    return n;
  }

  // From now on no release destroys the object; the caller keeps its lifetime.
  void DropOwnership() {
    if (!block) detail::ThrowNullPointerAccess();
    detail::AcquireBlock(block);
    block->owns = false;
    detail::ReleaseBlock(block);
  }

 private:
  detail::RefCountBlock* block;
  T* object;
};

}  // namespace misc
