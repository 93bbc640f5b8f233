#include "image/overlay_kernels.h"

#include <algorithm>

#include "image/cpu_flags.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista {
namespace {

inline uint32_t MapChannel(uint32_t v, const TOverlayTables& t, int c) {
  const int32_t out = t.Brightness[c] + t.Contrast[c][t.Gamma[c][v]];
  return static_cast<uint32_t>(std::clamp<int32_t>(out, 0, 255));
}

inline uint32_t MapPixel(uint32_t p, const TOverlayMaps& m) {
  return (p & 0xFF000000u) | m.Red[(p >> 16) & 0xFFu] | m.Green[(p >> 8) & 0xFFu] |
         m.Blue[p & 0xFFu];
}

}  // namespace

void OverlayPixels_C(uint32_t* pixels, size_t count, const TOverlayTables& t) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t r = MapChannel((p >> 16) & 0xFFu, t, kOverlayRed);
    const uint32_t g = MapChannel((p >> 8) & 0xFFu, t, kOverlayGreen);
    const uint32_t b = MapChannel(p & 0xFFu, t, kOverlayBlue);
    pixels[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

void ComposeOverlayMaps(const TOverlayTables& t, TOverlayMaps& m) {
  for (uint32_t v = 0; v < 256; ++v) {
    m.Red[v] = MapChannel(v, t, kOverlayRed) << 16;
    m.Green[v] = MapChannel(v, t, kOverlayGreen) << 8;
    m.Blue[v] = MapChannel(v, t, kOverlayBlue);
  }
}

void OverlayPixels_Lut(uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  size_t i = 0;
  // Four independent pixels per step keep the table loads in flight.
  for (; i + 4 <= count; i += 4) {
    const uint32_t p0 = pixels[i], p1 = pixels[i + 1], p2 = pixels[i + 2], p3 = pixels[i + 3];
    pixels[i] = MapPixel(p0, m);
    pixels[i + 1] = MapPixel(p1, m);
    pixels[i + 2] = MapPixel(p2, m);
    pixels[i + 3] = MapPixel(p3, m);
  }
  for (; i < count; ++i) pixels[i] = MapPixel(pixels[i], m);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void OverlayPixels_AVX2(uint32_t* pixels, size_t count,
                                                        const TOverlayMaps& m) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i keepMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const int* red = reinterpret_cast<const int*>(m.Red);
  const int* green = reinterpret_cast<const int*>(m.Green);
  const int* blue = reinterpret_cast<const int*>(m.Blue);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(pixels + i);
    const __m256i p = _mm256_loadu_si256(at);
    const __m256i b = _mm256_i32gather_epi32(blue, _mm256_and_si256(p, byteMask), 4);
    const __m256i g =
        _mm256_i32gather_epi32(green, _mm256_and_si256(_mm256_srli_epi32(p, 8), byteMask), 4);
    const __m256i r =
        _mm256_i32gather_epi32(red, _mm256_and_si256(_mm256_srli_epi32(p, 16), byteMask), 4);
    const __m256i out =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(p, keepMask), b), _mm256_or_si256(g, r));
    _mm256_storeu_si256(at, out);
  }
  for (; i < count; ++i) pixels[i] = MapPixel(pixels[i], m);
}
#else
void OverlayPixels_AVX2(uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  OverlayPixels_Lut(pixels, count, m);
}
#endif

void OverlayPixels(uint32_t* pixels, size_t count, const TOverlayTables& tables) {
  const uint32_t flags = CpuFlags();
  if (flags == 0) {
    OverlayPixels_C(pixels, count, tables);
    return;
  }
  TOverlayMaps maps;
  ComposeOverlayMaps(tables, maps);
  if (flags & kCpuAVX2)
    OverlayPixels_AVX2(pixels, count, maps);
  else
    OverlayPixels_Lut(pixels, count, maps);
}

}  // namespace orvista
