/*
 * Two routes to the same shifted picture: one tests each pixel's source against the frame bounds,
 * the other works out the valid column range once and applies it to every row.
 */
#include "pipeline/drift.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvista {

void DriftFrame_C(TRGBTexture& Frame, int32_t dx, int32_t dy) {
  const std::vector<uint32_t> copy = Frame.Image.Pixels;
  const int64_t w = Frame.Width(), h = Frame.Height();
  uint32_t* out = Frame.Data();
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const int64_t sx = x + dx, sy = y + dy;
      out[y * w + x] =
          (sx >= 0 && sx < w && sy >= 0 && sy < h) ? copy[static_cast<size_t>(sy * w + sx)] : 0u;
    }
  }
}

void DriftFrame(TRGBTexture& Frame, int32_t dx, int32_t dy) {
  const int64_t w = Frame.Width(), h = Frame.Height();
  if (w <= 0 || h <= 0 || (dx == 0 && dy == 0)) return;
  uint32_t* frame = Frame.Data();
  // Columns x whose source x + dx is inside the row.
  const int64_t first = std::clamp<int64_t>(-static_cast<int64_t>(dx), 0, w);
  // For w = 10, dx = 3 gives first 0 and last 7, so columns 7..9 turn black; dx = -3 gives 3 and
  // 10.
  const int64_t last = std::clamp<int64_t>(w - dx, 0, w);
  auto row = [&](int64_t y) {
    uint32_t* out = frame + y * w;
    const int64_t sy = y + dy;
    if (sy < 0 || sy >= h || first >= last) {
      std::memset(out, 0, static_cast<size_t>(w) * sizeof(uint32_t));
      return;
    }
    // Moving precedes blackening: with dy = 0 the source is this same row, and clearing the ends
    // first would wipe pixels still to be read.
    std::memmove(out + first, frame + sy * w + first + dx,
                 static_cast<size_t>(last - first) * sizeof(uint32_t));
    std::memset(out, 0, static_cast<size_t>(first) * sizeof(uint32_t));
    std::memset(out + last, 0, static_cast<size_t>(w - last) * sizeof(uint32_t));
  };
  if (dy >= 0)
    for (int64_t y = 0; y < h; ++y) row(y);
  else
    for (int64_t y = h - 1; y >= 0; --y) row(y);
}

}  // namespace orvista
