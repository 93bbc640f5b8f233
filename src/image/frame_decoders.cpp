#include "image/frame_decoders.h"

#include "image/cpu_flags.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvista {
namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Writes the low three bytes of value into pixel, keeping byte 3.
inline void SetColourBytes(uint32_t& pixel, uint32_t value) {
  pixel = (pixel & 0xFF000000u) | (value & 0x00FFFFFFu);
}

}  // namespace

namespace {

// One texture row from one packed BGR24 source row, keeping byte 3.
void BGR24Row_C(const uint8_t* src, uint32_t* row, size_t w) {
  for (size_t x = 0; x < w; ++x) {
    const uint32_t bgr = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                         (static_cast<uint32_t>(src[2]) << 16);
    SetColourBytes(row[x], bgr);
    src += 3;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels per byte shuffle. Each 16-byte load reads 4 bytes past the 12 it uses, so the
// vector loop stops while those bytes still lie inside the row; the tail takes the plain path.
__attribute__((target("ssse3"))) void BGR24Row_SSSE3(const uint8_t* src, uint32_t* row, size_t w) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t x = 0;
  for (; 3 * x + 16 <= 3 * w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), _mm_and_si128(old, byte3)));
  }
  BGR24Row_C(src + 3 * x, row + x, w - x);
}
#endif

using BGR24RowRoutine = void (*)(const uint8_t*, uint32_t*, size_t);

BGR24RowRoutine BestBGR24Row() {
#if defined(__x86_64__) || defined(__i386__)
  return (CpuFlags() & kCpuSSSE3) ? BGR24Row_SSSE3 : BGR24Row_C;
#else
  return BGR24Row_C;
#endif
}

void DecodeBGR24With(BGR24RowRoutine routine, const uint8_t* Data, uint32_t Size,
                     TRGBTexture& Texture) {
  const size_t count = Texture.PixelCount();
  if (Size / 3u != count || count == 0 || Data == nullptr) return;
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t h = static_cast<size_t>(Texture.Height());
  for (size_t y = 0; y < h; ++y) routine(Data + (h - 1 - y) * w * 3, Texture.Data() + y * w, w);
}

}  // namespace

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeBGR24With(BestBGR24Row(), Data, Size, Texture);
}

void DecodeBGR24_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeBGR24With(BGR24Row_C, Data, Size, Texture);
}

namespace {

// Whether an I420 buffer of Size bytes is exactly one frame of the texture's size.
bool I420Fits(const uint8_t* Data, uint32_t Size, const TRGBTexture& Texture) {
  const int32_t w = Texture.Width();
  const int32_t h = Texture.Height();
  if (Data == nullptr || w <= 0 || h <= 0 || (w & 1) || (h & 1)) return false;
  const size_t n = Texture.PixelCount();
  return Size == n + 2 * (n / 4);
}

// Unpacks the row pairs first..last-1 (chroma rows) of a frame that fits.
void UnpackI420RowPairs(const uint8_t* Data, TRGBTexture& Texture, size_t first, size_t last) {
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t n = Texture.PixelCount();
  const size_t cw = w / 2;
  const uint8_t* uPlane = Data + n;
  const uint8_t* vPlane = Data + n + n / 4;
  uint32_t* dst = Texture.Data();
  for (size_t cy = first; cy < last; ++cy) {
    uint32_t* row0 = dst + (2 * cy) * w;
    uint32_t* row1 = row0 + w;
    const uint8_t* y0 = Data + (2 * cy) * w;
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

bool YUY2Fits(const uint8_t* Data, uint32_t Size, const TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  return Data != nullptr && n > 0 && Size == 2 * n;
}

// Unpacks the pixel pairs first..last-1 of a frame that fits.
void UnpackYUY2Pairs(const uint8_t* Data, uint32_t* dst, size_t first, size_t last) {
  for (size_t k = first; k < last; ++k) {
    const uint8_t* s = Data + 4 * k;
    const uint32_t uv = (static_cast<uint32_t>(s[1]) << 8) | s[3];
    SetColourBytes(dst[2 * k], (static_cast<uint32_t>(s[0]) << 16) | uv);
    SetColourBytes(dst[2 * k + 1], (static_cast<uint32_t>(s[2]) << 16) | uv);
  }
}

// Pixel pairs per chunk of the fused YUY2 decoder: small enough to stay in the first-level cache.
constexpr size_t kYUY2ChunkPairs = 1024;

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// The fused AVX2 decoders, defined with the AVX2 conversion below.
void DecodeYUY2Pairs_AVX2(const uint8_t* src, uint32_t* dst, size_t first, size_t last);
void DecodeI420RowPair_AVX2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                            const uint8_t* v, uint32_t* row0, uint32_t* row1, size_t w);
#endif

void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!I420Fits(Data, Size, Texture)) return;
  UnpackI420RowPairs(Data, Texture, 0, static_cast<size_t>(Texture.Height()) / 2);
}

void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!YUY2Fits(Data, Size, Texture)) return;
  UnpackYUY2Pairs(Data, Texture.Data(), 0, Size / 4u);
}

void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!I420Fits(Data, Size, Texture)) return;
  const size_t w = static_cast<size_t>(Texture.Width());
#if defined(__x86_64__) || defined(__i386__)
  if (CpuFlags() & kCpuAVX2) {
    const size_t n = Texture.PixelCount();
    for (size_t cy = 0; cy < static_cast<size_t>(Texture.Height()) / 2; ++cy) {
      const uint8_t* y0 = Data + 2 * cy * w;
      uint32_t* row0 = Texture.Data() + 2 * cy * w;
      DecodeI420RowPair_AVX2(y0, y0 + w, Data + n + cy * (w / 2), Data + n + n / 4 + cy * (w / 2),
                             row0, row0 + w, w);
    }
    return;
  }
#endif
  for (size_t cy = 0; cy < static_cast<size_t>(Texture.Height()) / 2; ++cy) {
    UnpackI420RowPairs(Data, Texture, cy, cy + 1);
    ConvertYUVToRGB(Texture.Data() + 2 * cy * w, 2 * w);
  }
}

void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!YUY2Fits(Data, Size, Texture)) return;
  const size_t pairs = Size / 4u;
  uint32_t* dst = Texture.Data();
#if defined(__x86_64__) || defined(__i386__)
  if (CpuFlags() & kCpuAVX2) return DecodeYUY2Pairs_AVX2(Data, dst, 0, pairs);
#endif
  for (size_t first = 0; first < pairs; first += kYUY2ChunkPairs) {
    const size_t last = std::min(pairs, first + kYUY2ChunkPairs);
    UnpackYUY2Pairs(Data, dst, first, last);
    ConvertYUVToRGB(dst + 2 * first, 2 * (last - first));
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

#endif

#if defined(__x86_64__) || defined(__i386__)

// The same arithmetic on 256-bit registers: every instruction used works within 128-bit halves,
// so each half computes exactly what the SSE2 routine computes for its four pixels.
#define ORVISTA_AVX2 __attribute__((target("avx2")))

ORVISTA_AVX2 static inline __m256i SumShifted_AVX2(__m256i lanes, __m256i coef) {
  const __m256i m = _mm256_madd_epi16(lanes, coef);
  return _mm256_srai_epi32(_mm256_add_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))), 8);
}

// Two pixels per half as 16-bit lanes (V, U, Y, X) -> their B, G, R, 0 as 16-bit lanes.
ORVISTA_AVX2 static inline __m256i Convert2_AVX2(__m256i lanes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i offsets = _mm256_set1_epi64x(0x0000001000800080LL);   // 128, 128, 16, 0
  const __m256i keep3 = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFLL);
  const __m256i one3 = _mm256_set1_epi64x(0x0001000000000000LL);
  const __m256i coefR = _mm256_set1_epi64x(0x0080012A00000199LL);     // 409, 0, 298, 128
  const __m256i coefG = _mm256_set1_epi64x(0x0080012AFF9CFF30LL);     // -208, -100, 298, 128
  const __m256i coefB = _mm256_set1_epi64x(0x0080012A02040000LL);     // 0, 516, 298, 128
  lanes = _mm256_or_si256(_mm256_and_si256(_mm256_sub_epi16(lanes, offsets), keep3), one3);
  const __m256i r = SumShifted_AVX2(lanes, coefR);
  const __m256i g = SumShifted_AVX2(lanes, coefG);
  const __m256i b = SumShifted_AVX2(lanes, coefB);
  const __m256i bg0 = _mm256_unpacklo_epi32(b, g);
  const __m256i bg1 = _mm256_unpackhi_epi32(b, g);
  const __m256i r0 = _mm256_unpacklo_epi32(r, zero);
  const __m256i r1 = _mm256_unpackhi_epi32(r, zero);
  return _mm256_packs_epi32(_mm256_unpacklo_epi64(bg0, r0), _mm256_unpacklo_epi64(bg1, r1));
}

ORVISTA_AVX2 void ConvertYUVToRGB_AVX2(uint32_t* p, size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i lo = Convert2_AVX2(_mm256_unpacklo_epi8(v, zero));
    const __m256i hi = Convert2_AVX2(_mm256_unpackhi_epi8(v, zero));
    const __m256i rgb = _mm256_packus_epi16(lo, hi);  // clamps to 0..255
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i),
                     _mm256_or_si256(_mm256_and_si256(v, byte3), _mm256_andnot_si256(byte3, rgb)));
  }
  ConvertYUVToRGB_SSE2(p + i, n - i);
}

// Converts eight pixels whose bytes (V, U, Y, any) are in yuv and stores them over dst, keeping
// byte 3 of dst: exactly what unpacking into dst and converting there gives.
ORVISTA_AVX2 static inline void ConvertStore8_AVX2(__m256i yuv, uint32_t* dst) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  const __m256i lo = Convert2_AVX2(_mm256_unpacklo_epi8(yuv, zero));
  const __m256i hi = Convert2_AVX2(_mm256_unpackhi_epi8(yuv, zero));
  const __m256i rgb = _mm256_packus_epi16(lo, hi);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                      _mm256_or_si256(_mm256_and_si256(old, byte3), _mm256_andnot_si256(byte3, rgb)));
}

// Pixel pairs first..last-1 of a YUY2 frame straight to RGB, eight pixels per step.
ORVISTA_AVX2 void DecodeYUY2Pairs_AVX2(const uint8_t* src, uint32_t* dst, size_t first, size_t last) {
  // Each 128-bit half holds a copy of 16 source bytes; half 0 makes pixels 0..3, half 1 4..7.
  const __m256i mask = _mm256_setr_epi8(3, 1, 0, -1, 3, 1, 2, -1, 7, 5, 4, -1, 7, 5, 6, -1,  //
                                        11, 9, 8, -1, 11, 9, 10, -1, 15, 13, 12, -1, 15, 13, 14, -1);
  size_t k = first;
  for (; k + 4 <= last; k += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
    ConvertStore8_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(s), mask), dst + 2 * k);
  }
  UnpackYUY2Pairs(src, dst, k, last);
  ConvertYUVToRGB_C(dst + 2 * k, 2 * (last - k));
}

// One row pair of an I420 frame straight to RGB, eight pixels of each row per step.
ORVISTA_AVX2 void DecodeI420RowPair_AVX2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                         const uint8_t* v, uint32_t* row0, uint32_t* row1,
                                         size_t w) {
  // Source bytes: Y0..Y7, U0..U3, V0..V3; pixel k takes Y k, U 8 + k/2, V 12 + k/2.
  const __m256i mask = _mm256_setr_epi8(12, 8, 0, -1, 12, 8, 1, -1, 13, 9, 2, -1, 13, 9, 3, -1,  //
                                        14, 10, 4, -1, 14, 10, 5, -1, 15, 11, 6, -1, 15, 11, 7, -1);
  size_t x = 0;
  for (; x + 8 <= w; x += 8) {
    uint32_t u4, v4;
    std::memcpy(&u4, u + x / 2, 4);
    std::memcpy(&v4, v + x / 2, 4);
    const __m128i uv = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(u4)),
                                          _mm_cvtsi32_si128(static_cast<int>(v4)));
    const __m128i s0 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y0 + x)), uv);
    const __m128i s1 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y1 + x)), uv);
    ConvertStore8_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(s0), mask), row0 + x);
    ConvertStore8_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(s1), mask), row1 + x);
  }
  for (size_t t = x; t < w; t += 2) {
    const uint32_t uv = (static_cast<uint32_t>(u[t / 2]) << 8) | v[t / 2];
    SetColourBytes(row0[t], (static_cast<uint32_t>(y0[t]) << 16) | uv);
    SetColourBytes(row0[t + 1], (static_cast<uint32_t>(y0[t + 1]) << 16) | uv);
    SetColourBytes(row1[t], (static_cast<uint32_t>(y1[t]) << 16) | uv);
    SetColourBytes(row1[t + 1], (static_cast<uint32_t>(y1[t + 1]) << 16) | uv);
  }
  ConvertYUVToRGB_C(row0 + x, w - x);
  ConvertYUVToRGB_C(row1 + x, w - x);
}

#endif

#if !defined(__SSE2__)

void ConvertYUVToRGB_SSE2(uint32_t* p, size_t n) { ConvertYUVToRGB_C(p, n); }

#endif

namespace {
using ConvertRoutine = void (*)(uint32_t*, size_t);
ConvertRoutine BestConvert() {
#if defined(__x86_64__) || defined(__i386__)
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX2) return ConvertYUVToRGB_AVX2;
  if (flags & kCpuSSE2) return ConvertYUVToRGB_SSE2;
  return ConvertYUVToRGB_C;
#else
  return ConvertYUVToRGB_C;
#endif
}
}  // namespace

void ConvertYUVToRGB(uint32_t* pixels, size_t count) { BestConvert()(pixels, count); }

void ConvertYUVToRGB(TRGBTexture& Texture) { ConvertYUVToRGB(Texture.Data(), Texture.PixelCount()); }

}  // namespace orvista
