// The channel histogram's dispatcher: the vector body (histogram_kernels-inl.h) for every
// Highway target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/histogram_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/histogram_kernels-inl.h"

#if HWY_ONCE

namespace orvista {

void HistogramPixels_C(const uint32_t* pixels, size_t count, THistogram& histogram) {
  histogram = THistogram{};
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    ++histogram.Counts[THistogram::kBlue][p & 0xFF];
    ++histogram.Counts[THistogram::kGreen][(p >> 8) & 0xFF];
    ++histogram.Counts[THistogram::kRed][(p >> 16) & 0xFF];
  }
}

HWY_EXPORT(HistogramVectors);

void HistogramPixels(const uint32_t* pixels, size_t count, THistogram& histogram) {
  alignas(64) std::array<uint32_t, kHistogramCopies * kHistogramCopyStride> tables{};
  const size_t done = HWY_DYNAMIC_DISPATCH(HistogramVectors)(pixels, count, tables.data());
  // The tail by the reference, then the copies added in.
  HistogramPixels_C(pixels + done, count - done, histogram);
  for (size_t copy = 0; copy < kHistogramCopies; ++copy)
    for (int channel = 0; channel < 3; ++channel)
      for (size_t value = 0; value < 256; ++value)
        histogram.Counts[channel][value] +=
            tables[copy * kHistogramCopyStride + static_cast<size_t>(channel) * 256 + value];
}

}  // namespace orvista

#endif  // HWY_ONCE
