#include "geometry/grid_snap.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/mesh_passes.h"
#include "platform/processor_features.h"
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

// The kernel for W doubles (2W floats) a step; W = 2 is the base vector
// width, wider ones are built for processors that have them.
template <int W>
struct Lanes;
#define TQ_SNAP_LANES(W)                                                      \
  template <>                                                                 \
  struct Lanes<W> {                                                           \
    using F = float __attribute__((vector_size(4 * W)));   /* W floats */     \
    using D = double __attribute__((vector_size(8 * W)));  /* W doubles */    \
    using L = std::int64_t __attribute__((vector_size(8 * W)));               \
    using FF = float __attribute__((vector_size(8 * W)));  /* 2W floats */    \
    using I = std::int32_t __attribute__((vector_size(8 * W)));               \
  };
TQ_SNAP_LANES(2)
TQ_SNAP_LANES(4)
TQ_SNAP_LANES(8)
#undef TQ_SNAP_LANES

// n a multiple of 2W, at most kLanes. Two passes over the block: the
// remainders in double, W at a time, then the rounding in float, 2W at a
// time.
template <int W>
[[gnu::always_inline]] inline bool SnapFloatsWith(const float* in, std::size_t n, float s, float* out) {
  using F = typename Lanes<W>::F;
  using D = typename Lanes<W>::D;
  using L = typename Lanes<W>::L;
  using FF = typename Lanes<W>::FF;
  using I = typename Lanes<W>::I;
  const D sd = D{} + static_cast<double>(s);
  // Multiplying by the rounded reciprocal is within 2^-52 of the quotient:
  // below 2^51 that is less than a half, so the whole number nearest to it
  // is still floor(m / s) or one more.
  const double reciprocal = 1.0 / static_cast<double>(s);
  const D inverse = D{} + reciprocal;
  const D zero = {};
  const D big = D{} + 0x1p52;  // adding and taking it away rounds to a whole number
  const D split = D{} + 0x1p81;
  alignas(64) float remainder[kLanes];
  for (std::size_t i = 0; i < n; i += W) {
    F a;
    std::memcpy(&a, in + i, sizeof a);
    const D wide = __builtin_convertvector(a, D);
    const D md = reinterpret_cast<D>(reinterpret_cast<L>(wide) & 0x7FFFFFFFFFFFFFFFll);
    const D ratio = md * inverse;
    // The nearest whole number: floor(m / s) or one more.
    const D q = (ratio + big) - big;
    const D qh = (q + split) - split;
    const D ql = q - qh;
    const D r0 = (md - qh * sd) - ql * sd;
    // One step back where q was one more (a bit mask: the vector comparison
    // gives all ones or zero). Never -0: the differences of equal values
    // are +0.
    const D r = r0 + reinterpret_cast<D>(reinterpret_cast<L>(sd) & (r0 < zero));
    const F rf = __builtin_convertvector(r, F);
    std::memcpy(remainder + i, &rf, sizeof rf);
  }
  // The quotient grows with the magnitude: the largest one tells whether
  // every value of the block is in range (and finite).
  I largest = {};
  const FF sf = FF{} + s;
  const FF half = FF{} + s * 0.5f;
  for (std::size_t i = 0; i < n; i += 2 * W) {
    I bits;
    std::memcpy(&bits, in + i, sizeof bits);
    const I magnitudeBits = bits & 0x7FFFFFFF;
    const I larger = magnitudeBits > largest;
    largest = (magnitudeBits & larger) | (largest & ~larger);
    FF rf;
    const FF m = reinterpret_cast<FF>(magnitudeBits);
    std::memcpy(&rf, remainder + i, sizeof rf);
    const I down = rf < half;
    const I snappedBits = (reinterpret_cast<I>(m - rf) & down) | (reinterpret_cast<I>((sf - rf) + m) & ~down);
    // The sign of the value; zero of either sign stays as it is.
    I result = (snappedBits & 0x7FFFFFFF) | (bits & static_cast<std::int32_t>(0x80000000u));
    const I isZero = magnitudeBits == 0;
    result = (bits & isZero) | (result & ~isZero);
    std::memcpy(out + i, &result, sizeof result);
  }
  std::int32_t top = 0;
  for (int k = 0; k < 2 * W; ++k) top = std::max(top, static_cast<std::int32_t>(largest[k]));
  float most;
  std::memcpy(&most, &top, sizeof most);
  return top <= 0x7F7FFFFF && static_cast<double>(most) * reciprocal < 0x1p51;
}

// Blocks of kLanes values, each snapped by the kernel or, where a value is
// out of its range, one value at a time.
template <int W>
[[gnu::always_inline]] inline void SnapFloatBlocks(const float* in, std::size_t n, float step, float* out) {
  const std::size_t whole = n & ~std::size_t{2 * W - 1};
  for (std::size_t start = 0; start < whole; start += kLanes) {
    const std::size_t count = std::min(kLanes, whole - start);
    // The block's values as they came: out may be in.
    alignas(64) float lane[kLanes];
    std::memcpy(lane, in + start, count * sizeof(float));
    if (!SnapFloatsWith<W>(lane, count, step, out + start)) {
      for (std::size_t i = 0; i < count; ++i) out[start + i] = RoundValue(lane[i], step);
    }
  }
  for (std::size_t i = whole; i < n; ++i) out[i] = RoundValue(in[i], step);
}

void SnapFloatsBase(const float* in, std::size_t n, float step, float* out) { SnapFloatBlocks<2>(in, n, step, out); }

[[gnu::target("avx2")]] void SnapFloatsAvx2(const float* in, std::size_t n, float step, float* out) {
  SnapFloatBlocks<4>(in, n, step, out);
}

[[gnu::target("avx512f,avx512dq,avx512vl,avx512bw")]] void SnapFloatsAvx512(const float* in, std::size_t n,
                                                                          float step, float* out) {
  SnapFloatBlocks<8>(in, n, step, out);
}

}  // namespace

void SnapValues(const float* in, std::size_t n, float step, float* out) {
  static const SnapKernel widest = HasSnapKernel(SnapKernel::kWide512)   ? SnapKernel::kWide512
                                   : HasSnapKernel(SnapKernel::kWide256) ? SnapKernel::kWide256
                                                                         : SnapKernel::kBase;
  SnapValues(in, n, step, out, widest);
}

bool HasSnapKernel(SnapKernel kernel) {
  switch (kernel) {
    case SnapKernel::kBase: return true;
    case SnapKernel::kWide256: return tq::platform::ProcessorHas(tq::platform::VectorWidth::k256);
    case SnapKernel::kWide512: return tq::platform::ProcessorHas(tq::platform::VectorWidth::k512);
  }
  return false;
}

// The same array or apart: a step writes a value before it reads the next.
template <class T>
bool SameOrApart(const T* in, std::size_t n, const T* out) {
  return in == out || out + n <= in || in + n <= out;
}

void SnapValues(const float* in, std::size_t n, float step, float* out, SnapKernel kernel) {
  assert(SameOrApart(in, n, out) && "in and out are the same array or apart");
  assert(HasSnapKernel(kernel) && "a kernel this processor has");
  if (step == 0.0f) {
    if (in != out) std::memmove(out, in, n * sizeof(float));
    return;
  }
  if (!(step > 0.0f) || !std::isfinite(step)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = RoundValue(in[i], step);
    return;
  }
  switch (kernel) {
    case SnapKernel::kWide512: return SnapFloatsAvx512(in, n, step, out);
    case SnapKernel::kWide256: return SnapFloatsAvx2(in, n, step, out);
    case SnapKernel::kBase: break;
  }
  SnapFloatsBase(in, n, step, out);
}

void SnapValues(const double* in, std::size_t n, double step, double* out) {
  assert(SameOrApart(in, n, out) && "in and out are the same array or apart");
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
