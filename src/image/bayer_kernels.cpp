// The Bayer decoder's dispatchers: the vector bodies (bayer_kernels-inl.h) for every Highway
// target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/bayer_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/bayer_kernels-inl.h"

#if HWY_ONCE

#include "image/bayer_decoder.h"

namespace orvista {

HWY_EXPORT(ScaleSamples16Vectors);
HWY_EXPORT(DebayerBilinearFrame);
HWY_EXPORT(DebayerEdgeAwareFrame);

void ScaleSamples16(const uint8_t* src, size_t count, uint32_t shift, uint8_t* dst) {
  const size_t done = HWY_DYNAMIC_DISPATCH(ScaleSamples16Vectors)(src, count, shift, dst);
  ScaleSamples16_C(src + 2 * done, count - done, shift, dst + done);
}

void DebayerBilinear(TBayerFormat Format, const uint8_t* Data, uint32_t Shift16, uint8_t* Ring,
                     TRGBTexture& Texture) {
  if (Texture.PixelCount() == 0) return;
  HWY_DYNAMIC_DISPATCH(DebayerBilinearFrame)
  (Data, static_cast<size_t>(Texture.Width()), static_cast<size_t>(Texture.Height()),
   static_cast<uint8_t>(Format.Layout), Format.Sixteen, Shift16, Ring, Texture.Data());
}

void DebayerEdgeAware(TBayerFormat Format, const uint8_t* Bytes, uint8_t* GreenRing,
                      TRGBTexture& Texture) {
  if (Texture.PixelCount() == 0) return;
  HWY_DYNAMIC_DISPATCH(DebayerEdgeAwareFrame)
  (Bytes, static_cast<size_t>(Texture.Width()), static_cast<size_t>(Texture.Height()),
   static_cast<uint8_t>(Format.Layout), GreenRing, Texture.Data());
}

}  // namespace orvista

#endif  // HWY_ONCE
