// The vector body of the channel histogram, compiled once per Highway target by
// histogram_kernels.cpp (foreach_target.h includes this file again for each target, hence the
// toggle guard instead of #pragma once). Gives the same counts as HistogramPixels_C.
#if defined(ORVISTA_PIPELINE_HISTOGRAM_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_HISTOGRAM_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_HISTOGRAM_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_HISTOGRAM_KERNELS_INL_H_
#endif

#include <hwy/aligned_allocator.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "pipeline/histogram_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Counts pixels[0, done) into tables (kHistogramCopies x kHistogramCopyStride counts, added to)
// and returns done, a whole number of vectors; the caller counts the rest by the reference.
//
// Per vector, the three channels' table positions are computed in the lanes at once (the byte,
// its channel's offset in the copy, the lane's copy), stored, and counted one by one: a count
// is a load, an add and a store at an address only known then, which no vector instruction of
// these targets does faster, so the vector part only takes the byte splitting and the index
// arithmetic off the counting loop. Spreading the lanes over four copies keeps the increments of
// equal neighbours (a black sky) from waiting for each other.
inline size_t HistogramVectors(const uint32_t* HWY_RESTRICT pixels, size_t count,
                               uint32_t* HWY_RESTRICT tables) {
  // At most eight lanes: with sixteen (AVX-512) a random 4K frame took 1.65 times as long as
  // with eight (bench_view's BM_Histogram_AVX3 rows; 1080p the same either way).
  const hn::CappedTag<uint32_t, 8> d;
  const size_t lanes = hn::Lanes(d);
  const size_t end = count / lanes * lanes;
  if (end == 0) return 0;
  const auto copy = hn::ShiftLeft<10>(hn::And(hn::Iota(d, 0), hn::Set(d, 3u)));
  const auto byteMask = hn::Set(d, 0xFFu);
  const auto greenBase = hn::Add(copy, hn::Set(d, 256u));
  const auto redBase = hn::Add(copy, hn::Set(d, 512u));
  auto blue = hwy::AllocateAligned<uint32_t>(lanes);
  auto green = hwy::AllocateAligned<uint32_t>(lanes);
  auto red = hwy::AllocateAligned<uint32_t>(lanes);
  if (!blue || !green || !red) return 0;
  for (size_t i = 0; i < end; i += lanes) {
    const auto v = hn::LoadU(d, pixels + i);
    hn::Store(hn::Add(hn::And(v, byteMask), copy), d, blue.get());
    hn::Store(hn::Add(hn::And(hn::ShiftRight<8>(v), byteMask), greenBase), d, green.get());
    hn::Store(hn::Add(hn::And(hn::ShiftRight<16>(v), byteMask), redBase), d, red.get());
    for (size_t j = 0; j < lanes; ++j) {
      ++tables[blue[j]];
      ++tables[green[j]];
      ++tables[red[j]];
    }
  }
  return end;
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_HISTOGRAM_KERNELS_INL_H_
