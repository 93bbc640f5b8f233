// The vector body of the stacking combination (average and minimum of n frames), compiled once
// per Highway target by combine_kernels.cpp (foreach_target.h includes this file again for each
// target, hence the toggle guard instead of #pragma once). Gives the same bytes as
// CombineAverage_C and CombineMinimum_C.
#if defined(ORVISTA_PIPELINE_COMBINE_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_COMBINE_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_COMBINE_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_COMBINE_KERNELS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/kernel_tuning.h"
#include "pipeline/combine_scratch.h"
#include "pipeline/exact_scale-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

// What one pass of the combination reads and where its streams go on.
struct TCombinePass {
  const uint32_t* const* Frames;      // the pass's frames
  size_t First, Length;               // the chunk
  const uint32_t* const* NextFrames;  // the frames of the pass after this one
  int32_t NextCount;
  size_t NextFirst;  // and its chunk
  size_t Count;      // pixels of the whole range (nothing is fetched beyond)
};

// The blue, green and red sums (or minima) of one vector of pixels, one pixel per 32-bit lane,
// scaled exactly (ScaleExact) into dst; byte 3 of dst kept.
template <class D32>
HWY_INLINE void StoreScaled(D32 d32, hn::Vec<D32> b, hn::Vec<D32> g, hn::Vec<D32> r, double f,
                            uint32_t* dst) {
  const hn::Repartition<double, D32> dd;
  const auto fd = hn::Set(dd, f);
  const auto bq = ScaleExact(d32, b, fd, fd);
  const auto gq = ScaleExact(d32, g, fd, fd);
  const auto rq = ScaleExact(d32, r, fd, fd);
  const auto rgb = hn::Or(hn::Or(bq, hn::ShiftLeft<8>(gq)), hn::ShiftLeft<16>(rq));
  const auto byte3 = hn::Set(d32, 0xFF000000u);
  hn::StoreU(hn::IfVecThenElse(byte3, hn::LoadU(d32, dst), rgb), d32, dst);
}

// One pass over a chunk with F frames; the first pass starts the sums, the last one scales them
// into out instead of keeping them. acc: two vectors of sums (one of minima) per vector of pixels.
// The sums are 16-bit lanes: per pixel, blue (low half of its 32 bits) and red in one vector,
// green and byte 3 in the other; a minimum is the pixels' bytes.
template <bool Minimum, int F, bool FirstPass, bool LastPass>
HWY_NOINLINE void CombinePass(const TCombinePass& p, uint32_t* acc, double f, uint32_t* out) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint16_t, decltype(d32)> d16;
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const size_t lanes = hn::Lanes(d32);
  const auto lowByte = hn::Set(d16, uint16_t{0x00FF});
  const auto lowHalf = hn::Set(d32, 0xFFFFu);
  const auto lowByte32 = hn::Set(d32, 0xFFu);
  const uint32_t* const* frames = p.Frames;
  for (size_t j = 0; j < p.Length; j += lanes) {
    const size_t at = p.First + j;
    // Every stream's lines once per 64 bytes, kCombinePrefetch pixels ahead.
    if ((j & 15) == 0) {
      const size_t ahead = j + kCombinePrefetch;
      if (ahead < p.Length) {
        for (int k = 0; k < F; ++k) hwy::Prefetch(frames[k] + at + kCombinePrefetch);
        if (LastPass) hwy::Prefetch(out + at + kCombinePrefetch);
      } else if (p.NextFirst + (ahead - p.Length) < p.Count) {
        const size_t next = p.NextFirst + (ahead - p.Length);
        for (int32_t k = 0; k < p.NextCount; ++k) hwy::Prefetch(p.NextFrames[k] + next);
      }
    }
    if (Minimum) {
      auto m = FirstPass ? hn::Set(d8, uint8_t{0xFF})
                         : hn::LoadU(d8, reinterpret_cast<const uint8_t*>(acc + j));
      for (int k = 0; k < F; ++k)
        m = hn::Min(m, hn::LoadU(d8, reinterpret_cast<const uint8_t*>(frames[k] + at)));
      if (LastPass) {
        const auto v = hn::BitCast(d32, m);
        StoreScaled(d32, hn::And(v, lowByte32), hn::And(hn::ShiftRight<8>(v), lowByte32),
                    hn::And(hn::ShiftRight<16>(v), lowByte32), f, out + at);
      } else {
        hn::StoreU(m, d8, reinterpret_cast<uint8_t*>(acc + j));
      }
    } else {
      uint16_t* sums = reinterpret_cast<uint16_t*>(acc + 2 * j);
      auto br = FirstPass ? hn::Zero(d16) : hn::LoadU(d16, sums);
      auto gx = FirstPass ? hn::Zero(d16) : hn::LoadU(d16, sums + 2 * lanes);
      for (int k = 0; k < F; ++k) {
        const auto v = hn::BitCast(d16, hn::LoadU(d32, frames[k] + at));
        br = hn::Add(br, hn::And(v, lowByte));
        gx = hn::Add(gx, hn::ShiftRight<8>(v));
      }
      if (LastPass) {
        const auto br32 = hn::BitCast(d32, br);
        StoreScaled(d32, hn::And(br32, lowHalf), hn::And(hn::BitCast(d32, gx), lowHalf),
                    hn::ShiftRight<16>(br32), f, out + at);
      } else {
        hn::StoreU(br, d16, sums);
        hn::StoreU(gx, d16, sums + 2 * lanes);
      }
    }
  }
}

template <bool Minimum, int F>
HWY_INLINE void RunPass(bool firstPass, bool lastPass, const TCombinePass& p, uint32_t* acc,
                        double f, uint32_t* out) {
  if (firstPass) {
    if (lastPass) return CombinePass<Minimum, F, true, true>(p, acc, f, out);
    return CombinePass<Minimum, F, true, false>(p, acc, f, out);
  }
  if (lastPass) return CombinePass<Minimum, F, false, true>(p, acc, f, out);
  CombinePass<Minimum, F, false, false>(p, acc, f, out);
}

template <bool Minimum>
HWY_INLINE void RunPass(int32_t frames, bool firstPass, bool lastPass, const TCombinePass& p,
                        uint32_t* acc, double f, uint32_t* out) {
  static_assert(kCombineFramesPerPass >= 1 && kCombineFramesPerPass <= 4);
  switch (frames) {
    case 1:
      return RunPass<Minimum, 1>(firstPass, lastPass, p, acc, f, out);
    case 2:
      return RunPass<Minimum, 2>(firstPass, lastPass, p, acc, f, out);
    case 3:
      return RunPass<Minimum, 3>(firstPass, lastPass, p, acc, f, out);
    default:
      return RunPass<Minimum, 4>(firstPass, lastPass, p, acc, f, out);
  }
}

#endif  // HWY_TARGET != HWY_SCALAR

// Combines pixels [0, done) of the n frames into out and returns done, a whole number of vectors;
// the caller finishes the rest with the reference, so this body never ends in a call to code
// built for another target. Nothing is done (0) for n < 1 and, for the average, for n above
// kMaxVectorSumFrames, whose sums do not fit 16-bit lanes.
//
// The frames are taken chunk by chunk (kCombineChunk pixels, whose sums stay in the second-level
// cache) and added kCombineFramesPerPass at a time; the last pass scales straight into out. Every
// frame's lines are fetched ahead, on into the next pass's frames near a run's end: the
// prefetchers alone do not keep that many streams going.
//
// Highway's one-lane scalar target has no 16-bit lanes in a pixel; there the reference does all.
template <bool Minimum>
inline size_t CombineVectors(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                             size_t count, TCombineScratch::TBuffers& scratch) {
#if HWY_TARGET == HWY_SCALAR
  (void)frames, (void)n, (void)f, (void)out, (void)count, (void)scratch;
  return 0;
#else
  if (n < 1 || (!Minimum && n > kMaxVectorSumFrames)) return 0;
  const hn::ScalableTag<uint32_t> d32;
  const size_t lanes = hn::Lanes(d32);
  const size_t whole = count / lanes * lanes;
  if (whole == 0) return 0;
  uint32_t* acc = scratch.Sums((Minimum ? 1 : 2) * std::min(kCombineChunk, whole));
  const double fd = VectorScaleFactor(f);
  for (size_t first = 0; first < whole; first += kCombineChunk) {
    const size_t length = std::min(kCombineChunk, whole - first);
    for (int32_t k0 = 0; k0 < n; k0 += kCombineFramesPerPass) {
      const int32_t frameCount = std::min(kCombineFramesPerPass, n - k0);
      const int32_t k1 = k0 + frameCount;
      TCombinePass p{
          frames + k0, first, length, frames + k1, std::min(kCombineFramesPerPass, n - k1),
          first,       whole};
      if (k1 == n) {  // the next pass is the first one of the next chunk
        p.NextFrames = frames;
        p.NextCount = std::min(kCombineFramesPerPass, n);
        p.NextFirst = first + length;
      }
      RunPass<Minimum>(frameCount, k0 == 0, k1 == n, p, acc, fd, out);
    }
  }
  return whole;
#endif
}

inline size_t CombineAverageVectors(const uint32_t* const* frames, int32_t n, float f,
                                    uint32_t* out, size_t count,
                                    TCombineScratch::TBuffers& scratch) {
  return CombineVectors<false>(frames, n, f, out, count, scratch);
}

inline size_t CombineMinimumVectors(const uint32_t* const* frames, int32_t n, float f,
                                    uint32_t* out, size_t count,
                                    TCombineScratch::TBuffers& scratch) {
  return CombineVectors<true>(frames, n, f, out, count, scratch);
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_COMBINE_KERNELS_INL_H_
