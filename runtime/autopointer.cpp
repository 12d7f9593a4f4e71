/*
 * Ends shared ownership: the count changes under the block's spin lock, and the last release
 * destroys the object, if still owned, then the deleter and the block.
 */
#include "runtime/autopointer.h"

#include "runtime/exception.h"

namespace misc {
namespace detail {

WindowsInterlocked& WindowsInterlocked::operator=(const WindowsInterlocked&) { return *this; }
WindowsInterlocked& WindowsInterlocked::operator=(WindowsInterlocked&&) { return *this; }
void WindowsInterlocked::Yield() { tq::platform::YieldProcessor(); }

deleterBase::~deleterBase() = default;
void* deleterBase::GetDeleter(const std::type_info&) const { return nullptr; }

void DropReference(RefCountBlock* b) noexcept {
  if (!b) return;
  AcquireBlock(b);
  if (b->count != 0 && --b->count != 0) {
    ReleaseBlock(b);
    return;
  }
  // The object goes first, under the lock; then the deleter and the block.
  if (b->owns) b->deleter->Delete();
  // The lock is a field of the block, so it has to be released before the block is deleted.
  ReleaseBlock(b);
  delete b->deleter;
  delete b;
}

RefCountBlock* NewBlock(deleterBase* d) {
  try {
    return new RefCountBlock{1, true, d, 0u};
  } catch (...) {
    d->Delete();
    delete d;
    throw;
  }
}

void ThrowNullPointerAccess() { throw tqException(0, u"Accessing TQ_NULL pointer", nullptr); }

}  // namespace detail
}  // namespace misc
