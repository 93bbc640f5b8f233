// The vector body of the colour overlay, compiled once per Highway target by overlay_kernels.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Gives the same bytes as OverlayPixels_C.
#if defined(ORVISTA_IMAGE_OVERLAY_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_OVERLAY_KERNELS_INL_H_
#undef ORVISTA_IMAGE_OVERLAY_KERNELS_INL_H_
#else
#define ORVISTA_IMAGE_OVERLAY_KERNELS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "image/cpu_flags.h"
#include "image/overlay_kernels.h"

#if HWY_TARGET == HWY_AVX3
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {

#if HWY_TARGET == HWY_AVX3
// The one width-specific path (a named exception, see docs/architecture.md): with AVX-512 VBMI
// each 256-entry byte table is four 64-byte registers looked up by two-table byte permutes,
// sixteen pixels per step. Highway 1.0.3 has no byte-wide 256-entry lookup (TableLookupBytes
// reaches 16 entries per 128-bit block; two-table byte permutes are not exposed), and its 32-bit
// gathers measured 1.34-1.60 times the table loads below. Returns the pixels done, a multiple
// of 16.
__attribute__((target("avx512vbmi"))) inline size_t OverlayVbmi(uint32_t* pixels, size_t count,
                                                                const TOverlayMaps& m) {
  __m512i table[3][4];
  for (int c = 0; c < 3; ++c)
    for (int q = 0; q < 4; ++q) table[c][q] = _mm512_load_si512(m.Bytes[c] + 64 * q);
  // Byte positions of red, green and blue in every pixel (bytes 2, 1, 0 of each 4).
  const __mmask64 position[3] = {0x4444444444444444ull, 0x2222222222222222ull,
                                 0x1111111111111111ull};
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i v = _mm512_loadu_si512(pixels + i);
    const __mmask64 upper = _mm512_movepi8_mask(v);  // inputs 128..255
    __m512i out = v;
    for (int c = 0; c < 3; ++c) {
      const __m512i* t = table[c];
      // Seven index bits pick one of 128 entries from two registers.
      const __m512i low = _mm512_permutex2var_epi8(t[0], v, t[1]);
      const __m512i high = _mm512_permutex2var_epi8(t[2], v, t[3]);
      out = _mm512_mask_mov_epi8(out, position[c], _mm512_mask_blend_epi8(upper, low, high));
    }
    _mm512_storeu_si512(pixels + i, out);
  }
  return i;
}
#endif

// Maps pixels[0, done) and returns done; the caller maps the rest with OverlayPixels_Lut (three
// table loads per pixel), so this body never ends in a call to code built for another target.
// Only the AVX3 target with VBMI maps vectors: below it the scalar table loads are the fastest
// form measured (the vector gathers took 1.34 times as long at AVX2 and 1.60 at SSSE3 at 1080p),
// so every other target leaves all pixels to them.
inline size_t OverlayVectors(uint32_t* pixels, size_t count, const TOverlayMaps& m) {
#if HWY_TARGET == HWY_AVX3
  if (CpuFlags() & kCpuAVX512VBMI) return OverlayVbmi(pixels, count, m);
#endif
  (void)pixels;
  (void)count;
  (void)m;
  return 0;
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_OVERLAY_KERNELS_INL_H_
