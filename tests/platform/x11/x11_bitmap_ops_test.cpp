/*
 * Checks rectangle clipping, scaled bitmap drawing and cursor blending purely in memory, with no X
 * server involved. Source bitmaps carry their own coordinates as pixel values, and targets are
 * first filled with a known background. A wrong offset, a wrong scale or a write outside the
 * clipped area therefore shows up as a wrong pixel value.
 */
#include <gtest/gtest.h>

#include "platform/x11/bitmap_ops.h"

namespace orvista::x11 {
namespace {

// A bitmap whose pixel (x, y) is x + 16 * y, so every read tells where it came from.
TBitmap32 Indexed(int32_t w, int32_t h) {
  TBitmap32 b;
  b.Resize(w, h);
  // Values stay unique only up to 16 columns; beyond that, (16, 0) and (0, 1) would both be 16.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.Pixels[static_cast<size_t>(y * w + x)] = x + 16 * y;
  return b;
}

TEST(X11Rect, IntersectClipsAndReportsNoOverlapAsEmpty) {
  const TRect screen{0, 0, 1280, 1024};
  EXPECT_EQ(Intersect({-50, -30, 300, 200}, screen), (TRect{0, 0, 250, 170}));
  EXPECT_EQ(Intersect({1200, 1000, 300, 200}, screen), (TRect{1200, 1000, 80, 24}));
  EXPECT_EQ(Intersect({10, 20, 30, 40}, screen), (TRect{10, 20, 30, 40}));
  // Right and bottom edges are exclusive, so a rectangle starting at x = 1280, or one ending at 0,
  // only touches the screen and counts as empty.
  EXPECT_TRUE(Intersect({1280, 0, 10, 10}, screen).Empty());
  EXPECT_TRUE(Intersect({-10, -10, 10, 10}, screen).Empty());
}

TEST(X11StretchDraw, OneToOneIsAnExactCopyWithClipping) {
  const TBitmap32 src = Indexed(4, 3);
  TBitmap32 dst;
  dst.Resize(5, 5);
  dst.Fill(0xEEEEEE);
  StretchDraw(src, dst, {2, 3, 4, 3});  // hangs over the right and bottom edges
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const uint32_t expected = (x >= 2 && y >= 3) ? src.At(x - 2, y - 3) : 0xEEEEEEu;
      EXPECT_EQ(dst.At(x, y), expected) << x << "," << y;
    }
  dst.Fill(0);
  // Destination (0, 0) lies one column and two rows into the rectangle, so it takes source (1, 2),
  // value 33. The rectangle covers columns -1 to 2 and rows -2 to 0, which leaves (3, 0) and (0,
  // 1) at the background.
  StretchDraw(src, dst, {-1, -2, 4, 3});  // hangs over the left and top edges
  EXPECT_EQ(dst.At(0, 0), src.At(1, 2));
  EXPECT_EQ(dst.At(2, 0), src.At(3, 2));
  EXPECT_EQ(dst.At(3, 0), 0u);
  EXPECT_EQ(dst.At(0, 1), 0u);
}

TEST(X11StretchDraw, ScalesByNearestPixelCentre) {
  struct Case {
    int32_t srcW, dstW;
    std::vector<int32_t> columns;  // source column of each destination column
  };
  // The source column is floor((x + 0.5) * srcW / dstW). For 3 to 2, the centres fall at 0.75 and
  // 2.25, giving columns 0 and 2.
  const std::vector<Case> cases = {
      {4, 2, {1, 3}},                 // halving takes the second of each pair
      {2, 4, {0, 0, 1, 1}},           // doubling repeats
      {3, 2, {0, 2}},                 // 1.5:1
      {3, 7, {0, 0, 1, 1, 1, 2, 2}},  // 1:2.33
  };
  for (const Case& c : cases) {
    const TBitmap32 src = Indexed(c.srcW, 1);
    TBitmap32 dst;
    dst.Resize(c.dstW, 1);
    StretchDraw(src, dst, {0, 0, c.dstW, 1});
    for (int32_t x = 0; x < c.dstW; ++x)
      EXPECT_EQ(dst.At(x, 0), static_cast<uint32_t>(c.columns[static_cast<size_t>(x)]))
          << c.srcW << "->" << c.dstW << " column " << x;
  }
}

TEST(X11StretchDraw, EmptySourceOrRectangleDrawsNothing) {
  TBitmap32 dst;
  dst.Resize(3, 3);
  // 7 is not among the values of Indexed(2, 2), which are 0, 1, 16 and 17, so a stray write would
  // be noticed.
  dst.Fill(7);
  StretchDraw(TBitmap32{}, dst, {0, 0, 3, 3});
  StretchDraw(Indexed(2, 2), dst, {0, 0, 0, 3});
  // This rectangle has a size but lies wholly outside the 3 x 3 target.
  StretchDraw(Indexed(2, 2), dst, {5, 5, 3, 3});
  for (uint32_t p : dst.Pixels) EXPECT_EQ(p, 7u);
}

TEST(X11DrawCursor, BlendsPremultipliedArgbOverTheImage) {
  TBitmap32 dst;
  dst.Resize(4, 1);
  dst.Fill(0x00C86432);  // r 200, g 100, b 50
  TCursorImage cursor;
  cursor.Width = 4;
  cursor.Height = 1;
  cursor.Pixels = {
      0x00000000u,  // transparent: unchanged
      0xFF102030u,  // opaque: replaces
      0x80400000u,  // half alpha, premultiplied red 0x40
      0x00101010u,  // alpha 0 but colour: adds (premultiplied "light")
  };
  DrawCursor(dst, cursor, 0, 0);
  EXPECT_EQ(dst.At(0, 0), 0x00C86432u);
  EXPECT_EQ(dst.At(1, 0), 0x00102030u);
  // 0x40 + 200 * 127 / 255 = 64 + 99.6 -> 164; 100 * 127 / 255 -> 50; 50 * 127 / 255 -> 25
  EXPECT_EQ(dst.At(2, 0), (164u << 16) | (50u << 8) | 25u);
  // With alpha 0 the image keeps its full weight and the cursor colour is added to it, giving 216,
  // 116, 66.
  EXPECT_EQ(dst.At(3, 0), ((200u + 16) << 16) | ((100u + 16) << 8) | (50u + 16));
}

TEST(X11DrawCursor, ClipsAtEveryEdgeAndLeavesTheImageAloneOutside) {
  TCursorImage cursor;
  cursor.Width = 3;
  cursor.Height = 3;
  cursor.Pixels.assign(9, 0xFFFFFFFFu);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-2, -2}, {3, 3}, {-2, 3}, {3, -2}}) {
    TBitmap32 dst;
    dst.Resize(4, 4);
    dst.Fill(0);
    DrawCursor(dst, cursor, x, y);
    int white = 0;
    // The exact comparison also requires the top byte to be clear, although the cursor's alpha is
    // 0xFF.
    for (uint32_t p : dst.Pixels) white += p == 0xFFFFFFu;
    EXPECT_EQ(white, 1) << x << "," << y;  // one corner pixel overlaps
  }
  TBitmap32 dst;
  dst.Resize(4, 4);
  dst.Fill(0x123456);
  // The first two positions miss by the least possible: column 4 is just past the right edge, and
  // rows -3 to -1 end just above the top.
  DrawCursor(dst, cursor, 4, 0);
  DrawCursor(dst, cursor, 0, -3);
  DrawCursor(dst, cursor, -100, 100);
  for (uint32_t p : dst.Pixels) EXPECT_EQ(p, 0x123456u);
}

}  // namespace
}  // namespace orvista::x11
