#include <gtest/gtest.h>

#include <random>

#include "image/cpu_flags.h"
#include "pipeline/flat_correction.h"
#include "pipeline/frame_stacker.h"
#include "pipeline/stack_kernels.h"

namespace orvista {
namespace {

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
  for (uint32_t r : reds) out = s.StackStep(*Fresh(keep, {MakePixel(r, 0, 0)}), amplitude, minimum);
  EXPECT_NE(out, nullptr);
  return out ? RedOf(out->Image.Pixels[0]) : 9999u;
}

TEST(Stacking, RoundingAndClampCases) {
  struct Case {
    std::vector<uint32_t> reds;
    int32_t amplitude;
    bool minimum;
    uint32_t expected;
  };
  const Case cases[] = {
      {{100, 101}, 1, false, 100},       // 100.5 -> 100, ties to even
      {{101, 102}, 1, false, 102},       // 101.5 -> 102
      {{100, 101, 102}, 2, false, 202},  // 2/3 as a float, times 303
      {{60, 61}, 5, true, 255},          // 300 clamped
      {{60, 61}, 1, true, 60},
      {{13}, 20, false, 255},
      {{10, 20}, 0, false, 0},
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
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, false, false, true}));
  EXPECT_EQ(RedOf(s.StackResult->Image.Pixels[0]), 40u);  // mean of 30, 40, 50

  // A rebuild in the middle of a block discards the partial block; nested rebuilds are refused.
  s.StackStep(*Fresh(keep, {0}), 1, false);
  s.RebuildStackRing(3, 1, 1);
  EXPECT_EQ(s.StackIndex, 0);
  s.StackRebuilding = true;
  EXPECT_FALSE(s.RebuildStackRing(5, 1, 1));
  EXPECT_EQ(s.RingLength(), 3);
}

TEST(Stacking, FailedRebuildKeepsTheOldRingAndItsPosition) {
  TFrameStacker s;
  s.RebuildStackRing(3, 2, 2);
  std::vector<std::unique_ptr<TRGBTexture>> keep;
  s.StackStep(*Fresh(keep, {1, 2, 3, 4}), 1, false);
  EXPECT_THROW(s.RebuildStackRing(20, 0x7FFFFFFF, 0x7FFFFFFF), std::bad_alloc);
  EXPECT_EQ(s.RingLength(), 3);
  EXPECT_EQ(s.StackIndex, 1);
  EXPECT_FALSE(s.StackRebuilding);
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
  EXPECT_EQ(f[0], 1.9921875f);
}

TEST(BinPixels2x2, SumsSaturateAndOddEdgesStay) {
  TRGBTexture t;
  t.SetSize(3, 3);
  t.Image.Pixels = {MakePixel(10, 100, 0), MakePixel(20, 100, 0), 77,
                    MakePixel(30, 100, 0), MakePixel(40, 1, 0),   88,
                    11,                    22,                    33};
  BinPixels2x2(t);
  const uint32_t block = MakePixel(100, 255, 0);
  EXPECT_EQ(t.Image.Pixels, (TPixelData{block, block, 77, block, block, 88, 11, 22, 33}));
}

// Every optimised kernel gives the bytes of its reference on random frames, odd sizes and tails.
TEST(StackKernels, OptimisedRoutinesMatchReference) {
  std::mt19937 rng(42);
  auto random = [&](size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng() & 0x00FFFFFFu;
    return v;
  };
  for (size_t n : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 33u, 1001u}) {
    for (int32_t frames : {1, 2, 3, 20}) {
      std::vector<std::vector<uint32_t>> data;
      std::vector<const uint32_t*> ptrs;
      for (int32_t k = 0; k < frames; ++k) data.push_back(random(n));
      for (auto& d : data) ptrs.push_back(d.data());
      // Far-out amplitudes too: products beyond the 32-bit range still clamp to 0 and 255.
      for (int32_t amplitude : {-100000000, -1, 0, 1, 2, 7, 20, 100000000}) {
        const float f = static_cast<float>(amplitude) / static_cast<float>(frames);
        std::vector<uint32_t> a(n, 0), b(n, 0);
        CombineAverage_C(ptrs.data(), frames, f, a.data(), n);
        CombineAverage_SSE2(ptrs.data(), frames, f, b.data(), n);
        ASSERT_EQ(a, b) << "average n=" << n << " frames=" << frames << " amp=" << amplitude;
        const bool avx2 = (DetectedCpuFlags() & kCpuAVX2) != 0;
        if (avx2) {
          std::fill(b.begin(), b.end(), 0x00ABCDEFu);  // byte 3 as in a, colours stale
          CombineAverage_AVX2(ptrs.data(), frames, f, b.data(), n);
          ASSERT_EQ(a, b) << "average avx2 n=" << n << " frames=" << frames << " amp=" << amplitude;
        }
        CombineMinimum_C(ptrs.data(), frames, static_cast<float>(amplitude), a.data(), n);
        CombineMinimum_SSE2(ptrs.data(), frames, static_cast<float>(amplitude), b.data(), n);
        ASSERT_EQ(a, b) << "minimum n=" << n;
        if (avx2) {
          std::fill(b.begin(), b.end(), 0x00ABCDEFu);
          CombineMinimum_AVX2(ptrs.data(), frames, static_cast<float>(amplitude), b.data(), n);
          ASSERT_EQ(a, b) << "minimum avx2 n=" << n;
        }
      }
    }
    const std::vector<uint32_t> src = random(n);
    for (int32_t factor : {-3, 0, 1, 2, 3, 128, 129, 255, 256, 100000}) {
      std::vector<uint32_t> a = src, b = src;
      for (auto& p : a) p |= 0x5A000000u;  // byte 3 must survive
      b = a;
      AmplifyPixels_C(a.data(), n, factor);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        std::vector<uint32_t> c = b;
        AmplifyPixels(c.data(), n, factor);
        ASSERT_EQ(a, c) << "amplify " << level.Name << " n=" << n << " factor=" << factor;
      }
    }
    for (int32_t count : {0, 1, 2, 6, 7, 84, 254, 255, 256, 1000, 100000}) {
      std::vector<uint32_t> a = random(n), b;
      for (auto& p : a) p |= 0x3C000000u;
      b = a;
      AccumulatePixels_C(a.data(), src.data(), n, count);
      std::vector<uint32_t> c = b;
      AccumulatePixels_SSE2(b.data(), src.data(), n, count);
      ASSERT_EQ(a, b) << "progressive n=" << n << " count=" << count;
      if (DetectedCpuFlags() & kCpuAVX2) {
        AccumulatePixels_AVX2(c.data(), src.data(), n, count);
        ASSERT_EQ(a, c) << "progressive avx2 n=" << n << " count=" << count;
      }
    }
    std::vector<float> factors(n);
    // Zero, exact halves (ties for odd channels), the largest factor, and ordinary ones.
    const float special[] = {0.0f, 0.5f, 1.5f, 2.5f, 765.0f};
    for (auto& f : factors)
      f = (rng() % 2 == 0) ? special[rng() % 5] : 255.0f / static_cast<float>(1 + rng() % 255);
    std::vector<uint32_t> a = src, b = src;
    for (auto& p : a) p |= 0x81000000u;  // byte 3 must survive
    b = a;
    const std::vector<uint32_t> flatInput = a;
    FlatCorrectPixels_C(a.data(), factors.data(), n);
    FlatCorrectPixels_SSE2(b.data(), factors.data(), n);
    if (DetectedCpuFlags() & kCpuAVX2) {
      std::vector<uint32_t> c = flatInput;
      FlatCorrectPixels_AVX2(c.data(), factors.data(), n);
      ASSERT_EQ(a, c) << "flat avx2 n=" << n;
    }
    ASSERT_EQ(a, b) << "flat n=" << n;
  }
  for (int32_t w : {1, 2, 3, 4, 5, 6, 9}) {
    for (int32_t h : {1, 2, 3, 4, 7}) {
      std::vector<uint32_t> a = random(static_cast<size_t>(w * h)), b = a;
      BinPixels2x2_C(a.data(), w, h);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        std::vector<uint32_t> c = b;
        BinPixels2x2Rows(c.data(), w, h);
        ASSERT_EQ(a, c) << "bin " << level.Name << " " << w << "x" << h;
      }
    }
  }
}

}  // namespace
}  // namespace orvista
