#include "capture/desktop_source_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvista {
namespace {

using x11::TBitmap32;
using x11::TRect;

TEST(DesktopFit, RectangleFollowsScaleRoundingAndCentring) {
  struct Case {
    int32_t sw, sh, ow, oh;
    bool scale;
    TRect expected;
  };
  const std::vector<Case> cases = {
      // A 1920 x 1080 desktop scaled to 640 x 480: 640 x 360 with 60 black rows above and below.
      {1920, 1080, 640, 480, true, {0, 60, 640, 360}},
      // The same desktop cropped: its centre 640 x 480, i.e. the desktop offset by (640, 300).
      {1920, 1080, 640, 480, false, {-640, -300, 1920, 1080}},
      // A 300 x 200 window cropped: at its own size at (170, 140).
      {300, 200, 640, 480, false, {170, 140, 300, 200}},
      // The same window scaled: s = 640 / 300, height round(426.67) = 427.
      {300, 200, 640, 480, true, {0, 26, 640, 427}},
      {1280, 1024, 640, 480, true, {20, 0, 600, 480}},
      {1280, 1024, 320, 240, true, {10, 0, 300, 240}},
      {1920, 1080, 320, 240, true, {0, 30, 320, 180}},
      // Ties round to even: s = 0.5 exactly, 201 * 0.5 = 100.5 -> 100, 203 * 0.5 = 101.5 -> 102.
      {1280, 201, 640, 480, true, {0, 190, 640, 100}},
      {1280, 203, 640, 480, true, {0, 189, 640, 102}},
      // Odd negative differences truncate toward zero: (640 - 1281) / 2 = -320.
      {1281, 100, 640, 480, false, {-320, 190, 1281, 100}},
      // A small window scales up.
      {32, 24, 640, 480, true, {0, 0, 640, 480}},
      {0, 24, 640, 480, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitRectangle(c.sw, c.sh, c.ow, c.oh, c.scale), c.expected)
        << c.sw << "x" << c.sh << " -> " << c.ow << "x" << c.oh
        << (c.scale ? " scaled" : " cropped");
  }
}

// A 1920 x 1080 "desktop" in four coloured quadrants with markers at the corners of its centre
// 640 x 480 area.
TBitmap32 QuadrantDesktop() {
  TBitmap32 d;
  d.Resize(1920, 1080);
  for (int32_t y = 0; y < 1080; ++y)
    for (int32_t x = 0; x < 1920; ++x) {
      uint32_t c = y < 540 ? (x < 960 ? 0xFF0000u : 0x00FF00u) : (x < 960 ? 0x0000FFu : 0xFFFFFFu);
      if (x >= 640 && x < 650 && y >= 300 && y < 310) c = 0xFFFF00;
      if (x >= 1270 && x < 1280 && y >= 770 && y < 780) c = 0x00FFFF;
      d.Pixels[static_cast<size_t>(y) * 1920 + x] = c;
    }
  return d;
}

uint32_t Quadrant(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  return y < cy ? (x < cx ? 0xFF0000u : 0x00FF00u) : (x < cx ? 0x0000FFu : 0xFFFFFFu);
}

TEST(DesktopFit, ScaledDesktopHasBlackBarsAboveAndBelow) {
  TBitmap32 out;
  out.Resize(640, 480);
  out.Fill(0x777777);
  FitIntoOutput(QuadrantDesktop(), out, true);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      if (y < 60 || y >= 420) {
        ASSERT_EQ(out.At(x, y), 0u) << x << "," << y;
      } else if (!(x >= 213 && x <= 217 && y >= 160 && y <= 164) &&
                 !(x >= 423 && x <= 427 && y >= 316 && y <= 320)) {  // the shrunken markers
        ASSERT_EQ(out.At(x, y), Quadrant(x, y, 320, 240)) << x << "," << y;
      }
    }
}

TEST(DesktopFit, CroppedDesktopShowsItsCentreAtOneToOne) {
  TBitmap32 out;
  out.Resize(640, 480);
  FitIntoOutput(QuadrantDesktop(), out, false);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      uint32_t expected = Quadrant(x, y, 320, 240);
      if (x < 10 && y < 10) expected = 0xFFFF00;
      if (x >= 630 && y >= 470) expected = 0x00FFFF;
      ASSERT_EQ(out.At(x, y), expected) << x << "," << y;
    }
}

TEST(DesktopFit, EmptyGrabLeavesABlackOutput) {
  TBitmap32 out;
  out.Resize(4, 4);
  out.Fill(0x123456);
  FitIntoOutput(TBitmap32{}, out, true);
  for (uint32_t p : out.Pixels) EXPECT_EQ(p, 0u);
}

TEST(DesktopFit, PackedFrameIsBottomUpBlueGreenRed) {
  TBitmap32 img;
  img.Resize(2, 2);
  img.Pixels = {0x010203, 0x040506, 0x0A0B0C, 0x0D0E0F};  // top row, then bottom row
  std::vector<uint8_t> out(12, 0xEE);
  PackBottomUpBGR24(img, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D,  // bottom row first
                                       0x03, 0x02, 0x01, 0x06, 0x05, 0x04}));
}

}  // namespace
}  // namespace orvista
