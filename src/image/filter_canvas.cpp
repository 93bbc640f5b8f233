#include "image/filter_canvas.h"

#include <algorithm>
#include <cstring>

#include "image/channel_shift.h"
#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"

namespace orvista {

uint32_t TRGBFilterCanvas::EnabledBits() const {
  return ChannelBits(RedEnabled, GreenEnabled, BlueEnabled);
}

std::unique_ptr<TRGBTexture> TRGBFilterCanvas::FilterWithRadius(int radius) const {
  // Testing the divisor first means Convolve_C cannot fail below, so its return value needs no
  // check.
  if (Texture == nullptr || !ConvolutionEnabled(Filter)) return nullptr;
  auto result = std::make_unique<TRGBTexture>();
  Convolve_C(*Texture, Filter, radius, EnabledBits(), *result);
  return result;
}

std::unique_ptr<TRGBTexture> TRGBFilterCanvas::Filter3x3() const { return FilterWithRadius(1); }
std::unique_ptr<TRGBTexture> TRGBFilterCanvas::Filter5x5() const { return FilterWithRadius(2); }

void TRGBFilterCanvas::Apply() {
  if (Texture == nullptr) return;
  const int radius = Filter.Size == 3 ? 1 : Filter.Size == 5 ? 2 : 0;
  if (radius == 0 || !ConvolutionEnabled(Filter)) return;
  // The vector bodies run in place; a kernel they cannot take and Highway's scalar target (which
  // a fully masked CPU selects) take the reference routine and copy its result over the frame.
  if (ConvolveInPlace(*Texture, Filter, radius, EnabledBits(), Scratch)) return;
  if (!Convolve_C(*Texture, Filter, radius, EnabledBits(), FilterResult)) return;
  const size_t n = std::min(FilterResult.PixelCount(), Texture->PixelCount());
  if (n > 0) std::memcpy(Texture->Data(), FilterResult.Data(), n * sizeof(uint32_t));
}

void TRGBFilterCanvas::ShiftChannels() { ShiftChannels(RedEnabled, BlueEnabled); }

void TRGBFilterCanvas::ShiftChannels(bool Red, bool Blue) {
  if (Texture == nullptr) return;
  const TChannelShift shift{RedShiftX, RedShiftY, BlueShiftX, BlueShiftY, Red, Blue};
  ShiftChannelsInPlace(*Texture, shift, ShiftRing);
}

}  // namespace orvista
