// The per-pixel rule of the YUV conversion (frame_decoders.h states it), shared by the plain
// routines and by the vector bodies' tails so both take one definition.
#pragma once

#include <cstdint>

namespace orvista::yuv {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// BT.601 studio range in 8-bit fixed point: (Y, U, V) -> 0x00RRGGBB.
inline uint32_t ToRGB(int Y, int U, int V) {
  const int c = Y - 16;
  const int d = U - 128;
  const int e = V - 128;
  const int r = Clamp255((298 * c + 409 * e + 128) >> 8);
  const int g = Clamp255((298 * c - 100 * d - 208 * e + 128) >> 8);
  const int b = Clamp255((298 * c + 516 * d + 128) >> 8);
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// The colour bytes of a pixel written, byte 3 kept (keep) or written 0.
inline void Store(uint32_t& pixel, uint32_t colour, bool keep) {
  pixel = keep ? (pixel & 0xFF000000u) | colour : colour;
}

}  // namespace orvista::yuv
