/*
 * Checks frame stacking and the per-pixel stages around it on tiny images with hand-worked
 * results. Stacking cases feed new frames to StackStep, which answers null until a block is
 * complete and then the combined frame. The other cases run one stage on a texture in place and
 * compare exact values. Flat correction takes two calls, a capture that fills the factors and a
 * correction that applies them, while progressive averaging needs each returned count passed to
 * the next call.
 */
#include <gtest/gtest.h>

#include <random>

#include "pipeline/flat_correction.h"
#include "pipeline/frame_stacker.h"
#include "pipeline/stack_kernels.h"

namespace orvista {
namespace {

// The size is read before the move empties pixels. Each texture has its own heap allocation, so
// returned pointers stay valid when keep grows.
TRGBTexture* Fresh(std::vector<std::unique_ptr<TRGBTexture>>& keep, std::vector<uint32_t> pixels) {
  auto t = std::make_unique<TRGBTexture>();
  t->SetSize(static_cast<int32_t>(pixels.size()), 1);
  t->Image.Pixels = std::move(pixels);
  keep.push_back(std::move(t));
  return keep.back().get();
}

// Stacks the given red values (one 1x1 frame each) and answers the combined red.
uint32_t StackRed(std::vector<uint32_t> reds, int32_t amplitude, bool minimum) {
  TFrameStacker s;
  s.RebuildStackRing(static_cast<int32_t>(reds.size()), 1, 1);
  std::vector<std::unique_ptr<TRGBTexture>> keep;
  TRGBTexture* out = nullptr;
  // The ring is as long as the list, so the last step completes the block and leaves its result in
  // out.
  for (uint32_t r : reds) out = s.StackStep(*Fresh(keep, {MakePixel(r, 0, 0)}), amplitude, minimum);
  EXPECT_NE(out, nullptr);
  // EXPECT_NE does not stop the function, so null is handled here; 9999 is no channel value and
  // fails the caller's comparison too.
  return out ? RedOf(out->Image.Pixels[0]) : 9999u;
}

TEST(Stacking, RoundingAndClampCases) {
  struct Case {
    std::vector<uint32_t> reds;
    int32_t amplitude;
    bool minimum;
    uint32_t expected;
  };
  // The average scales the channel sum by amplitude / frame count, the minimum scales the smallest
  // value by the whole amplitude. A lone 13 at amplitude 20 gives 260 and clamps.
  const Case cases[] = {
      {{100, 101}, 1, false, 100},       // 100.5 -> 100, ties to even
      {{101, 102}, 1, false, 102},       // 101.5 -> 102
      {{100, 101, 102}, 2, false, 202},  // 2/3 as a float, times 303
      {{60, 61}, 5, true, 255},          // 300 clamped
      {{60, 61}, 1, true, 60},          {{13}, 20, false, 255}, {{10, 20}, 0, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StackRed(c.reds, c.amplitude, c.minimum), c.expected) << c.reds.size() << " frames";
}

TEST(Stacking, BlocksNotASlidingWindow) {
  TFrameStacker s;
  s.RebuildStackRing(3, 1, 1);
  std::vector<std::unique_ptr<TRGBTexture>> keep;
  std::vector<bool> results;
  for (int i = 0; i < 6; ++i)
    results.push_back(s.StackStep(*Fresh(keep, {MakePixel(10u * i, 0, 0)}), 1, false) != nullptr);
  // A sliding window would answer from the third frame on. Its last mean would also be 40, so this
  // pattern is what tells the two apart.
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, false, false, true}));
  EXPECT_EQ(RedOf(s.StackResult->Image.Pixels[0]), 40u);  // mean of 30, 40, 50

  // A rebuild in the middle of a block discards the partial block; nested rebuilds are refused.
  s.StackStep(*Fresh(keep, {0}), 1, false);
  s.RebuildStackRing(3, 1, 1);
  EXPECT_EQ(s.StackIndex, 0);
  // Set by hand to imitate a rebuild already under way.
  s.StackRebuilding = true;
  EXPECT_FALSE(s.RebuildStackRing(5, 1, 1));
  EXPECT_EQ(s.RingLength(), 3);
}

TEST(Stacking, FailedRebuildKeepsTheOldRingAndItsPosition) {
  TFrameStacker s;
  s.RebuildStackRing(3, 2, 2);
  std::vector<std::unique_ptr<TRGBTexture>> keep;
  s.StackStep(*Fresh(keep, {1, 2, 3, 4}), 1, false);
  // Nearly 2^62 pixels per buffer cannot be allocated.
  EXPECT_THROW(s.RebuildStackRing(20, 0x7FFFFFFF, 0x7FFFFFFF), std::bad_alloc);
  EXPECT_EQ(s.RingLength(), 3);
  EXPECT_EQ(s.StackIndex, 1);
  EXPECT_FALSE(s.StackRebuilding);
  // With the frame from before the failed rebuild, these two complete the block of three.
  s.StackStep(*Fresh(keep, {1, 2, 3, 4}), 1, false);
  EXPECT_NE(s.StackStep(*Fresh(keep, {1, 2, 3, 4}), 1, false), nullptr);
}

TEST(Stacking, CountBelowOneStillBuildsOneBuffer) {
  TFrameStacker s;
  s.RebuildStackRing(0, 2, 2);
  EXPECT_EQ(s.RingLength(), 1);
  std::vector<std::unique_ptr<TRGBTexture>> keep;
  EXPECT_NE(s.StackStep(*Fresh(keep, {1, 2, 3, 4}), 1, false), nullptr);
}

TEST(Amplify, FactorClampsPerChannelAndKeepsByte3) {
  TRGBTexture t;
  t.SetSize(1, 1);
  t.Image.Pixels[0] = 0xAB000000u | MakePixel(85, 90, 10);
  AmplifyFrame(t, 3);
  EXPECT_EQ(t.Image.Pixels[0], 0xAB000000u | MakePixel(255, 255, 30));
}

TEST(Progressive, TruncatingRunningMean) {
  TRGBTexture display, frame;
  display.SetSize(1, 1);
  frame.SetSize(1, 1);
  int32_t count = 0;
  std::vector<uint32_t> shown;
  for (uint32_t r : {100u, 101u, 102u}) {
    frame.Image.Pixels[0] = MakePixel(r, 7, 7);
    // Truncation feeds back through display: (100 + 101) / 2 gives 100, then (2 * 100 + 102) / 3
    // gives 100, though the true mean is 101.
    count = AccumulateProgressive(display, frame, count);
    shown.push_back(RedOf(display.Image.Pixels[0]));
    EXPECT_EQ(GreenOf(display.Image.Pixels[0]), 7u);  // a constant channel stays constant
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{100, 100, 100}));
  EXPECT_EQ(count, 3);
}

TEST(FlatCorrection, FactorExamples) {
  struct Case {
    uint32_t flat;
    std::vector<uint32_t> in, out;
  };
  // One factor, 255 / mean grey, serves all three channels: (100, 120, 140) gives 2.125, so 50
  // becomes 106. An all-black flat gives factor 0.
  const Case cases[] = {
      {MakePixel(255, 255, 255), {MakePixel(1, 128, 254)}, {MakePixel(1, 128, 254)}},
      {MakePixel(128, 128, 128), {MakePixel(50, 100, 200)}, {MakePixel(100, 199, 255)}},
      {MakePixel(100, 120, 140), {MakePixel(50, 0, 0)}, {MakePixel(106, 0, 0)}},
      {MakePixel(0, 0, 1), {MakePixel(1, 0, 200)}, {MakePixel(255, 0, 255)}},
      {0, {MakePixel(200, 200, 200)}, {0}},
  };
  for (const Case& c : cases) {
    TRGBTexture display, flat, frame;
    display.SetSize(1, 1);
    flat.SetSize(1, 1);
    frame.SetSize(1, 1);
    display.Image.Pixels[0] = c.flat;
    std::vector<float> factors;
    CaptureFlatFrame(display, flat, factors);
    EXPECT_EQ(flat.Image.Pixels[0], c.flat);
    frame.Image.Pixels = c.in;
    FlatCorrect(frame, factors);
    EXPECT_EQ(frame.Image.Pixels, c.out) << std::hex << c.flat;
  }
  TRGBTexture display, flat;
  display.SetSize(1, 1);
  display.Image.Pixels[0] = MakePixel(128, 128, 128);
  std::vector<float> f;
  CaptureFlatFrame(display, flat, f);
  // 255 / 128 is exact in binary, so plain equality works.
  EXPECT_EQ(f[0], 1.9921875f);
}

TEST(BinPixels2x2, SumsSaturateAndOddEdgesStay) {
  TRGBTexture t;
  t.SetSize(3, 3);
  t.Image.Pixels = {MakePixel(10, 100, 0),
                    MakePixel(20, 100, 0),
                    77,
                    MakePixel(30, 100, 0),
                    MakePixel(40, 1, 0),
                    88,
                    11,
                    22,
                    33};
  BinPixels2x2(t);
  // Red is 10 + 20 + 30 + 40; green reaches 301 and saturates. All four pixels receive the sum,
  // and the unpaired column and row stay.
  const uint32_t block = MakePixel(100, 255, 0);
  EXPECT_EQ(t.Image.Pixels, (TPixelData{block, block, 77, block, block, 88, 11, 22, 33}));
}

}  // namespace
}  // namespace orvista
