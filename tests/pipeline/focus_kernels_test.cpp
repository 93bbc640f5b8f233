// The focus factor's kernels (the reference sums and the vector body at every Highway target):
// plain gtest, no Qt, so they also run in the kernels-only build.
#include "pipeline/focus_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_flags.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using orvista::testing::FillRandomFrame;
using orvista::testing::OddSizes;
using orvista::testing::TRandom;

uint32_t GreyPixel(uint32_t g) { return MakePixel(g, g, g); }

// Every Highway target this machine runs, by name and the CPU mask that selects it (none would
// let every loop over them pass without a check).
std::vector<std::pair<std::string, uint32_t>> Levels() {
  std::vector<std::pair<std::string, uint32_t>> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    levels.push_back({level.Name, level.Flags});
  EXPECT_FALSE(levels.empty()) << "no Highway target to test";
  return levels;
}

TEST(FocusFactor, WorkedFramesAtEveryLevel) {
  TRGBTexture uniform;
  uniform.SetSize(33, 5);
  uniform.Fill(MakePixel(10, 200, 77));
  TRGBTexture stripes;  // vertical stripes alternating grey 0 and 90 every column
  stripes.SetSize(37, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 37; ++x)
      stripes.Image.Pixels[static_cast<size_t>(y * 37 + x)] = GreyPixel(x % 2 ? 90 : 0);
  // Channel sums 3, 5, 6, 6, 0 give greys 1, 1, 2, 2, 0 (integer division): steps 0, 1, 0, 2.
  TRGBTexture row;
  row.SetSize(5, 1);
  row.Image.Pixels = {MakePixel(1, 1, 1), MakePixel(0, 2, 3), MakePixel(0, 0, 6),
                      MakePixel(2, 2, 2), 0};
  TRGBTexture tiny;
  tiny.SetSize(1, 1);
  tiny.Fill(0xFFFFFF);
  for (const auto& [level, flags] : Levels()) {
    TCpuFlagScope scope(flags);
    EXPECT_EQ(ComputeFocusFactor(uniform), 0.0f) << level;
    EXPECT_EQ(ComputeFocusFactor(stripes), 90.0f) << level;
    EXPECT_EQ(ComputeFocusFactor(row), 1.5f) << level;
    EXPECT_EQ(ComputeFocusFactor(tiny), 0.0f) << level;
  }
}

TEST(FocusFactor, StepsAreCountedExactlyBeyondFloatPrecision) {
  // 4097 x 4100 pixels alternating grey 0 and 1: 16 793 600 steps of 1, more than a 32-bit
  // float can count one by one (2^24 = 16 777 216); the mean is exactly 1.
  TRGBTexture frame;
  frame.SetSize(4097, 4100);
  for (size_t i = 0; i < frame.PixelCount(); ++i) frame.Image.Pixels[i] = GreyPixel((i % 4097) % 2);
  for (const auto& [level, flags] : Levels()) {
    TCpuFlagScope scope(flags);
    EXPECT_EQ(ComputeFocusFactor(frame), 1.0f) << level;
  }
}

// Every target against the reference: all channel sums, random frames of the odd sizes (some
// with few grey levels, so many equal neighbours), rows of exactly one and two 64-pixel vectors,
// and every width up to 140 (each end of a row against the 16-, 32- and 64-byte steps). One
// scratch serves every frame, whatever width it last held.
TEST(FocusFactor, EveryTargetMatchesTheReference) {
  // Every channel sum 0..765 once, so the division by 3 is checked for all of them.
  TRGBTexture sums;
  sums.SetSize(766, 2);
  for (uint32_t s = 0; s <= 765; ++s) {
    const uint32_t r = std::min(s, 255u), g = std::min(s - r, 255u), b = s - r - g;
    sums.Image.Pixels[s] = MakePixel(r, g, b);
    sums.Image.Pixels[766 + s] = MakePixel(b, r, g);
  }
  std::vector<const TRGBTexture*> frames = {&sums};
  std::vector<TRGBTexture> random(OddSizes().size() * 2);
  TRandom pick(3);
  for (size_t i = 0; i < random.size(); ++i) {
    const auto [w, h] = OddSizes()[i / 2];
    FillRandomFrame(random[i], w, h, static_cast<uint32_t>(i), true);
    if (i % 2) {  // few grey levels: many equal neighbours
      for (uint32_t& p : random[i].Image.Pixels) p = GreyPixel(pick.Range(0, 2));
    }
    frames.push_back(&random[i]);
  }
  // Rows of exactly one and two 64-pixel steps, no tail.
  std::vector<TRGBTexture> whole(2);
  FillRandomFrame(whole[0], 64, 3, 91, true);
  FillRandomFrame(whole[1], 128, 2, 92, true);
  for (const TRGBTexture& t : whole) frames.push_back(&t);
  std::vector<TRGBTexture> widths(140);
  for (int32_t w = 1; w <= 140; ++w) {
    FillRandomFrame(widths[static_cast<size_t>(w - 1)], w, 2, static_cast<uint32_t>(200 + w), true);
    frames.push_back(&widths[static_cast<size_t>(w - 1)]);
  }
  TFocusScratch scratch;
  for (const auto& [level, flags] : Levels()) {
    TCpuFlagScope scope(flags);
    for (const TRGBTexture* f : frames) {
      const TFocusSums expected = FocusSums_C(f->Data(), f->Width(), f->Height());
      ASSERT_EQ(FocusSums(f->Data(), f->Width(), f->Height(), scratch), expected)
          << level << " " << f->Width() << "x" << f->Height();
    }
  }
}

}  // namespace
}  // namespace orvista
