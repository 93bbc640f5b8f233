/*
 * Turns weighted neighbour sums into output bytes with plain scalar code, the yardstick for the
 * vector routines. Convolve_C tests the divisor before it touches Result, blackens the result,
 * then gathers one sum per enabled channel of each interior pixel and passes it to
 * ConvolutionOutput for scaling and clamping.
 */
#include "image/convolution_kernels.h"

#include <cmath>
#include <limits>

namespace orvista {
namespace {

// Rounds a double to the nearest 32-bit float (IEEE: beyond the float range it is infinite).
inline float ToFloat(double v) {
  static_assert(std::numeric_limits<float>::is_iec559);
  return static_cast<float>(v);
}

}  // namespace

bool ConvolutionEnabled(const ConvolutionFilter& filter) {
  return !(filter.Divisor == 0.0f) && !std::isnan(filter.Divisor);
}

uint8_t ConvolutionOutput(double weightedSum, float divisor, float bias) {
  const float sum = ToFloat(weightedSum);
  float v =
      ToFloat(static_cast<double>(sum) / static_cast<double>(divisor) + static_cast<double>(bias));
  // Written as a negated test so that NaN also lands on 0; v < 0.0f would let NaN through to the
  // integer cast, which is undefined for it.
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 255.0f) v = 255.0f;
  // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
  // 4.
  return static_cast<uint8_t>(std::nearbyint(v));
}

bool Convolve_C(const TRGBTexture& Source, const ConvolutionFilter& filter, int radius,
                uint32_t enabledBits, TRGBTexture& Result) {
  if (!ConvolutionEnabled(filter)) return false;
  const int32_t w = Source.Width();
  const int32_t h = Source.Height();
  Result.SetSize(w, h);
  Result.Depalettize();
  // The loops below skip the border, so this fill is what makes it black. A frame narrower or
  // lower than 2r + 1 stays entirely black.
  Result.Fill(0);

  const int span = 2 * radius + 1;
  // Room for span 5 at most, so radius must not exceed 2.
  double k[25];
  for (int i = 0; i < span * span; ++i)
    k[i] = static_cast<double>(filter.Matrix[static_cast<size_t>(i)]);

  const uint32_t* src = Source.Data();
  uint32_t* dst = Result.Data();
  const float divisor = filter.Divisor;
  const float bias = filter.Bias;
  for (int32_t y = radius; y <= h - 1 - radius; ++y) {
    for (int32_t x = radius; x <= w - 1 - radius; ++x) {
      const uint32_t centre =
          src[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t bits = 0xFFu << shift;
        uint32_t v;
        if (enabledBits & bits) {
          double acc = 0.0;
          for (int dy = -radius; dy <= radius; ++dy) {
            const uint32_t* row = src + static_cast<size_t>(y + dy) * static_cast<size_t>(w);
            for (int dx = -radius; dx <= radius; ++dx) {
              const double p = static_cast<double>((row[x + dx] >> shift) & 0xFFu);
              // Double addition is not associative, so reordering these loops could change the
              // sum's last bits. With radius 1, dy = 0 and dx = 1 pick k[1 * 3 + 2] = k[5].
              acc += k[(dy + radius) * span + (dx + radius)] * p;
            }
          }
          v = ConvolutionOutput(acc, divisor, bias);
        } else {
          v = (centre >> shift) & 0xFFu;
        }
        out |= v << shift;
      }
      dst[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = out;
    }
  }
  return true;
}

}  // namespace orvista
