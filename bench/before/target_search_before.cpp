// The target search as it was before its Highway body: hand-written SSE2 and AVX2 routines
// chosen from CpuFlags(). Kept in the benchmarks only, as the side-by-side row the Highway body
// is measured against.
#include "target_search_before.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "image/cpu_flags.h"
#include "pipeline/target_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista::bench {
namespace {

inline uint32_t Grey(uint32_t p) {
  return (((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3;
}

bool WindowInside(const TRGBTexture& t, int64_t left, int64_t top, int64_t size) {
  return left >= 0 && top >= 0 && left + size <= t.Width() && top + size <= t.Height();
}

}  // namespace

#if defined(__x86_64__)
namespace {

// The grey values of the searched area, 127 x 127 bytes in rows of 128, and the template's.
struct TSearchPlanes {
  static constexpr int kStride = 128;
  alignas(32) uint8_t Area[kSearchSpan * kStride];
  alignas(32) uint8_t Template[kTemplateSize * kTemplateSize];
};

bool PreparePlanes(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                   TSearchPlanes& p) {
  if (!WindowInside(Frame, X0, Y0, kSearchSpan)) return false;
  if (Template.Width() != kTemplateSize || Template.Height() != kTemplateSize) return false;
  const size_t w = static_cast<size_t>(Frame.Width());
  for (int32_t y = 0; y < kSearchSpan; ++y) {
    const uint32_t* src = Frame.Data() + static_cast<size_t>(Y0 + y) * w + static_cast<size_t>(X0);
    uint8_t* dst = p.Area + y * TSearchPlanes::kStride;
    for (int32_t x = 0; x < kSearchSpan; ++x) dst[x] = static_cast<uint8_t>(Grey(src[x]));
    dst[kSearchSpan] = 0;
  }
  for (int32_t i = 0; i < kTemplateSize * kTemplateSize; ++i)
    p.Template[i] = static_cast<uint8_t>((Template.Data()[i] >> 16) & 0xFFu);
  return true;
}

// Walks the candidates in the defined order. Block(dx, dy, d) stores the differences of the
// kBlock candidates dx .. dx + kBlock - 1 of row dy in d.
template <int kBlock, typename Block>
void PickBest(int32_t X0, int32_t Y0, Block block, int32_t& NewX, int32_t& NewY) {
  uint32_t d[kBlock];
  // The last position: the first of the block starting at column 32.
  block(kSearchRadius, kSearchRadius, d);
  uint32_t best = d[0];
  int32_t bx = kSearchRadius, by = kSearchRadius;
  for (int32_t dy = 0; dy < kTemplateSize; ++dy) {
    for (int32_t dx = 0; dx < kTemplateSize; dx += kBlock) {
      block(dx, dy, d);
      for (int k = 0; k < kBlock; ++k) {
        if (d[k] < best) {
          best = d[k];
          bx = dx + k;
          by = dy;
        }
      }
    }
  }
  NewX = X0 + bx;
  NewY = Y0 + by;
}

inline uint32_t Total(__m128i acc) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// Four neighbouring candidates at once: each template row is loaded once for all four, and the
// four sums are independent chains.
void SadBlockSSE2(const TSearchPlanes& p, int32_t dx, int32_t dy, uint32_t* d) {
  __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                    _mm_setzero_si128()};
  const uint8_t* area = p.Area + dy * TSearchPlanes::kStride + dx;
  for (int32_t i = 0; i < kTemplateSize; ++i) {
    const uint8_t* a = area + i * TSearchPlanes::kStride;
    const __m128i* t = reinterpret_cast<const __m128i*>(p.Template + i * kTemplateSize);
    for (int c = 0; c < 4; ++c) {
      const __m128i tc = _mm_load_si128(t + c);
      for (int k = 0; k < 4; ++k)
        acc[k] = _mm_add_epi64(
            acc[k],
            _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 16 * c)), tc));
    }
  }
  for (int k = 0; k < 4; ++k) d[k] = Total(acc[k]);
}

__attribute__((target("avx2"))) void SadBlockAVX2(const TSearchPlanes& p, int32_t dx, int32_t dy,
                                                  uint32_t* d) {
  __m256i acc[8];
  for (__m256i& a : acc) a = _mm256_setzero_si256();
  const uint8_t* area = p.Area + dy * TSearchPlanes::kStride + dx;
  for (int32_t i = 0; i < kTemplateSize; ++i) {
    const uint8_t* a = area + i * TSearchPlanes::kStride;
    const __m256i* t = reinterpret_cast<const __m256i*>(p.Template + i * kTemplateSize);
    const __m256i t0 = _mm256_load_si256(t), t1 = _mm256_load_si256(t + 1);
    for (int k = 0; k < 8; ++k) {
      const __m256i s0 =
          _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)), t0);
      const __m256i s1 =
          _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k + 32)), t1);
      acc[k] = _mm256_add_epi64(acc[k], _mm256_add_epi64(s0, s1));
    }
  }
  for (int k = 0; k < 8; ++k)
    d[k] =
        Total(_mm_add_epi64(_mm256_castsi256_si128(acc[k]), _mm256_extracti128_si256(acc[k], 1)));
  // Clean upper registers for the SSE code that runs next, in every build.
  _mm256_zeroupper();
}

}  // namespace

void SearchTargetBefore_SSE2(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0,
                             int32_t Y0, int32_t& NewX, int32_t& NewY) {
  TSearchPlanes planes;  // about 20 KB
  if (!PreparePlanes(Frame, Template, X0, Y0, planes)) {
    orvista::SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY);
    return;
  }
  auto block = [&planes](int32_t dx, int32_t dy, uint32_t* d) { SadBlockSSE2(planes, dx, dy, d); };
  PickBest<4>(X0, Y0, block, NewX, NewY);
}

void SearchTargetBefore_AVX2(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0,
                             int32_t Y0, int32_t& NewX, int32_t& NewY) {
  TSearchPlanes planes;  // about 20 KB
  if (!PreparePlanes(Frame, Template, X0, Y0, planes)) {
    orvista::SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY);
    return;
  }
  auto block = [&planes](int32_t dx, int32_t dy, uint32_t* d) { SadBlockAVX2(planes, dx, dy, d); };
  PickBest<8>(X0, Y0, block, NewX, NewY);
}

#else

void SearchTargetBefore_SSE2(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0,
                             int32_t Y0, int32_t& NewX, int32_t& NewY) {
  SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY);
}
void SearchTargetBefore_AVX2(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0,
                             int32_t Y0, int32_t& NewX, int32_t& NewY) {
  SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY);
}

#endif

void SearchTargetBefore(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0,
                        int32_t Y0, int32_t& NewX, int32_t& NewY) {
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX2)
    SearchTargetBefore_AVX2(Frame, Template, X0, Y0, NewX, NewY);
  else if (flags & kCpuSSE2)
    SearchTargetBefore_SSE2(Frame, Template, X0, Y0, NewX, NewY);
  else
    orvista::SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY);
}

}  // namespace orvista::bench
