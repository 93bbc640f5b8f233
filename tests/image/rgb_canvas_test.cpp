/*
 * Checks that a new TRGBCanvas starts neutral and that SetTexture hands one pointer to the canvas
 * and to both its overlay and filter parts.
 */
#include "image/rgb_canvas.h"

#include <gtest/gtest.h>

namespace orvista {
namespace {

TEST(RGBCanvas, StartsWithoutTextureAndWithTheNullKernel) {
  TRGBCanvas canvas;
  EXPECT_EQ(canvas.Texture, nullptr);
  EXPECT_EQ(canvas.OverlayCanvas.Texture, nullptr);
  EXPECT_EQ(canvas.FilterCanvas.Texture, nullptr);
  EXPECT_EQ(canvas.FilterCanvas.Filter, NullConvolutionFilter());
  EXPECT_FALSE(canvas.FilterCanvas.RedEnabled || canvas.FilterCanvas.GreenEnabled ||
               canvas.FilterCanvas.BlueEnabled);
  // The OR is 0 only if all four shifts are 0; a sum could hide shifts of opposite sign.
  EXPECT_EQ(canvas.FilterCanvas.RedShiftX | canvas.FilterCanvas.RedShiftY |
                canvas.FilterCanvas.BlueShiftX | canvas.FilterCanvas.BlueShiftY,
            0);
}

TEST(RGBCanvas, SetTextureReplacesEveryReference) {
  TRGBCanvas canvas;
  TRGBTexture a, b;
  // The second pass starts with a set everywhere, so a part that kept its old pointer fails.
  for (TRGBTexture* t : {&a, &b}) {
    canvas.SetTexture(t);
    EXPECT_EQ(canvas.Texture, t);
    EXPECT_EQ(canvas.OverlayCanvas.Texture, t);
    EXPECT_EQ(canvas.FilterCanvas.Texture, t);
  }
}

}  // namespace
}  // namespace orvista
