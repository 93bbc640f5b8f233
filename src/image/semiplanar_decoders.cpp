// The NV12 and NV21 decoders: the references and the dispatchers over the vector body
// (semiplanar_decoders-inl.h) for every Highway target.
#undef HWY_TARGET_INCLUDE
// Turns a luma plane followed by a plane of interleaved chroma pairs into the 32-bit pixels of a
// texture whose size is already set. Both the dispatched and the reference decoders first compare
// the buffer with the byte count derived from that size, and leave the texture untouched when it
// is too short. The part under HWY_ONCE is compiled once, after the per-target passes.
#define HWY_TARGET_INCLUDE "image/semiplanar_decoders.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/semiplanar_decoders-inl.h"

#if HWY_ONCE

#include "image/frame_decoders.h"
#include "image/semiplanar_decoders.h"

namespace orvista {

namespace {

// A needed count of 0 means an empty texture and is refused too; surplus bytes are accepted and
// ignored.
bool HoldsFrame(const uint8_t* Data, uint32_t Size, size_t needed) {
  return Data != nullptr && needed > 0 && Size >= needed;
}

template <bool kSwapUV>
void DecodeSemiPlanar_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, NV12FrameBytes(Texture))) return;
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t h = static_cast<size_t>(Texture.Height());
  const uint8_t* chroma = Data + w * h;
  // An odd width still stores a whole last pair: w = 5 gives 6 bytes.
  const size_t chromaRow = 2 * ((w + 1) / 2);
  uint32_t* out = Texture.Data();
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* uv = chroma + (y / 2) * chromaRow;
    for (size_t x = 0; x < w; ++x) {
      // Pixels 4 and 5 both read the pair at offset 4.
      const uint8_t* pair = uv + (x / 2) * 2;
      const int u = kSwapUV ? pair[1] : pair[0];
      const int v = kSwapUV ? pair[0] : pair[1];
      // The mask keeps byte 3 at 0, as the texture's pixel layout requires.
      out[y * w + x] = YUVToRGBPixel(Data[y * w + x], u, v) & 0x00FFFFFFu;
    }
  }
}

}  // namespace

size_t NV12FrameBytes(const TRGBTexture& Texture) {
  const size_t w = static_cast<size_t>(Texture.Width() > 0 ? Texture.Width() : 0);
  const size_t h = static_cast<size_t>(Texture.Height() > 0 ? Texture.Height() : 0);
  if (w == 0 || h == 0) return 0;
  // Both chroma dimensions round up: 5 x 3 needs 15 + 2 * 3 * 2 = 27 bytes.
  return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

HWY_EXPORT(NV12Frame);
HWY_EXPORT(NV21Frame);

void DecodeNV12(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, NV12FrameBytes(Texture))) return;
  HWY_DYNAMIC_DISPATCH(NV12Frame)
  (Data, Texture.Data(), static_cast<size_t>(Texture.Width()),
   static_cast<size_t>(Texture.Height()));
}

void DecodeNV21(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  // Swapping U and V within a pair does not change the size, so the NV12 count applies.
  if (!HoldsFrame(Data, Size, NV12FrameBytes(Texture))) return;
  HWY_DYNAMIC_DISPATCH(NV21Frame)
  (Data, Texture.Data(), static_cast<size_t>(Texture.Width()),
   static_cast<size_t>(Texture.Height()));
}

void DecodeNV12_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeSemiPlanar_C<false>(Data, Size, Texture);
}

void DecodeNV21_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeSemiPlanar_C<true>(Data, Size, Texture);
}

}  // namespace orvista

#endif  // HWY_ONCE
