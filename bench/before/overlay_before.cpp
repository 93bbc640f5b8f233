/*
 * Recolours pixels in place, picking one routine per call from the CPU flags. The vector body
 * looks up sixteen pixels at a time and hands what is left to the table routine. Both read the
 * maps, while the path for zero flags reads the tables, so callers must supply both.
 */
#include "overlay_before.h"

#include "image/cpu_flags.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista::bench {
namespace {

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) static void OverlayVbmiBefore(
    uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  __m512i table[3][4];
  // These are aligned loads, so each channel's 256-byte map must start on a 64-byte boundary.
  for (int c = 0; c < 3; ++c)
    for (int q = 0; q < 4; ++q) table[c][q] = _mm512_load_si512(m.Bytes[c] + 64 * q);
  // Byte positions of red, green and blue in every pixel (bytes 2, 1, 0 of each 4).
  const __mmask64 position[3] = {0x4444444444444444ull, 0x2222222222222222ull,
                                 0x1111111111111111ull};
  const int channel[3] = {kOverlayRed, kOverlayGreen, kOverlayBlue};
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i v = _mm512_loadu_si512(pixels + i);
    const __mmask64 upper = _mm512_movepi8_mask(v);  // inputs 128..255
    __m512i out = v;
    for (int k = 0; k < 3; ++k) {
      const __m512i* t = table[channel[k]];
      // Seven index bits pick one of 128 entries from two registers.
      const __m512i low = _mm512_permutex2var_epi8(t[0], v, t[1]);
      // Byte 200 has low bits 72, entry 72 here is map entry 200, and its set top bit selects this
      // result.
      const __m512i high = _mm512_permutex2var_epi8(t[2], v, t[3]);
      // No position mask covers byte 3, so it keeps its value from v.
      out = _mm512_mask_mov_epi8(out, position[k], _mm512_mask_blend_epi8(upper, low, high));
    }
    _mm512_storeu_si512(pixels + i, out);
  }
  _mm256_zeroupper();  // before the tail, which is not AVX code
  OverlayPixels_Lut(pixels + i, count - i, m);
}
#else
static void OverlayVbmiBefore(uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  OverlayPixels_Lut(pixels, count, m);
}
#endif

}  // namespace

void OverlayPixelsBefore(uint32_t* pixels, size_t count, const TOverlayTables& tables,
                         const TOverlayMaps& maps) {
  const uint32_t flags = CpuFlags();
  if (flags == 0)
    OverlayPixels_C(pixels, count, tables);
  else if (flags & kCpuAVX512VBMI)
    OverlayVbmiBefore(pixels, count, maps);
  else
    OverlayPixels_Lut(pixels, count, maps);
}

}  // namespace orvista::bench
