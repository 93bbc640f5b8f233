/*
 * Checks the layout first, then converts row by row: pixels already in the target layout are
 * copied whole, others are assembled from their bytes and split into three scaled channels. The
 * check has to come first, because an empty mask would make the channel code loop forever.
 */
#include "platform/x11/zpixmap_convert.h"

#include <bit>
#include <cstring>

namespace orvista::x11 {
namespace {

// Extracts the channel under mask and widens it to 8 bits.
struct TChannel {
  // Expects the mask to be one unbroken run of bits: 0xF800 gives Shift 11 and Bits 5.
  explicit TChannel(uint32_t mask)
      : Shift(std::countr_zero(mask)), Bits(std::popcount(mask)), Mask(mask) {}
  uint32_t operator()(uint32_t pixel) const {
    const uint32_t v = (pixel & Mask) >> Shift;
    // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (Bits >= 8) return v >> (Bits - 8);
    // Replicate the high bits into the low ones so that full scale maps to 255.
    uint32_t out = 0;
    // For 5 bits and v = 16 two rounds give 16 * 32 + 16 = 528, which is 10 bits long; the shift
    // below is then 10 - 8 = 2 and the result 132.
    for (int32_t filled = 0; filled < 8; filled += Bits) out = (out << Bits) | v;
    return (out >> ((8 + Bits - 1) / Bits * Bits - 8)) & 0xFF;
  }
  int32_t Shift;
  int32_t Bits;
  uint32_t Mask;
};

uint32_t ReadPixel(const uint8_t* p, int32_t bytes, bool msbFirst) {
  uint32_t v = 0;
  if (msbFirst) {
    for (int32_t i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  } else {
    // The last byte is the most significant, so 0x34 0x12 reads as 0x1234.
    for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

bool IsStandardBgrx(const TZPixmapLayout& l) {
  return l.BitsPerPixel == 32 && !l.MsbFirst && l.RedMask == 0xFF0000u &&
         l.GreenMask == 0x00FF00u && l.BlueMask == 0x0000FFu;
}

}  // namespace

bool CanConvertZPixmap(const TZPixmapLayout& l) {
  // Rows may be padded, so BytesPerLine may exceed the pixel bytes but not fall short of them.
  return (l.BitsPerPixel == 16 || l.BitsPerPixel == 24 || l.BitsPerPixel == 32) && l.RedMask != 0 &&
         l.GreenMask != 0 && l.BlueMask != 0 && l.Width >= 0 && l.Height >= 0 &&
         l.BytesPerLine >= l.Width * (l.BitsPerPixel / 8);
}

bool ConvertZPixmap(const TZPixmapLayout& l, const uint8_t* data, uint32_t* dst,
                    int32_t dstStride) {
  if (!CanConvertZPixmap(l)) return false;
  if (IsStandardBgrx(l)) {
    // The common case (24-bit TrueColor on a little-endian server): copy and clear byte 3.
    for (int32_t y = 0; y < l.Height; ++y) {
      const uint8_t* src = data + static_cast<size_t>(y) * l.BytesPerLine;
      uint32_t* out = dst + static_cast<size_t>(y) * dstStride;
      std::memcpy(out, src, static_cast<size_t>(l.Width) * 4);
      for (int32_t x = 0; x < l.Width; ++x) out[x] &= 0x00FFFFFFu;
    }
    return true;
  }
  const TChannel red(l.RedMask), green(l.GreenMask), blue(l.BlueMask);
  const int32_t bytes = l.BitsPerPixel / 8;
  for (int32_t y = 0; y < l.Height; ++y) {
    const uint8_t* src = data + static_cast<size_t>(y) * l.BytesPerLine;
    uint32_t* out = dst + static_cast<size_t>(y) * dstStride;
    for (int32_t x = 0; x < l.Width; ++x) {
      const uint32_t p = ReadPixel(src + static_cast<size_t>(x) * bytes, bytes, l.MsbFirst);
      out[x] = (red(p) << 16) | (green(p) << 8) | blue(p);
    }
  }
  return true;
}

}  // namespace orvista::x11
