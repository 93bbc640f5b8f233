// The vector body of the subtraction's plain routine, compiled once per Highway target by
// subtract_kernels.cpp (foreach_target.h includes this file again for each target, hence the
// toggle guard instead of #pragma once). Gives the same bytes as SubtractPixels_C.
#if defined(ORVISTA_PIPELINE_SUBTRACT_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_SUBTRACT_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_SUBTRACT_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_SUBTRACT_KERNELS_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pipeline/subtract_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Subtracts pixels [0, done) and returns done: the pixels up to the first vector-aligned one of
// out (at most 64 bytes, a cache line) by the reference, then whole vectors, two per step. The
// caller finishes the rest with the reference, so this body never ends in a call to code built
// for another target. Each vector's loads come before its store, so out may be in.
//
// Per byte: saturating in - frame is the reference's "a > b ? a - b : 0"; byte 3 is then
// cleared by one mask per pixel lane.
//
// Highway's one-lane scalar target (the only scalar one GCC 12 compiles) has no byte lanes
// within a 32-bit pixel; there the reference does all the work.
inline size_t SubtractVectors(const uint32_t* in, const uint32_t* frame, uint32_t* out,
                              size_t count) {
#if HWY_TARGET == HWY_SCALAR
  (void)in;
  (void)frame;
  (void)out;
  (void)count;
  return 0;
#else
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const size_t lanes = hn::Lanes(d32);
  const size_t align = std::min<size_t>(lanes * sizeof(uint32_t), 64);
  const size_t misaligned = reinterpret_cast<uintptr_t>(out) % align;
  const size_t head =
      misaligned % sizeof(uint32_t) != 0
          ? 0
          : std::min(count, misaligned == 0 ? 0 : (align - misaligned) / sizeof(uint32_t));
  SubtractPixels_C(in, frame, out, head);
  const auto colours = hn::Set(d32, 0x00FFFFFFu);
  auto subtract = [&](size_t i) {
    const auto a = hn::LoadU(d8, reinterpret_cast<const uint8_t*>(in + i));
    const auto b = hn::LoadU(d8, reinterpret_cast<const uint8_t*>(frame + i));
    return hn::And(hn::BitCast(d32, hn::SaturatedSub(a, b)), colours);
  };
  size_t i = head;
  for (; i + 2 * lanes <= count; i += 2 * lanes) {
    const auto v0 = subtract(i);
    const auto v1 = subtract(i + lanes);
    hn::StoreU(v0, d32, out + i);
    hn::StoreU(v1, d32, out + i + lanes);
  }
  if (i + lanes <= count) {
    hn::StoreU(subtract(i), d32, out + i);
    i += lanes;
  }
  return i;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_SUBTRACT_KERNELS_INL_H_
