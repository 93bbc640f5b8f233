// The focus sums as they were before their Highway body: hand-written SSE2, AVX2 and AVX-512
// routines chosen from CpuFlags(). Kept in the benchmarks only, as the side-by-side row the
// Highway body is measured against.
#include "focus_before.h"

#include <cstdlib>
#include <vector>

#include "image/cpu_flags.h"
#include "pipeline/focus_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista::bench {
namespace {

inline int32_t Grey(uint32_t p) {
  return static_cast<int32_t>(((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3;
}

// Steps x = from .. width - 1 of one row, one pixel at a time.
inline void RowTail(const uint32_t* row, int32_t from, int32_t width, TFocusSums& s) {
  for (int32_t x = from; x < width; ++x) {
    const int32_t d = std::abs(Grey(row[x]) - Grey(row[x - 1]));
    if (d > 0) {
      s.Sum += static_cast<uint64_t>(d);
      ++s.Count;
    }
  }
}

}  // namespace

#if defined(__x86_64__)

// Grey in 32-bit lanes: the channel sum (at most 765) times 21846, high 16 bits, is exactly
// sum div 3 for every sum up to 765 (checked by the tests). Greys fit a byte, so sad_epu8 of two
// grey vectors adds the absolute steps; equal lanes are counted and taken off the total.

namespace {

inline __m128i GreySSE2(__m128i p) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128i sum = _mm_add_epi32(
      _mm_add_epi32(_mm_and_si128(p, byteMask), _mm_and_si128(_mm_srli_epi32(p, 8), byteMask)),
      _mm_and_si128(_mm_srli_epi32(p, 16), byteMask));
  return _mm_mulhi_epu16(sum, _mm_set1_epi32(21846));
}

}  // namespace

TFocusSums FocusSumsBefore_SSE2(const uint32_t* pixels, int32_t width, int32_t height) {
  TFocusSums s;
  uint64_t steps = 0, equal = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    __m128i sum = _mm_setzero_si128(), same = _mm_setzero_si128();
    int32_t x = 1;
    for (; x + 4 <= width; x += 4) {
      const __m128i g1 = GreySSE2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1)));
      const __m128i g2 = GreySSE2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
      sum = _mm_add_epi64(sum, _mm_sad_epu8(g1, g2));
      same = _mm_sub_epi32(same, _mm_cmpeq_epi32(g1, g2));
    }
    alignas(16) uint64_t sums[2];
    alignas(16) uint32_t counts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), same);
    s.Sum += sums[0] + sums[1];
    equal += static_cast<uint64_t>(counts[0]) + counts[1] + counts[2] + counts[3];
    steps += static_cast<uint64_t>(x > 1 ? x - 1 : 0);
    RowTail(row, x, width, s);
  }
  s.Count += steps - equal;
  return s;
}

// AVX2: each row is turned into a row of grey bytes first (32 pixels per step: maddubs and madd
// add the three channels, the division by 3 is the same multiply), then the steps between
// neighbouring greys are summed with sad_epu8 over 32 bytes at a time and the equal neighbours
// counted from a byte compare mask.
__attribute__((target("avx2,popcnt"))) TFocusSums FocusSumsBefore_AVX2(const uint32_t* pixels,
                                                                       int32_t width,
                                                                       int32_t height,
                                                                       TFocusScratch& scratch) {
  TFocusSums s;
  if (width <= 1 || height <= 0) return s;
  if (scratch.Grey.size() < static_cast<size_t>(width))
    scratch.Grey.resize(static_cast<size_t>(width));
  uint8_t* const grey = scratch.Grey.data();
  const __m256i channels = _mm256_set1_epi32(0x00010101);  // weights 1, 1, 1, 0 per pixel
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i third = _mm256_set1_epi16(21846);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  uint64_t equal = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
      __m256i sum[4];
      for (int k = 0; k < 4; ++k) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + 8 * k));
        sum[k] = _mm256_madd_epi16(_mm256_maddubs_epi16(p, channels), ones);
      }
      const __m256i g01 = _mm256_mulhi_epu16(_mm256_packus_epi32(sum[0], sum[1]), third);
      const __m256i g23 = _mm256_mulhi_epu16(_mm256_packus_epi32(sum[2], sum[3]), third);
      // The packs work within 128-bit lanes; the permute puts the 4-pixel groups in order.
      const __m256i g = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(g01, g23), order);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), g);
    }
    for (; x < width; ++x) grey[static_cast<size_t>(x)] = static_cast<uint8_t>(Grey(row[x]));

    __m256i steps = _mm256_setzero_si256();
    x = 1;
    for (; x + 32 <= width; x += 32) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + x - 1));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + x));
      steps = _mm256_add_epi64(steps, _mm256_sad_epu8(a, b));
      equal += static_cast<uint64_t>(
          _mm_popcnt_u32(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)))));
    }
    alignas(32) uint64_t sums[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), steps);
    s.Sum += sums[0] + sums[1] + sums[2] + sums[3];
    s.Count += static_cast<uint64_t>(x - 1);
    for (; x < width; ++x) {
      const int32_t d = std::abs(static_cast<int32_t>(grey[static_cast<size_t>(x)]) -
                                 static_cast<int32_t>(grey[static_cast<size_t>(x - 1)]));
      if (d > 0) {
        s.Sum += static_cast<uint64_t>(d);
        ++s.Count;
      }
    }
  }
  s.Count -= equal;
  // Clean upper registers for the SSE code that runs next, in every build.
  _mm256_zeroupper();
  return s;
}

TFocusSums FocusSumsBefore_AVX2(const uint32_t* pixels, int32_t width, int32_t height) {
  TFocusScratch scratch;
  return FocusSumsBefore_AVX2(pixels, width, height, scratch);
}

// AVX-512 with byte permutes: one pass per row, 64 pixels per step. The greys are made as in
// the AVX2 routine, and each step's left neighbours are the same greys moved up one byte with the
// previous step's last grey in front (one two-register byte permute), so no grey row is stored.
// The first step of a row puts its own first grey in front: that position is an equal pair,
// counted and taken off like every other.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) TFocusSums FocusSumsBefore_AVX512(
    const uint32_t* pixels, int32_t width, int32_t height) {
  TFocusSums s;
  if (width <= 1 || height <= 0) return s;
  const __m512i channels = _mm512_set1_epi32(0x00010101);
  const __m512i ones = _mm512_set1_epi16(1);
  const __m512i third = _mm512_set1_epi16(21846);
  // The packs work within 128-bit quarters; this puts the 4-pixel groups back in order.
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // Byte i of the left neighbours: byte 63 of the previous greys for i = 0, else byte i - 1.
  alignas(64) uint8_t leftIndex[64];
  for (int i = 0; i < 64; ++i) leftIndex[i] = static_cast<uint8_t>(63 + i);
  const __m512i left = _mm512_load_si512(leftIndex);
  __m512i steps = _mm512_setzero_si512();
  uint64_t positions = 0, equal = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    __m512i previous = _mm512_setzero_si512();
    int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
      __m512i sum[4];
      for (int k = 0; k < 4; ++k) {
        const __m512i p = _mm512_loadu_si512(row + x + 16 * k);
        sum[k] = _mm512_madd_epi16(_mm512_maddubs_epi16(p, channels), ones);
      }
      const __m512i g01 = _mm512_mulhi_epu16(_mm512_packus_epi32(sum[0], sum[1]), third);
      const __m512i g23 = _mm512_mulhi_epu16(_mm512_packus_epi32(sum[2], sum[3]), third);
      const __m512i g = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(g01, g23));
      if (x == 0) previous = _mm512_broadcastb_epi8(_mm512_castsi512_si128(g));
      const __m512i neighbours = _mm512_permutex2var_epi8(previous, left, g);
      steps = _mm512_add_epi64(steps, _mm512_sad_epu8(g, neighbours));
      equal += static_cast<uint64_t>(_mm_popcnt_u64(_mm512_cmpeq_epi8_mask(g, neighbours)));
      positions += 64;
      previous = g;
    }
    RowTail(row, x == 0 ? 1 : x, width, s);
  }
  s.Sum += static_cast<uint64_t>(_mm512_reduce_add_epi64(steps));
  s.Count += positions - equal;
  _mm256_zeroupper();
  return s;
}
#pragma GCC diagnostic pop

#else

TFocusSums FocusSumsBefore_SSE2(const uint32_t* pixels, int32_t width, int32_t height) {
  return orvista::FocusSums_C(pixels, width, height);
}
TFocusSums FocusSumsBefore_AVX2(const uint32_t* pixels, int32_t width, int32_t height) {
  return orvista::FocusSums_C(pixels, width, height);
}
TFocusSums FocusSumsBefore_AVX2(const uint32_t* pixels, int32_t width, int32_t height,
                                TFocusScratch&) {
  return orvista::FocusSums_C(pixels, width, height);
}

TFocusSums FocusSumsBefore_AVX512(const uint32_t* pixels, int32_t width, int32_t height) {
  return orvista::FocusSums_C(pixels, width, height);
}

#endif

// The routine the old dispatcher picked from CpuFlags().
TFocusSums FocusSumsBefore(const uint32_t* pixels, int32_t width, int32_t height,
                           TFocusScratch& scratch) {
  if (width <= 1 || height <= 0) return {};
  const uint32_t flags = CpuFlags();
  return (flags & kCpuAVX512VBMI) ? FocusSumsBefore_AVX512(pixels, width, height)
         : (flags & kCpuAVX2)     ? FocusSumsBefore_AVX2(pixels, width, height, scratch)
         : (flags & kCpuSSE2)     ? FocusSumsBefore_SSE2(pixels, width, height)
                                  : orvista::FocusSums_C(pixels, width, height);
}

}  // namespace orvista::bench
