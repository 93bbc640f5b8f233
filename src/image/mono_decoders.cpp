// The monochrome decoders: the references and the dispatchers over the vector bodies
// (mono_decoders-inl.h) for every Highway target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once per target, so the path must be this file's
// own; the HWY_ONCE part is still compiled a single time.
#define HWY_TARGET_INCLUDE "image/mono_decoders.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/mono_decoders-inl.h"

#if HWY_ONCE

#include <algorithm>

#include "image/mono_decoders.h"

namespace orvista {

namespace {

// Copies the level into the three low bytes: 0x80 gives 0x00808080. The level must not exceed 255,
// or it would carry into the next channel.
constexpr uint32_t GreyPixel(uint32_t level) { return level * 0x010101u; }

int EffectiveShift(uint8_t Shift) { return std::min<int>(Shift, 8); }

// The test for needed > 0 turns away an empty texture, which any buffer size would otherwise
// satisfy.
bool HoldsFrame(const uint8_t* Data, uint32_t Size, size_t needed) {
  return Data != nullptr && needed > 0 && Size >= needed;
}

}  // namespace

size_t GreyFrameBytes(const TRGBTexture& Texture) { return Texture.PixelCount(); }
size_t Y16FrameBytes(const TRGBTexture& Texture) { return 2 * Texture.PixelCount(); }

void GreyToPixels_C(const uint8_t* grey, uint32_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) pixels[i] = GreyPixel(grey[i]);
}

void Y16ToPixels_C(const uint8_t* words, uint32_t* pixels, size_t count, uint8_t Shift) {
  const int shift = EffectiveShift(Shift);
  for (size_t i = 0; i < count; ++i) {
    // Built byte by byte, so neither alignment nor host byte order matters: bytes 0x34, 0x12 give
    // 0x1234. Shift 8 then gives 18, while shift 4 gives 291, clamped to 255.
    const uint32_t v =
        static_cast<uint32_t>(words[2 * i]) | (static_cast<uint32_t>(words[2 * i + 1]) << 8);
    pixels[i] = GreyPixel(std::min<uint32_t>(v >> shift, 255u));
  }
}

HWY_EXPORT(GreyVectors);
HWY_EXPORT(Y16Vectors);

void GreyToPixels(const uint8_t* grey, uint32_t* pixels, size_t count) {
  // The vector body stops at its last whole vector and the reference finishes: with 8 lanes, 19
  // pixels split into 16 and 3.
  const size_t done = HWY_DYNAMIC_DISPATCH(GreyVectors)(grey, pixels, count);
  GreyToPixels_C(grey + done, pixels + done, count - done);
}

void Y16ToPixels(const uint8_t* words, uint32_t* pixels, size_t count, uint8_t Shift) {
  // The vector body does not limit the shift itself, so it gets the limited one; Y16ToPixels_C
  // limits its own. The source advances two bytes per pixel.
  const size_t done = HWY_DYNAMIC_DISPATCH(Y16Vectors)(words, pixels, count, EffectiveShift(Shift));
  Y16ToPixels_C(words + 2 * done, pixels + done, count - done, Shift);
}

void DecodeGrey(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, GreyFrameBytes(Texture))) return;
  GreyToPixels(Data, Texture.Data(), Texture.PixelCount());
}

void DecodeGrey_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, GreyFrameBytes(Texture))) return;
  GreyToPixels_C(Data, Texture.Data(), Texture.PixelCount());
}

void DecodeY16(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, uint8_t Shift) {
  if (!HoldsFrame(Data, Size, Y16FrameBytes(Texture))) return;
  Y16ToPixels(Data, Texture.Data(), Texture.PixelCount(), Shift);
}

void DecodeY16_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, uint8_t Shift) {
  if (!HoldsFrame(Data, Size, Y16FrameBytes(Texture))) return;
  Y16ToPixels_C(Data, Texture.Data(), Texture.PixelCount(), Shift);
}

}  // namespace orvista

#endif  // HWY_ONCE
