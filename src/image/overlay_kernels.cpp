/*
 * Maps pixels in place through per-channel tone tables. The reference takes each pixel through
 * TOverlayTables step by step; ComposeOverlayMaps runs the 256 possible inputs through the same
 * MapChannel, so the faster routines need one lookup per channel and give the same bytes.
 * OverlayPixels picks a routine by processor flags and passes it either the tables or the maps, so
 * both must come from the same build.
 */
#include "image/overlay_kernels.h"

#include <algorithm>

#include "image/cpu_flags.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista {
namespace {

inline uint32_t MapChannel(uint32_t v, const TOverlayTables& t, int c) {
  // The clamp waits for the offset: contrast entry 272 with offset -32 gives 240, where clamping
  // first would give 223.
  const int32_t out = t.Brightness[c] + t.Contrast[c][t.Gamma[c][v]];
  return static_cast<uint32_t>(std::clamp<int32_t>(out, 0, 255));
}

inline uint32_t MapPixel(uint32_t p, const TOverlayMaps& m) {
  // Map entries are already shifted into separate bytes, so OR joins them without overlap.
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
    for (int c = 0; c < 3; ++c) m.Bytes[c][v] = static_cast<uint8_t>(MapChannel(v, t, c));
    m.Red[v] = static_cast<uint32_t>(m.Bytes[kOverlayRed][v]) << 16;
    m.Green[v] = static_cast<uint32_t>(m.Bytes[kOverlayGreen][v]) << 8;
    m.Blue[v] = m.Bytes[kOverlayBlue][v];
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
  // Up to three pixels remain; with count 7 this handles elements 4 to 6.
  for (; i < count; ++i) pixels[i] = MapPixel(pixels[i], m);
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void OverlayPixels_AVX512VBMI(
    uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  __m512i table[3][4];
  // The aligned load needs 64-byte addresses, which hold because Bytes is aligned to 64 and each
  // row is 256 bytes long.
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
      // Bit 7 is ignored by the lookup: input 200 selects entry 72 of the upper half, which is
      // table entry 200.
      const __m512i high = _mm512_permutex2var_epi8(t[2], v, t[3]);
      // The lookups cover every byte, so the position mask keeps just this channel's. Indices come
      // from v, not out, and byte 3 stays as loaded.
      out = _mm512_mask_mov_epi8(out, position[k], _mm512_mask_blend_epi8(upper, low, high));
    }
    _mm512_storeu_si512(pixels + i, out);
  }
  _mm256_zeroupper();  // before the tail, which is not AVX code
  // At most 15 pixels are left here.
  OverlayPixels_Lut(pixels + i, count - i, m);
}
#else
void OverlayPixels_AVX512VBMI(uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  OverlayPixels_Lut(pixels, count, m);
}
#endif

void OverlayPixels(uint32_t* pixels, size_t count, const TOverlayTables& tables,
                   const TOverlayMaps& maps) {
  const uint32_t flags = CpuFlags();
  if (flags == 0)
    OverlayPixels_C(pixels, count, tables);
  else if (flags & kCpuAVX512VBMI)
    OverlayPixels_AVX512VBMI(pixels, count, maps);
  else
    OverlayPixels_Lut(pixels, count, maps);
}

}  // namespace orvista
