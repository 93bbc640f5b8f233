// The vector body of the flat correction, compiled once per Highway target by flat_kernels.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Gives the same bytes as FlatCorrectPixels_C.
#if defined(ORVISTA_PIPELINE_FLAT_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_FLAT_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_FLAT_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_FLAT_KERNELS_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pipeline/exact_scale-inl.h"
#include "pipeline/flat_correction.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Corrects pixels[0, done) and returns done: the pixels up to the first aligned vector by the
// reference, then whole vectors. The caller finishes the rest with the reference, so this body
// never ends in a call to code built for another target.
//
// One pixel per 32-bit lane, so each lane's factor is its pixel's own and none is broadcast. The
// factor is limited below at 0, which changes no result (a negative or zero factor gives 0 for
// every value). Each channel is then rounded exactly (proof in docs/exact_scaling.md):
//   - where Highway's MulAdd is fused (HWY_NATIVE_FMA: AVX2, AVX-512, NEON, SVE), by one fused
//     multiply-add, t = value * factor + 2^23, rounded once; t clamped to 2^23 + 255 has the
//     channel in the low byte of its bits;
//   - elsewhere (SSSE3, SSE4) in double precision (ScaleExact, exact_scale-inl.h).
// The one target-specific part of the body (bench_stacking's BM_FlatCorrect_vs_before): the
// double form took 3.3, 3.0 and 1.6 times the old hand-written routine at 640 x 480, 1080p and 4K
// at the AVX-512 target (3.4 at AVX2, 1080p), the fused form 0.98-1.01.
//
// Highway's one-lane scalar target is the reference itself: there it does nothing.
inline size_t FlatVectors(uint32_t* pixels, const float* factors, size_t count) {
#if HWY_TARGET == HWY_SCALAR
  (void)pixels, (void)factors, (void)count;
  return 0;
#else
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<float, decltype(d32)> df;
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const size_t lanes = hn::Lanes(d32);
  // The pixels before the first vector-aligned one (at most a 64-byte cache line) by the
  // reference: frames are 16-byte aligned, and a load or store across two cache lines costs about
  // twice one inside a line.
  const size_t align = std::min<size_t>(lanes * sizeof(uint32_t), 64);
  const size_t misaligned = reinterpret_cast<uintptr_t>(pixels) % align;
  const size_t head =
      std::min(count, misaligned == 0 ? 0 : (align - misaligned) / sizeof(uint32_t));
  FlatCorrectPixels_C(pixels, factors, head);
  const size_t whole = head + (count - head) / lanes * lanes;
  const auto low = hn::Set(d32, 0xFFu);
  // Byte shuffles that bring green (byte 1) and red (byte 2) of each pixel to the bottom of its
  // lane, the other bytes 0 (shuffles index within 16-byte blocks: pixel k of a block starts at
  // byte 4k).
  const auto laneInBlock = hn::ShiftLeft<2>(hn::And(hn::Iota(d32, 0), hn::Set(d32, 3u)));
  const auto greenBytes = hn::BitCast(d8, hn::Add(laneInBlock, hn::Set(d32, 0x80808001u)));
  const auto redBytes = hn::BitCast(d8, hn::Add(laneInBlock, hn::Set(d32, 0x80808002u)));
  auto byteOf = [&](hn::Vec<decltype(d32)> v, hn::Vec<decltype(d8)> table) {
    return hn::BitCast(d32, hn::TableLookupBytesOr0(hn::BitCast(d8, v), table));
  };
  const auto byte3 = hn::Set(d32, 0xFF000000u);
  const auto zero = hn::Zero(df);
#if HWY_NATIVE_FMA
  const hn::RebindToSigned<decltype(d32)> di;
  const auto bias = hn::Set(df, 8388608.0f);  // 2^23
  const auto top = hn::Set(df, 8388608.0f + 255.0f);
  // value * f + 2^23 rounded once, clamped: the channel in the low byte of the bits.
  auto scale = [&](hn::Vec<decltype(d32)> value, hn::Vec<decltype(df)> f) {
    const auto t = hn::MulAdd(hn::ConvertTo(df, hn::BitCast(di, value)), f, bias);
    return hn::BitCast(d32, hn::Min(t, top));
  };
#else
  const hn::Repartition<double, decltype(d32)> dd;
  const hn::Half<decltype(df)> dfh;
#endif
  auto correct = [&](hn::Vec<decltype(d32)> v, hn::Vec<decltype(df)> f) {
    f = hn::Max(f, zero);
#if HWY_NATIVE_FMA
    // Shifting green by 8 and red by 16 also drops the 0x4B of their bits' byte 3; blue's goes
    // under byte 3 of v.
    const auto b = scale(hn::And(v, low), f);
    const auto g = hn::ShiftLeft<8>(scale(byteOf(v, greenBytes), f));
    const auto r = hn::ShiftLeft<16>(scale(byteOf(v, redBytes), f));
#else
    const auto fLo = hn::PromoteTo(dd, hn::LowerHalf(dfh, f));
    const auto fHi = hn::PromoteTo(dd, hn::UpperHalf(dfh, f));
    const auto b = ScaleExact(d32, hn::And(v, low), fLo, fHi);
    const auto g = hn::ShiftLeft<8>(ScaleExact(d32, byteOf(v, greenBytes), fLo, fHi));
    const auto r = hn::ShiftLeft<16>(ScaleExact(d32, byteOf(v, redBytes), fLo, fHi));
#endif
    return hn::IfVecThenElse(byte3, v, hn::Or(hn::Or(b, g), r));
  };
  // Each vector is loaded one step ahead: loaded in the step that uses it, GCC reads the pixels
  // from memory once per use (four times), which made a 4K frame take 1.6 times as long.
  if (whole == head) return head;
  auto v = hn::LoadU(d32, pixels + head);
  auto f = hn::LoadU(df, factors + head);
  size_t i = head;
  for (; i + lanes < whole; i += lanes) {
    const auto vNext = hn::LoadU(d32, pixels + i + lanes);
    const auto fNext = hn::LoadU(df, factors + i + lanes);
    hn::StoreU(correct(v, f), d32, pixels + i);
    v = vNext;
    f = fNext;
  }
  hn::StoreU(correct(v, f), d32, pixels + i);
  return whole;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_FLAT_KERNELS_INL_H_
