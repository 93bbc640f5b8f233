/*
 * Checks the focus measure and the two rules built on it. Grey is the channel sum divided by 3 as
 * an integer, and the measure is the mean difference between horizontal neighbours, counting only
 * differences that are not zero. Hand-worked frames fix the values, then each vector routine the
 * processor supports is compared with the C routine. The last test covers discarding by comparison
 * with the best value so far.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_test_support.h"
#include "pipeline/focus_kernels.h"
#include "pipeline/focus_stage.h"
#include "recording_view.h"

namespace orvista {
namespace {

using orvista::testing::CpuLevels;
using orvista::testing::FillRandomFrame;
using orvista::testing::OddSizes;
using orvista::testing::TRandom;

// Three equal channels sum to 3 * g, so the integer division gives back exactly g.
uint32_t GreyPixel(uint32_t g) { return MakePixel(g, g, g); }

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
  // The steps add up to 3, but only two of the four are not zero, so the result is 3 / 2 = 1.5 and
  // not 3 / 4.
  row.SetSize(5, 1);
  row.Image.Pixels = {MakePixel(1, 1, 1), MakePixel(0, 2, 3), MakePixel(0, 0, 6),
                      MakePixel(2, 2, 2), 0};
  TRGBTexture tiny;
  tiny.SetSize(1, 1);
  tiny.Fill(0xFFFFFF);
  // The scope restricts the CPU flags for one pass, so the same call is checked at each level. The
  // uniform and one-pixel frames have no step to count and must give 0 rather than a division by
  // zero.
  for (const auto& [level, flags] : CpuLevels()) {
    TCpuFlagScope scope(flags);
    EXPECT_EQ(ComputeFocusFactor(uniform), 0.0f) << level;
    EXPECT_EQ(ComputeFocusFactor(stripes), 90.0f) << level;
    EXPECT_EQ(ComputeFocusFactor(row), 1.5f) << level;
    EXPECT_EQ(ComputeFocusFactor(tiny), 0.0f) << level;
  }
}

TEST(FocusFactor, StripesShow45AfterTheFirstFrame) {
  TRGBTexture stripes;
  stripes.SetSize(8, 2);
  for (size_t i = 0; i < 16; ++i) stripes.Image.Pixels[i] = GreyPixel(i % 2 ? 90 : 0);
  test::TRecordingFrameView view;
  float focus = 0.0f;
  // Each update averages the new measurement with the previous value: (90 + 0) / 2 = 45, then (90
  // + 45) / 2 = 67.5. Starting from 0 is why the first frame shows only half its real value.
  UpdateFocusFactor(stripes, focus, view);
  EXPECT_EQ(focus, 45.0f);
  UpdateFocusFactor(stripes, focus, view);
  EXPECT_EQ(focus, 67.5f);
  EXPECT_EQ(view.FocusLabels, (std::vector<std::string>{"45.00", "67.50"}));
  EXPECT_EQ(FormatFocusFactor(12.345678f), "12.35");
  EXPECT_EQ(FormatFocusFactor(255.0f), "255.00");
}

TEST(FocusFactor, StepsAreCountedExactlyBeyondFloatPrecision) {
  // 4097 x 4100 pixels alternating grey 0 and 1: 16 793 600 steps of 1, more than a 32-bit
  // float can count one by one (2^24 = 16 777 216); the mean is exactly 1.
  TRGBTexture frame;
  frame.SetSize(4097, 4100);
  // Each row has 4096 steps, since the last pixel of a row is not compared with the first of the
  // next: 4096 * 4100 = 16 793 600.
  for (size_t i = 0; i < frame.PixelCount(); ++i) frame.Image.Pixels[i] = GreyPixel((i % 4097) % 2);
  for (const auto& [level, flags] : CpuLevels()) {
    TCpuFlagScope scope(flags);
    EXPECT_EQ(ComputeFocusFactor(frame), 1.0f) << level;
  }
}

TEST(FocusFactor, SimdRoutinesMatchTheReference) {
  // Every channel sum 0..765 once, so the division by 3 is checked for all of them.
  TRGBTexture sums;
  sums.SetSize(766, 2);
  for (uint32_t s = 0; s <= 765; ++s) {
    // Fills red first, then green, then blue: a sum of 600 becomes 255, 255, 90. No channel
    // exceeds 255, and the three add up to s again.
    const uint32_t r = std::min(s, 255u), g = std::min(s - r, 255u), b = s - r - g;
    sums.Image.Pixels[s] = MakePixel(r, g, b);
    // Same sum with the channels rotated, so a routine that mixes up or drops a channel cannot
    // pass by luck.
    sums.Image.Pixels[766 + s] = MakePixel(b, r, g);
  }
  std::vector<const TRGBTexture*> frames = {&sums};
  // Sized in full before the loop because frames keeps pointers to the elements; growing the
  // vector later would leave them dangling. The same holds for whole.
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
  for (const TRGBTexture* f : frames) {
    // The raw sums are compared, not the final quotient, so a small error cannot disappear in the
    // division.
    const TFocusSums expected = FocusSums_C(f->Data(), f->Width(), f->Height());
    if (DetectedCpuFlags() & kCpuSSE2) {
      EXPECT_EQ(FocusSums_SSE2(f->Data(), f->Width(), f->Height()), expected) << f->Width();
    }
    if (DetectedCpuFlags() & kCpuAVX2) {
      EXPECT_EQ(FocusSums_AVX2(f->Data(), f->Width(), f->Height()), expected) << f->Width();
    }
    if (DetectedCpuFlags() & kCpuAVX512VBMI) {
      EXPECT_EQ(FocusSums_AVX512(f->Data(), f->Width(), f->Height()), expected) << f->Width();
    }
  }
}

TEST(LowFocus, DiscardSequenceKeepsDiscardsKeeps) {
  float best = 0.0f;
  // With a best of 0 the limit is 0 as well, so no special case for the first frame is needed.
  EXPECT_FALSE(IsLowFocus(10.0f, best));  // the first frame always passes and becomes the best
  EXPECT_EQ(best, 10.0f);
  EXPECT_TRUE(IsLowFocus(9.4f, best));   // 10 * 0.95 = 9.5 > 9.4
  EXPECT_FALSE(IsLowFocus(9.6f, best));  // 9.5 is not greater than 9.6
  // A frame that is kept but not better leaves the best alone; otherwise the limit could creep
  // down with slowly worsening frames.
  EXPECT_EQ(best, 10.0f);
  EXPECT_FALSE(IsLowFocus(12.0f, best));
  // From here on the limit is 12 * 0.95 = 11.4.
  EXPECT_EQ(best, 12.0f);
}

}  // namespace
}  // namespace orvista
