// The per-pixel rules of the Bayer references (bayer_decoder.h states them), shared by the
// plain routines and by the vector bodies' borders and tails so both take one definition.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace orvista::bayer {

// Column or row i of an axis of n samples, mirrored about the edge samples (-1 -> 1, n -> n - 2,
// and on, so the parity of i and with it the colour of the site is kept); an axis of 1 sample
// has no mirror and gives 0.
inline size_t Mirror(ptrdiff_t i, size_t n) {
  if (n < 2) return 0;
  const auto period = 2 * (static_cast<ptrdiff_t>(n) - 1);
  i %= period;
  if (i < 0) i += period;
  return static_cast<size_t>(i < static_cast<ptrdiff_t>(n) ? i : period - i);
}

// Row y of a mosaic of the layout (0 RGGB, 1 BGGR, 2 GRBG, 3 GBRG): whether its non-green
// samples are red (else blue), and the parity of their columns.
inline bool RowIsRed(uint8_t layout, size_t y) {
  const bool firstRowRed = layout == 0 || layout == 2;
  return (y % 2 == 0) == firstRowRed;
}
inline uint32_t RowParity(uint8_t layout, size_t y) {
  const uint32_t firstRow = (layout == 2 || layout == 3) ? 1u : 0u;
  return y % 2 == 0 ? firstRow : 1u - firstRow;
}

inline uint32_t Mean2(uint32_t a, uint32_t b) { return (a + b + 1) >> 1; }
inline uint32_t Mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a + b + c + d + 2) >> 2;
}

// A 16-bit little-endian sample as the queue's byte.
inline uint8_t Scale16(const uint8_t* word, uint32_t shift) {
  const uint32_t v = (static_cast<uint32_t>(word[0]) | (static_cast<uint32_t>(word[1]) << 8)) >>
                     std::min<uint32_t>(shift, 8);
  return static_cast<uint8_t>(std::min<uint32_t>(v, 255));
}

// The output pixel of the row's colour x (non-green colour red when red, blue otherwise) and the
// other two, in the frame's byte order (blue, green, red, 0).
inline uint32_t BayerPixel(bool red, uint32_t own, uint32_t green, uint32_t other) {
  const uint32_t r = red ? own : other, b = red ? other : own;
  return (r << 16) | (green << 8) | b;
}

// Bilinear pixel x of a row of w samples with the rows above and below (already mirrored); the
// non-green samples of the row sit at columns of the given parity.
inline uint32_t BilinearPixel(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t w,
                              bool red, uint32_t parity, size_t x) {
  const auto xi = static_cast<ptrdiff_t>(x);
  const size_t l = Mirror(xi - 1, w), r = Mirror(xi + 1, w);
  if ((x & 1) == parity) {
    return BayerPixel(red, mid[x], Mean4(mid[l], mid[r], up[x], down[x]),
                      Mean4(up[l], up[r], down[l], down[r]));
  }
  return BayerPixel(red, Mean2(mid[l], mid[r]), mid[x], Mean2(up[x], down[x]));
}

inline uint32_t ClampByte(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// Edge-aware green at pixel x of row `mid` of w samples, with the rows two and one above and one
// and two below (already mirrored); the non-green samples of the row sit at columns of the given
// parity.
inline uint8_t EdgeAwareGreenPixel(const uint8_t* upUp, const uint8_t* up, const uint8_t* mid,
                                   const uint8_t* down, const uint8_t* downDown, size_t w,
                                   uint32_t parity, size_t x) {
  const int c = mid[x];
  if ((x & 1) != parity) return static_cast<uint8_t>(c);
  const auto xi = static_cast<ptrdiff_t>(x);
  const int l = mid[Mirror(xi - 1, w)], r = mid[Mirror(xi + 1, w)];
  const int ll = mid[Mirror(xi - 2, w)], rr = mid[Mirror(xi + 2, w)];
  const int u = up[x], d = down[x], uu = upUp[x], dd = downDown[x];
  const int gradH = std::abs(l - r) + std::abs(2 * c - ll - rr);
  const int gradV = std::abs(u - d) + std::abs(2 * c - uu - dd);
  const int estH = 2 * (l + r) + 2 * c - ll - rr;
  const int estV = 2 * (u + d) + 2 * c - uu - dd;
  const int g = gradH < gradV   ? (estH + 2) >> 2
                : gradV < gradH ? (estV + 2) >> 2
                                : (estH + estV + 4) >> 3;
  return static_cast<uint8_t>(ClampByte(g));
}

// Edge-aware pixel x of a row from its samples and greens and those of the rows above and below
// (already mirrored).
inline uint32_t EdgeAwarePixel(const uint8_t* sUp, const uint8_t* s, const uint8_t* sDown,
                               const uint8_t* gUp, const uint8_t* g, const uint8_t* gDown, size_t w,
                               bool red, uint32_t parity, size_t x) {
  const auto xi = static_cast<ptrdiff_t>(x);
  const size_t l = Mirror(xi - 1, w), r = Mirror(xi + 1, w);
  const int gc = g[x];
  uint32_t own, other;
  if ((x & 1) == parity) {
    own = s[x];
    other = ClampByte(
        gc +
        ((sUp[l] - gUp[l] + sUp[r] - gUp[r] + sDown[l] - gDown[l] + sDown[r] - gDown[r] + 2) >> 2));
  } else {
    own = ClampByte(gc + ((s[l] - g[l] + s[r] - g[r] + 1) >> 1));
    other = ClampByte(gc + ((sUp[x] - gUp[x] + sDown[x] - gDown[x] + 1) >> 1));
  }
  return BayerPixel(red, own, static_cast<uint32_t>(gc), other);
}

}  // namespace orvista::bayer
