/*
 * Multiplies the three low bytes of each pixel by a factor in place, stops them at 255 and leaves
 * the top byte as it was. AmplifyPixelsBefore picks the widest routine the CPU flags allow. The
 * vector bodies take only whole steps, so AmplifyWithTail gives them the front of the run and
 * AmplifyPixels_C the remaining pixels.
 */
#include "amplify_before.h"

#include <algorithm>

#include "image/cpu_flags.h"
#include "image/simd_support.h"
#include "pipeline/stack_kernels.h"

namespace orvista::bench {
namespace {

#if ORVISTA_X86

// The upper bound keeps the largest product, 255 * 255 = 65025, inside 16 unsigned bits. It loses
// nothing: at 255 a byte of 1 already reaches 255, so a factor of 300 gives the same pixels.
// Negative factors become 0.
inline int16_t AmplifyLaneFactor(int32_t factor) {
  return static_cast<int16_t>(std::clamp(factor, 0, 255));
}

// count is a multiple of 4.
void AmplifyBlocks_SSE2(uint32_t* pixels, size_t count, int32_t factor) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i mul = _mm_set1_epi16(AmplifyLaneFactor(factor));
  const __m128i max = _mm_set1_epi16(255);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), mul);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), mul);
    // An unsigned minimum with 255 built from a saturating subtraction: 600 - (600 - 255) = 255,
    // while 90 - 0 stays 90. It must precede the pack, which reads its input as signed and would
    // turn 65025 into 0.
    lo = _mm_sub_epi16(lo, _mm_subs_epu16(lo, max));
    hi = _mm_sub_epi16(hi, _mm_subs_epu16(hi, max));
    const __m128i r = _mm_packus_epi16(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                     _mm_or_si128(_mm_and_si128(v, byte3), _mm_andnot_si128(byte3, r)));
  }
}

// count is a multiple of 8.
ORVISTA_TARGET_AVX2 void AmplifyBlocks_AVX2(uint32_t* pixels, size_t count, int32_t factor) {
  const int16_t k = AmplifyLaneFactor(factor);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mul = _mm256_set1_epi16(k);
  const __m256i max = _mm256_set1_epi16(255);
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    // Unpack and pack both work within 128-bit halves, so the pixels return to their original
    // order without a permute.
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), mul);
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), mul);
    lo = _mm256_sub_epi16(lo, _mm256_subs_epu16(lo, max));
    hi = _mm256_sub_epi16(hi, _mm256_subs_epu16(hi, max));
    const __m256i r = _mm256_packus_epi16(lo, hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i),
                        _mm256_or_si256(_mm256_and_si256(v, byte3), _mm256_andnot_si256(byte3, r)));
  }
  _mm256_zeroupper();
}

// count is a multiple of 16.
__attribute__((target("avx512f,avx512bw"))) void AmplifyBlocks_AVX512(uint32_t* pixels,
                                                                      size_t count,
                                                                      int32_t factor) {
  const __m512i mul = _mm512_set1_epi16(AmplifyLaneFactor(factor));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i max = _mm512_set1_epi16(255);
  // One bit per byte: each hex 8 selects byte 3 of a pixel, which the blend takes from v.
  const __mmask64 byte3 = 0x8888888888888888ull;
  for (size_t i = 0; i < count; i += 16) {
    const __m512i v = _mm512_loadu_si512(pixels + i);
    const __m512i lo =
        _mm512_min_epu16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(v, zero), mul), max);
    const __m512i hi =
        _mm512_min_epu16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(v, zero), mul), max);
    _mm512_storeu_si512(pixels + i, _mm512_mask_blend_epi8(byte3, _mm512_packus_epi16(lo, hi), v));
  }
  _mm256_zeroupper();
}

template <void (*Body)(uint32_t*, size_t, int32_t), size_t Step>
void AmplifyWithTail(uint32_t* pixels, size_t count, int32_t factor) {
  const size_t whole = WholeSteps(count, Step);
  Body(pixels, whole, factor);
  AmplifyPixels_C(pixels + whole, count - whole, factor);
}

// Pixels before the next 64-byte boundary, at most count: an address ending 48 bytes into a line
// gives 16 / 4 = 4. The outer mask makes an aligned address give 0, not 16.
size_t HeadToCacheLine(const void* p, size_t count) {
  return std::min(count, ((64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63) / sizeof(uint32_t));
}

#endif  // ORVISTA_X86

}  // namespace

void AmplifyPixelsBefore(uint32_t* pixels, size_t count, int32_t factor) {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX512VBMI) {
    const size_t head = HeadToCacheLine(pixels, count);
    AmplifyPixels_C(pixels, head, factor);
    return AmplifyWithTail<AmplifyBlocks_AVX512, 16>(pixels + head, count - head, factor);
  }
  if (flags & kCpuAVX2) return AmplifyWithTail<AmplifyBlocks_AVX2, 8>(pixels, count, factor);
  if (flags & kCpuSSE2) return AmplifyWithTail<AmplifyBlocks_SSE2, 4>(pixels, count, factor);
#endif
  AmplifyPixels_C(pixels, count, factor);
}

}  // namespace orvista::bench
