#include "decoders_before.h"

#include <algorithm>
#include <cstring>

#include "image/cpu_flags.h"

// A copy of image/frame_decoders.cpp as it was before its Highway bodies (hand-written SSE2,
// SSSE3, AVX2 and AVX-512 routines chosen from CpuFlags()), kept for the side-by-side rows of
// bench_decoders only; the instruction-set helpers it took from simd_support.h are repeated here,
// and its calls of its own entry points are qualified (the texture's namespace would also offer
// today's by argument-dependent lookup).
#if defined(__x86_64__) || defined(__i386__)
#define ORVISTA_X86 1
#include <immintrin.h>
#define ORVISTA_TARGET_SSSE3 __attribute__((target("ssse3")))
#define ORVISTA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ORVISTA_X86 0
#endif

namespace orvista::bench::decoders_before {

constexpr size_t WholeSteps(size_t count, size_t step) { return count - count % step; }

namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Writes the low three bytes of value into pixel, keeping byte 3.
inline void SetColourBytes(uint32_t& pixel, uint32_t value) {
  pixel = (pixel & 0xFF000000u) | (value & 0x00FFFFFFu);
}

// Writes the low three bytes of value into pixel; byte 3 as the mode says.
template <TFourthByte Fourth>
inline void StoreColourBytes(uint32_t& pixel, uint32_t value) {
  if constexpr (Fourth == TFourthByte::Keep) {
    SetColourBytes(pixel, value);
  } else {
    pixel = value & 0x00FFFFFFu;
  }
}

// (Y, U, V) as the unpackers leave them: Y in byte 2, U in byte 1, V in byte 0.
inline uint32_t PackYUV(uint8_t y, uint8_t u, uint8_t v) {
  return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(u) << 8) | v;
}

// Whether Data holds a whole frame of `needed` bytes (0 = the texture cannot take one).
inline bool HoldsFrame(const uint8_t* Data, uint32_t Size, size_t needed) {
  return Data != nullptr && needed > 0 && Size >= needed;
}

// Where a vector body starts so that its stores fill whole cache lines: the pixels from dst to the
// next multiple of `bytes` (0 when dst is there already or is not 4-byte aligned). A wrapper runs
// one unaligned step of `step` pixels at dst first and the aligned steps from there on; the steps
// overlap, and since the decoders never read what they write (byte 3 kept is the same byte), the
// overlap writes the same bytes twice. Frames are allocated 16-byte aligned, so without this
// every 64-byte store would straddle two cache lines.
inline size_t AlignedStart(const uint32_t* dst, size_t bytes, size_t step) {
  const auto address = reinterpret_cast<uintptr_t>(dst);
  if (address % 4 != 0) return 0;
  const size_t lead = ((0 - address) & (bytes - 1)) / 4;
  return lead < step ? lead : 0;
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

// ---- Fused decoding in 16-bit lanes -------------------------------------------------------------
//
// The reference formula splits exactly into 16-bit arithmetic: 298 = 256 + 42, 409 = 512 - 103,
// 208 = 256 - 48 and 516 = 512 + 4, and the multiples of 256 leave the floor division by 256
// unchanged, so with C = Y - 16, D = U - 128, E = V - 128
//   R = C + 2E + ((42C - 103E + 128) >> 8)
//   G = C - E + ((42C - 100D + 48E + 128) >> 8)
//   B = C + 2D + ((42C + 4D + 128) >> 8)
// with arithmetic shifts, every intermediate within -19400..29100. The chroma parts, with the
// luma offset folded in (2E - 16, 128 - 672 - 103E, ...), are computed once per pixel (once per
// two rows for I420); each channel is then Y + part1 + ((42Y + part2) >> 8).
//
// AVX2 lane order: a vector step of 16 pixels holds them in 16-bit lanes so that 128-bit lane i
// holds pixels 4i..4i+3 and 8+4i..8+4i+3; the in-lane packing then leaves pixels 0..7 in one
// register and 8..15 in the other, in order, with no lane crossing. The AVX-512 steps keep the
// pixels in order and interleave the channels with two-table byte permutes.

#if ORVISTA_X86
namespace {

#define ORVISTA_DECODER_AVX512BW __attribute__((target("avx2,avx512f,avx512bw")))
#define ORVISTA_DECODER_AVX512VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

// Hides a constant multiplier from the optimiser, which otherwise turns one 16-bit multiply
// into a chain of three to five shifts and adds.
#define ORVISTA_OPAQUE(v) __asm__("" : "+v"(v))

struct TChroma256 {
  __m256i RE, RT, GE, GT, BE, BT;
};

// U and V (0..255) in 16-bit lanes -> the chroma parts of the formula above (with the luma
// offset: RE = 2E - 16, RT = 128 - 672 - 103E, and so on).
ORVISTA_TARGET_AVX2 inline TChroma256 ChromaTerms_AVX2(__m256i u, __m256i v) {
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i d = _mm256_sub_epi16(u, k128);
  const __m256i e = _mm256_sub_epi16(v, k128);
  const __m256i k16 = _mm256_set1_epi16(16), k544 = _mm256_set1_epi16(544);  // 672 - 128
  TChroma256 t;
  t.RE = _mm256_sub_epi16(_mm256_add_epi16(e, e), k16);
  __m256i k103 = _mm256_set1_epi16(103), k100 = _mm256_set1_epi16(100), k48 = _mm256_set1_epi16(48);
  ORVISTA_OPAQUE(k103);
  ORVISTA_OPAQUE(k100);
  ORVISTA_OPAQUE(k48);
  const __m256i k544n = _mm256_sub_epi16(_mm256_setzero_si256(), k544);
  t.RT = _mm256_sub_epi16(k544n, _mm256_mullo_epi16(e, k103));
  t.GE = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_setzero_si256(), e), k16);
  t.GT = _mm256_add_epi16(_mm256_sub_epi16(k544n, _mm256_mullo_epi16(d, k100)),
                          _mm256_mullo_epi16(e, k48));
  t.BE = _mm256_sub_epi16(_mm256_add_epi16(d, d), k16);
  t.BT = _mm256_add_epi16(k544n, _mm256_slli_epi16(d, 2));
  return t;
}

// One colour channel: Y + e + ((42Y + k) >> 8), with l = 42Y.
ORVISTA_TARGET_AVX2 inline __m256i Channel_AVX2(__m256i y, __m256i l, __m256i e, __m256i k) {
  return _mm256_add_epi16(_mm256_add_epi16(y, e), _mm256_srai_epi16(_mm256_add_epi16(l, k), 8));
}

// Y (0..255) in 16-bit lanes in the step's lane order -> 16 pixels (byte 3 = 0) in pixel order.
ORVISTA_TARGET_AVX2 inline void PixelsFromTerms_AVX2(__m256i y, const TChroma256& t, __m256i& p0,
                                                     __m256i& p1) {
  __m256i k42 = _mm256_set1_epi16(42);
  ORVISTA_OPAQUE(k42);
  const __m256i l = _mm256_mullo_epi16(y, k42);
  const __m256i r = Channel_AVX2(y, l, t.RE, t.RT);
  const __m256i g = Channel_AVX2(y, l, t.GE, t.GT);
  const __m256i b = Channel_AVX2(y, l, t.BE, t.BT);
  const __m256i br = _mm256_packus_epi16(b, r);  // B0..B7 R0..R7 per lane, clamped to 0..255
  const __m256i g0 = _mm256_packus_epi16(g, _mm256_setzero_si256());  // G0..G7, zeros
  const __m256i bg = _mm256_unpacklo_epi8(br, g0);                    // B G pairs
  const __m256i r0 = _mm256_unpackhi_epi8(br, g0);                    // R 0 pairs
  p0 = _mm256_unpacklo_epi16(bg, r0);
  p1 = _mm256_unpackhi_epi16(bg, r0);
}

template <TFourthByte Fourth>
ORVISTA_TARGET_AVX2 inline void Store8_AVX2(uint32_t* dst, __m256i p) {
  if constexpr (Fourth == TFourthByte::Keep) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    p = _mm256_or_si256(p, _mm256_and_si256(old, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), p);
}

struct TChroma512 {
  __m512i RE, RT, GE, GT, BE, BT;
};

ORVISTA_DECODER_AVX512BW inline TChroma512 ChromaTerms_AVX512(__m512i u, __m512i v) {
  const __m512i k128 = _mm512_set1_epi16(128);
  const __m512i d = _mm512_sub_epi16(u, k128);
  const __m512i e = _mm512_sub_epi16(v, k128);
  const __m512i k16 = _mm512_set1_epi16(16), k544 = _mm512_set1_epi16(544);  // 672 - 128
  TChroma512 t;
  t.RE = _mm512_sub_epi16(_mm512_add_epi16(e, e), k16);
  __m512i k103 = _mm512_set1_epi16(103), k100 = _mm512_set1_epi16(100), k48 = _mm512_set1_epi16(48);
  ORVISTA_OPAQUE(k103);
  ORVISTA_OPAQUE(k100);
  ORVISTA_OPAQUE(k48);
  const __m512i k544n = _mm512_sub_epi16(_mm512_setzero_si512(), k544);
  t.RT = _mm512_sub_epi16(k544n, _mm512_mullo_epi16(e, k103));
  t.GE = _mm512_sub_epi16(_mm512_sub_epi16(_mm512_setzero_si512(), e), k16);
  t.GT = _mm512_add_epi16(_mm512_sub_epi16(k544n, _mm512_mullo_epi16(d, k100)),
                          _mm512_mullo_epi16(e, k48));
  t.BE = _mm512_sub_epi16(_mm512_add_epi16(d, d), k16);
  t.BT = _mm512_add_epi16(k544n, _mm512_slli_epi16(d, 2));
  return t;
}

ORVISTA_DECODER_AVX512BW inline __m512i Channel_AVX512(__m512i y, __m512i l, __m512i e, __m512i k) {
  return _mm512_add_epi16(_mm512_add_epi16(y, e), _mm512_srai_epi16(_mm512_add_epi16(l, k), 8));
}

// The byte tables of the pixel interleave: packing leaves, per 128-bit lane i (pixels 8i..8i+7),
// B in bytes 0..7 and R in 8..15 of the first register, G in 0..7 and zeros in 8..15 of the
// second (table entries 64 and up).
struct TByteTable {
  alignas(64) uint8_t Bytes[64];
};

constexpr TByteTable InterleaveTable(int firstPixel) {
  TByteTable t{};
  for (int q = 0; q < 16; ++q) {
    const int p = firstPixel + q, at = 16 * (p / 8) + p % 8;
    t.Bytes[4 * q] = static_cast<uint8_t>(at);
    t.Bytes[4 * q + 1] = static_cast<uint8_t>(64 + at);
    t.Bytes[4 * q + 2] = static_cast<uint8_t>(at + 8);
    t.Bytes[4 * q + 3] = static_cast<uint8_t>(64 + 16 * (p / 8) + 8);
  }
  return t;
}

// Y (0..255) in 16-bit lanes, pixels in order -> pixels 0..15 and 16..31 (byte 3 = 0).
ORVISTA_DECODER_AVX512VBMI inline void PixelsFromTerms_AVX512(__m512i y, const TChroma512& t,
                                                              __m512i& p0, __m512i& p1) {
  static constexpr TByteTable kFirst = InterleaveTable(0), kSecond = InterleaveTable(16);
  __m512i k42 = _mm512_set1_epi16(42);
  ORVISTA_OPAQUE(k42);
  const __m512i l = _mm512_mullo_epi16(y, k42);
  const __m512i r = Channel_AVX512(y, l, t.RE, t.RT);
  const __m512i g = Channel_AVX512(y, l, t.GE, t.GT);
  const __m512i b = Channel_AVX512(y, l, t.BE, t.BT);
  const __m512i br = _mm512_packus_epi16(b, r);  // clamped to 0..255
  const __m512i g0 = _mm512_packus_epi16(g, _mm512_setzero_si512());
  p0 = _mm512_permutex2var_epi8(br, _mm512_load_si512(kFirst.Bytes), g0);
  p1 = _mm512_permutex2var_epi8(br, _mm512_load_si512(kSecond.Bytes), g0);
}

template <TFourthByte Fourth>
ORVISTA_DECODER_AVX512BW inline void Store16_AVX512(uint32_t* dst, __m512i p) {
  if constexpr (Fourth == TFourthByte::Keep) {
    const __m512i old = _mm512_loadu_si512(dst);
    p = _mm512_mask_blend_epi8(0x8888888888888888ull, p, old);
  }
  _mm512_storeu_si512(dst, p);
}

// Byte tables of the 32-pixel AVX-512 steps: entry 2k picks the source byte of pixel k's 16-bit
// lane, entry 2k + 1 is zeroed by the 0x5555... mask.
template <typename SourceOfPixel>
constexpr TByteTable LaneTable(SourceOfPixel source) {
  TByteTable t{};
  for (int k = 0; k < 32; ++k) {
    t.Bytes[2 * k] = static_cast<uint8_t>(source(k));
    t.Bytes[2 * k + 1] = 0;
  }
  return t;
}

constexpr uint64_t kLowBytes = 0x5555555555555555ull;

}  // namespace
#endif

// ---- BGR24 ------------------------------------------------------------------------------------

size_t BGR24FrameBytes(const TRGBTexture& Texture) { return 3 * Texture.PixelCount(); }

namespace {

using TBGR24RowRoutine = void (*)(const uint8_t* src, uint32_t* row, size_t w);

// One texture row from one packed BGR24 source row.
template <TFourthByte Fourth>
void BGR24Row_C(const uint8_t* src, uint32_t* row, size_t w) {
  for (size_t x = 0; x < w; ++x) {
    StoreColourBytes<Fourth>(row[x], static_cast<uint32_t>(src[0]) |
                                         (static_cast<uint32_t>(src[1]) << 8) |
                                         (static_cast<uint32_t>(src[2]) << 16));
    src += 3;
  }
}

#if ORVISTA_X86
// Four pixels per byte shuffle; w is a multiple of 4. Each 16-byte load reads 4 bytes past the
// 12 it uses, so the caller leaves at least 2 pixels of the row to the tail.
template <TFourthByte Fourth>
ORVISTA_TARGET_SSSE3 void BGR24RowBlocks_SSSE3(const uint8_t* src, uint32_t* row, size_t w) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t x = 0; x < w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    __m128i p = _mm_shuffle_epi8(v, shuffle);
    if constexpr (Fourth == TFourthByte::Keep) {
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      p = _mm_or_si128(p, _mm_and_si128(old, byte3));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), p);
  }
}

template <TFourthByte Fourth>
void BGR24Row_SSSE3(const uint8_t* src, uint32_t* row, size_t w) {
  const size_t whole = w >= 2 ? WholeSteps(w - 2, 4) : 0;
  BGR24RowBlocks_SSSE3<Fourth>(src, row, whole);
  BGR24Row_C<Fourth>(src + 3 * whole, row + whole, w - whole);
}

// Eight pixels per step: one 32-byte load (8 bytes past the 24 it uses, so the caller leaves at
// least 3 pixels of the row to the tail), a dword permute that gives each 128-bit lane its 12
// bytes, and the in-lane byte shuffle. w is a multiple of 8.
template <TFourthByte Fourth>
ORVISTA_TARGET_AVX2 void BGR24RowBlocks_AVX2(const uint8_t* src, uint32_t* row, size_t w) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (size_t x = 0; x < w; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 3 * x));
    Store8_AVX2<Fourth>(row + x,
                        _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, lanes), shuffle));
  }
  _mm256_zeroupper();
}

template <TFourthByte Fourth>
void BGR24Row_AVX2(const uint8_t* src, uint32_t* row, size_t w) {
  const size_t first = w >= 3 + 2 * 8 ? AlignedStart(row, 32, 8) : 0;
  if (first > 0) BGR24RowBlocks_AVX2<Fourth>(src, row, 8);
  const size_t whole = w >= 3 ? first + WholeSteps(w - 3 - first, 8) : 0;
  BGR24RowBlocks_AVX2<Fourth>(src + 3 * first, row + first, whole - first);
  BGR24Row_C<Fourth>(src + 3 * whole, row + whole, w - whole);
}

// Sixteen pixels per step: one 64-byte load (16 bytes past the 48 it uses, so the caller leaves
// at least 6 pixels of the row to the tail; byte-masked loads cost several times more) and one
// byte permute across the register that also writes byte 3. w is a multiple of 16.
constexpr TByteTable BGR24Table() {
  TByteTable t{};
  for (int k = 0; k < 64; ++k)
    t.Bytes[k] = static_cast<uint8_t>(k % 4 == 3 ? 0 : 3 * (k / 4) + k % 4);
  return t;
}

template <TFourthByte Fourth>
ORVISTA_DECODER_AVX512VBMI void BGR24RowBlocks_AVX512(const uint8_t* src, uint32_t* row, size_t w) {
  static constexpr TByteTable kTable = BGR24Table();
  const __m512i table = _mm512_load_si512(kTable.Bytes);
  constexpr uint64_t kColours = 0x7777777777777777ull;
  for (size_t x = 0; x < w; x += 16) {
    const __m512i v = _mm512_loadu_si512(src + 3 * x);
    __m512i p;
    if constexpr (Fourth == TFourthByte::Keep) {
      p = _mm512_mask_permutexvar_epi8(_mm512_loadu_si512(row + x), kColours, table, v);
    } else {
      p = _mm512_maskz_permutexvar_epi8(kColours, table, v);
    }
    _mm512_storeu_si512(row + x, p);
  }
  _mm256_zeroupper();
}

template <TFourthByte Fourth>
void BGR24Row_AVX512(const uint8_t* src, uint32_t* row, size_t w) {
  const size_t first = w >= 6 + 2 * 16 ? AlignedStart(row, 64, 16) : 0;
  if (first > 0) BGR24RowBlocks_AVX512<Fourth>(src, row, 16);
  const size_t whole = w >= 6 ? first + WholeSteps(w - 6 - first, 16) : 0;
  BGR24RowBlocks_AVX512<Fourth>(src + 3 * first, row + first, whole - first);
  BGR24Row_C<Fourth>(src + 3 * whole, row + whole, w - whole);
}
#endif

template <TFourthByte Fourth>
TBGR24RowRoutine BestBGR24Row() {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX512VBMI) return BGR24Row_AVX512<Fourth>;
  if (flags & kCpuAVX2) return BGR24Row_AVX2<Fourth>;
  if (flags & kCpuSSSE3) return BGR24Row_SSSE3<Fourth>;
#endif
  return BGR24Row_C<Fourth>;
}

void DecodeBGR24With(TBGR24RowRoutine routine, const uint8_t* Data, uint32_t Size,
                     TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, decoders_before::BGR24FrameBytes(Texture))) return;
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t h = static_cast<size_t>(Texture.Height());
  for (size_t y = 0; y < h; ++y) routine(Data + (h - 1 - y) * w * 3, Texture.Data() + y * w, w);
}

}  // namespace

void DecodeBGR24_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeBGR24With(BGR24Row_C<TFourthByte::Keep>, Data, Size, Texture);
}

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth) {
  DecodeBGR24With(Fourth == TFourthByte::Keep ? BestBGR24Row<TFourthByte::Keep>()
                                              : BestBGR24Row<TFourthByte::Zero>(),
                  Data, Size, Texture);
}

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  decoders_before::DecodeBGR24(Data, Size, Texture, TFourthByte::Keep);
}

// ---- YUY2 -------------------------------------------------------------------------------------

size_t YUY2FrameBytes(const TRGBTexture& Texture) { return 2 * Texture.PixelCount(); }

namespace {

using TYUY2PairsRoutine = void (*)(const uint8_t* src, uint32_t* dst, size_t pairs);

// Unpacks pixel pairs: four source bytes Y0 U Y1 V give two pixels.
template <TFourthByte Fourth>
void UnpackYUY2Pairs_C(const uint8_t* src, uint32_t* dst, size_t pairs) {
  for (size_t k = 0; k < pairs; ++k, src += 4, dst += 2) {
    StoreColourBytes<Fourth>(dst[0], PackYUV(src[0], src[1], src[3]));
    StoreColourBytes<Fourth>(dst[1], PackYUV(src[2], src[1], src[3]));
  }
}

// The last pixel of an odd pixel count n: its Y and U are the frame's last two bytes, its V is
// that of the pair before (128 when there is none).
template <TFourthByte Fourth>
void UnpackYUY2LastPixel(const uint8_t* Data, uint32_t* pixels, size_t n) {
  const uint8_t* s = Data + 2 * (n - 1);
  StoreColourBytes<Fourth>(pixels[n - 1], PackYUV(s[0], s[1], n > 1 ? s[-1] : 128));
}

// Unpacked and converted pixel pairs: the reference of the fused decoders.
template <TFourthByte Fourth>
void DecodeYUY2Pairs_C(const uint8_t* src, uint32_t* dst, size_t pairs) {
  UnpackYUY2Pairs_C<Fourth>(src, dst, pairs);
  ConvertYUVToRGB_C(dst, 2 * pairs);
}

#if ORVISTA_X86
// Pixel pairs per chunk of the SSE2 decoder: small enough to stay in the first-level cache
// between unpacking and converting.
constexpr size_t kYUY2ChunkPairs = 1024;

template <TFourthByte Fourth>
void DecodeYUY2Pairs_SSE2(const uint8_t* src, uint32_t* dst, size_t pairs) {
  for (size_t first = 0; first < pairs; first += kYUY2ChunkPairs) {
    const size_t count = std::min(pairs - first, kYUY2ChunkPairs);
    UnpackYUY2Pairs_C<Fourth>(src + 4 * first, dst + 2 * first, count);
    ConvertYUVToRGB_SSE2(dst + 2 * first, 2 * count);
  }
}

// Sixteen pixels (32 source bytes) per step; pairs is a multiple of 8. The quadword permute puts
// pixels 0..3 and 8..11 in the low lane, 4..7 and 12..15 in the high one (the step's lane order);
// within a lane, Y is every even byte and U, V are spread to both pixels of their pair.
template <TFourthByte Fourth>
ORVISTA_TARGET_AVX2 void DecodeYUY2PairsBlocks_AVX2(const uint8_t* src, uint32_t* dst,
                                                    size_t pairs) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i spreadU =
      _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1, -1, 5,
                       -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
  const __m256i spreadV =
      _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7,
                       -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  for (size_t k = 0; k < pairs; k += 8) {
    const __m256i s = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * k)), _MM_SHUFFLE(3, 1, 2, 0));
    const TChroma256 t =
        ChromaTerms_AVX2(_mm256_shuffle_epi8(s, spreadU), _mm256_shuffle_epi8(s, spreadV));
    __m256i p0, p1;
    PixelsFromTerms_AVX2(_mm256_and_si256(s, lowBytes), t, p0, p1);
    Store8_AVX2<Fourth>(dst + 2 * k, p0);
    Store8_AVX2<Fourth>(dst + 2 * k + 8, p1);
  }
  _mm256_zeroupper();
}

template <TFourthByte Fourth>
void DecodeYUY2Pairs_AVX2(const uint8_t* src, uint32_t* dst, size_t pairs) {
  const size_t lead = pairs >= 2 * 8 ? AlignedStart(dst, 32, 16) : 0;
  const size_t first = lead % 2 == 0 ? lead / 2 : 0;  // in pairs
  if (first > 0) DecodeYUY2PairsBlocks_AVX2<Fourth>(src, dst, 8);
  const size_t whole = first + WholeSteps(pairs - first, 8);
  DecodeYUY2PairsBlocks_AVX2<Fourth>(src + 4 * first, dst + 2 * first, whole - first);
  DecodeYUY2Pairs_C<Fourth>(src + 4 * whole, dst + 2 * whole, pairs - whole);
}

// Thirty-two pixels (64 source bytes) per step, each of Y, U and V spread to 16-bit lanes by one
// byte permute; pairs is a multiple of 16.
template <TFourthByte Fourth>
ORVISTA_DECODER_AVX512VBMI void DecodeYUY2PairsBlocks_AVX512(const uint8_t* src, uint32_t* dst,
                                                             size_t pairs) {
  static constexpr TByteTable kY = LaneTable([](int p) { return 2 * p; });
  static constexpr TByteTable kU = LaneTable([](int p) { return 4 * (p / 2) + 1; });
  static constexpr TByteTable kV = LaneTable([](int p) { return 4 * (p / 2) + 3; });
  const __m512i tableY = _mm512_load_si512(kY.Bytes);
  const __m512i tableU = _mm512_load_si512(kU.Bytes);
  const __m512i tableV = _mm512_load_si512(kV.Bytes);
  for (size_t k = 0; k < pairs; k += 16) {
    const __m512i s = _mm512_loadu_si512(src + 4 * k);
    const TChroma512 t = ChromaTerms_AVX512(_mm512_maskz_permutexvar_epi8(kLowBytes, tableU, s),
                                            _mm512_maskz_permutexvar_epi8(kLowBytes, tableV, s));
    __m512i p0, p1;
    PixelsFromTerms_AVX512(_mm512_maskz_permutexvar_epi8(kLowBytes, tableY, s), t, p0, p1);
    Store16_AVX512<Fourth>(dst + 2 * k, p0);
    Store16_AVX512<Fourth>(dst + 2 * k + 16, p1);
  }
  _mm256_zeroupper();
}

template <TFourthByte Fourth>
void DecodeYUY2Pairs_AVX512(const uint8_t* src, uint32_t* dst, size_t pairs) {
  const size_t lead = pairs >= 2 * 16 ? AlignedStart(dst, 64, 32) : 0;
  const size_t first = lead % 2 == 0 ? lead / 2 : 0;  // in pairs
  if (first > 0) DecodeYUY2PairsBlocks_AVX512<Fourth>(src, dst, 16);
  const size_t whole = first + WholeSteps(pairs - first, 16);
  DecodeYUY2PairsBlocks_AVX512<Fourth>(src + 4 * first, dst + 2 * first, whole - first);
  DecodeYUY2Pairs_AVX2<Fourth>(src + 4 * whole, dst + 2 * whole, pairs - whole);
}
#endif

template <TFourthByte Fourth>
TYUY2PairsRoutine BestDecodeYUY2Pairs() {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if ((flags & kCpuAVX512VBMI) && (flags & kCpuAVX2)) return DecodeYUY2Pairs_AVX512<Fourth>;
  if (flags & kCpuAVX2) return DecodeYUY2Pairs_AVX2<Fourth>;
  if (flags & kCpuSSE2) return DecodeYUY2Pairs_SSE2<Fourth>;
#endif
  return DecodeYUY2Pairs_C<Fourth>;
}

template <TFourthByte Fourth>
void DecodeYUY2As(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  if (!HoldsFrame(Data, Size, decoders_before::YUY2FrameBytes(Texture))) return;
  BestDecodeYUY2Pairs<Fourth>()(Data, Texture.Data(), n / 2);
  if (n % 2) {
    UnpackYUY2LastPixel<Fourth>(Data, Texture.Data(), n);
    ConvertYUVToRGB_C(Texture.Data() + n - 1, 1);
  }
}

}  // namespace

void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  if (!HoldsFrame(Data, Size, decoders_before::YUY2FrameBytes(Texture))) return;
  UnpackYUY2Pairs_C<TFourthByte::Keep>(Data, Texture.Data(), n / 2);
  if (n % 2) UnpackYUY2LastPixel<TFourthByte::Keep>(Data, Texture.Data(), n);
}

void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth) {
  if (Fourth == TFourthByte::Keep) {
    DecodeYUY2As<TFourthByte::Keep>(Data, Size, Texture);
  } else {
    DecodeYUY2As<TFourthByte::Zero>(Data, Size, Texture);
  }
}

void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  decoders_before::DecodeYUY2(Data, Size, Texture, TFourthByte::Keep);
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
template <TFourthByte Fourth>
void UnpackI420RowPair_C(const TI420RowPair& p, size_t w) {
  for (size_t x = 0; x < w; x += 2) {
    const uint8_t u = p.U[x / 2], v = p.V[x / 2];
    StoreColourBytes<Fourth>(p.Row0[x], PackYUV(p.Y0[x], u, v));
    StoreColourBytes<Fourth>(p.Row0[x + 1], PackYUV(p.Y0[x + 1], u, v));
    StoreColourBytes<Fourth>(p.Row1[x], PackYUV(p.Y1[x], u, v));
    StoreColourBytes<Fourth>(p.Row1[x + 1], PackYUV(p.Y1[x + 1], u, v));
  }
}

// Unpacked and converted row pair: the reference of the fused decoders.
template <TFourthByte Fourth>
void DecodeI420RowPair_C(const TI420RowPair& p, size_t w) {
  UnpackI420RowPair_C<Fourth>(p, w);
  ConvertYUVToRGB_C(p.Row0, w);
  ConvertYUVToRGB_C(p.Row1, w);
}

#if ORVISTA_X86
template <TFourthByte Fourth>
void DecodeI420RowPair_SSE2(const TI420RowPair& p, size_t w) {
  UnpackI420RowPair_C<Fourth>(p, w);
  ConvertYUVToRGB_SSE2(p.Row0, w);
  ConvertYUVToRGB_SSE2(p.Row1, w);
}

// Sixteen pixels of each row per step, the chroma terms shared by both rows; w is a multiple of
// 16. Every 16-byte source group is copied to both lanes and shuffled into the step's lane order.
template <TFourthByte Fourth>
ORVISTA_TARGET_AVX2 void DecodeI420RowPairBlocks_AVX2(const TI420RowPair& p, size_t w) {
  // Lane 0 holds pixels 0..3 and 8..11, lane 1 pixels 4..7 and 12..15.
  const __m256i spreadY =
      _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1, 5, -1, 6,
                       -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
  // Source bytes U0..U7 V0..V7: pixel k takes U k/2 and V 8 + k/2.
  const __m256i spreadU = _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 4, -1, 4, -1, 5, -1, 5, -1,
                                           2, -1, 2, -1, 3, -1, 3, -1, 6, -1, 6, -1, 7, -1, 7, -1);
  const __m256i spreadV =
      _mm256_add_epi8(spreadU, _mm256_setr_epi8(8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8,
                                                0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0));
  for (size_t x = 0; x < w; x += 16) {
    const __m128i uv =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.U + x / 2)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.V + x / 2)));
    const __m256i uv2 = _mm256_broadcastsi128_si256(uv);
    const TChroma256 t =
        ChromaTerms_AVX2(_mm256_shuffle_epi8(uv2, spreadU), _mm256_shuffle_epi8(uv2, spreadV));
    __m256i p0, p1;
    PixelsFromTerms_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(
                                                 reinterpret_cast<const __m128i*>(p.Y0 + x))),
                                             spreadY),
                         t, p0, p1);
    Store8_AVX2<Fourth>(p.Row0 + x, p0);
    Store8_AVX2<Fourth>(p.Row0 + x + 8, p1);
    PixelsFromTerms_AVX2(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(
                                                 reinterpret_cast<const __m128i*>(p.Y1 + x))),
                                             spreadY),
                         t, p0, p1);
    Store8_AVX2<Fourth>(p.Row1 + x, p0);
    Store8_AVX2<Fourth>(p.Row1 + x + 8, p1);
  }
  _mm256_zeroupper();
}

template <TFourthByte Fourth>
void DecodeI420RowPair_AVX2(const TI420RowPair& p, size_t w) {
  const size_t lead = w >= 2 * 16 ? AlignedStart(p.Row0, 32, 16) : 0;
  const size_t first = lead % 2 == 0 ? lead : 0;  // chroma pairs stay whole
  if (first > 0) DecodeI420RowPairBlocks_AVX2<Fourth>(p, 16);
  const size_t whole = first + WholeSteps(w - first, 16);
  DecodeI420RowPairBlocks_AVX2<Fourth>(p.From(first), whole - first);
  DecodeI420RowPair_C<Fourth>(p.From(whole), w - whole);
}

// Thirty-two pixels per step: 32 luma bytes and 16 bytes each of U and V, spread to 16-bit lanes
// by byte permutes; w is a multiple of 32. One row after the other, each computing the chroma
// parts again: fewer memory streams at once than both rows together, which is faster from the
// frame sizes that leave the caches on, and no slower below.
template <TFourthByte Fourth>
ORVISTA_DECODER_AVX512VBMI void DecodeI420RowPairBlocks_AVX512(const TI420RowPair& p, size_t w) {
  static constexpr TByteTable kY = LaneTable([](int q) { return q; });
  static constexpr TByteTable kU = LaneTable([](int q) { return q / 2; });
  static constexpr TByteTable kV = LaneTable([](int q) { return 16 + q / 2; });
  const __m512i tableY = _mm512_load_si512(kY.Bytes);
  const __m512i tableU = _mm512_load_si512(kU.Bytes);
  const __m512i tableV = _mm512_load_si512(kV.Bytes);
  for (int row = 0; row < 2; ++row) {
    const uint8_t* ySource = row == 0 ? p.Y0 : p.Y1;
    uint32_t* out = row == 0 ? p.Row0 : p.Row1;
    for (size_t x = 0; x < w; x += 32) {
      const __m512i uv2 = _mm512_castsi256_si512(_mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.U + x / 2))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.V + x / 2)), 1));
      const TChroma512 t =
          ChromaTerms_AVX512(_mm512_maskz_permutexvar_epi8(kLowBytes, tableU, uv2),
                             _mm512_maskz_permutexvar_epi8(kLowBytes, tableV, uv2));
      __m512i p0, p1;
      const __m512i y0 =
          _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ySource + x)));
      PixelsFromTerms_AVX512(_mm512_maskz_permutexvar_epi8(kLowBytes, tableY, y0), t, p0, p1);
      Store16_AVX512<Fourth>(out + x, p0);
      Store16_AVX512<Fourth>(out + x + 16, p1);
    }
  }
  _mm256_zeroupper();
}

template <TFourthByte Fourth>
void DecodeI420RowPair_AVX512(const TI420RowPair& p, size_t w) {
  const size_t lead = w >= 2 * 32 ? AlignedStart(p.Row0, 64, 32) : 0;
  const size_t first = lead % 2 == 0 ? lead : 0;  // chroma pairs stay whole
  if (first > 0) DecodeI420RowPairBlocks_AVX512<Fourth>(p, 32);
  const size_t whole = first + WholeSteps(w - first, 32);
  DecodeI420RowPairBlocks_AVX512<Fourth>(p.From(first), whole - first);
  DecodeI420RowPair_AVX2<Fourth>(p.From(whole), w - whole);
}
#endif

template <TFourthByte Fourth>
TI420RowPairRoutine BestDecodeI420RowPair() {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if ((flags & kCpuAVX512VBMI) && (flags & kCpuAVX2)) return DecodeI420RowPair_AVX512<Fourth>;
  if (flags & kCpuAVX2) return DecodeI420RowPair_AVX2<Fourth>;
  if (flags & kCpuSSE2) return DecodeI420RowPair_SSE2<Fourth>;
#endif
  return DecodeI420RowPair_C<Fourth>;
}

void I420RowPairs(TI420RowPairRoutine routine, const uint8_t* Data, TRGBTexture& Texture) {
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t pairs = static_cast<size_t>(Texture.Height()) / 2;
  for (size_t cy = 0; cy < pairs; ++cy) routine(RowPairAt(Data, Texture, cy), w);
}

}  // namespace

void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, decoders_before::I420FrameBytes(Texture))) return;
  I420RowPairs(UnpackI420RowPair_C<TFourthByte::Keep>, Data, Texture);
}

void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth) {
  if (!HoldsFrame(Data, Size, decoders_before::I420FrameBytes(Texture))) return;
  I420RowPairs(Fourth == TFourthByte::Keep ? BestDecodeI420RowPair<TFourthByte::Keep>()
                                           : BestDecodeI420RowPair<TFourthByte::Zero>(),
               Data, Texture);
}

void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  decoders_before::DecodeI420(Data, Size, Texture, TFourthByte::Keep);
}

}  // namespace orvista::bench::decoders_before
