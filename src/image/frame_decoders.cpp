#include "image/frame_decoders.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvista {
namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Writes the low three bytes of value into pixel, keeping byte 3.
inline void SetColourBytes(uint32_t& pixel, uint32_t value) {
  pixel = (pixel & 0xFF000000u) | (value & 0x00FFFFFFu);
}

}  // namespace

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t count = Texture.PixelCount();
  if (Size / 3u != count || count == 0 || Data == nullptr) return;
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t h = static_cast<size_t>(Texture.Height());
  uint32_t* dst = Texture.Data();
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = Data + (h - 1 - y) * w * 3;
    uint32_t* row = dst + y * w;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t bgr = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                           (static_cast<uint32_t>(src[2]) << 16);
      SetColourBytes(row[x], bgr);
      src += 3;
    }
  }
}

void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const int32_t w = Texture.Width();
  const int32_t h = Texture.Height();
  if (Data == nullptr || w <= 0 || h <= 0 || (w & 1) || (h & 1)) return;
  const size_t n = Texture.PixelCount();
  const size_t q = n / 4;
  if (Size != n + 2 * q) return;
  const size_t cw = static_cast<size_t>(w) / 2;
  const size_t ch = static_cast<size_t>(h) / 2;
  const uint8_t* yPlane = Data;
  const uint8_t* uPlane = Data + n;
  const uint8_t* vPlane = Data + n + q;
  uint32_t* dst = Texture.Data();
  for (size_t cy = 0; cy < ch; ++cy) {
    uint32_t* row0 = dst + (2 * cy) * static_cast<size_t>(w);
    uint32_t* row1 = row0 + w;
    const uint8_t* y0 = yPlane + (2 * cy) * static_cast<size_t>(w);
    const uint8_t* y1 = y0 + w;
    const uint8_t* u = uPlane + cy * cw;
    const uint8_t* v = vPlane + cy * cw;
    for (size_t cx = 0; cx < cw; ++cx) {
      const uint32_t uv = (static_cast<uint32_t>(u[cx]) << 8) | v[cx];
      const size_t x = 2 * cx;
      SetColourBytes(row0[x], (static_cast<uint32_t>(y0[x]) << 16) | uv);
      SetColourBytes(row0[x + 1], (static_cast<uint32_t>(y0[x + 1]) << 16) | uv);
      SetColourBytes(row1[x], (static_cast<uint32_t>(y1[x]) << 16) | uv);
      SetColourBytes(row1[x + 1], (static_cast<uint32_t>(y1[x + 1]) << 16) | uv);
    }
  }
}

void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  if (Data == nullptr || n == 0 || Size != 2 * n) return;
  uint32_t* dst = Texture.Data();
  const size_t pairs = Size / 4u;
  for (size_t k = 0; k < pairs; ++k) {
    const uint8_t* s = Data + 4 * k;
    const uint32_t uv = (static_cast<uint32_t>(s[1]) << 8) | s[3];
    SetColourBytes(dst[2 * k], (static_cast<uint32_t>(s[0]) << 16) | uv);
    SetColourBytes(dst[2 * k + 1], (static_cast<uint32_t>(s[2]) << 16) | uv);
  }
}

uint32_t YUVToRGBPixel(int Y, int U, int V) {
  const int c = Y - 16;
  const int d = U - 128;
  const int e = V - 128;
  const int r = Clamp255((298 * c + 409 * e + 128) >> 8);
  const int g = Clamp255((298 * c - 100 * d - 208 * e + 128) >> 8);
  const int b = Clamp255((298 * c + 516 * d + 128) >> 8);
  return MakePixel(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
}

void ConvertYUVToRGB_C(uint32_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = p[i];
    SetColourBytes(p[i], YUVToRGBPixel(static_cast<int>(RedOf(v)), static_cast<int>(GreenOf(v)),
                                       static_cast<int>(BlueOf(v))));
  }
}

#if defined(__SSE2__)

// Two pixels per 128-bit register as 16-bit lanes (E, D, C, 1); one multiply-add per colour gives
// the pairs (coefficient terms, 298 C + 128) in 32-bit lanes, whose sums are the exact integers
// of the reference formula before the shift.
void ConvertYUVToRGB_SSE2(uint32_t* p, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offsets = _mm_setr_epi16(128, 128, 16, 0, 128, 128, 16, 0);
  const __m128i keep3 = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  const __m128i one3 = _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 1);
  const __m128i coefR = _mm_setr_epi16(409, 0, 298, 128, 409, 0, 298, 128);
  const __m128i coefG = _mm_setr_epi16(-208, -100, 298, 128, -208, -100, 298, 128);
  const __m128i coefB = _mm_setr_epi16(0, 516, 298, 128, 0, 516, 298, 128);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));

  // Two pixels' (E, D, C, 1) lanes -> their B, G, R, 0 as four 16-bit lanes each.
  auto convert2 = [&](__m128i lanes) -> __m128i {
    lanes = _mm_or_si128(_mm_and_si128(_mm_sub_epi16(lanes, offsets), keep3), one3);
    auto sum = [&](__m128i coef) {
      const __m128i m = _mm_madd_epi16(lanes, coef);
      return _mm_srai_epi32(_mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))), 8);
    };
    const __m128i r = sum(coefR), g = sum(coefG), b = sum(coefB);
    const __m128i bg0 = _mm_unpacklo_epi32(b, g);   // B0 G0 B0 G0
    const __m128i bg1 = _mm_unpackhi_epi32(b, g);   // B1 G1 B1 G1
    const __m128i r0 = _mm_unpacklo_epi32(r, zero);  // R0 0 R0 0
    const __m128i r1 = _mm_unpackhi_epi32(r, zero);  // R1 0 R1 0
    return _mm_packs_epi32(_mm_unpacklo_epi64(bg0, r0), _mm_unpacklo_epi64(bg1, r1));
  };

  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lo = convert2(_mm_unpacklo_epi8(v, zero));
    const __m128i hi = convert2(_mm_unpackhi_epi8(v, zero));
    const __m128i rgb = _mm_packus_epi16(lo, hi);  // clamps to 0..255
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                     _mm_or_si128(_mm_and_si128(v, byte3), _mm_andnot_si128(byte3, rgb)));
  }
  ConvertYUVToRGB_C(p + i, n - i);
}

#else

void ConvertYUVToRGB_SSE2(uint32_t* p, size_t n) { ConvertYUVToRGB_C(p, n); }

#endif

void ConvertYUVToRGB(TRGBTexture& Texture) {
  ConvertYUVToRGB_SSE2(Texture.Data(), Texture.PixelCount());
}

}  // namespace orvista
