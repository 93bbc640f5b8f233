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

using SearchFn = void (*)(const TRGBTexture&, const TRGBTexture&, int32_t, int32_t, int32_t&,
                          int32_t&);

// The search routines this processor can run, reference first.
std::vector<std::pair<std::string, SearchFn>> SearchRoutines() {
  std::vector<std::pair<std::string, SearchFn>> r = {{"C", SearchTarget_C}};
  if (DetectedCpuFlags() & kCpuSSE2) r.push_back({"SSE2", SearchTarget_SSE2});
  if (DetectedCpuFlags() & kCpuAVX2) r.push_back({"AVX2", SearchTarget_AVX2});
  return r;
}

// Copies src's pixels into dst (same size) with the content moved by (mx, my); the uncovered
// area keeps dst's own pixels.
void PasteShifted(const TRGBTexture& src, TRGBTexture& dst, int32_t mx, int32_t my) {
  for (int32_t y = 0; y < src.Height(); ++y)
    for (int32_t x = 0; x < src.Width(); ++x) {
      const int32_t tx = x + mx, ty = y + my;
      if (tx >= 0 && ty >= 0 && tx < dst.Width() && ty < dst.Height())
        dst.Image.Pixels[static_cast<size_t>(ty * dst.Width() + tx)] = src.GetPixel(x, y);
    }
}

TEST(TargetTemplate, ExtractsGreyKeepsByteThreeAndRefusesWindowsOutside) {
  TRGBTexture source;
  FillRandomFrame(source, 70, 66, 1);
  source.Image.Pixels[static_cast<size_t>(2 * 70 + 5)] = MakePixel(10, 20, 31);  // sum 61 -> 20
  TRGBTexture tmpl;
  ASSERT_TRUE(ExtractTemplate(source, tmpl, 5, 2));
  ASSERT_EQ(tmpl.Width(), 64);
  ASSERT_EQ(tmpl.Height(), 64);
  EXPECT_EQ(tmpl.GetPixel(0, 0), MakePixel(20, 20, 20));
  const uint32_t p = source.GetPixel(5 + 63, 2 + 63);
  const uint32_t g = (RedOf(p) + GreenOf(p) + BlueOf(p)) / 3;
  EXPECT_EQ(tmpl.GetPixel(63, 63), MakePixel(g, g, g));

  tmpl.Image.Pixels[0] |= 0xAB000000u;
  ASSERT_TRUE(ExtractTemplate(source, tmpl, 6, 2));
  EXPECT_EQ(tmpl.Image.Pixels[0] >> 24, 0xABu);

  const auto before = tmpl.Image.Pixels;
  for (TPoint at : {TPoint{7, 0}, TPoint{0, 3}, TPoint{-1, 0}, TPoint{0, -1}})
    EXPECT_FALSE(ExtractTemplate(source, tmpl, at.first, at.second));
  EXPECT_EQ(tmpl.Image.Pixels, before);

  // The difference reads only the red bytes.
  TRGBTexture a, b;
  a.SetSize(64, 64);
  b.SetSize(64, 64);
  a.Image.Pixels[0] = MakePixel(200, 0, 0);
  b.Image.Pixels[0] = MakePixel(50, 99, 99);
  a.Image.Pixels[4095] = MakePixel(3, 7, 0);
  b.Image.Pixels[4095] = MakePixel(10, 0, 1);
  EXPECT_EQ(TemplateDifference(a, b), 157);
  EXPECT_EQ(TemplateDifference(b, a), 157);
}

// A frame whose pixel at (x, y) is a random colour chosen by key(x, y): pixels with the same key
// are equal, so the key's symmetries place exact copies of the target where a case wants them.
template <typename Key>
void FillKeyed(TRGBTexture& frame, int32_t w, int32_t h, Key key) {
  frame.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = static_cast<uint32_t>(key(x, y)) * 2654435761u + 12345u;
      v ^= v >> 15;
      v *= 2246822519u;
      v ^= v >> 13;
      frame.Image.Pixels[static_cast<size_t>(y * w + x)] = v & 0x00FFFFFFu;
    }
}

TEST(TargetSearch, TiesKeepTheLastPositionThenSmallerDyThenSmallerDx) {
  const int32_t x0 = 20, y0 = 30;  // the last position is (x0 + 32, y0 + 32)
  auto mod = [](int32_t a, int32_t m) { return ((a % m) + m) % m; };
  struct TCase {
    const char* Name;
    std::function<int32_t(int32_t, int32_t)> Key;
    TPoint Target;    // where the template is taken, relative to (x0, y0)
    TPoint Expected;  // relative to (x0, y0)
  };
  const TCase cases[] = {
      // Invariant under (45, -45): copies at (5, 50) and (50, 5); rows come first.
      {"smaller dy wins over smaller dx",
       [&](int32_t x, int32_t y) { return (x + y) * 1000 + mod(x - y, 90); },
       {5, 50},
       {50, 5}},
      // Invariant under (40, 0): copies at (5, 7) and (45, 7).
      {"same dy: smaller dx wins",
       [&](int32_t x, int32_t y) { return mod(x, 40) * 1000 + y; },
       {45, 7},
       {5, 7}},
      // Invariant under (30, 0): copies at (2, 32), (32, 32) and (62, 32), the last position.
      {"a tie with the last position keeps it",
       [&](int32_t x, int32_t y) { return mod(x, 30) * 1000 + y; },
       {32, 32},
       {32, 32}},
      {"a single copy in the far corner",
       [](int32_t x, int32_t y) { return x * 1000 + y; },
       {63, 63},
       {63, 63}},
  };
  for (const TCase& c : cases) {
    TRGBTexture frame;
    FillKeyed(frame, 200, 190, c.Key);
    TRGBTexture tmpl;
    ASSERT_TRUE(ExtractTemplate(frame, tmpl, x0 + c.Target.first, y0 + c.Target.second));
    for (const auto& [name, search] : SearchRoutines()) {
      int32_t nx = -1, ny = -1;
      search(frame, tmpl, x0, y0, nx, ny);
      EXPECT_EQ(TPoint(nx - x0, ny - y0), c.Expected) << c.Name << " (" << name << ")";
    }
  }
}

TEST(TargetSearch, FastRoutinesFindTheReferencePosition) {
  // The reference extracts 4096 candidate textures per search, which is slow in a sanitizer
  // build: a few searches that matter. Random content, two grey levels (ties everywhere), a
  // flat frame (every candidate ties), and an area reaching past the left edge, where the fast
  // routines hand over to the reference.
  struct TCase {
    int Kind;
    TPoint Start, TemplateAt;
  };
  const TCase cases[] = {
      {0, {13, 21}, {57, 40}}, {1, {30, 9}, {44, 70}}, {2, {5, 5}, {0, 0}}, {0, {-7, 5}, {20, 33}}};
  for (const TCase& c : cases) {
    TRGBTexture frame;
    FillRandomFrame(frame, 161, 150, static_cast<uint32_t>(c.Kind + 1));
    if (c.Kind == 1)
      for (uint32_t& p : frame.Image.Pixels) p = (p & 1) ? 0x030303u : 0;
    if (c.Kind == 2) frame.Fill(0x202020);
    TRGBTexture tmpl;
    ASSERT_TRUE(ExtractTemplate(frame, tmpl, c.TemplateAt.first, c.TemplateAt.second));
    int32_t ex = 0, ey = 0;
    SearchTarget_C(frame, tmpl, c.Start.first, c.Start.second, ex, ey);
    for (const auto& [name, search] : SearchRoutines()) {
      if (search == static_cast<SearchFn>(SearchTarget_C)) continue;
      int32_t nx = -1, ny = -1;
      search(frame, tmpl, c.Start.first, c.Start.second, nx, ny);
      EXPECT_EQ(TPoint(nx, ny), TPoint(ex, ey)) << name << " kind " << c.Kind;
    }
  }
}

class TrackerTest : public ::testing::Test {
 protected:
  TrackerTest() : Tracker(View) {}
  test::TRecordingFrameView View;
  TTargetTracker Tracker;
};

TEST_F(TrackerTest, EdgeLimitsOfTheSearch) {
  struct TCase {
    int32_t Width, Height, X, Y;
    bool Searched;
  };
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
  FillRandomFrame(moved, 240, 180, 22);
  PasteShifted(first, moved, 5, 0);

  TRGBTexture frame;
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
  View.Targets.clear();
  orvista::testing::CopyFrame(moved, frame);
  Tracker.TrackStep(frame, /*DriftImage=*/true);
  EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(95, 60));
  EXPECT_EQ(TPoint(Tracker.ReferenceX, Tracker.ReferenceY), TPoint(90, 60));
  EXPECT_EQ(View.Trackers.back(), TPoint(95, 60));
  EXPECT_TRUE(View.Targets.empty());
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 240; ++x)
      ASSERT_EQ(frame.GetPixel(x, y), x >= 235 ? 0u : moved.GetPixel(x + 5, y)) << x << "," << y;
}

TEST_F(TrackerTest, SelectionIsClampedIntoTheFrameAndSendsTheTemplateBitmap) {
  TRGBTexture display;
  FillRandomFrame(display, 100, 80, 9);
  ASSERT_TRUE(Tracker.SelectTarget(70, 50, display));  // reaches past the right and bottom edges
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
  EXPECT_FALSE(Tracker.SelectTarget(0, 0, small));
  EXPECT_EQ(View.Selections.size(), 1u);
  EXPECT_EQ(TPoint(Tracker.TargetX, Tracker.TargetY), TPoint(36, 16));
}

TEST(TargetMarker, CornerAtTheCursorNearTheLeftAndTopEdges) {
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(10, 10), TPoint(10, 10));
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(100, 50), TPoint(68, 18));
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(40, 31), TPoint(8, 31));
  EXPECT_EQ(TTargetTracker::MarkerPositionForCursor(32, 32), TPoint(0, 0));
}

TEST(Drift, InPlaceDriftGivesTheReferenceFrame) {
  TRandom random(4);
  for (auto [w, h] : OddSizes()) {
    for (int trial = 0; trial < 10; ++trial) {
      TRGBTexture frame;
      FillRandomFrame(frame, w, h, static_cast<uint32_t>(trial + w), true);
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
