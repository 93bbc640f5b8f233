/*
 * Checks the size, storage and palette rules of TRGBTexture: pixels lie row after row in one
 * array, and RowOffsets holds the index where each row starts.
 */
#include "image/rgb_texture.h"

#include <gtest/gtest.h>

namespace orvista {
namespace {

TEST(RGBTexture, NewTextureIsEmptyAndFillDoesNothing) {
  TRGBTexture t;
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(t.Height(), 0);
  EXPECT_FALSE(t.Image.Indexed);
  EXPECT_TRUE(t.Image.Palette.empty());
  t.Fill(0x123456);
  EXPECT_EQ(t.PixelCount(), 0u);
}

TEST(RGBTexture, SetSizeZeroFillsNewPixelsAndKeepsOldOnes) {
  TRGBTexture t;
  t.SetSize(640, 480);
  ASSERT_EQ(t.PixelCount(), 307200u);
  for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0u);
  ASSERT_EQ(t.RowOffsets.size(), 480u);
  EXPECT_EQ(t.RowOffsets[3], 3u * 640u);

  t.Fill(0x00AABBCC);
  t.SetSize(640, 480);
  EXPECT_EQ(t.Image.Pixels.front(), 0x00AABBCCu);
  EXPECT_EQ(t.Image.Pixels.back(), 0x00AABBCCu);

  // Growing keeps elements by index; the new tail is black.
  t.SetSize(640, 481);
  // 640 * 480 = 307200, so 307199 is the last old pixel and 307200 the first of the added row.
  EXPECT_EQ(t.Image.Pixels[307199], 0x00AABBCCu);
  EXPECT_EQ(t.Image.Pixels[307200], 0u);
}

// Each side is raised to 0 on its own, so the valid side keeps its value although no pixels
// remain.
TEST(RGBTexture, NegativeSizesGiveAnEmptyTexture) {
  TRGBTexture t;
  t.SetSize(4, 4);
  t.SetSize(-3, 5);
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(t.Height(), 5);
  EXPECT_EQ(t.PixelCount(), 0u);
  t.SetSize(7, -1);
  EXPECT_EQ(t.Width(), 7);
  EXPECT_EQ(t.Height(), 0);
  EXPECT_EQ(t.PixelCount(), 0u);
}

TEST(RGBTexture, DepalettizeTranslatesIndexesAndLeavesDirectColourAlone) {
  TRGBTexture t;
  t.SetSize(3, 1);
  t.Image.Pixels = {0x010203, 0x040506, 0x070809};
  t.Depalettize();
  EXPECT_EQ(t.Image.Pixels, (TPixelData{0x010203, 0x040506, 0x070809}));

  t.Image.Indexed = true;
  t.Image.Palette = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  t.Image.Pixels = {1, 0, 7};  // 7 is outside the palette: black
  // GetPixel already looks the index up: entry 1 is {4, 5, 6}, whose first component lands in the
  // lowest byte.
  EXPECT_EQ(t.GetPixel(0, 0), 0x00060504u);
  t.Depalettize();
  // Clearing the flag and palette matters, since a second call would otherwise treat the colours
  // as indexes.
  EXPECT_FALSE(t.Image.Indexed);
  EXPECT_TRUE(t.Image.Palette.empty());
  EXPECT_EQ(t.Image.Pixels, (TPixelData{0x00060504, 0x00030201, 0}));
}

}  // namespace
}  // namespace orvista
