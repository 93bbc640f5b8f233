#include "bin_before.h"

#include <algorithm>

#include "image/cpu_flags.h"
#include "image/simd_support.h"
#include "pipeline/flat_correction.h"

namespace orvista::bench {
namespace {

#if ORVISTA_X86

#define ORVISTA_TARGET_AVX512BW __attribute__((target("avx512f,avx512bw")))

// GCC 12 reports the AVX-512 intrinsics' own undefined pass-through operand as maybe
// uninitialised once they are inlined here; the operand is never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// Asks for the cache line of the next row pair below blocks c.. of the pair at row0 (w pixels a
// row): each row pair starts two new streams, which the hardware does not fetch ahead on its own
// for a frame larger than the caches. Only a hint.
inline void PrefetchNextRowPair(const uint32_t* row0, size_t w, size_t c) {
  __builtin_prefetch(row0 + 2 * w + 2 * c);
  __builtin_prefetch(row0 + 3 * w + 2 * c);
}

void BinPixels2x2_SSE2(uint32_t* pixels, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  const size_t blocks = static_cast<size_t>(width / 2);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (int32_t b = 0; b < height / 2; ++b) {
    uint32_t* row0 = pixels + 2 * static_cast<size_t>(b) * w;
    uint32_t* row1 = row0 + w;
    size_t c = 0;
    const bool ahead = b + 1 < height / 2;
    for (; c + 2 <= blocks; c += 2) {
      if (ahead && (c & 7) == 0) PrefetchNextRowPair(row0, w, c);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 2 * c));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 2 * c));
      // Saturating sums in any order equal the saturated total.
      const __m128i s = _mm_adds_epu8(a, d);
      const __m128i t = _mm_adds_epu8(s, _mm_srli_epi64(s, 32));
      const __m128i out = _mm_and_si128(_mm_shuffle_epi32(t, _MM_SHUFFLE(2, 2, 0, 0)), colour);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row0 + 2 * c), out);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row1 + 2 * c), out);
    }
    for (; c < blocks; ++c) {
      // The last block of an odd block count: the reference rule on a 2 x 2 view.
      uint32_t q[4] = {row0[2 * c], row0[2 * c + 1], row1[2 * c], row1[2 * c + 1]};
      BinPixels2x2_C(q, 2, 2);
      row0[2 * c] = row0[2 * c + 1] = row1[2 * c] = row1[2 * c + 1] = q[0];
    }
  }
}

// The 2 x 2 grouping of the blocks first .. blocks - 1 of one row pair by the reference rule.
void BinBlocks_C(uint32_t* row0, uint32_t* row1, size_t first, size_t blocks) {
  for (size_t c = first; c < blocks; ++c) {
    uint32_t q[4] = {row0[2 * c], row0[2 * c + 1], row1[2 * c], row1[2 * c + 1]};
    BinPixels2x2_C(q, 2, 2);
    row0[2 * c] = row0[2 * c + 1] = row1[2 * c] = row1[2 * c + 1] = q[0];
  }
}

// Four blocks per step, as the SSE2 routine: saturating byte sums of the two rows, then of the
// two pixels of each block (in any order they equal the saturated total).
ORVISTA_TARGET_AVX2 void BinPixels2x2Blocks_AVX2(uint32_t* pixels, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  const size_t blocks = static_cast<size_t>(width / 2);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  for (int32_t b = 0; b < height / 2; ++b) {
    uint32_t* row0 = pixels + 2 * static_cast<size_t>(b) * w;
    uint32_t* row1 = row0 + w;
    size_t c = 0;
    const bool ahead = b + 1 < height / 2;
    for (; c + 4 <= blocks; c += 4) {
      if (ahead && (c & 7) == 0) PrefetchNextRowPair(row0, w, c);
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + 2 * c));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + 2 * c));
      const __m256i sum = _mm256_adds_epu8(a, d);
      const __m256i t = _mm256_adds_epu8(sum, _mm256_srli_epi64(sum, 32));
      const __m256i out =
          _mm256_and_si256(_mm256_shuffle_epi32(t, _MM_SHUFFLE(2, 2, 0, 0)), colour);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row0 + 2 * c), out);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row1 + 2 * c), out);
    }
    _mm256_zeroupper();
    BinBlocks_C(row0, row1, c, blocks);
  }
}

// Eight blocks per step.
ORVISTA_TARGET_AVX512BW void BinPixels2x2Blocks_AVX512(uint32_t* pixels, int32_t width,
                                                       int32_t height) {
  const size_t w = static_cast<size_t>(width);
  const size_t blocks = static_cast<size_t>(width / 2);
  const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
  for (int32_t b = 0; b < height / 2; ++b) {
    uint32_t* row0 = pixels + 2 * static_cast<size_t>(b) * w;
    uint32_t* row1 = row0 + w;
    size_t c = 0;
    const bool ahead = b + 1 < height / 2;
    for (; c + 8 <= blocks; c += 8) {
      if (ahead) PrefetchNextRowPair(row0, w, c);
      const __m512i a = _mm512_loadu_si512(row0 + 2 * c);
      const __m512i d = _mm512_loadu_si512(row1 + 2 * c);
      const __m512i sum = _mm512_adds_epu8(a, d);
      const __m512i t = _mm512_adds_epu8(sum, _mm512_srli_epi64(sum, 32));
      const __m512i out = _mm512_and_si512(_mm512_shuffle_epi32(t, _MM_PERM_CCAA), colour);
      _mm512_storeu_si512(row0 + 2 * c, out);
      _mm512_storeu_si512(row1 + 2 * c, out);
    }
    _mm256_zeroupper();
    BinBlocks_C(row0, row1, c, blocks);
  }
}

#pragma GCC diagnostic pop

#endif  // ORVISTA_X86

}  // namespace

void BinPixels2x2Before(uint32_t* pixels, int32_t width, int32_t height) {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  auto routine = (flags & kCpuAVX512VBMI) ? BinPixels2x2Blocks_AVX512
                 : (flags & kCpuAVX2)     ? BinPixels2x2Blocks_AVX2
                 : (flags & kCpuSSE2)     ? BinPixels2x2_SSE2
                                          : BinPixels2x2_C;
  routine(pixels, width, height);
#else
  BinPixels2x2_C(pixels, width, height);
#endif
}

}  // namespace orvista::bench
