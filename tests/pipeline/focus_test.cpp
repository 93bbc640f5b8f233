/*
 * Checks the smoothed focus value with its label text, and the test that marks a frame as too
 * blurred against the best focus so far.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/focus_kernels.h"
#include "pipeline/focus_stage.h"
#include "recording_view.h"

namespace orvista {
namespace {

uint32_t GreyPixel(uint32_t g) { return MakePixel(g, g, g); }

TEST(FocusFactor, StripesShow45AfterTheFirstFrame) {
  TRGBTexture stripes;
  stripes.SetSize(8, 2);
  for (size_t i = 0; i < 16; ++i) stripes.Image.Pixels[i] = GreyPixel(i % 2 ? 90 : 0);
  test::TRecordingFrameView view;
  float focus = 0.0f;
  // The stripes have a mean step of 90, and each update averages it with the previous value: (0 +
  // 90) / 2 = 45, then (45 + 90) / 2 = 67.5.
  UpdateFocusFactor(stripes, focus, view);
  EXPECT_EQ(focus, 45.0f);
  UpdateFocusFactor(stripes, focus, view);
  EXPECT_EQ(focus, 67.5f);
  EXPECT_EQ(view.FocusLabels, (std::vector<std::string>{"45.00", "67.50"}));
  EXPECT_EQ(FormatFocusFactor(12.345678f), "12.35");
  EXPECT_EQ(FormatFocusFactor(255.0f), "255.00");
}

TEST(LowFocus, DiscardSequenceKeepsDiscardsKeeps) {
  float best = 0.0f;
  EXPECT_FALSE(IsLowFocus(10.0f, best));  // the first frame always passes and becomes the best
  EXPECT_EQ(best, 10.0f);
  EXPECT_TRUE(IsLowFocus(9.4f, best));   // 10 * 0.95 = 9.5 > 9.4
  EXPECT_FALSE(IsLowFocus(9.6f, best));  // 9.5 is not greater than 9.6
  // A frame may pass without becoming the best; only a higher focus raises the mark.
  EXPECT_EQ(best, 10.0f);
  EXPECT_FALSE(IsLowFocus(12.0f, best));
  EXPECT_EQ(best, 12.0f);
}

}  // namespace
}  // namespace orvista
