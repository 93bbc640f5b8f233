// The vector body of progressive stacking, compiled once per Highway target by
// progressive_kernels.cpp (foreach_target.h includes this file again for each target, hence the
// toggle guard instead of #pragma once). Gives the same bytes as AccumulatePixels_C.
#if defined(ORVISTA_PIPELINE_PROGRESSIVE_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_PROGRESSIVE_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_PROGRESSIVE_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_PROGRESSIVE_KERNELS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/kernel_tuning.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

// Up to this count the blend (d * n + r) div (n + 1) is one weighted sum and one exact division
// in 16-bit lanes: d * n + r stays below 2^15, and for m = n + 1 <= 128 the quotient
// floor(N / m) of any N <= 255 * m is the high half of N * Magic shifted right by Shift, with
// Magic = ceil(2^(15 + s) / m) below 2^16 and Shift = s - 1, s = ceil(log2 m): the product's
// excess N * (Magic * m - 2^(15 + s)) / 2^(15 + s) stays below 1 / m (the tests check every N
// and m). From this count on the byte form below takes over.
inline constexpr int32_t kMaxWeightedBlendCount = 127;

struct TWeightedBlend {
  uint16_t Magic;
  int Shift;

  static TWeightedBlend For(int32_t n) {
    const int32_t m = n + 1;
    int s = 0;
    while ((1 << s) < m) ++s;
    const uint32_t k = 1u << (15 + s);
    return {static_cast<uint16_t>((k + static_cast<uint32_t>(m) - 1) / static_cast<uint32_t>(m)),
            s - 1};
  }
};

// For n >= kMaxWeightedBlendCount in bytes: with m = n + 1 >= 128 the quotient floor((r - d) / m)
// of |r - d| <= 255 is 1 where r - d >= m, -1 where d > r, and -2 where d - r > m, so d plus that
// comes from saturating byte differences alone:
//   d + [(r -sat d) -sat (m - 1) > 0] - [(d -sat r) > 0] - [(d -sat r) -sat m > 0]
// (each [x > 0] is min(x, 1)). For m above 255 the limits are 255, which makes the first and last
// terms 0, as they are.
struct TByteBlend {
  uint8_t MMinus1;  // min(m - 1, 255)
  uint8_t M;        // min(m, 255)

  static TByteBlend For(int32_t n) {
    const int64_t m = static_cast<int64_t>(n) + 1;
    return {static_cast<uint8_t>(std::min<int64_t>(m - 1, 255)),
            static_cast<uint8_t>(std::min<int64_t>(m, 255))};
  }
};

// Blends display[0, count) (count a whole number of vectors) with blend(d, r), a function of
// the two pixel vectors whose byte 3 is then taken from d. With 64-byte vectors both arrays are
// fetched kAccumulatePrefetch pixels ahead, once per vector; narrower vectors fetch nothing. The
// one width-specific rule of the body (bench_stacking's BM_Progressive_vs_before, new / old
// routine): at AVX-512 without the hints 1.11-1.52 (worst at 4K), with them 0.97-1.08; at AVX2
// (1080p) with a hint per cache line 1.5-1.9, without 0.99-1.01. Each vector is loaded one step
// ahead:
// loaded in the step that uses it, GCC reads it from memory once per use (three times for the
// display, twice for the frame), which made a 4K blend take 1.8 times as long.
template <class D32, class Blend>
HWY_INLINE void BlendVectors(D32 d32, uint32_t* display, const uint32_t* frame, size_t count,
                             const Blend& blend) {
  if (count == 0) return;
  const size_t lanes = hn::Lanes(d32);
  const bool prefetch = lanes * sizeof(uint32_t) >= 64;
  const auto byte3 = hn::Set(d32, 0xFF000000u);
  auto d = hn::LoadU(d32, display);
  auto r = hn::LoadU(d32, frame);
  size_t i = 0;
  for (; i + lanes < count; i += lanes) {
    if (prefetch && i + kAccumulatePrefetch < count) {
      hwy::Prefetch(display + i + kAccumulatePrefetch);
      hwy::Prefetch(frame + i + kAccumulatePrefetch);
    }
    const auto dNext = hn::LoadU(d32, display + i + lanes);
    const auto rNext = hn::LoadU(d32, frame + i + lanes);
    hn::StoreU(hn::IfVecThenElse(byte3, d, blend(d, r)), d32, display + i);
    d = dNext;
    r = rNext;
  }
  hn::StoreU(hn::IfVecThenElse(byte3, d, blend(d, r)), d32, display + i);
}

#endif  // HWY_TARGET != HWY_SCALAR

// Blends display[0, done) and returns done, a whole number of vectors; the caller finishes the
// rest with the reference, so this body never ends in a call to code built for another target.
// Negative counts are left to the reference (0).
//
// n = 0 takes the frame's channels; 1 <= n <= kMaxWeightedBlendCount the weighted sum in 16-bit
// lanes (each lane one channel: blue and red in the even lanes, green and byte 3 in the odd
// ones); larger n the saturating byte differences.
//
// Highway's one-lane scalar target has no 16-bit lanes in a pixel; there the reference does all.
inline size_t AccumulateVectors(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
#if HWY_TARGET == HWY_SCALAR
  (void)display, (void)frame, (void)count, (void)n;
  return 0;
#else
  if (n < 0) return 0;
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint16_t, decltype(d32)> d16;
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const size_t whole = count / hn::Lanes(d32) * hn::Lanes(d32);
  using V32 = hn::Vec<decltype(d32)>;
  if (n == 0) {
    BlendVectors(d32, display, frame, whole, [](V32, V32 r) { return r; });
  } else if (n <= kMaxWeightedBlendCount) {
    const TWeightedBlend c = TWeightedBlend::For(n);
    const auto weight = hn::Set(d16, static_cast<uint16_t>(n));
    const auto magic = hn::Set(d16, c.Magic);
    const auto lowByte = hn::Set(d16, uint16_t{0x00FF});
    const int shift = c.Shift;
    BlendVectors(d32, display, frame, whole, [&](V32 d, V32 r) {
      const auto d16v = hn::BitCast(d16, d);
      const auto r16v = hn::BitCast(d16, r);
      const auto even = hn::Add(hn::Mul(hn::And(d16v, lowByte), weight), hn::And(r16v, lowByte));
      const auto odd = hn::Add(hn::Mul(hn::ShiftRight<8>(d16v), weight), hn::ShiftRight<8>(r16v));
      const auto qe = hn::ShiftRightSame(hn::MulHigh(even, magic), shift);
      const auto qo = hn::ShiftRightSame(hn::MulHigh(odd, magic), shift);
      return hn::BitCast(d32, hn::Or(qe, hn::ShiftLeft<8>(qo)));
    });
  } else {
    const TByteBlend c = TByteBlend::For(n);
    const auto mMinus1 = hn::Set(d8, c.MMinus1);
    const auto m = hn::Set(d8, c.M);
    const auto one = hn::Set(d8, uint8_t{1});
    BlendVectors(d32, display, frame, whole, [&](V32 d32v, V32 r32v) {
      const auto d = hn::BitCast(d8, d32v);
      const auto r = hn::BitCast(d8, r32v);
      const auto above = hn::SaturatedSub(r, d);
      const auto below = hn::SaturatedSub(d, r);
      const auto up = hn::Min(hn::SaturatedSub(above, mMinus1), one);
      const auto down = hn::Add(hn::Min(below, one), hn::Min(hn::SaturatedSub(below, m), one));
      return hn::BitCast(d32, hn::Sub(hn::Add(d, up), down));
    });
  }
  return whole;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_PROGRESSIVE_KERNELS_INL_H_
