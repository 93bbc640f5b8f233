// The convolution filter canvas: applies a 3x3 or 5x5 kernel to a frame channel by channel, and
// realigns the red and blue channels against green (the red/blue shift). Both work in place on
// the canvas's texture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/convolution_fast.h"
#include "image/convolution_filter.h"
#include "image/rgb_custom_canvas.h"

namespace orvista {

class TRGBFilterCanvas : public TRGBCustomCanvas {
 public:
  ConvolutionFilter Filter;  // the kernel in use
  int32_t RedShiftX = 0;     // offsets of the red and blue channels (positive: right, down)
  int32_t RedShiftY = 0;
  int32_t BlueShiftX = 0;
  int32_t BlueShiftY = 0;
  bool RedEnabled = false;  // channels the kernel is applied to; red and blue also gate the shift
  bool GreenEnabled = false;
  bool BlueEnabled = false;

  // Filters the texture in place: size 3 with the 3x3 kernel, size 5 with the 5x5 one, any other
  // size (or a zero divisor) leaves it unchanged. The result has a black border of 1 or 2 pixels
  // and byte 3 is 0 everywhere.
  void Apply();

  // The filtered texture as a new texture of the same size, or none when the divisor disables
  // filtering or there is no texture. Plain reference arithmetic.
  std::unique_ptr<TRGBTexture> Filter3x3() const;
  std::unique_ptr<TRGBTexture> Filter5x5() const;

  // Shifts the red channel (when RedEnabled) and the blue channel (when BlueEnabled) of the
  // texture in place.
  void ShiftChannels();
  // The same for the channels given, whatever the channel flags say; the flags are not touched,
  // so a shift that fails (an allocation) leaves the filter's channels as they were.
  void ShiftChannels(bool Red, bool Blue);

  uint32_t EnabledBits() const;

 private:
  std::unique_ptr<TRGBTexture> FilterWithRadius(int radius) const;

  // Working buffers kept between frames: allocated by the first frame of a size (or kernel, or
  // offsets) and reused after. FilterResult holds the reference convolution's result, which runs
  // when the kernel flags allow no SIMD; the shift always runs in place (its rings in ShiftRing).
  TConvolutionScratch Scratch;
  std::vector<uint32_t> ShiftRing;
  TRGBTexture FilterResult;
};

}  // namespace orvista
