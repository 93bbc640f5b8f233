/*
 * Places a grab in the output, draws it over black and repacks an output as 24-bit rows.
 * FitIntoOutput gets its placement from FitRectangle; packing is a separate pass. No state is kept
 * between calls.
 */
#include "capture/desktop_source_fit.h"

#include <cmath>

namespace orvista {

x11::TRect FitRectangle(int32_t srcWidth, int32_t srcHeight, int32_t outWidth, int32_t outHeight,
                        bool scale) {
  // A zero size would become a divisor below.
  if (srcWidth <= 0 || srcHeight <= 0) return {};
  float s = 1.0f;
  if (scale) {
    const float sx = static_cast<float>(outWidth) / static_cast<float>(srcWidth);
    const float sy = static_cast<float>(outHeight) / static_cast<float>(srcHeight);
    // The smaller ratio keeps both sides inside: 1920 x 1080 into 640 x 480 gives 0.333 and 0.444,
    // so the picture becomes 640 x 360 at (0, 60).
    s = sx > sy ? sy : sx;
  }
  // The product is exact in double (a 24-bit mantissa times a size below 2^29), so only the final
  // rounding (ties to even in the default rounding mode) changes it.
  const auto width = static_cast<int32_t>(std::nearbyint(static_cast<double>(srcWidth) * s));
  const auto height = static_cast<int32_t>(std::nearbyint(static_cast<double>(srcHeight) * s));
  return {(outWidth - width) / 2, (outHeight - height) / 2, width, height};
}

void FitIntoOutput(const x11::TBitmap32& grab, x11::TBitmap32& output, bool scale) {
  output.Fill(0);
  if (grab.Empty()) return;
  x11::StretchDraw(grab, output,
                   FitRectangle(grab.Width, grab.Height, output.Width, output.Height, scale));
}

void PackBottomUpBGR24(const x11::TBitmap32& output, uint8_t* out) {
  const size_t rowBytes = static_cast<size_t>(output.Width) * 3;
  for (int32_t y = 0; y < output.Height; ++y) {
    const uint32_t* src =
        output.Pixels.data() + static_cast<size_t>(output.Height - 1 - y) * output.Width;
    uint8_t* dst = out + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < output.Width; ++x) {
      const uint32_t p = src[x];
      // Low byte first: 0x00112233 is written as 33 22 11, and the top byte is dropped.
      dst[0] = static_cast<uint8_t>(p);
      dst[1] = static_cast<uint8_t>(p >> 8);
      dst[2] = static_cast<uint8_t>(p >> 16);
      dst += 3;
    }
  }
}

}  // namespace orvista
