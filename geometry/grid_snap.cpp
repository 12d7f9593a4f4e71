#include "geometry/grid_snap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/mesh_passes.h"
#include "platform/wide_remainder.h"

namespace cadcam {
namespace detail {
namespace {

// (x * 2^k) mod d for x < d, 1 <= k <= 64: one 128-by-64-bit remainder.
inline std::uint64_t ShiftMod(std::uint64_t x, int k, std::uint64_t d) {
  const std::uint64_t hi = k == 64 ? x : x >> (64 - k);
  const std::uint64_t lo = k == 64 ? 0 : x << k;
  return tq::platform::RemainderOf128(hi, lo, d);
}

// 2^e for e in T's range, normal or subnormal.
template <class T>
T Pow2(int e) {
  constexpr int kMant = std::numeric_limits<T>::digits - 1;
  constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
  const FloatWord<T> bits =
      e >= 1 - kBias ? FloatWord<T>(e + kBias) << kMant : FloatWord<T>(1) << (e + kBias - 1 + kMant);
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The remainder of m / s exactly as std::fmod gives it (the remainder is
// always exact), from the integer significands: the C library's loop takes a
// step per bit of the exponent difference, which made snapping the slow part.
template <class T>
T Remainder(T m, T s) {
  if (!(s > T(0)) || !std::isfinite(s) || !std::isfinite(m) || !(m >= T(0))) return std::fmod(m, s);
  if (m < s) return m;
  // Quotients below 2^52 come out of the double division exact or one off,
  // and m - q s, a multiple of the unit of s below s in magnitude, is exact
  // in one fused step; the rare rest goes the integer way.
  const double md = m, sd = s;
  const double ratio = md / sd;
  if (ratio < 4503599627370496.0) {
    const double q = static_cast<double>(static_cast<std::int64_t>(ratio));
    // A float step times a quotient below 2^29 is exact in double, so the
    // plain product serves; otherwise the fused form.
    double r = (sizeof(T) == 4 && ratio < 536870912.0) ? md - q * sd : std::fma(-q, sd, md);
    if (r < 0) r += sd;
    if (r >= 0 && r < sd) return static_cast<T>(r);
  }
  constexpr int kMant = std::numeric_limits<T>::digits - 1;
  constexpr int kBias = std::numeric_limits<T>::max_exponent - 1;
  constexpr FloatWord<T> kFraction = (FloatWord<T>(1) << kMant) - 1;
  const FloatWord<T> mb = RawBits(m), sb = RawBits(s);
  int em = static_cast<int>(mb >> kMant), es = static_cast<int>(sb >> kMant);
  std::uint64_t mm = mb & kFraction, ms = sb & kFraction;
  if (em) {
    mm |= std::uint64_t{1} << kMant;
  } else {
    em = 1;
  }
  if (es) {
    ms |= std::uint64_t{1} << kMant;
  } else {
    es = 1;
  }
  // m = mm 2^(em - kBias - kMant), s = ms 2^(es - kBias - kMant), em >= es.
  std::uint64_t x = mm % ms;
  for (int d = em - es; d > 0;) {
    const int k = d < 64 ? d : 64;
    x = ShiftMod(x, k, ms);
    d -= k;
  }
  return static_cast<T>(x) * Pow2<T>(es - kBias - kMant);  // exact: x < ms
}

template <class T>
T RoundValue(T a, T s) {
  if (a == T(0)) return a;
  const T m = std::fabs(a);
  const T sign = a / m;
  const T r = Remainder(m, s);
  if (r < s * T(0.5)) return (m - r) * sign;
  return ((s - r) + m) * sign;
}

template <class T>
tqTPoint3d<T> RoundPoint(const tqTPoint3d<T>& p, T s) {
  if (s == T(0)) return p;
  return tqTPoint3d<T>(RoundValue(p.x, s), RoundValue(p.y, s), RoundValue(p.z, s));
}

// Snapping of a block of floats with the exact remainder done in double,
// branch-free, four values at a time: for a float m and a float step s with
// m / s below 2^51, the double quotient rounded to a whole number q is
// floor(m / s) or one more, and with q split into a multiple of 2^29 and a
// rest of at most 2^28, both products and both differences are exact in
// double. The remainder is then
// the exact one (that of the C library), and the rounding steps are those of
// RoundToGrid in float. Blocks with a value outside that range (not finite,
// or too large for the step) are snapped one value at a time.
constexpr std::size_t kLanes = 256;

using F2 = float __attribute__((vector_size(8)));
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
using L2 = std::int64_t __attribute__((vector_size(16)));

// n a multiple of 4, at most kLanes. Two passes over the block: the
// remainders in double, two at a time, then the rounding in float, four at
// a time.
bool SnapFloats(const float* in, std::size_t n, float s, float* out) {
  const D2 sd = {s, s};
  // Multiplying by the rounded reciprocal is within 2^-52 of the quotient:
  // below 2^51 that is less than a half, so the whole number nearest to it
  // is still floor(m / s) or one more.
  const double reciprocal = 1.0 / static_cast<double>(s);
  const D2 inverse = {reciprocal, reciprocal};
  const D2 zero = {0, 0};
  const D2 big = {0x1p52, 0x1p52};  // adding and taking it away rounds to a whole number
  const D2 split = {0x1p81, 0x1p81};
  float remainder[kLanes];
  for (std::size_t i = 0; i < n; i += 2) {
    F2 a;
    std::memcpy(&a, in + i, sizeof a);
    const D2 wide = __builtin_convertvector(a, D2);
    L2 wideBits;
    std::memcpy(&wideBits, &wide, sizeof wideBits);
    wideBits &= 0x7FFFFFFFFFFFFFFFll;
    D2 md;
    std::memcpy(&md, &wideBits, sizeof md);
    const D2 ratio = md * inverse;
    // The nearest whole number: floor(m / s) or one more.
    const D2 q = (ratio + big) - big;
    const D2 qh = (q + split) - split;
    const D2 ql = q - qh;
    const D2 r0 = (md - qh * sd) - ql * sd;
    // One step back where q was one more (a bit mask: the vector comparison
    // gives all ones or zero). Never -0: the differences of equal values
    // are +0.
    const D2 r = r0 + reinterpret_cast<D2>(reinterpret_cast<L2>(sd) & (r0 < zero));
    const F2 rf = __builtin_convertvector(r, F2);
    std::memcpy(remainder + i, &rf, sizeof rf);
  }
  // The quotient grows with the magnitude: the largest one tells whether
  // every value of the block is in range (and finite).
  I4 largest = {0, 0, 0, 0};
  const F4 sf = {s, s, s, s};
  const float h = s * 0.5f;
  const F4 half = {h, h, h, h};
  for (std::size_t i = 0; i < n; i += 4) {
    I4 bits;
    std::memcpy(&bits, in + i, sizeof bits);
    const I4 magnitudeBits = bits & 0x7FFFFFFF;
    const I4 larger = magnitudeBits > largest;
    largest = (magnitudeBits & larger) | (largest & ~larger);
    F4 m, rf;
    std::memcpy(&m, &magnitudeBits, sizeof m);
    std::memcpy(&rf, remainder + i, sizeof rf);
    const I4 down = rf < half;
    const I4 snappedBits = (reinterpret_cast<I4>(m - rf) & down) | (reinterpret_cast<I4>((sf - rf) + m) & ~down);
    // The sign of the value; zero of either sign stays as it is.
    I4 result = (snappedBits & 0x7FFFFFFF) | (bits & static_cast<std::int32_t>(0x80000000u));
    const I4 isZero = magnitudeBits == 0;
    result = (bits & isZero) | (result & ~isZero);
    std::memcpy(out + i, &result, sizeof result);
  }
  const std::int32_t top = std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
  float most;
  std::memcpy(&most, &top, sizeof most);
  return top <= 0x7F7FFFFF && static_cast<double>(most) * reciprocal < 0x1p51;
}

}  // namespace

void SnapValues(const float* in, std::size_t n, float step, float* out) {
  if (step == 0.0f) {
    if (in != out) std::memmove(out, in, n * sizeof(float));
    return;
  }
  if (!(step > 0.0f) || !std::isfinite(step)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = RoundValue(in[i], step);
    return;
  }
  const std::size_t whole = n & ~std::size_t{3};
  for (std::size_t start = 0; start < whole; start += kLanes) {
    const std::size_t count = std::min(kLanes, whole - start);
    float lane[kLanes];
    std::memcpy(lane, in + start, count * sizeof(float));
    if (!SnapFloats(lane, count, step, out + start)) {
      for (std::size_t i = 0; i < count; ++i) out[start + i] = RoundValue(lane[i], step);
    }
  }
  for (std::size_t i = whole; i < n; ++i) out[i] = RoundValue(in[i], step);
}

void SnapValues(const double* in, std::size_t n, double step, double* out) {
  if (step == 0.0) {
    if (in != out) std::memmove(out, in, n * sizeof(double));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = RoundValue(in[i], step);
}

}  // namespace detail

float RoundToGrid(float value, float step) { return detail::RoundValue(value, step); }
double RoundToGrid(double value, double step) { return detail::RoundValue(value, step); }
tqTPoint3d<float> RoundToGrid(const tqTPoint3d<float>& point, float step) { return detail::RoundPoint(point, step); }
tqTPoint3d<double> RoundToGrid(const tqTPoint3d<double>& point, double step) {
  return detail::RoundPoint(point, step);
}

}  // namespace cadcam
