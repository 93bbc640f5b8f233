// The convolution arithmetic, defined by the plain reference routine Convolve_C.
//
// For every pixel at least r pixels from each edge, and for each enabled channel, the weighted
// sum of the (2r + 1)^2 neighbours is accumulated in double precision (rows top to bottom,
// columns left to right), rounded to a 32-bit float, divided by the divisor, the bias added and
// the result rounded to a 32-bit float; a value that is not >= 0 (negative or NaN) becomes 0, one
// above 255 becomes 255, and it is rounded to the nearest integer with ties to even. A channel
// that is not enabled keeps the value of the centre pixel. The r-pixel border is black and byte 3
// of every result pixel is 0.
//
// Threads: pure functions of their arguments; any thread.
#pragma once

#include <cstdint>

#include "image/convolution_filter.h"
#include "image/rgb_texture.h"

namespace orvista {

// Pixel masks of the channels the kernel is applied to (or the shift moves).
inline constexpr uint32_t kRedBits = 0x00FF0000u;
inline constexpr uint32_t kGreenBits = 0x0000FF00u;
inline constexpr uint32_t kBlueBits = 0x000000FFu;
constexpr uint32_t ChannelBits(bool red, bool green, bool blue) {
  return (red ? kRedBits : 0u) | (green ? kGreenBits : 0u) | (blue ? kBlueBits : 0u);
}

// Whether the divisor allows filtering at all (not 0, not NaN).
bool ConvolutionEnabled(const ConvolutionFilter& filter);

// The final arithmetic of one channel from its accumulated weighted sum.
uint8_t ConvolutionOutput(double weightedSum, float divisor, float bias);

// Reference: filters Source with a kernel of the given radius (1 for 3x3, 2 for 5x5) into
// Result, which is sized like Source and cleared first. Returns false, leaving Result alone,
// when the divisor disables filtering. Source and Result must be different textures.
bool Convolve_C(const TRGBTexture& Source, const ConvolutionFilter& filter, int radius,
                uint32_t enabledBits, TRGBTexture& Result);

}  // namespace orvista
