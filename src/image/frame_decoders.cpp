#include "image/frame_decoders.h"

#include <algorithm>
#include <cstring>

#include "image/cpu_flags.h"
#include "image/simd_support.h"

// Layout: the scalar helpers, then one section per routine family (YUV to RGB, BGR24, YUY2,
// I420), each as reference, vector bodies, tail wrappers and the dispatching entry point.

namespace orvista {
namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Writes the low three bytes of value into pixel, keeping byte 3.
inline void SetColourBytes(uint32_t& pixel, uint32_t value) {
  pixel = (pixel & 0xFF000000u) | (value & 0x00FFFFFFu);
}

// (Y, U, V) as the unpackers leave them: Y in byte 2, U in byte 1, V in byte 0.
inline uint32_t PackYUV(uint8_t y, uint8_t u, uint8_t v) {
  return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(u) << 8) | v;
}

// Whether Data holds a whole frame of `needed` bytes (0 = the texture cannot take one).
inline bool HoldsFrame(const uint8_t* Data, uint32_t Size, size_t needed) {
  return Data != nullptr && needed > 0 && Size >= needed;
}

}  // namespace

// ---- YUV to RGB -------------------------------------------------------------------------------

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

#if ORVISTA_X86
namespace {

// Two pixels per 128-bit register as 16-bit lanes (E, D, C, 1); one multiply-add per colour gives
// the pairs (coefficient terms, 298 C + 128) in 32-bit lanes, whose sums are the exact integers
// of the reference formula before the shift. n is a multiple of 4.
void ConvertYUVToRGBBlocks_SSE2(uint32_t* p, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offsets = _mm_setr_epi16(128, 128, 16, 0, 128, 128, 16, 0);
  const __m128i keep3 = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  const __m128i one3 = _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 1);
  const __m128i coefR = _mm_setr_epi16(409, 0, 298, 128, 409, 0, 298, 128);
  const __m128i coefG = _mm_setr_epi16(-208, -100, 298, 128, -208, -100, 298, 128);
  const __m128i coefB = _mm_setr_epi16(0, 516, 298, 128, 0, 516, 298, 128);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));

  // Two pixels' (V, U, Y, X) lanes -> their B, G, R, 0 as four 16-bit lanes each.
  auto convert2 = [&](__m128i lanes) -> __m128i {
    lanes = _mm_or_si128(_mm_and_si128(_mm_sub_epi16(lanes, offsets), keep3), one3);
    auto sum = [&](__m128i coef) {
      const __m128i m = _mm_madd_epi16(lanes, coef);
      return _mm_srai_epi32(_mm_add_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))), 8);
    };
    const __m128i r = sum(coefR), g = sum(coefG), b = sum(coefB);
    const __m128i bg0 = _mm_unpacklo_epi32(b, g);    // B0 G0 B0 G0
    const __m128i bg1 = _mm_unpackhi_epi32(b, g);    // B1 G1 B1 G1
    const __m128i r0 = _mm_unpacklo_epi32(r, zero);  // R0 0 R0 0
    const __m128i r1 = _mm_unpackhi_epi32(r, zero);  // R1 0 R1 0
    return _mm_packs_epi32(_mm_unpacklo_epi64(bg0, r0), _mm_unpacklo_epi64(bg1, r1));
  };

  for (size_t i = 0; i < n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lo = convert2(_mm_unpacklo_epi8(v, zero));
    const __m128i hi = convert2(_mm_unpackhi_epi8(v, zero));
    const __m128i rgb = _mm_packus_epi16(lo, hi);  // clamps to 0..255
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                     _mm_or_si128(_mm_and_si128(v, byte3), _mm_andnot_si128(byte3, rgb)));
  }
}

// The same arithmetic on 256-bit registers: every instruction used works within 128-bit halves,
// so each half computes exactly what the SSE2 body computes for its four pixels.
ORVISTA_TARGET_AVX2 inline __m256i SumShifted_AVX2(__m256i lanes, __m256i coef) {
  const __m256i m = _mm256_madd_epi16(lanes, coef);
  return _mm256_srai_epi32(_mm256_add_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))),
                           8);
}

// Two pixels per half as 16-bit lanes (V, U, Y, X) -> their B, G, R, 0 as 16-bit lanes.
ORVISTA_TARGET_AVX2 inline __m256i Convert2_AVX2(__m256i lanes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i offsets = _mm256_set1_epi64x(0x0000001000800080LL);  // 128, 128, 16, 0
  const __m256i keep3 = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFLL);
  const __m256i one3 = _mm256_set1_epi64x(0x0001000000000000LL);
  const __m256i coefR = _mm256_set1_epi64x(0x0080012A00000199LL);  // 409, 0, 298, 128
  const __m256i coefG = _mm256_set1_epi64x(0x0080012AFF9CFF30LL);  // -208, -100, 298, 128
  const __m256i coefB = _mm256_set1_epi64x(0x0080012A02040000LL);  // 0, 516, 298, 128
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

// Converts eight pixels whose bytes (V, U, Y, any) are in yuv and stores them over dst, keeping
// byte 3 of dst: exactly what unpacking into dst and converting there gives.
ORVISTA_TARGET_AVX2 inline void ConvertStore8_AVX2(__m256i yuv, uint32_t* dst) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  const __m256i lo = Convert2_AVX2(_mm256_unpacklo_epi8(yuv, zero));
  const __m256i hi = Convert2_AVX2(_mm256_unpackhi_epi8(yuv, zero));
  const __m256i rgb = _mm256_packus_epi16(lo, hi);  // clamps to 0..255
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(dst),
      _mm256_or_si256(_mm256_and_si256(old, byte3), _mm256_andnot_si256(byte3, rgb)));
}

// n is a multiple of 8.
ORVISTA_TARGET_AVX2 void ConvertYUVToRGBBlocks_AVX2(uint32_t* p, size_t n) {
  for (size_t i = 0; i < n; i += 8)
    ConvertStore8_AVX2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), p + i);
  _mm256_zeroupper();
}

}  // namespace

void ConvertYUVToRGB_SSE2(uint32_t* p, size_t n) {
  const size_t whole = WholeSteps(n, 4);
  ConvertYUVToRGBBlocks_SSE2(p, whole);
  ConvertYUVToRGB_C(p + whole, n - whole);
}

void ConvertYUVToRGB_AVX2(uint32_t* p, size_t n) {
  const size_t whole = WholeSteps(n, 8);
  ConvertYUVToRGBBlocks_AVX2(p, whole);
  ConvertYUVToRGB_C(p + whole, n - whole);
}

#else

void ConvertYUVToRGB_SSE2(uint32_t* p, size_t n) { ConvertYUVToRGB_C(p, n); }
void ConvertYUVToRGB_AVX2(uint32_t* p, size_t n) { ConvertYUVToRGB_C(p, n); }

#endif

namespace {
using TConvertRoutine = void (*)(uint32_t*, size_t);
TConvertRoutine BestConvert() {
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX2) return ConvertYUVToRGB_AVX2;
  if (flags & kCpuSSE2) return ConvertYUVToRGB_SSE2;
  return ConvertYUVToRGB_C;
}
}  // namespace

void ConvertYUVToRGB(uint32_t* pixels, size_t count) { BestConvert()(pixels, count); }

void ConvertYUVToRGB(TRGBTexture& Texture) {
  ConvertYUVToRGB(Texture.Data(), Texture.PixelCount());
}

// ---- BGR24 ------------------------------------------------------------------------------------

size_t BGR24FrameBytes(const TRGBTexture& Texture) { return 3 * Texture.PixelCount(); }

namespace {

using TBGR24RowRoutine = void (*)(const uint8_t* src, uint32_t* row, size_t w);

// One texture row from one packed BGR24 source row, keeping byte 3.
void BGR24Row_C(const uint8_t* src, uint32_t* row, size_t w) {
  for (size_t x = 0; x < w; ++x) {
    SetColourBytes(row[x], static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                               (static_cast<uint32_t>(src[2]) << 16));
    src += 3;
  }
}

#if ORVISTA_X86
// Four pixels per byte shuffle; w is a multiple of 4. Each 16-byte load reads 4 bytes past the
// 12 it uses, so the caller leaves at least 2 pixels of the row to the tail.
ORVISTA_TARGET_SSSE3 void BGR24RowBlocks_SSSE3(const uint8_t* src, uint32_t* row, size_t w) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t x = 0; x < w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), _mm_and_si128(old, byte3)));
  }
}

void BGR24Row_SSSE3(const uint8_t* src, uint32_t* row, size_t w) {
  const size_t whole = w >= 2 ? WholeSteps(w - 2, 4) : 0;
  BGR24RowBlocks_SSSE3(src, row, whole);
  BGR24Row_C(src + 3 * whole, row + whole, w - whole);
}
#endif

TBGR24RowRoutine BestBGR24Row() {
#if ORVISTA_X86
  if (CpuFlags() & kCpuSSSE3) return BGR24Row_SSSE3;
#endif
  return BGR24Row_C;
}

void DecodeBGR24With(TBGR24RowRoutine routine, const uint8_t* Data, uint32_t Size,
                     TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, BGR24FrameBytes(Texture))) return;
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t h = static_cast<size_t>(Texture.Height());
  for (size_t y = 0; y < h; ++y) routine(Data + (h - 1 - y) * w * 3, Texture.Data() + y * w, w);
}

}  // namespace

void DecodeBGR24_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeBGR24With(BGR24Row_C, Data, Size, Texture);
}

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeBGR24With(BestBGR24Row(), Data, Size, Texture);
}

// ---- YUY2 -------------------------------------------------------------------------------------

size_t YUY2FrameBytes(const TRGBTexture& Texture) { return 2 * Texture.PixelCount(); }

namespace {

using TYUY2PairsRoutine = void (*)(const uint8_t* src, uint32_t* dst, size_t pairs);

// Unpacks pixel pairs: four source bytes Y0 U Y1 V give two pixels.
void UnpackYUY2Pairs_C(const uint8_t* src, uint32_t* dst, size_t pairs) {
  for (size_t k = 0; k < pairs; ++k, src += 4, dst += 2) {
    SetColourBytes(dst[0], PackYUV(src[0], src[1], src[3]));
    SetColourBytes(dst[1], PackYUV(src[2], src[1], src[3]));
  }
}

// The last pixel of an odd pixel count n: its Y and U are the frame's last two bytes, its V is
// that of the pair before (128 when there is none).
void UnpackYUY2LastPixel(const uint8_t* Data, uint32_t* pixels, size_t n) {
  const uint8_t* s = Data + 2 * (n - 1);
  SetColourBytes(pixels[n - 1], PackYUV(s[0], s[1], n > 1 ? s[-1] : 128));
}

// Unpacked and converted pixel pairs: the reference of the fused decoders.
void DecodeYUY2Pairs_C(const uint8_t* src, uint32_t* dst, size_t pairs) {
  UnpackYUY2Pairs_C(src, dst, pairs);
  ConvertYUVToRGB_C(dst, 2 * pairs);
}

#if ORVISTA_X86
// Pixel pairs per chunk of the SSE2 decoder: small enough to stay in the first-level cache
// between unpacking and converting.
constexpr size_t kYUY2ChunkPairs = 1024;

void DecodeYUY2Pairs_SSE2(const uint8_t* src, uint32_t* dst, size_t pairs) {
  for (size_t first = 0; first < pairs; first += kYUY2ChunkPairs) {
    const size_t count = std::min(pairs - first, kYUY2ChunkPairs);
    UnpackYUY2Pairs_C(src + 4 * first, dst + 2 * first, count);
    ConvertYUVToRGB_SSE2(dst + 2 * first, 2 * count);
  }
}

// Source bytes straight to RGB, eight pixels (four pairs) per step; pairs is a multiple of 4.
ORVISTA_TARGET_AVX2 void DecodeYUY2PairsBlocks_AVX2(const uint8_t* src, uint32_t* dst,
                                                    size_t pairs) {
  // Each 128-bit half holds a copy of 16 source bytes; half 0 makes pixels 0..3, half 1 4..7.
  const __m256i mask =
      _mm256_setr_epi8(3, 1, 0, -1, 3, 1, 2, -1, 7, 5, 4, -1, 7, 5, 6, -1,  //
                       11, 9, 8, -1, 11, 9, 10, -1, 15, 13, 12, -1, 15, 13, 14, -1);
  for (size_t k = 0; k < pairs; k += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
    ConvertStore8_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(s), mask), dst + 2 * k);
  }
  _mm256_zeroupper();
}

void DecodeYUY2Pairs_AVX2(const uint8_t* src, uint32_t* dst, size_t pairs) {
  const size_t whole = WholeSteps(pairs, 4);
  DecodeYUY2PairsBlocks_AVX2(src, dst, whole);
  DecodeYUY2Pairs_C(src + 4 * whole, dst + 2 * whole, pairs - whole);
}
#endif

TYUY2PairsRoutine BestDecodeYUY2Pairs() {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX2) return DecodeYUY2Pairs_AVX2;
  if (flags & kCpuSSE2) return DecodeYUY2Pairs_SSE2;
#endif
  return DecodeYUY2Pairs_C;
}

}  // namespace

void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  if (!HoldsFrame(Data, Size, YUY2FrameBytes(Texture))) return;
  UnpackYUY2Pairs_C(Data, Texture.Data(), n / 2);
  if (n % 2) UnpackYUY2LastPixel(Data, Texture.Data(), n);
}

void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  if (!HoldsFrame(Data, Size, YUY2FrameBytes(Texture))) return;
  BestDecodeYUY2Pairs()(Data, Texture.Data(), n / 2);
  if (n % 2) {
    UnpackYUY2LastPixel(Data, Texture.Data(), n);
    ConvertYUVToRGB_C(Texture.Data() + n - 1, 1);
  }
}

// ---- I420 -------------------------------------------------------------------------------------

size_t I420FrameBytes(const TRGBTexture& Texture) {
  const int32_t w = Texture.Width();
  const int32_t h = Texture.Height();
  if (w <= 0 || h <= 0 || (w & 1) || (h & 1)) return 0;
  const size_t n = Texture.PixelCount();
  return n + 2 * (n / 4);
}

namespace {

// One row pair of an I420 frame: two luma rows and the chroma row they share, w pixels wide.
struct TI420RowPair {
  const uint8_t* Y0;
  const uint8_t* Y1;
  const uint8_t* U;
  const uint8_t* V;
  uint32_t* Row0;
  uint32_t* Row1;

  // The same row pair from pixel x (even) on.
  TI420RowPair From(size_t x) const {
    return {Y0 + x, Y1 + x, U + x / 2, V + x / 2, Row0 + x, Row1 + x};
  }
};

using TI420RowPairRoutine = void (*)(const TI420RowPair& p, size_t w);

TI420RowPair RowPairAt(const uint8_t* Data, TRGBTexture& Texture, size_t cy) {
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t n = Texture.PixelCount();
  const uint8_t* y0 = Data + 2 * cy * w;
  uint32_t* row0 = Texture.Data() + 2 * cy * w;
  return {y0, y0 + w, Data + n + cy * (w / 2), Data + n + n / 4 + cy * (w / 2), row0, row0 + w};
}

// Unpacks a row pair; w is even.
void UnpackI420RowPair_C(const TI420RowPair& p, size_t w) {
  for (size_t x = 0; x < w; x += 2) {
    const uint8_t u = p.U[x / 2], v = p.V[x / 2];
    SetColourBytes(p.Row0[x], PackYUV(p.Y0[x], u, v));
    SetColourBytes(p.Row0[x + 1], PackYUV(p.Y0[x + 1], u, v));
    SetColourBytes(p.Row1[x], PackYUV(p.Y1[x], u, v));
    SetColourBytes(p.Row1[x + 1], PackYUV(p.Y1[x + 1], u, v));
  }
}

// Unpacked and converted row pair: the reference of the fused decoders.
void DecodeI420RowPair_C(const TI420RowPair& p, size_t w) {
  UnpackI420RowPair_C(p, w);
  ConvertYUVToRGB_C(p.Row0, w);
  ConvertYUVToRGB_C(p.Row1, w);
}

#if ORVISTA_X86
void DecodeI420RowPair_SSE2(const TI420RowPair& p, size_t w) {
  UnpackI420RowPair_C(p, w);
  ConvertYUVToRGB_SSE2(p.Row0, w);
  ConvertYUVToRGB_SSE2(p.Row1, w);
}

// Source bytes straight to RGB, eight pixels of each row per step; w is a multiple of 8.
ORVISTA_TARGET_AVX2 void DecodeI420RowPairBlocks_AVX2(const TI420RowPair& p, size_t w) {
  // Source bytes: Y0..Y7, U0..U3, V0..V3; pixel k takes Y k, U 8 + k/2, V 12 + k/2.
  const __m256i mask = _mm256_setr_epi8(12, 8, 0, -1, 12, 8, 1, -1, 13, 9, 2, -1, 13, 9, 3, -1,  //
                                        14, 10, 4, -1, 14, 10, 5, -1, 15, 11, 6, -1, 15, 11, 7, -1);
  for (size_t x = 0; x < w; x += 8) {
    uint32_t u4, v4;
    std::memcpy(&u4, p.U + x / 2, 4);
    std::memcpy(&v4, p.V + x / 2, 4);
    const __m128i uv = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(u4)),
                                          _mm_cvtsi32_si128(static_cast<int>(v4)));
    const __m128i s0 =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.Y0 + x)), uv);
    const __m128i s1 =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.Y1 + x)), uv);
    ConvertStore8_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(s0), mask), p.Row0 + x);
    ConvertStore8_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(s1), mask), p.Row1 + x);
  }
  _mm256_zeroupper();
}

void DecodeI420RowPair_AVX2(const TI420RowPair& p, size_t w) {
  const size_t whole = WholeSteps(w, 8);
  DecodeI420RowPairBlocks_AVX2(p, whole);
  DecodeI420RowPair_C(p.From(whole), w - whole);
}
#endif

TI420RowPairRoutine BestDecodeI420RowPair() {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX2) return DecodeI420RowPair_AVX2;
  if (flags & kCpuSSE2) return DecodeI420RowPair_SSE2;
#endif
  return DecodeI420RowPair_C;
}

void I420RowPairs(TI420RowPairRoutine routine, const uint8_t* Data, TRGBTexture& Texture) {
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t pairs = static_cast<size_t>(Texture.Height()) / 2;
  for (size_t cy = 0; cy < pairs; ++cy) routine(RowPairAt(Data, Texture, cy), w);
}

}  // namespace

void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, I420FrameBytes(Texture))) return;
  I420RowPairs(UnpackI420RowPair_C, Data, Texture);
}

void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, I420FrameBytes(Texture))) return;
  I420RowPairs(BestDecodeI420RowPair(), Data, Texture);
}

}  // namespace orvista
