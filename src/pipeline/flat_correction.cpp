/*
 * Turns the displayed picture into one gain per pixel, applies such gains to frames and sums 2 x 2
 * blocks. Factors are matched to pixels by index alone, so FlatCorrect relies on a frame with the
 * row width of the captured display. FlatCorrect and BinPixels2x2 limit their range to the buffers
 * first, because the kernels get only pointers and counts.
 */
#include "pipeline/flat_correction.h"

#include <algorithm>
#include <cmath>

#include "pipeline/channel_scale.h"

namespace orvista {

void CaptureFlatFrame(const TRGBTexture& display, TRGBTexture& flatFrame,
                      std::vector<float>& factors) {
  const size_t n = display.PixelCount();
  factors.resize(n);
  const size_t copy = std::min(n, flatFrame.PixelCount());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = display.Image.Pixels[i];
    if (i < copy) flatFrame.Image.Pixels[i] = p;
    const float m = static_cast<float>(RedOf(p) + GreenOf(p) + BlueOf(p)) / 3.0f;
    // A mean of 51 gives 255 / 51 = 5: a channel of 40 there later becomes 200, and one of 60 is
    // clamped from 300 to 255. Without the zero test a black pixel would get an infinite factor.
    factors[i] = m != 0.0f ? 255.0f / m : 0.0f;
  }
}

void FlatCorrectPixels_C(uint32_t* pixels, const float* factors, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const float f = factors[i];
    pixels[i] = (p & 0xFF000000u) | (ScaleChannelRounded(RedOf(p), f) << 16) |
                (ScaleChannelRounded(GreenOf(p), f) << 8) | ScaleChannelRounded(BlueOf(p), f);
  }
}

void FlatCorrect(TRGBTexture& frame, const std::vector<float>& factors, size_t first,
                 size_t count) {
  const size_t all = std::min(frame.PixelCount(), factors.size());
  first = std::min(first, all);
  // With first already limited to all, this subtraction cannot wrap; a start past the end gives n
  // = 0.
  const size_t n = std::min(count, all - first);
  if (n > 0) FlatCorrectPixels(frame.Data() + first, factors.data() + first, n);
}

void BinPixels2x2_C(uint32_t* pixels, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  for (int32_t b = 0; b < height / 2; ++b) {
    for (int32_t c = 0; c < width / 2; ++c) {
      const size_t p = 2 * static_cast<size_t>(b) * w + 2 * static_cast<size_t>(c);
      // All four pixels are read before any is overwritten, and blocks share no pixel, so no sum
      // sees a result. Reds 60, 70, 80 and 90 add up to 300 and are stored as 255.
      const uint32_t q[4] = {pixels[p], pixels[p + 1], pixels[p + w], pixels[p + w + 1]};
      uint32_t r = 0, g = 0, bl = 0;
      for (uint32_t v : q) {
        r += RedOf(v);
        g += GreenOf(v);
        bl += BlueOf(v);
      }
      const uint32_t out = MakePixel(std::min(r, 255u), std::min(g, 255u), std::min(bl, 255u));
      pixels[p] = pixels[p + 1] = pixels[p + w] = pixels[p + w + 1] = out;
    }
  }
}

void BinPixels2x2(TRGBTexture& frame, int32_t firstRow, int32_t rowCount) {
  if (frame.PixelCount() < static_cast<size_t>(frame.Width()) * static_cast<size_t>(frame.Height()))
    return;
  // Whole blocks only: the band starts on an even row and ends where the frame does.
  firstRow = std::clamp(firstRow + (firstRow & 1), 0, frame.Height());
  // The default INT32_MAX shrinks here to the rows from firstRow down.
  rowCount = std::clamp(rowCount, 0, frame.Height() - firstRow);
  if (rowCount < 2 || frame.Width() < 2) return;
  BinPixels2x2Rows(
      frame.Data() + static_cast<size_t>(firstRow) * static_cast<size_t>(frame.Width()),
      frame.Width(), rowCount);
}

}  // namespace orvista
