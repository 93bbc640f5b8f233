/*
 * Copies and blends 32-bit pixels in plain memory. StretchDraw and DrawCursor both clip with
 * Intersect first, then walk the visible rectangle alone, subtracting the unclipped origin to find
 * the source pixel. Both rely on Width, Height and Pixels agreeing, which Resize keeps true.
 */
#include "platform/x11/bitmap_ops.h"

#include <algorithm>

namespace orvista::x11 {

void TBitmap32::Resize(int32_t width, int32_t height) {
  // A negative size cast to size_t would become an enormous allocation, so it is clamped first.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Pixels first: when they cannot be allocated the bitmap keeps its old size and pixels.
  Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  Width = width;
  Height = height;
}

void TBitmap32::Fill(uint32_t value) { std::fill(Pixels.begin(), Pixels.end(), value); }

TRect Intersect(const TRect& a, const TRect& b) {
  const int64_t left = std::max<int64_t>(a.Left, b.Left);
  const int64_t top = std::max<int64_t>(a.Top, b.Top);
  // Summed in 64 bits: Left + Width may exceed int32_t.
  const int64_t right = std::min<int64_t>(int64_t{a.Left} + a.Width, int64_t{b.Left} + b.Width);
  const int64_t bottom = std::min<int64_t>(int64_t{a.Top} + a.Height, int64_t{b.Top} + b.Height);
  // Rectangles that merely touch do not meet: 0 to 10 and 10 to 20 give right = left = 10.
  if (right <= left || bottom <= top)
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), 0, 0};
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
}

void StretchDraw(const TPixelView& src, TBitmap32& dst, const TRect& dstRect) {
  if (src.Empty() || dstRect.Empty() || dst.Empty()) return;
  const TRect visible = Intersect(dstRect, {0, 0, dst.Width, dst.Height});
  if (visible.Empty()) return;
  // Source column of every visible destination column, sampled at the pixel centre:
  // sx = floor((u + 0.5) * srcWidth / dstWidth) with u the column inside dstRect.
  std::vector<int32_t> columns(static_cast<size_t>(visible.Width));
  for (int32_t i = 0; i < visible.Width; ++i) {
    // Counted from dstRect's own edge, so clipping never shifts the picture. With 4 source columns
    // over 8, u = 3 gives 7 * 4 / 16 = 1 and the last, u = 7, gives 3, still inside the source.
    const int64_t u = int64_t{visible.Left} - dstRect.Left + i;
    columns[static_cast<size_t>(i)] =
        static_cast<int32_t>((2 * u + 1) * src.Width / (2 * int64_t{dstRect.Width}));
  }
  for (int32_t j = 0; j < visible.Height; ++j) {
    const int64_t v = int64_t{visible.Top} - dstRect.Top + j;
    const int64_t sy = (2 * v + 1) * src.Height / (2 * int64_t{dstRect.Height});
    const uint32_t* srcRow = src.Pixels + sy * src.Stride;
    uint32_t* dstRow =
        dst.Pixels.data() + static_cast<size_t>(visible.Top + j) * dst.Width + visible.Left;
    // At equal widths the formula yields u itself, so the columns are consecutive and one block
    // copy serves the row.
    if (dstRect.Width == src.Width) {
      std::copy_n(srcRow + columns[0], visible.Width, dstRow);
    } else {
      for (int32_t i = 0; i < visible.Width; ++i)
        dstRow[i] = srcRow[columns[static_cast<size_t>(i)]];
    }
  }
}

namespace {
// Adding 127 rounds the division: src 128, dst 255, inverseAlpha 127 gives 128 + 127 = 255. The
// clamp keeps a colour larger than its alpha from spilling into the neighbouring channel.
uint32_t BlendChannel(uint32_t src, uint32_t dst, uint32_t inverseAlpha) {
  const uint32_t value = src + (dst * inverseAlpha + 127) / 255;
  return std::min<uint32_t>(value, 255);
}
}  // namespace

void DrawCursor(TBitmap32& dst, const TCursorImage& cursor, int32_t left, int32_t top) {
  if (cursor.Pixels.size() < static_cast<size_t>(std::max(cursor.Width, 0)) *
                                 static_cast<size_t>(std::max(cursor.Height, 0)))
    return;
  const TRect area =
      Intersect({left, top, cursor.Width, cursor.Height}, {0, 0, dst.Width, dst.Height});
  for (int32_t y = area.Top; y < area.Top + area.Height; ++y) {
    const uint32_t* srcRow =
        cursor.Pixels.data() + static_cast<size_t>(y - top) * cursor.Width + (area.Left - left);
    uint32_t* dstRow = dst.Pixels.data() + static_cast<size_t>(y) * dst.Width + area.Left;
    for (int32_t i = 0; i < area.Width; ++i) {
      const uint32_t s = srcRow[i];
      const uint32_t alpha = s >> 24;
      // Alpha 0 with a colour is still drawn: it adds to dst.
      if (alpha == 0 && (s & 0xFFFFFFu) == 0) continue;
      const uint32_t d = dstRow[i];
      const uint32_t inv = 255 - alpha;
      dstRow[i] = (BlendChannel((s >> 16) & 0xFF, (d >> 16) & 0xFF, inv) << 16) |
                  (BlendChannel((s >> 8) & 0xFF, (d >> 8) & 0xFF, inv) << 8) |
                  BlendChannel(s & 0xFF, d & 0xFF, inv);
    }
  }
}

}  // namespace orvista::x11
