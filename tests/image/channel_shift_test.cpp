#include "image/channel_shift.h"

#include <gtest/gtest.h>

#include <climits>

#include "image/convolution_kernels.h"
#include "image/filter_canvas.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::CopyFrame;
using testing::CpuLevels;
using testing::FillRandomFrame;
using testing::OddSizes;
using testing::TRandom;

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

TEST(ChannelShift, RedOneColumnRightKeepsColumnZerosRed) {
  TRGBTexture frame;
  FillRandomFrame(frame, 9, 4, 1, /*fourthByte=*/true);
  for (const auto& [level, flags] : CpuLevels()) {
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
  for (const auto& [level, flags] : CpuLevels()) {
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
  for (const auto& [level, flags] : CpuLevels())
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
      for (const auto& [level, flags] : CpuLevels())
        ASSERT_EQ(Shifted(frame, s, flags).Pixels, expected.Image.Pixels)
            << level << " " << w << "x" << h << " red " << s.RedX << "," << s.RedY << " blue "
            << s.BlueX << "," << s.BlueY;
    }
  }
}

// Every combination of signs of the four offsets, including offsets as large as the frame and
// beyond, on strips one pixel high or wide and on frames wider than a vector: the rows are walked
// down or up and kept in the ring according to these signs, and each choice must give the
// reference bytes.
TEST(ChannelShift, EveryOffsetSignCombinationGivesTheReferenceBytes) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {9, 1}, {37, 6}, {20, 9}};
  for (auto [w, h] : sizes) {
    const int32_t xs[] = {-w - 1, -w, -2, -1, 0, 1, 3, w - 1, w};
    const int32_t ys[] = {-h - 1, -h, -2, -1, 0, 1, 3, h - 1, h};
    TRGBTexture frame;
    FillRandomFrame(frame, w, h, static_cast<uint32_t>(w * 31 + h), /*fourthByte=*/true);
    for (int32_t rx : xs)
      for (int32_t ry : ys)
        for (int32_t bx : xs)
          for (int32_t by : ys) {
            const TChannelShift s{rx, ry, bx, by, true, true};
            TRGBTexture expected;
            ShiftChannels_C(frame, s, expected);
            for (const auto& [level, flags] : CpuLevels())
              ASSERT_EQ(Shifted(frame, s, flags).Pixels, expected.Image.Pixels)
                  << level << " " << w << "x" << h << " red " << rx << "," << ry << " blue " << bx
                  << "," << by;
          }
  }
}

TEST(ChannelShift, MergeVariantsAgreeOnTails) {
  TRandom random(8);
  for (size_t n = 0; n < 70; ++n) {
    std::vector<uint32_t> own(n + 1), red(n + 1), blue(n + 1);
    for (size_t i = 0; i <= n; ++i) {
      own[i] = random.Next();
      red[i] = random.Next();
      blue[i] = random.Next();
    }
    // Start one element in: unaligned vectors and every tail length.
    // Out is also the source of red, as when red has no source in that stretch.
    std::vector<uint32_t> expected = red, saved(n + 1, 7u);
    MergeChannels_C(expected.data() + 1, own.data() + 1, expected.data() + 1, blue.data() + 1,
                    saved.data() + 1, n, nullptr);
    for (size_t i = 1; i <= n; ++i) {
      ASSERT_EQ(expected[i], (own[i] & 0xFF00FF00u) | (red[i] & kRedBits) | (blue[i] & kBlueBits));
      ASSERT_EQ(saved[i], own[i]);
    }
    using Merge = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                           uint32_t*, size_t, const uint32_t*);
    for (auto [flag, merge] : {std::pair<uint32_t, Merge>{kCpuSSE2, MergeChannels_SSE2},
                               std::pair<uint32_t, Merge>{kCpuAVX2, MergeChannels_AVX2},
                               std::pair<uint32_t, Merge>{kCpuAVX512VBMI, MergeChannels_AVX512}}) {
      if (!(DetectedCpuFlags() & flag)) continue;
      std::vector<uint32_t> out = red, save(n + 1, 7u);
      // The row fetched ahead is only a hint: here the blue array.
      merge(out.data() + 1, own.data() + 1, out.data() + 1, blue.data() + 1, save.data() + 1, n,
            blue.data() + 1);
      EXPECT_EQ(out, expected) << n;
      EXPECT_EQ(save, saved) << n;
      // Without a save array only Out changes.
      out = red;
      merge(out.data() + 1, own.data() + 1, out.data() + 1, blue.data() + 1, nullptr, n, nullptr);
      EXPECT_EQ(out, expected) << n << " no save";
    }
  }
}

}  // namespace
}  // namespace orvista
