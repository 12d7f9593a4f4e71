// The remainder of a 128-bit number by a 64-bit one: the step that exact
// remainders of wide floating-point exponents are built from.
//
// Callers may rely on: RemainderOf128(hi, lo, d) is (hi * 2^64 + lo) mod d for
// d > 0 and hi < d (the quotient then fits 64 bits); nothing is thrown.
#pragma once

#include <cstdint>

namespace tq::platform {

inline std::uint64_t RemainderOf128(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) noexcept {
#if defined(__x86_64__)
  // One divide instruction; the portable form below calls a library routine.
  std::uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  (void)q;
  return r;
#else
  const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
  return static_cast<std::uint64_t>(n % d);
#endif
}

}  // namespace tq::platform
