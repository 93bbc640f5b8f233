// A plain 32-bit bitmap and the pixel operations the desktop grab needs: fill, nearest-neighbour
// stretch with clipping, and drawing a premultiplied ARGB cursor. No X server involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvista::x11 {

// Pixels are 0x00RRGGBB (in memory: blue, green, red, 0), top row first, no row padding: the
// layout of the program's frame buffer.
struct TBitmap32 {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;

  // Sets the size (negative values count as 0); existing pixel values are not preserved. Throws
  // std::bad_alloc with the bitmap unchanged when the pixels cannot be allocated.
  void Resize(int32_t width, int32_t height);
  void Fill(uint32_t value);
  bool Empty() const { return Width <= 0 || Height <= 0; }
  uint32_t At(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

// A rectangle: left and top, width and height.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The part of a that lies inside b; an empty rectangle (width or height 0) when they do not meet.
TRect Intersect(const TRect& a, const TRect& b);

// Read-only pixels of another owner, in TBitmap32's pixel format, rows Stride pixels apart.
struct TPixelView {
  const uint32_t* Pixels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;  // >= Width
  bool Empty() const { return Pixels == nullptr || Width <= 0 || Height <= 0 || Stride < Width; }
};
inline TPixelView ViewOf(const TBitmap32& b) {
  return {b.Pixels.data(), b.Width, b.Height, b.Width};
}

// Draws the whole of src stretched over dstRect of dst (nearest neighbour, sampling at pixel
// centres); the parts of dstRect outside dst are cut off. At 1:1 the copy is exact. Nothing happens
// when src or dstRect is empty.
void StretchDraw(const TPixelView& src, TBitmap32& dst, const TRect& dstRect);
inline void StretchDraw(const TBitmap32& src, TBitmap32& dst, const TRect& dstRect) {
  StretchDraw(ViewOf(src), dst, dstRect);
}

// A cursor image as the X server reports it: pixels 0xAARRGGBB with premultiplied alpha, top row
// first; (X, Y) is the pointer position on the screen, (HotX, HotY) the hot spot in the image.
struct TCursorImage {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t HotX = 0;
  int32_t HotY = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

// Blends the cursor over dst with its top-left corner at (left, top) of dst: "source over" with
// premultiplied alpha, channel = src + dst * (255 - alpha) / 255 rounded, clamped to 255. Parts
// outside dst are cut off; byte 3 of dst stays 0.
void DrawCursor(TBitmap32& dst, const TCursorImage& cursor, int32_t left, int32_t top);

}  // namespace orvista::x11
