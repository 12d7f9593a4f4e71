// The pointer's allocations made to fail one by one: whatever fails, the
// object handed over is destroyed and nothing stays allocated.
#include <gtest/gtest.h>

#include "runtime/autopointer.h"
#include "tests/support/counting_allocator.h"

namespace {

using tqtest::allocator::failCountdown;
using tqtest::allocator::liveAllocations;
using tqtest::allocator::totalAllocations;

using misc::tqAutoPointer;

// Has no virtual destructor, so deleting a PlainDerived through this type would not be valid; the
// object must be destroyed as the type it was created with.
struct PlainBase {
  int tag = 0;
};
// The counter belongs to the test and must outlive the object, as the destructor writes to it.
struct PlainDerived : PlainBase {
  explicit PlainDerived(int* deaths) : deaths(deaths) {}
  ~PlainDerived() { ++*deaths; }
  int* deaths;
};

void FreeDerived(PlainBase* p) { delete static_cast<PlainDerived*>(p); }

TEST(AutoPointerAllocation, AFailedAllocationDestroysTheObject) {
  // Construction makes two allocations, so each is made to fail in turn.
  for (int failing = 1; failing <= 2; ++failing) {
    int deaths = 0;
    PlainDerived* raw = new PlainDerived(&deaths);
    // Taken while the object is alive, so before - 1 afterwards means the object is gone and
    // nothing else remains.
    const long before = liveAllocations.load();
    bool threw = false;
    failCountdown = failing;
    try {
      tqAutoPointer<PlainBase> p(raw);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Switched off before the checks, which may allocate themselves.
    failCountdown = 0;
    EXPECT_TRUE(threw) << "allocation " << failing;
    EXPECT_EQ(deaths, 1) << "allocation " << failing;
    EXPECT_EQ(liveAllocations.load(), before - 1) << "allocation " << failing;
  }
}

TEST(AutoPointerAllocation, AFailedAllocationCallsTheCustomDeleter) {
  for (int failing = 1; failing <= 2; ++failing) {
    int deaths = 0;
    PlainDerived* raw = new PlainDerived(&deaths);
    const long before = liveAllocations.load();
    bool threw = false;
    failCountdown = failing;
    try {
      // The same two failures with a deleter given; the object must still die exactly once.
      tqAutoPointer<PlainBase> p(raw, &FreeDerived);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    failCountdown = 0;
    EXPECT_TRUE(threw) << "allocation " << failing;
    EXPECT_EQ(deaths, 1) << "allocation " << failing;
    EXPECT_EQ(liveAllocations.load(), before - 1) << "allocation " << failing;
  }
}

TEST(AutoPointerAllocation, OwnershipAllocatesTwoObjectsAndCopiesNone) {
  int deaths = 0;
  PlainDerived* raw = new PlainDerived(&deaths);
  // Read after the object is created, so only the pointer's own allocations count.
  const long start = totalAllocations.load();
  {
    tqAutoPointer<PlainBase> p(raw);
    EXPECT_EQ(totalAllocations.load() - start, 2);
    tqAutoPointer<PlainBase> copy(p);
    tqAutoPointer<PlainBase> other;
    other = copy;
    tqAutoPointer<PlainBase> moved(std::move(other));
    // Still two: copying, assigning and moving share the existing ownership.
    EXPECT_EQ(totalAllocations.load() - start, 2);
  }
  // Four pointers have left the scope, yet the object died once.
  EXPECT_EQ(deaths, 1);
}

}  // namespace
