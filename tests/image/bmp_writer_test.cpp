#include "image/bmp_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace orvista {
namespace {

std::vector<uint8_t> Bytes(std::stringstream& s) {
  const std::string str = s.str();
  return {str.begin(), str.end()};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(WriteBitmap, TwoByOneImageHasTheDocumentedLayout) {
  TRGBImage img;
  img.Width = 2;
  img.Height = 1;
  img.Pixels = {0x00112233, 0x00445566};
  std::stringstream s;
  WriteBitmap(img, s);
  EXPECT_EQ(s.tellg(), 0);  // positioned at the start, ready to read back
  const auto b = Bytes(s);
  ASSERT_EQ(b.size(), 62u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), 62u);
  EXPECT_EQ(Le32(b, 6), 0u);
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), 2u);
  EXPECT_EQ(Le32(b, 22), 1u);
  EXPECT_EQ(Le16(b, 26), 1u);
  EXPECT_EQ(Le16(b, 28), 32u);
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(Le32(b, at), 0u) << at;
  EXPECT_EQ(Le32(b, 54), 0x00112233u);
  EXPECT_EQ(Le32(b, 58), 0x00445566u);
}

TEST(WriteBitmap, RowsAreStoredBottomUp) {
  TRGBImage img;
  img.Width = 1;
  img.Height = 3;
  img.Pixels = {0xA, 0xB, 0xC};  // top to bottom
  std::stringstream s;
  WriteBitmap(img, s);
  const auto b = Bytes(s);
  ASSERT_EQ(b.size(), 54u + 12u);
  EXPECT_EQ(Le32(b, 54), 0xCu);
  EXPECT_EQ(Le32(b, 58), 0xBu);
  EXPECT_EQ(Le32(b, 62), 0xAu);
}

struct IndexedCase {
  size_t paletteSize;
  uint16_t bpp;
  uint32_t tableEntries;
};

class IndexedBitmap : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedBitmap, WritesPaddedTableAndPackedIndexRows) {
  const IndexedCase c = GetParam();
  TRGBImage img;
  img.Width = 3;
  img.Height = 2;
  img.Indexed = true;
  for (size_t i = 0; i < c.paletteSize; ++i)
    img.Palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), 7, 0});
  const uint32_t last = static_cast<uint32_t>(c.paletteSize - 1);
  img.Pixels = {0, last, 0, last, 0, last};
  std::stringstream s;
  WriteBitmap(img, s);
  const auto b = Bytes(s);
  const uint32_t offset = 54 + 4 * c.tableEntries;
  const uint32_t rowBytes = ((3 * c.bpp + 31) / 32) * 4;
  ASSERT_EQ(b.size(), offset + 2 * rowBytes);
  EXPECT_EQ(Le32(b, 2), b.size());
  EXPECT_EQ(Le32(b, 10), offset);
  EXPECT_EQ(Le16(b, 28), c.bpp);
  // Colour table: the palette, then zero padding.
  EXPECT_EQ(b[54 + 4 * last], last);
  EXPECT_EQ(b[54 + 4 * last + 2], 7);
  if (c.paletteSize < c.tableEntries) {
    EXPECT_EQ(Le32(b, 54 + 4 * (c.tableEntries - 1)), 0u);
  }
  // First stored row is the bottom image row: indexes last, 0, last, leftmost in the high bits.
  const uint8_t first = b[offset];
  EXPECT_EQ(first >> (8 - c.bpp), last);
}

INSTANTIATE_TEST_SUITE_P(PaletteSizes, IndexedBitmap,
                         ::testing::Values(IndexedCase{2, 1, 2}, IndexedCase{16, 4, 16},
                                           IndexedCase{17, 8, 256}, IndexedCase{256, 8, 256}));

TEST(WriteBitmap, IndexedWithoutUsablePaletteWritesColoursAt32Bits) {
  TRGBImage img;
  img.Width = 2;
  img.Height = 1;
  img.Indexed = true;
  img.Pixels = {0, 300};
  for (int i = 0; i < 257; ++i) img.Palette.push_back({static_cast<uint8_t>(i), 0, 0, 0});
  std::stringstream s;
  WriteBitmap(img, s);
  auto b = Bytes(s);
  ASSERT_EQ(b.size(), 62u);
  EXPECT_EQ(Le16(b, 28), 32u);
  EXPECT_EQ(Le32(b, 54), 0u);
  EXPECT_EQ(Le32(b, 58), 0u);  // index 300 is outside the palette: black, never a stray read

  img.Palette.clear();
  std::stringstream s2;
  WriteBitmap(img, s2);
  b = Bytes(s2);
  ASSERT_EQ(b.size(), 62u);
  EXPECT_EQ(Le32(b, 54), 0u);
}

// Reads the colour of pixel (x, y) back from a bottom-up BMP of 1, 4, 8 or 32 bits per pixel.
uint32_t ColourAt(const std::vector<uint8_t>& b, int32_t x, int32_t y) {
  const uint32_t offset = Le32(b, 10);
  const int32_t width = static_cast<int32_t>(Le32(b, 18));
  const int32_t height = static_cast<int32_t>(Le32(b, 22));
  const uint16_t bpp = Le16(b, 28);
  const size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  const size_t row = offset + static_cast<size_t>(height - 1 - y) * rowBytes;
  if (bpp == 32) return Le32(b, row + 4 * static_cast<size_t>(x));
  const size_t bit = static_cast<size_t>(x) * bpp;
  const uint32_t index = (b[row + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1u);
  EXPECT_LT(54 + 4 * index, offset) << "index " << index << " beyond the colour table";
  return Le32(b, 54 + 4 * index);
}

// An index outside the palette reads as black, also when masking it to the row's bit depth
// would land on a real colour, and when the palette fills its table.
TEST(WriteBitmap, IndexOutsideThePaletteReadsAsBlack) {
  struct Case {
    size_t paletteSize;
    uint32_t stray;
    uint16_t bpp;
  };
  const Case cases[] = {
      {2, 3, 4},     // 2 colours fill a 1-bit table: one more entry for black
      {3, 17, 4},    // 17 masked to 4 bits would be colour 1
      {16, 16, 8},   // fills the 4-bit table
      {17, 257, 8},  // 257 masked to 8 bits would be colour 1
      {256, 256, 32},
  };
  for (const Case& c : cases) {
    TRGBImage img;
    img.Width = 3;
    img.Height = 2;
    img.Indexed = true;
    for (size_t i = 0; i < c.paletteSize; ++i)
      img.Palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), 7, 0});
    img.Pixels = {1, c.stray, 0, 0, 1, c.stray};
    std::stringstream s;
    WriteBitmap(img, s);
    const auto b = Bytes(s);
    EXPECT_EQ(Le16(b, 28), c.bpp) << c.paletteSize;
    EXPECT_EQ(ColourAt(b, 1, 0), 0u) << c.paletteSize << " colours, index " << c.stray;
    EXPECT_EQ(ColourAt(b, 2, 1), 0u) << c.paletteSize << " colours, index " << c.stray;
    EXPECT_EQ(ColourAt(b, 0, 0), 0x00070201u) << c.paletteSize;  // palette colour 1
    EXPECT_EQ(ColourAt(b, 2, 0), 0x00070100u) << c.paletteSize;  // palette colour 0
  }
}

}  // namespace
}  // namespace orvista
