#include "pipeline/focus_kernels.h"

#include <cstdlib>

#include "image/cpu_flags.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista {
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

TFocusSums FocusSums_C(const uint32_t* pixels, int32_t width, int32_t height) {
  TFocusSums s;
  for (int32_t y = 0; y < height; ++y)
    RowTail(pixels + static_cast<size_t>(y) * static_cast<size_t>(width), 1, width, s);
  return s;
}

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

__attribute__((target("avx2"))) inline __m256i GreyAVX2(__m256i p) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i sum =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(p, byteMask),
                                        _mm256_and_si256(_mm256_srli_epi32(p, 8), byteMask)),
                       _mm256_and_si256(_mm256_srli_epi32(p, 16), byteMask));
  return _mm256_mulhi_epu16(sum, _mm256_set1_epi32(21846));
}

}  // namespace

TFocusSums FocusSums_SSE2(const uint32_t* pixels, int32_t width, int32_t height) {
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

__attribute__((target("avx2"))) TFocusSums FocusSums_AVX2(const uint32_t* pixels, int32_t width,
                                                          int32_t height) {
  TFocusSums s;
  uint64_t steps = 0, equal = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    __m256i sum = _mm256_setzero_si256(), same = _mm256_setzero_si256();
    int32_t x = 1;
    for (; x + 8 <= width; x += 8) {
      const __m256i g1 =
          GreyAVX2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x - 1)));
      const __m256i g2 = GreyAVX2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)));
      sum = _mm256_add_epi64(sum, _mm256_sad_epu8(g1, g2));
      same = _mm256_sub_epi32(same, _mm256_cmpeq_epi32(g1, g2));
    }
    alignas(32) uint64_t sums[4];
    alignas(32) uint32_t counts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), same);
    s.Sum += sums[0] + sums[1] + sums[2] + sums[3];
    for (uint32_t c : counts) equal += c;
    steps += static_cast<uint64_t>(x > 1 ? x - 1 : 0);
    RowTail(row, x, width, s);
  }
  s.Count += steps - equal;
  return s;
}

#else

TFocusSums FocusSums_SSE2(const uint32_t* pixels, int32_t width, int32_t height) {
  return FocusSums_C(pixels, width, height);
}
TFocusSums FocusSums_AVX2(const uint32_t* pixels, int32_t width, int32_t height) {
  return FocusSums_C(pixels, width, height);
}

#endif

float FocusFactorOf(const TFocusSums& s) {
  if (s.Count == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(s.Sum) / static_cast<double>(s.Count));
}

float ComputeFocusFactor(const TRGBTexture& Frame) {
  const int32_t w = Frame.Width(), h = Frame.Height();
  if (w <= 1 || h <= 0) return 0.0f;
  const uint32_t flags = CpuFlags();
  const TFocusSums s = (flags & kCpuAVX2)   ? FocusSums_AVX2(Frame.Data(), w, h)
                       : (flags & kCpuSSE2) ? FocusSums_SSE2(Frame.Data(), w, h)
                                            : FocusSums_C(Frame.Data(), w, h);
  return FocusFactorOf(s);
}

}  // namespace orvista
