/*
 * Follows a 64 x 64 target from its selection through later frames, and checks the picture shift
 * that compensates its motion. SelectTarget stores the template and sets both the target and the
 * reference position; TrackStep then searches the next frame and moves the target. Without drift
 * the reference moves along, while with drift it stays and the frame itself is shifted by the
 * difference. A recording view keeps what the tracker reports, so tests can check calls as well as
 * positions. The last test compares the in-place shift with its reference routine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kernel_test_support.h"
#include "pipeline/drift.h"
#include "pipeline/target_search.h"
#include "pipeline/target_tracker.h"
#include "recording_view.h"

namespace orvista {
namespace {

using orvista::testing::FillRandomFrame;
using orvista::testing::OddSizes;
using orvista::testing::TRandom;
using TPoint = std::pair<int32_t, int32_t>;

// Copies src's pixels into dst (same size) with the content moved by (mx, my); the uncovered
// area keeps dst's own pixels.
void PasteShifted(const TRGBTexture& src, TRGBTexture& dst, int32_t mx, int32_t my) {
  for (int32_t y = 0; y < src.Height(); ++y)
    for (int32_t x = 0; x < src.Width(); ++x) {
      const int32_t tx = x + mx, ty = y + my;
      // Both axes need the check: at mx = 5 and width 240, source column 235 lands on 240, which
      // in the flat pixel array would be the first pixel of the next row.
      if (tx >= 0 && ty >= 0 && tx < dst.Width() && ty < dst.Height())
        dst.Image.Pixels[static_cast<size_t>(ty * dst.Width() + tx)] = src.GetPixel(x, y);
    }
}

class TrackerTest : public ::testing::Test {
 protected:
  TrackerTest() : Tracker(View) {}
  // Declared before Tracker because members are built in this order and the tracker is constructed
  // from the view.
  test::TRecordingFrameView View;
  TTargetTracker Tracker;
};

TEST_F(TrackerTest, EdgeLimitsOfTheSearch) {
  struct TCase {
    int32_t Width, Height, X, Y;
    bool Searched;
  };
  // At position 32 a side of 129 is searched and one of 128 is not; on the near side 32 is
  // accepted and 31 is refused, for each axis on its own.
  const TCase cases[] = {
      {129, 129, 32, 32, true},  {128, 129, 32, 32, false}, {129, 128, 32, 32, false},
      {200, 200, 31, 40, false}, {200, 200, 40, 31, false}, {200, 200, 0, 0, false},
  };
  for (const TCase& c : cases) {
    TRGBTexture frame;
    FillRandomFrame(frame, c.Width, c.Height, 3);
    Tracker.TargetX = Tracker.ReferenceX = c.X;
    Tracker.TargetY = Tracker.ReferenceY = c.Y;
    ExtractTemplate(frame, Tracker.TargetTemplate, 32, 32);
    // The view is shared by all the cases, so a report left from an earlier one would make a
    // refused search look as if it had run.
    View.Trackers.clear();
    Tracker.TrackStep(frame, false);
    EXPECT_EQ(!View.Trackers.empty(), c.Searched)
        << c.Width << "x" << c.Height << " at " << c.X << "," << c.Y;
    if (!c.Searched) {
      EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(c.X, c.Y));
    }
  }
}

TEST_F(TrackerTest, TargetMovedFivePixelsRightWithoutAndWithDrift) {
  TRGBTexture first;
  FillRandomFrame(first, 240, 180, 21);
  ASSERT_TRUE(Tracker.SelectTarget(90, 60, first));
  ASSERT_EQ(View.Selections, std::vector<TPoint>{TPoint(90, 60)});

  // The scene moves 5 pixels right; the uncovered strip is new random content.
  TRGBTexture moved;
  // A different seed keeps the uncovered strip from repeating pixels of the first frame.
  FillRandomFrame(moved, 240, 180, 22);
  PasteShifted(first, moved, 5, 0);

  TRGBTexture frame;
  // TrackStep may rewrite the frame it is given, so it gets a copy and moved stays intact as the
  // expected picture.
  orvista::testing::CopyFrame(moved, frame);
  Tracker.TrackStep(frame, /*DriftImage=*/false);
  EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(95, 60));
  EXPECT_EQ(TPoint(Tracker.ReferenceX, Tracker.ReferenceY), TPoint(95, 60));
  EXPECT_EQ(frame.Image.Pixels, moved.Image.Pixels);  // no drift: the frame is untouched
  EXPECT_EQ(View.Trackers.back(), TPoint(95, 60));
  EXPECT_EQ(View.Targets.back(), TPoint(95, 60));

  // Again from the selection, now with drift: the picture moves back 5 pixels left and its
  // 5 rightmost columns turn black; the reference and img_target stay.
  ASSERT_TRUE(Tracker.SelectTarget(90, 60, first));
  // Cleared after the selection, so that the emptiness check below covers only this tracking step.
  View.Targets.clear();
  orvista::testing::CopyFrame(moved, frame);
  Tracker.TrackStep(frame, /*DriftImage=*/true);
  EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(95, 60));
  // The fixed reference is what gives the shift: 95 - 90 = 5 pixels.
  EXPECT_EQ(TPoint(Tracker.ReferenceX, Tracker.ReferenceY), TPoint(90, 60));
  EXPECT_EQ(View.Trackers.back(), TPoint(95, 60));
  EXPECT_TRUE(View.Targets.empty());
  // Each column takes the one 5 to its right: 234 comes from 239, while 235 and up have no source
  // left and must be 0.
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 240; ++x)
      ASSERT_EQ(frame.GetPixel(x, y), x >= 235 ? 0u : moved.GetPixel(x + 5, y)) << x << "," << y;
}

TEST_F(TrackerTest, SelectionIsClampedIntoTheFrameAndSendsTheTemplateBitmap) {
  TRGBTexture display;
  FillRandomFrame(display, 100, 80, 9);
  ASSERT_TRUE(Tracker.SelectTarget(70, 50, display));  // reaches past the right and bottom edges
  // The 64-pixel window must fit, so the corner is limited to 100 - 64 = 36 and 80 - 64 = 16.
  EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(36, 16));
  EXPECT_EQ(TPoint(Tracker.ReferenceX, Tracker.ReferenceY), TPoint(36, 16));
  EXPECT_EQ(View.Selections.back(), TPoint(36, 16));
  TRGBTexture expected;
  ASSERT_TRUE(ExtractTemplate(display, expected, 36, 16));
  EXPECT_EQ(Tracker.TargetTemplate.Image.Pixels, expected.Image.Pixels);
  // A 64 x 64 BMP file with 32-bit rows: 54 header bytes and 16 384 pixel bytes.
  ASSERT_EQ(View.Bitmap.size(), 54u + 64u * 64u * 4u);
  EXPECT_EQ(View.Bitmap[0], 'B');
  EXPECT_EQ(View.Bitmap[1], 'M');

  TRGBTexture small;
  FillRandomFrame(small, 63, 100, 1);
  // A width of 63 cannot hold the window at any position. The refusal must leave the earlier
  // target in place and send the view nothing.
  EXPECT_FALSE(Tracker.SelectTarget(0, 0, small));
  EXPECT_EQ(View.Selections.size(), 1u);
  EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(36, 16));
}

TEST(TargetMarker, CornerAtTheCursorNearTheLeftAndTopEdges) {
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(10, 10), TPoint(10, 10));
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(100, 50), TPoint(68, 18));
  // Each axis is decided separately: from 32 on, half the window is subtracted (40 - 32 = 8),
  // while below 32 the coordinate is kept (31). The corner therefore jumps from 31 back to 0 as
  // the cursor passes from 31 to 32.
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(40, 31), TPoint(8, 31));
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(32, 32), TPoint(0, 0));
}

TEST(Drift, InPlaceDriftGivesTheReferenceFrame) {
  TRandom random(4);
  for (auto [w, h] : OddSizes()) {
    for (int trial = 0; trial < 10; ++trial) {
      TRGBTexture frame;
      FillRandomFrame(frame, w, h, static_cast<uint32_t>(trial + w), true);
      // The extreme values catch arithmetic that overflows when a shift is negated or added to a
      // coordinate. The random range goes past the frame size both ways, so shifts that push the
      // whole picture out can occur too.
      const int32_t dx = trial == 0 ? INT32_MIN : random.Range(-w - 1, w + 1);
      const int32_t dy = trial == 1 ? INT32_MAX : random.Range(-h - 1, h + 1);
      TRGBTexture expected;
      orvista::testing::CopyFrame(frame, expected);
      DriftFrame_C(expected, dx, dy);
      DriftFrame(frame, dx, dy);
      ASSERT_EQ(frame.Image.Pixels, expected.Image.Pixels)
          << w << "x" << h << " by " << dx << "," << dy;
    }
  }
}

}  // namespace
}  // namespace orvista
