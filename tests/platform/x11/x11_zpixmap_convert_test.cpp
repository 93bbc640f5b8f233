/*
 * Feeds ConvertZPixmap small hand-written pixel buffers and compares the 32-bit words it writes.
 * The accepted layouts vary byte order, pixel size and channel masks. The stride test uses padding
 * on both sides, and the refusal test also checks that the output stays untouched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/zpixmap_convert.h"

namespace orvista::x11 {
namespace {

TEST(X11ZPixmap, ConvertsTheUsualLayoutsToBgrx) {
  struct Case {
    const char* what;
    TZPixmapLayout layout;
    std::vector<uint8_t> bytes;  // two pixels (and row padding)
    uint32_t first, second;
  };
  // Little-endian bytes 30 20 10 FF read as 0xFF102030, and the masks keep 0x102030. In 5-6-5,
  // bytes 00 F8 read as 0xF800: red is 31 of 31 and becomes 255.
  const std::vector<Case> cases = {
      {"32 bpp little-endian, byte 3 cleared",
       {2, 1, 8, 32, false, 0xFF0000, 0xFF00, 0xFF},
       {0x30, 0x20, 0x10, 0xFF, 0x01, 0x02, 0x03, 0x7F},
       0x102030,
       0x030201},
      {"32 bpp big-endian",
       {2, 1, 8, 32, true, 0xFF0000, 0xFF00, 0xFF},
       {0x00, 0x10, 0x20, 0x30, 0x00, 0x03, 0x02, 0x01},
       0x102030,
       0x030201},
      {"24 bpp packed with row padding",
       {2, 1, 8, 24, false, 0xFF0000, 0xFF00, 0xFF},
       {0x30, 0x20, 0x10, 0x01, 0x02, 0x03, 0xAA, 0xAA},
       0x102030,
       0x030201},
      {"16 bpp 5-6-5, full scale maps to 255",
       {2, 1, 4, 16, false, 0xF800, 0x07E0, 0x001F},
       {0xFF, 0xFF, 0x00, 0xF8},
       0xFFFFFF,
       0xFF0000},
      {"32 bpp with red and blue swapped",
       {2, 1, 8, 32, false, 0xFF, 0xFF00, 0xFF0000},
       {0x30, 0x20, 0x10, 0x00, 0x01, 0x02, 0x03, 0x00},
       0x302010,
       0x010203},
  };
  for (const Case& c : cases) {
    // The nonzero fill exposes a top byte that the converter fails to clear.
    std::vector<uint32_t> out(2, 0xDEADBEEF);
    ASSERT_TRUE(ConvertZPixmap(c.layout, c.bytes.data(), out.data(), 2)) << c.what;
    EXPECT_EQ(out[0], c.first) << c.what;
    EXPECT_EQ(out[1], c.second) << c.what;
  }
}

TEST(X11ZPixmap, HonoursRowStridesOfBothSides) {
  const TZPixmapLayout layout{1, 2, 8, 32, false, 0xFF0000, 0xFF00, 0xFF};
  // Each 8-byte row holds one pixel and four padding bytes of 9. With an output stride of three
  // pixels, the second row starts at out[3].
  const std::vector<uint8_t> bytes = {1, 0, 0, 0, 9, 9, 9, 9, 2, 0, 0, 0, 9, 9, 9, 9};
  std::vector<uint32_t> out(6, 0xEE);
  ASSERT_TRUE(ConvertZPixmap(layout, bytes.data(), out.data(), 3));
  EXPECT_EQ(out, (std::vector<uint32_t>{1, 0xEE, 0xEE, 2, 0xEE, 0xEE}));
}

TEST(X11ZPixmap, RefusesLayoutsItDoesNotUnderstand) {
  std::vector<uint8_t> bytes(16, 0);
  std::vector<uint32_t> out(4, 0xEE);
  EXPECT_FALSE(ConvertZPixmap({2, 1, 8, 8, false, 0xE0, 0x1C, 0x03}, bytes.data(), out.data(), 2));
  EXPECT_FALSE(ConvertZPixmap({2, 1, 8, 32, false, 0, 0, 0}, bytes.data(), out.data(), 2));
  // Four pixels of 4 bytes need 16 bytes, but a row has 8.
  EXPECT_FALSE(ConvertZPixmap({4, 1, 8, 32, false, 0xFF0000, 0xFF00, 0xFF}, bytes.data(),
                              out.data(), 4));  // rows shorter than the width
  EXPECT_EQ(out, (std::vector<uint32_t>(4, 0xEE)));
}

}  // namespace
}  // namespace orvista::x11
