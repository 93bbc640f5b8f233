#include "image/channel_shift.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "image/convolution_kernels.h"
#include "image/filter_canvas.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::CopyFrame;
using testing::FillRandomFrame;
using testing::OddSizes;
using testing::SampledRun;
using testing::TRandom;

// Every Highway target this machine runs, by name and the CPU mask that selects it (none would
// let every loop over them pass without a check).
std::vector<std::pair<std::string, uint32_t>> Levels() {
  std::vector<std::pair<std::string, uint32_t>> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    levels.push_back({level.Name, level.Flags});
  EXPECT_FALSE(levels.empty()) << "no Highway target to test";
  return levels;
}

// Shifts a copy, so the caller's frame still holds the source pixels for the expected values and
// can be reused at the next CPU level. The flag scope is a named local because it must still be
// alive when ShiftChannels runs.
testing::TPixels Shifted(const TRGBTexture& frame, const TChannelShift& s, uint32_t cpuFlags) {
  TCpuFlagScope scope(cpuFlags);
  TRGBTexture out;
  CopyFrame(frame, out);
  TRGBFilterCanvas canvas;
  canvas.RedShiftX = s.RedX;
  canvas.RedShiftY = s.RedY;
  canvas.BlueShiftX = s.BlueX;
  canvas.BlueShiftY = s.BlueY;
  canvas.RedEnabled = s.Red;
  canvas.BlueEnabled = s.Blue;
  canvas.GreenEnabled = true;  // green is never shifted
  canvas.Texture = &out;
  canvas.ShiftChannels();
  return testing::Snapshot(out);
}

// The in-place shift called directly under the given CPU mask, with a ring the caller may reuse
// between calls.
std::vector<uint32_t> InPlace(const TRGBTexture& frame, const TChannelShift& s, uint32_t cpuFlags,
                              std::vector<uint32_t>& ring) {
  TCpuFlagScope scope(cpuFlags);
  TRGBTexture out;
  CopyFrame(frame, out);
  ShiftChannelsInPlace(out, s, ring);
  return out.Image.Pixels;
}

std::string Describe(int32_t w, int32_t h, const TChannelShift& s) {
  return std::to_string(w) + "x" + std::to_string(h) + " red " + std::to_string(s.RedX) + "," +
         std::to_string(s.RedY) + (s.Red ? "" : " off") + " blue " + std::to_string(s.BlueX) + "," +
         std::to_string(s.BlueY) + (s.Blue ? "" : " off");
}

TEST(ChannelShift, RedOneColumnRightKeepsColumnZerosRed) {
  TRGBTexture frame;
  FillRandomFrame(frame, 9, 4, 1, /*fourthByte=*/true);
  for (const auto& [level, flags] : Levels()) {
    const testing::TPixels out = Shifted(frame, {1, 0, 0, 0, true, false}, flags);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const uint32_t own = frame.GetPixel(x, y);
        const uint32_t red = x == 0 ? own : frame.GetPixel(x - 1, y);
        ASSERT_EQ(out.GetPixel(x, y), (own & ~kRedBits) | (red & kRedBits)) << level;
      }
  }
}

TEST(ChannelShift, BlueUpLeftAndRedDownTogether) {
  // 3 x 3 frame, red = 10 * (index + 1), blue = index + 1, green 7.
  TRGBTexture frame;
  frame.SetSize(3, 3);
  for (uint32_t i = 0; i < 9; ++i) frame.Image.Pixels[i] = MakePixel(10 * (i + 1), 7, i + 1);
  // Red down one row; blue up one row and left one column.
  const TChannelShift s{0, 1, -1, -1, true, true};
  const uint32_t expected[9] = {
      MakePixel(10, 7, 5), MakePixel(20, 7, 6), MakePixel(30, 7, 3),
      MakePixel(10, 7, 8), MakePixel(20, 7, 9), MakePixel(30, 7, 6),
      MakePixel(40, 7, 7), MakePixel(50, 7, 8), MakePixel(60, 7, 9),
  };
  for (const auto& [level, flags] : Levels()) {
    const testing::TPixels out = Shifted(frame, s, flags);
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(out.Pixels[static_cast<size_t>(i)], expected[i]) << level << " " << i;
  }
}

TEST(ChannelShift, OffsetsBeyondTheFrameOrDisabledChannelsChangeNothing) {
  TRGBTexture frame;
  FillRandomFrame(frame, 8, 5, 2, true);
  const TChannelShift cases[] = {
      {8, 0, 0, -5, true, true},
      {0, 5, -8, 0, true, true},
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX, true, true},
      {3, 2, -1, 1, false, false},
  };
  for (const auto& [level, flags] : Levels())
    for (const TChannelShift& s : cases)
      EXPECT_EQ(Shifted(frame, s, flags).Pixels, frame.Image.Pixels) << level;
}

TEST(ChannelShift, InPlaceShiftGivesTheReferenceBytes) {
  TRandom random(5);
  for (auto [w, h] : OddSizes()) {
    for (int trial = 0; trial < 12; ++trial) {
      TRGBTexture frame;
      FillRandomFrame(frame, w, h, static_cast<uint32_t>(trial * 7 + w), true);
      const TChannelShift s{random.Range(-w - 1, w + 1),
                            random.Range(-h - 1, h + 1),
                            random.Range(-w - 1, w + 1),
                            random.Range(-h - 1, h + 1),
                            trial % 4 != 0,
                            trial % 4 != 1};
      TRGBTexture expected;
      ShiftChannels_C(frame, s, expected);
      for (const auto& [level, flags] : Levels())
        ASSERT_EQ(Shifted(frame, s, flags).Pixels, expected.Image.Pixels)
            << level << " " << w << "x" << h << " red " << s.RedX << "," << s.RedY << " blue "
            << s.BlueX << "," << s.BlueY;
    }
  }
}

// Every combination of signs of the four offsets, including offsets as large as the frame and
// beyond, on strips one pixel high or wide and on frames wider than a vector step: the signs
// choose the walk (down or up), which channel reads a ring of saved bytes and which the frame,
// and whether a row is merged from its right end or copied first, and each choice must give the
// reference bytes at every target. Under emulation (SampledRun) every seventh combination runs,
// the first and the last included.
TEST(ChannelShift, EveryOffsetSignCombinationGivesTheReferenceBytes) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {9, 1}, {37, 6}, {20, 9}};
  std::vector<uint32_t> ring;
  for (auto [w, h] : sizes) {
    const int32_t xs[] = {-w - 1, -w, -2, -1, 0, 1, 3, w - 1, w};
    const int32_t ys[] = {-h - 1, -h, -2, -1, 0, 1, 3, h - 1, h};
    TRGBTexture frame;
    FillRandomFrame(frame, w, h, static_cast<uint32_t>(w * 31 + h), /*fourthByte=*/true);
    int index = 0;
    for (int32_t rx : xs)
      for (int32_t ry : ys)
        for (int32_t bx : xs)
          for (int32_t by : ys) {
            const bool lastOne = rx == w && ry == h && bx == w && by == h;
            if (SampledRun() && index++ % 7 != 0 && !lastOne) continue;
            const TChannelShift s{rx, ry, bx, by, true, true};
            TRGBTexture expected;
            ShiftChannels_C(frame, s, expected);
            for (const auto& [level, flags] : Levels())
              ASSERT_EQ(InPlace(frame, s, flags, ring), expected.Image.Pixels)
                  << level << " " << Describe(w, h, s);
          }
  }
}

// A channel that stays in its row and moves right reads columns to its left: the row is merged
// from its right end, or copied first when the other channel reads its own row to the right.
// Every offset up to two 16-pixel vectors either way, with the other channel off, in the same
// row moving the other way or the same way, or in a row above or below; widths that end in every
// tail length. Under emulation every third offset runs, both ends included.
TEST(ChannelShift, SidewaysOffsetsAroundTheVectorWidthGiveTheReferenceBytes) {
  std::vector<uint32_t> ring;
  for (int32_t w : {17, 40, 67, 131}) {
    TRGBTexture frame;
    FillRandomFrame(frame, w, 4, static_cast<uint32_t>(w), /*fourthByte=*/true);
    for (int32_t dx = -34; dx <= 34; ++dx) {
      if (SampledRun() && dx % 3 != 0 && dx != 34 && dx != -34) continue;
      const TChannelShift others[] = {{0, 0, 0, 0, false, false}, {-3, 0, 0, 0, true, false},
                                      {5, 0, 0, 0, true, false},  {-1, 1, 0, 0, true, false},
                                      {2, -1, 0, 0, true, false}, {dx, 0, 0, 0, true, false}};
      for (const TChannelShift& other : others) {
        // The tested offset on blue, then the same with the two channels' roles swapped.
        for (const TChannelShift& s :
             {TChannelShift{other.RedX, other.RedY, dx, 0, other.Red, true},
              TChannelShift{dx, 0, other.RedX, other.RedY, true, other.Red}}) {
          TRGBTexture expected;
          ShiftChannels_C(frame, s, expected);
          for (const auto& [level, flags] : Levels())
            ASSERT_EQ(InPlace(frame, s, flags, ring), expected.Image.Pixels)
                << level << " " << Describe(w, 4, s);
        }
      }
    }
  }
}

// Odd widths make consecutive rows start at every 4-byte position within a cache line, so the
// held first and last vectors of a piece, its one-pixel ends and the aligned steps between them
// meet every alignment; ring depths from one row to the whole frame; one ring reused across all
// calls, whatever size it had. Under emulation every third width runs, 1 and 70 included.
TEST(ChannelShift, EveryRowAlignmentAndRingDepthGivesTheReferenceBytes) {
  std::vector<uint32_t> ring;
  TRandom random(11);
  for (int32_t w = 1; w <= 70; ++w) {
    if (SampledRun() && w % 3 != 1 && w != 70) continue;
    const int32_t h = 17 + w % 3;
    TRGBTexture frame;
    FillRandomFrame(frame, w, h, static_cast<uint32_t>(w * 5 + 1), /*fourthByte=*/true);
    for (int trial = 0; trial < 6; ++trial) {
      const int32_t depth = trial == 0 ? h - 1 : random.Range(1, 4);
      const int32_t sign = trial % 2 ? -1 : 1;
      const TChannelShift s{random.Range(-3, 3),
                            sign * depth,
                            random.Range(-w, w),
                            trial < 3 ? -sign * random.Range(0, 2) : 0,
                            true,
                            trial != 5};
      TRGBTexture expected;
      ShiftChannels_C(frame, s, expected);
      for (const auto& [level, flags] : Levels())
        ASSERT_EQ(InPlace(frame, s, flags, ring), expected.Image.Pixels)
            << level << " " << Describe(w, h, s);
    }
  }
}

// Frames as wide as the queue's, where the whole steps carry the work, with the offset cases of
// the stage benchmark; the result must not depend on what a reused ring held before.
TEST(ChannelShift, WideFramesGiveTheReferenceBytes) {
  const TChannelShift cases[] = {{1, 2, -2, 1, true, true},  {1, 2, -2, -1, true, true},
                                 {2, 0, 1, -1, true, true},  {1, -2, -2, -1, true, true},
                                 {0, 2, 0, 1, true, true},   {2, 1, -1, -2, true, true},
                                 {-7, 0, 16, 0, true, true}, {40, 3, -1, 0, true, true}};
  std::vector<uint32_t> ring(100000, 0xDEADBEEFu);
  for (auto [w, h] : {std::pair<int32_t, int32_t>{1920, 5}, {3843, 4}}) {
    TRGBTexture frame;
    FillRandomFrame(frame, w, h, static_cast<uint32_t>(w), /*fourthByte=*/true);
    for (const TChannelShift& s : cases) {
      TRGBTexture expected;
      ShiftChannels_C(frame, s, expected);
      for (const auto& [level, flags] : Levels())
        ASSERT_EQ(InPlace(frame, s, flags, ring), expected.Image.Pixels)
            << level << " " << Describe(w, h, s);
    }
  }
}

// A frame larger than the last-level cache, where the rows fetched ahead of the walk matter. The
// offset cases cover both walks, a ring beside a channel that reads its own row to the left or
// to the right, and opposite moves with either channel moving further. Under emulation the frame
// is 1027 x 257 (still odd, the rows at every 4-byte place in a line).
TEST(ChannelShift, FramesLargerThanTheCachesGiveTheReferenceBytes) {
  const TChannelShift cases[] = {{1, 2, -2, 1, true, true},  {1, 2, -2, -1, true, true},
                                 {2, 0, 1, -1, true, true},  {1, -2, -2, -1, true, true},
                                 {0, 2, 0, 1, true, true},   {-3, -2, 5, 0, true, true},
                                 {0, -1, -4, 0, true, true}, {3, 1, -2, 0, true, true},
                                 {-7, 0, 16, 0, true, true}, {2, 1, -1, -2, true, true}};
  // Odd: the rows start at every 4-byte place in a line.
  const int32_t w = SampledRun() ? 1027 : 4099, h = SampledRun() ? 257 : 1025;
  TRGBTexture frame;
  FillRandomFrame(frame, w, h, 21, /*fourthByte=*/true);
  std::vector<uint32_t> ring;
  for (const TChannelShift& s : cases) {
    TRGBTexture expected;
    ShiftChannels_C(frame, s, expected);
    for (const auto& [level, flags] : Levels())
      ASSERT_EQ(InPlace(frame, s, flags, ring), expected.Image.Pixels)
          << level << " " << Describe(w, h, s);
  }
}

}  // namespace
}  // namespace orvista
