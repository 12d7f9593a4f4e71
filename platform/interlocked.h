// Interlocked operations on a 32-bit word and the processor yield, as the
// spin lock of the shared pointer needs them.
//
// Callers may rely on: every operation is atomic and a full memory barrier
// (sequentially consistent); Yield gives up the rest of the time slice.
#pragma once

#include <cstdint>

namespace tq::platform {

inline std::uint32_t InterlockedCompareExchange(volatile std::uint32_t* dest, std::uint32_t exchange,
                                                std::uint32_t comparand) {
  std::uint32_t expected = comparand;
  __atomic_compare_exchange_n(dest, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;
}
inline std::uint32_t InterlockedExchange(volatile std::uint32_t* dest, std::uint32_t value) {
  return __atomic_exchange_n(dest, value, __ATOMIC_SEQ_CST);
}
inline std::uint32_t InterlockedExchangeAdd(volatile std::uint32_t* dest, std::uint32_t addend) {
  return __atomic_fetch_add(dest, addend, __ATOMIC_SEQ_CST);
}
inline std::uint32_t InterlockedIncrement(volatile std::uint32_t* dest) {
  return __atomic_add_fetch(dest, 1u, __ATOMIC_SEQ_CST);
}
inline std::uint32_t InterlockedDecrement(volatile std::uint32_t* dest) {
  return __atomic_sub_fetch(dest, 1u, __ATOMIC_SEQ_CST);
}
void YieldProcessor();

}  // namespace tq::platform
