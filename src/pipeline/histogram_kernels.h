// The histogram of a frame's three colour channels: for each of blue, green and red (bytes 0, 1
// and 2 of a TRGBTexture pixel; byte 3 is ignored) the number of pixels at each value 0..255.
// The window's histogram reads the display frame with it while the histogram is shown.
//
// HistogramPixels_C is the definition; HistogramPixels gives the same counts through one vector
// body per Highway target (histogram_kernels-inl.h), the target chosen once per call from the
// CPU mask (image/cpu_flags.h). Plain C++, any thread; the functions keep no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvista {

struct THistogram {
  static constexpr int kBlue = 0;
  static constexpr int kGreen = 1;
  static constexpr int kRed = 2;
  // Counts[channel][value].
  std::array<std::array<uint32_t, 256>, 3> Counts{};
  bool operator==(const THistogram&) const = default;
};

// Replaces histogram with the counts of pixels[0, count) (count below 2^32).
void HistogramPixels_C(const uint32_t* pixels, size_t count, THistogram& histogram);
void HistogramPixels(const uint32_t* pixels, size_t count, THistogram& histogram);

// The body's counting tables: kHistogramCopies copies of kHistogramCopyStride counts (blue at
// 0, green at 256, red at 512 of each copy), lane j of a vector counting into copy j % 4, so
// neighbouring pixels of equal value do not wait for each other's increment.
inline constexpr size_t kHistogramCopies = 4;
inline constexpr size_t kHistogramCopyStride = 1024;

}  // namespace orvista
