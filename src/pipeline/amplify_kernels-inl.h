// The vector body of the output amplification, compiled once per Highway target by
// amplify_kernels.cpp (foreach_target.h includes this file again for each target, hence the
// toggle guard instead of #pragma once). Gives the same bytes as AmplifyPixels_C.
#if defined(ORVISTA_PIPELINE_AMPLIFY_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_AMPLIFY_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_AMPLIFY_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_AMPLIFY_KERNELS_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pipeline/stack_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// min(x, 255) in 16-bit lanes. The one width-specific line of the body (bench_stages'
// BM_Amplify_vs_before, new / old routine): with 512-bit vectors the minimum instruction is the
// faster form (x - sat(x - 255) gave 1.28 at 640 x 480 instead of 1.00); with 256 and 128 bits
// the subtraction is (1080p at the AVX2 target 0.83 instead of 1.25, at SSSE3, where Highway
// emulates the minimum with a compare and a select, 0.85 instead of 1.60).
template <class D, class V>
HWY_INLINE V ClampTo255(D d, V x) {
  const V max = hn::Set(d, uint16_t{255});
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  return hn::Min(x, max);
#else
  return hn::Sub(x, hn::SaturatedSub(x, max));
#endif
}

// Amplifies pixels[0, done) and returns done: the pixels up to the first vector-aligned one (at
// most 64 bytes, a cache line) by the reference, then whole vectors. The caller finishes the
// rest with the reference, so this body never ends in a call to code built for another target.
//
// Per 16-bit lane (two channels): each byte times the factor clamped to 0..255 fits 16 bits,
// and min(product, 255) is the reference's clamp, since any factor of 255 or more saturates
// every non-zero channel as 255 itself does, and a factor below 1 gives 0 either way. Byte 3 is
// multiplied by 1.
//
// Highway's one-lane scalar target (the only scalar one GCC 12 compiles) has no 16-bit lanes
// within a 32-bit vector; there the reference does all the work.
inline size_t AmplifyVectors(uint32_t* pixels, size_t count, int32_t factor) {
#if HWY_TARGET == HWY_SCALAR
  (void)pixels;
  (void)count;
  (void)factor;
  return 0;
#else
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint16_t, decltype(d32)> d16;
  const size_t lanes = hn::Lanes(d32);
  const size_t align = std::min<size_t>(lanes * sizeof(uint32_t), 64);
  const size_t misaligned = reinterpret_cast<uintptr_t>(pixels) % align;
  const size_t head =
      std::min(count, misaligned == 0 ? 0 : (align - misaligned) / sizeof(uint32_t));
  AmplifyPixels_C(pixels, head, factor);
  const size_t end = head + (count - head) / lanes * lanes;

  const uint32_t k = static_cast<uint32_t>(std::clamp(factor, 0, 255));
  // Even bytes (blue, red) are all multiplied by k; of the odd ones green is, byte 3 by 1, which
  // keeps it as it was.
  const auto mulEven = hn::Set(d16, static_cast<uint16_t>(k));
  const auto mulOdd = hn::BitCast(d16, hn::Set(d32, (1u << 16) | k));
  const auto lowByte = hn::Set(d16, uint16_t{0x00FF});
  auto amplify = [&](decltype(hn::Zero(d32)) v) {
    const auto v16 = hn::BitCast(d16, v);
    const auto even = ClampTo255(d16, hn::Mul(hn::And(v16, lowByte), mulEven));
    const auto odd = ClampTo255(d16, hn::Mul(hn::ShiftRight<8>(v16), mulOdd));
    return hn::BitCast(d32, hn::Or(even, hn::ShiftLeft<8>(odd)));
  };
  // Each vector is loaded one step ahead: loaded in the step that uses it, GCC reads it from
  // memory once per use, which made a 4K frame (beyond the last-level cache) 16% slower.
  if (head < end) {
    auto v = hn::LoadU(d32, pixels + head);
    size_t i = head;
    for (; i + lanes < end; i += lanes) {
      const auto next = hn::LoadU(d32, pixels + i + lanes);
      hn::StoreU(amplify(v), d32, pixels + i);
      v = next;
    }
    hn::StoreU(amplify(v), d32, pixels + i);
  }
  return end;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_AMPLIFY_KERNELS_INL_H_
