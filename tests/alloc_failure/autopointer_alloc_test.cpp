// The pointer's allocations made to fail one by one: whatever fails, the
// object handed over is destroyed and nothing stays allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/autopointer.h"

namespace {

std::atomic<long> liveAllocations{0};
std::atomic<long> totalAllocations{0};
std::atomic<int> failCountdown{0};  // 0: off; n: the n-th allocation from now fails

void* Allocate(std::size_t n) {
  if (failCountdown.load() > 0 && failCountdown.fetch_sub(1) == 1) throw std::bad_alloc();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++liveAllocations;
  ++totalAllocations;
  return p;
}

void Free(void* p) noexcept {
  if (!p) return;
  --liveAllocations;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using misc::tqAutoPointer;

struct PlainBase {
  int tag = 0;
};
struct PlainDerived : PlainBase {
  explicit PlainDerived(int* deaths) : deaths(deaths) {}
  ~PlainDerived() { ++*deaths; }
  int* deaths;
};

void FreeDerived(PlainBase* p) { delete static_cast<PlainDerived*>(p); }

TEST(AutoPointerAllocation, AFailedAllocationDestroysTheObject) {
  for (int failing = 1; failing <= 2; ++failing) {
    int deaths = 0;
    PlainDerived* raw = new PlainDerived(&deaths);
    const long before = liveAllocations.load();
    bool threw = false;
    failCountdown = failing;
    try {
      tqAutoPointer<PlainBase> p(raw);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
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
  const long start = totalAllocations.load();
  {
    tqAutoPointer<PlainBase> p(raw);
    EXPECT_EQ(totalAllocations.load() - start, 2);
    tqAutoPointer<PlainBase> copy(p);
    tqAutoPointer<PlainBase> other;
    other = copy;
    tqAutoPointer<PlainBase> moved(std::move(other));
    EXPECT_EQ(totalAllocations.load() - start, 2);
  }
  EXPECT_EQ(deaths, 1);
}

}  // namespace
