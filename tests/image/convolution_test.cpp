#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "image/convolution_fast.h"
#include "image/convolution_filter.h"
#include "image/convolution_general.h"
#include "image/convolution_kernels.h"
#include "image/filter_canvas.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::CopyFrame;
using testing::FillRandomFrame;
using testing::OddSizes;
using testing::TRandom;

constexpr uint32_t kAll = kRedBits | kGreenBits | kBlueBits;

// The levels every result is compared at: the reference alone (mask 0) and every Highway target
// this machine runs (its mask makes it the best one admitted).
// Highway's one-lane scalar target, where the vector paths leave the work to the reference.
constexpr int64_t kScalarTarget = HWY_SCALAR;

// The Highway targets with vector bodies (all but the scalar one).
std::vector<THighwayTargetLevel> VectorLevels() {
  std::vector<THighwayTargetLevel> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    if (level.Target != kScalarTarget) levels.push_back(level);
  return levels;
}

std::vector<std::pair<std::string, uint32_t>> CpuLevels() {
  // Mask 0 is the scalar level, which the list holds: every level once.
  std::vector<std::pair<std::string, uint32_t>> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    levels.push_back({level.Name, level.Flags});
  return levels;
}

ConvolutionFilter Kernel(int32_t size, float divisor, float bias, const std::vector<float>& m) {
  ConvolutionFilter f;
  f.Size = size;
  f.Divisor = divisor;
  f.Bias = bias;
  std::copy(m.begin(), m.end(), f.Matrix.begin());
  return f;
}

// Runs the canvas's Apply on a copy of `frame` with the given CPU level.
testing::TPixels Applied(const TRGBTexture& frame, const ConvolutionFilter& f, uint32_t bits,
                         uint32_t cpuFlags) {
  TCpuFlagScope scope(cpuFlags);
  TRGBTexture out;
  CopyFrame(frame, out);
  TRGBFilterCanvas canvas;
  canvas.Filter = f;
  canvas.RedEnabled = bits & kRedBits;
  canvas.GreenEnabled = bits & kGreenBits;
  canvas.BlueEnabled = bits & kBlueBits;
  canvas.Texture = &out;
  canvas.Apply();
  return testing::Snapshot(out);
}

bool OnBorder(int32_t x, int32_t y, int32_t w, int32_t h, int r) {
  return x < r || y < r || x >= w - r || y >= h - r;
}

TEST(ConvolutionFilter, NameKeepsAtMost255CharactersAndDefaultsAreTheIdentity) {
  ConvolutionFilter f;
  f.Name = std::string(300, 'k');
  EXPECT_EQ(f.Name.Size(), 255u);
  EXPECT_EQ(f.Name.Str(), std::string(255, 'k'));
  f.Name = "Short";
  EXPECT_EQ(f.Name.View(), "Short");

  const ConvolutionFilter null = NullConvolutionFilter();
  EXPECT_EQ(null.Name.View(), "NULL");
  EXPECT_EQ(null.Size, 3);
  EXPECT_EQ(null.Divisor, 1.0f);
  EXPECT_EQ(null.Bias, 0.0f);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(null.Matrix[i], i == 4 ? 1.0f : 0.0f);
}

TEST(ConvolutionFilter, EveryPresetTakesTheExactIntegerPath) {
  ASSERT_EQ(ConvolutionPresets().size(), 11u);
  for (const ConvolutionFilter& f : ConvolutionPresets()) {
    TIntegerKernel k;
    EXPECT_TRUE(MakeIntegerKernel(f, f.Size == 3 ? 1 : 2, k)) << f.Name.Str();
    if (f.Size == 3) {
      for (size_t i = 9; i < 25; ++i) EXPECT_EQ(f.Matrix[i], 0.0f) << f.Name.Str();
    }
  }
  const auto highPass = FindConvolutionPreset("HighPass5x5");
  ASSERT_TRUE(highPass.has_value());
  EXPECT_EQ(highPass->Divisor, -7.0f);
  EXPECT_FALSE(FindConvolutionPreset("NULL").has_value());
}

TEST(ConvolutionKernels, FinalArithmeticRoundsTiesToEvenAndClamps) {
  struct TCase {
    double Sum;
    float Divisor, Bias;
    int Expected;
  };
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  const TCase cases[] = {
      {5, 2, 0, 2},
      {7, 2, 0, 4},
      {1, 2, 0, 0},
      {3, 2, 0, 2},
      {2, 1, 0.5f, 2},
      {3, 1, 0.5f, 4},
      {-5, 1, 0, 0},
      {300, 1, 0, 255},
      {255.4, 1, 0, 255},
      {21, -7, 0, 0},
      {-21, -7, 0, 3},
      {1e300, 1, 0, 255},
      {-1e300, 1, 0, 0},
      {10, 1, nan, 0},
      {10, inf, 0, 0},
      {10, 1, inf, 255},
      {10, 1, -inf, 0},
      // The sum is rounded to a float before the division: 16777217 becomes 16777216.
      {16777217.0, 2, -8388353.5f, 254},
      {16777217.0, 2, -8388607.5f, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ConvolutionOutput(c.Sum, c.Divisor, c.Bias), c.Expected)
        << c.Sum << " / " << c.Divisor << " + " << c.Bias;
}

TEST(FilterCanvas, NullKernelKeepsTheInteriorAndBlackensTheBorder) {
  TRGBTexture frame;
  FillRandomFrame(frame, 13, 9, 3, /*fourthByte=*/true);
  for (const auto& [level, flags] : CpuLevels()) {
    for (uint32_t bits : {kAll, 0u}) {
      const testing::TPixels out = Applied(frame, NullConvolutionFilter(), bits, flags);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x) {
          const uint32_t want =
              OnBorder(x, y, 13, 9, 1) ? 0u : (frame.GetPixel(x, y) & 0x00FFFFFFu);
          ASSERT_EQ(out.GetPixel(x, y), want)
              << level << " bits " << bits << " at " << x << "," << y;
        }
    }
  }
}

TEST(FilterCanvas, DisabledFiltersLeaveTheFrameAsItWas) {
  TRGBTexture frame;
  FillRandomFrame(frame, 11, 6, 4, /*fourthByte=*/true);
  ConvolutionFilter zero = NullConvolutionFilter();
  zero.Divisor = 0.0f;
  ConvolutionFilter nan = NullConvolutionFilter();
  nan.Divisor = std::nanf("");
  ConvolutionFilter size4 = NullConvolutionFilter();
  size4.Size = 4;
  for (const auto& [level, flags] : CpuLevels())
    for (const ConvolutionFilter& f : {zero, nan, size4})
      EXPECT_EQ(Applied(frame, f, kAll, flags).Pixels, frame.Image.Pixels) << level;

  TRGBFilterCanvas canvas;
  canvas.Filter = zero;
  canvas.Texture = &frame;
  EXPECT_EQ(canvas.Filter3x3(), nullptr);
  canvas.Filter = NullConvolutionFilter();
  canvas.Texture = nullptr;
  EXPECT_EQ(canvas.Filter3x3(), nullptr);
  canvas.Apply();  // no texture: nothing to do
}

TEST(FilterCanvas, FramesSmallerThanTheKernelTurnBlack) {
  for (const auto& [level, flags] : CpuLevels()) {
    for (auto [w, h, size] : {std::tuple{2, 7, 3}, {7, 2, 3}, {1, 1, 3}, {4, 9, 5}, {9, 4, 5}}) {
      TRGBTexture frame;
      FillRandomFrame(frame, w, h, 9, true);
      ConvolutionFilter f = NullConvolutionFilter();
      if (size == 5) f = Kernel(5, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
      const testing::TPixels out = Applied(frame, f, kAll, flags);
      for (uint32_t p : out.Pixels) ASSERT_EQ(p, 0u) << level << " " << w << "x" << h;
    }
  }
}

TEST(FilterCanvas, KernelOrientationFollowsTheMatrixRowByRow) {
  // A single weight at row 0, last column reads the neighbour up and to the right.
  TRGBTexture frame;
  FillRandomFrame(frame, 23, 11, 8);
  const ConvolutionFilter up3 = Kernel(3, 1, 0, {0, 0, 1});
  const ConvolutionFilter up5 = Kernel(5, 1, 0, {0, 0, 0, 0, 1});
  for (const auto& [level, flags] : CpuLevels()) {
    for (auto [f, r] : {std::pair{up3, 1}, {up5, 2}}) {
      const testing::TPixels out = Applied(frame, f, kAll, flags);
      for (int32_t y = r; y < 11 - r; ++y)
        for (int32_t x = r; x < 23 - r; ++x)
          ASSERT_EQ(out.GetPixel(x, y), frame.GetPixel(x + r, y - r)) << level << " r " << r;
    }
  }
}

TEST(FilterCanvas, NegativeDivisorInvertsTheSumAndRoundsTiesToEven) {
  // HighPass5x5 (divisor -7) on a single bright pixel: the centre weight 13 gives -18.6 -> 0,
  // the weight -4 beside it gives 40 / 7 = 5.71 -> 6; a flat picture stays as it was.
  const ConvolutionFilter highPass = *FindConvolutionPreset("HighPass5x5");
  TRGBTexture spot;
  spot.SetSize(9, 9);
  spot.Image.Pixels[4 * 9 + 4] = MakePixel(10, 10, 10);
  TRGBTexture flat;
  flat.SetSize(9, 9);
  flat.Fill(MakePixel(100, 50, 200));
  // Divisor 2: 5 -> 2.5 -> 2 and 7 -> 3.5 -> 4.
  TRGBTexture ties;
  ties.SetSize(3, 3);
  ties.Image.Pixels[4] = MakePixel(5, 7, 3);
  const ConvolutionFilter half = Kernel(3, 2, 0, {0, 0, 0, 0, 1});
  for (const auto& [level, flags] : CpuLevels()) {
    const testing::TPixels a = Applied(spot, highPass, kAll, flags);
    EXPECT_EQ(a.GetPixel(4, 4), 0u) << level;
    EXPECT_EQ(a.GetPixel(5, 4), MakePixel(6, 6, 6)) << level;
    EXPECT_EQ(a.GetPixel(4, 3), MakePixel(6, 6, 6)) << level;
    const testing::TPixels b = Applied(flat, highPass, kAll, flags);
    EXPECT_EQ(b.GetPixel(4, 4), MakePixel(100, 50, 200)) << level;
    EXPECT_EQ(Applied(ties, half, kAll, flags).GetPixel(1, 1), MakePixel(2, 4, 2)) << level;
  }
}

TEST(FilterCanvas, OnlyEnabledChannelsAreFiltered) {
  TRGBTexture frame;
  FillRandomFrame(frame, 17, 8, 12);
  const ConvolutionFilter mean = *FindConvolutionPreset("Mean");
  for (const auto& [level, flags] : CpuLevels()) {
    const testing::TPixels all = Applied(frame, mean, kAll, flags);
    const testing::TPixels green = Applied(frame, mean, kGreenBits, flags);
    for (int32_t y = 1; y < 7; ++y)
      for (int32_t x = 1; x < 16; ++x) {
        const uint32_t p = green.GetPixel(x, y);
        ASSERT_EQ(p & kGreenBits, all.GetPixel(x, y) & kGreenBits) << level;
        ASSERT_EQ(p & (kRedBits | kBlueBits), frame.GetPixel(x, y) & (kRedBits | kBlueBits));
      }
  }
}

// Every CPU level of Apply gives the bytes of the reference routine.
void ExpectSameAsReference(const ConvolutionFilter& f, uint32_t bits, uint32_t seed,
                           const std::string& what) {
  const int radius = f.Size == 3 ? 1 : 2;
  for (auto [w, h] : OddSizes()) {
    TRGBTexture frame;
    FillRandomFrame(frame, w, h, seed + static_cast<uint32_t>(w * 131 + h), true);
    TRGBTexture expected;
    ASSERT_TRUE(Convolve_C(frame, f, radius, bits, expected));
    for (const auto& [level, flags] : CpuLevels()) {
      const testing::TPixels out = Applied(frame, f, bits, flags);
      ASSERT_EQ(out.Pixels, expected.Image.Pixels)
          << what << " level " << level << " size " << w << "x" << h << " bits " << bits;
    }
  }
}

TEST(ConvolutionFast, PresetsGiveTheReferenceBytes) {
  for (const ConvolutionFilter& f : ConvolutionPresets())
    for (uint32_t bits : {kAll, kRedBits | kBlueBits, kGreenBits, 0u})
      ExpectSameAsReference(f, bits, 7, f.Name.Str());
  ExpectSameAsReference(NullConvolutionFilter(), kAll, 7, "NULL");
}

TEST(ConvolutionFast, RandomKernelsGiveTheReferenceBytes) {
  TRandom random(99);
  // Under emulation every seventh trial (the sample still holds each of the six kinds).
  const int stride = testing::SampledRun() ? 7 : 1;
  for (int trial = 0; trial < 60; trial += stride) {
    ConvolutionFilter f;
    f.Size = trial % 2 ? 5 : 3;
    const int taps = f.Size * f.Size;
    // Small integer weights (the exact integer path), large ones (beyond 16 bits: the
    // reference path) and fractional ones, with whole and fractional divisors and biases.
    const int kind = trial % 6;
    for (int i = 0; i < taps; ++i) {
      const int32_t v = kind < 3 ? random.Range(-10, 10) : random.Range(-100, 100);
      f.Matrix[static_cast<size_t>(i)] =
          kind == 5 ? static_cast<float>(v) / 10.0f : static_cast<float>(v);
    }
    const float divisors[] = {1, -1, 2, 3, 7, -7, 16, 60, 0.5f, 12.34f, -100, 1e-7f};
    f.Divisor = divisors[random.Range(0, 11)];
    f.Bias = kind == 1 ? static_cast<float>(random.Range(0, 10000)) / 100.0f
                       : static_cast<float>(random.Range(-20, 100));
    ExpectSameAsReference(f, kAll, static_cast<uint32_t>(trial), "trial " + std::to_string(trial));
  }
}

TEST(ConvolutionFast, EveryPresetMapsInVectorFormAndTheTableIsTheFallback) {
  for (const ConvolutionFilter& f : ConvolutionPresets()) {
    TIntegerKernel k;
    ASSERT_TRUE(MakeIntegerKernel(f, f.Size == 3 ? 1 : 2, k));
    TConvolutionMap map;
    BuildConvolutionMap(k, f.Divisor, f.Bias, map);
    EXPECT_NE(map.Kind, TConvolutionMap::kTable) << f.Name.Str();
    if (f.Divisor == 1.0f) {
      EXPECT_EQ(map.Kind, TConvolutionMap::kAffine) << f.Name.Str();
    }
  }
  // Sum + offset with an offset beyond 16 bits: a white frame sums to -32640 under this kernel
  // and the bias lifts it to 254, which the 16-bit affine form cannot do.
  {
    const ConvolutionFilter deep = Kernel(3, 1, 32894.0f, {0, 0, 0, 0, -127, -1});
    TIntegerKernel k;
    ASSERT_TRUE(MakeIntegerKernel(deep, 1, k));
    TConvolutionMap far;
    BuildConvolutionMap(k, deep.Divisor, deep.Bias, far);
    EXPECT_NE(far.Kind, TConvolutionMap::kAffine);
    TRGBTexture white;
    white.SetSize(9, 4);
    white.Fill(0x00FFFFFF);
    for (const auto& [level, flags] : CpuLevels())
      EXPECT_EQ(Applied(white, deep, kAll, flags).GetPixel(3, 1), MakePixel(254, 254, 254))
          << level;
  }
  // A divisor so small that the float formula leaves the 32-bit range: only the table is exact.
  TIntegerKernel k;
  ASSERT_TRUE(MakeIntegerKernel(NullConvolutionFilter(), 1, k));
  TConvolutionMap map;
  BuildConvolutionMap(k, 1e-7f, 0.0f, map);
  EXPECT_EQ(map.Kind, TConvolutionMap::kTable);
  EXPECT_EQ(map.Table.front(), 0);
  EXPECT_EQ(map.Table.back(), 255);
}

TEST(ConvolutionFast, WeightsThatAreSmallMultiplesOfOneUnitTakeTheIntegerPath) {
  struct TCase {
    ConvolutionFilter Filter;
    bool Integer;
    double Unit;
  };
  const TCase cases[] = {
      {Kernel(3, 1, 0, {0.5f, -1.25f, 0, 0, 3, 0, 0, 0, 0.75f}), true, 0.25},
      {Kernel(3, 1, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0}), true, 1.0},
      // 0.2f and 0.8f are exactly 2 and 8 times 0.1f; 0.3f is not 3 times it.
      {Kernel(3, 1.7f, 0.5f, {0.1f, 0.2f, 0.1f, 0.2f, 0.8f, 0.2f, 0.1f, 0.2f, 0.1f}), true,
       static_cast<double>(0.1f)},
      {Kernel(3, 1, 0, {0.1f, 0, 0, 0, 0.3f, 0, 0, 0, 0}), false, 0},
      {Kernel(3, 1, 0, {0.1f, 0, 0, 0, 1, 0, 0, 0, 0}), false, 0},
      {Kernel(3, 1, 0, {64, 64, 0, 0, 1.5f, 0, 0, 0, 0}), false, 0},  // 128 halves: too large
  };
  for (const TCase& c : cases) {
    TIntegerKernel k;
    EXPECT_EQ(MakeIntegerKernel(c.Filter, 1, k), c.Integer) << c.Filter.Matrix[0];
    if (c.Integer) {
      EXPECT_EQ(k.Unit, c.Unit);
      ExpectSameAsReference(c.Filter, kAll, 13, "kernel in units");
    }
  }
  // Divisor and bias scale with the unit; ties of the scaled sums still round to even.
  ExpectSameAsReference(
      Kernel(5, -3, 128, {0.5f, -1.5f, 0.25f, 0, 0, 1.5f,  -2, 0.75f, 0, 0,    0, 3,    4.5f,
                          -1,   0.25f, 0,     0, 1, -0.5f, 0,  0,     0, 0.5f, 0, -0.5f}),
      kRedBits | kGreenBits, 5, "quarters");
  ExpectSameAsReference(Kernel(3, 0.75f, 0.5f, {0.5f, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0.5f}), kAll, 6,
                        "halves on ties");
}

// The fused quotient (the division without a division) serves only where the division is exact
// too: targets without fused multiply-adds divide instead. Divisors and biases whose maps take
// it give the reference bytes at every level, those targets included.
TEST(ConvolutionFast, FusedQuotientsAlsoDivideExactly) {
  const ConvolutionFilter gauss = *FindConvolutionPreset("Gauss5x5");
  TIntegerKernel k;
  ASSERT_TRUE(MakeIntegerKernel(gauss, 2, k));
  int fused = 0;
  for (float divisor : {3.0f, 7.0f, 11.0f, 13.0f, 60.0f, 61.0f, 97.0f, 1.7f, 12.34f, -7.0f})
    for (float bias : {0.3f, 0.7f, 2.25f, -1.1f}) {
      TConvolutionMap map;
      BuildConvolutionMap(k, divisor, bias, map);
      if (map.Kind != TConvolutionMap::kScaled || map.Scale != TConvolutionMap::kFused) continue;
      ++fused;
      EXPECT_TRUE(map.Divide) << divisor << " bias " << bias;
      ConvolutionFilter f = gauss;
      f.Divisor = divisor;
      f.Bias = bias;
      ExpectSameAsReference(f, kAll, 17, "fused quotient");
    }
  EXPECT_GE(fused, 1);
}

TEST(ConvolutionFast, WholeDivisorsMapInSixteenBitLanes) {
  // Mean divides by 9 and HighPass5x5 by -7: no sum lands on a tie, so a multiply-high form
  // reproduces the table. Gauss5x5 (60) has ties, which round to even: the quotient is corrected
  // where it is exact. With a bias of 0.3 its ties move off whole sums and it takes the float
  // form. Gauss3x3 (16) rounds its ties by the parity of the shifted sum.
  struct TCase {
    const char* Name;
    float Bias;
    TConvolutionMap::TKind Kind;
    bool Ties;
  };
  for (const TCase& c : {TCase{"Mean", 0, TConvolutionMap::kMulHigh, false},
                         TCase{"HighPass5x5", 0, TConvolutionMap::kMulHigh, false},
                         TCase{"Gauss5x5", 0, TConvolutionMap::kMulHigh, true},
                         TCase{"Gauss5x5", 0.3f, TConvolutionMap::kScaled, false}}) {
    const ConvolutionFilter f = *FindConvolutionPreset(c.Name);
    TIntegerKernel k;
    ASSERT_TRUE(MakeIntegerKernel(f, f.Size == 3 ? 1 : 2, k));
    TConvolutionMap map;
    BuildConvolutionMap(k, f.Divisor, c.Bias, map);
    EXPECT_EQ(map.Kind, c.Kind) << c.Name << " bias " << c.Bias;
    EXPECT_EQ(map.Ties, c.Ties) << c.Name << " bias " << c.Bias;
  }
  // Even divisors with ties on sums of both signs, with whole and half biases, at every level.
  ExpectSameAsReference(Kernel(3, 6, 2, {-3, 7, -3, 11, 20, 11, -3, 7, -3}), kAll, 11,
                        "even divisor with ties");
  ExpectSameAsReference(Kernel(5, 10, 0.5f, {-1, 2, 0, 2, -1, 0, 3, 1,  3, 0, 1, 1, -4,
                                             1,  1, 0, 3, 1,  3, 0, -1, 2, 0, 2, -1}),
                        kRedBits | kGreenBits, 12, "even divisor with half bias");
  for (float divisor : {6.0f, 10.0f}) {
    TIntegerKernel k;
    ASSERT_TRUE(MakeIntegerKernel(Kernel(3, divisor, 2, {-3, 7, -3, 11, 20, 11, -3, 7, -3}), 1, k));
    TConvolutionMap map;
    BuildConvolutionMap(k, divisor, 2, map);
    EXPECT_TRUE(map.Kind == TConvolutionMap::kMulHigh && map.Ties) << divisor;
  }
  {
    const ConvolutionFilter gauss = *FindConvolutionPreset("Gauss3x3");
    TIntegerKernel k;
    ASSERT_TRUE(MakeIntegerKernel(gauss, 1, k));
    TConvolutionMap map;
    BuildConvolutionMap(k, gauss.Divisor, gauss.Bias, map);
    EXPECT_EQ(map.Kind, TConvolutionMap::kMulHigh);
    EXPECT_TRUE(map.EvenShift);
  }
  // Divisor 4 and bias 1.5: every sum divisible by 4 lands on a tie.
  ExpectSameAsReference(Kernel(3, 4, 1.5f, {1, 2, 1, 2, 4, 2, 1, 2, 1}), kAll, 9,
                        "power-of-two divisor with bias");
  // A bias and an odd divisor on a kernel with negative weights, at every level.
  ExpectSameAsReference(Kernel(3, 5, 37.25f, {-3, 7, -3, 11, 20, 11, -3, 7, -3}), kAll, 3,
                        "odd divisor with bias");
}

TEST(ConvolutionFast, KernelsWithoutAVectorFormGiveTheReferenceBytes) {
  // A divisor so small that the float forms leave the 32-bit range: no vector form reproduces
  // the table, so every target maps the vector sums through the table.
  const ConvolutionFilter tiny = Kernel(3, 1e-7f, -2.5f, {0.5f, -1, 0, 0, 2, 0, 0, 1.5f, -1});
  TIntegerKernel k;
  ASSERT_TRUE(MakeIntegerKernel(tiny, 1, k));
  TConvolutionMap map;
  BuildConvolutionMap(k, tiny.Divisor, tiny.Bias, map);
  ASSERT_EQ(map.Kind, TConvolutionMap::kTable);
  for (uint32_t bits : {kAll, kRedBits, kGreenBits | kBlueBits})
    ExpectSameAsReference(tiny, bits, 23, "table kind");
}

TEST(ConvolutionFast, RowBodyFromAnyStartAgreesWithTheTail) {
  // The vector body and the one-pixel tail must agree on every pixel of a row, whatever its
  // start and length (the last vector overlaps the ones before), for every form of the map:
  // Gauss5x5 in 16 bits with exact ties, with a bias that takes the float form, Sharpen's
  // affine form, and a divisor whose float forms leave the range (the table).
  TRGBTexture frame;
  FillRandomFrame(frame, 40, 5, 21, true);
  struct TCase {
    ConvolutionFilter Filter;
    float Bias;
    TConvolutionMap::TKind Kind;
  };
  const TCase cases[] = {
      {*FindConvolutionPreset("Gauss5x5"), 0.0f, TConvolutionMap::kMulHigh},
      {*FindConvolutionPreset("Gauss5x5"), 0.3f, TConvolutionMap::kScaled},
      {Kernel(5, 1, 0, {0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, 5, -1}), 0.0f,
       TConvolutionMap::kAffine},
      {Kernel(5, 1e-7f, -2.5f, {0.5f, -1, 0, 0, 2, 0, 0, 1.5f, -1, 0, 0, 0, 1}), -2.5f,
       TConvolutionMap::kTable},
  };
  for (const TCase& c : cases) {
    TIntegerKernel k;
    ASSERT_TRUE(MakeIntegerKernel(c.Filter, 2, k));
    TConvolutionMap map;
    BuildConvolutionMap(k, c.Filter.Divisor, c.Bias, map);
    ASSERT_EQ(map.Kind, c.Kind);
    for (int32_t x0 = 2; x0 < 12; ++x0) {
      for (int32_t x1 : {x0 + 1, x0 + 7, x0 + 16, 38}) {
        TConvolutionRow row;
        for (int i = 0; i < 5; ++i) row.Rows[i] = frame.Data() + 40 * i;
        row.Centre = row.Rows[2];
        row.X0 = x0;
        row.X1 = std::min(x1, 38);
        row.EnabledBits = kRedBits | kBlueBits;
        std::vector<uint32_t> tail(40);
        row.Out = tail.data();
        ConvolveRowTail(row, k, map, x0);
        for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
          TCpuFlagScope scope(level.Flags);
          std::vector<uint32_t> out(40);
          row.Out = out.data();
          ConvolveRowTail(row, k, map, ConvolveIntegerRow(row, k, map));
          ASSERT_EQ(out, tail) << "kind " << c.Kind << " start " << x0 << " end " << row.X1 << " "
                               << level.Name;
        }
      }
    }
  }
}

// Kernels outside the 16-bit integer path: fractional weights, weights whose double sums round
// (so the order of the additions matters), sums beyond the float range, extreme divisors and
// biases. Every level must give the reference bytes, and the levels with the vector path must
// really take it.
TEST(ConvolutionGeneral, KernelsOutsideTheIntegerPathGiveTheReferenceBytes) {
  const ConvolutionFilter kernels[] = {
      Kernel(3, 1.7f, 0.5f, {0.1f, 0.2f, 0.1f, 0.2f, 0.8f, 0.2f, 0.1f, 0.2f, 0.1f}),
      Kernel(3, 1000, 3, {-100, 300, -100, 300, 600, 300, -100, 300, -100}),
      Kernel(5, 1, 0,
             {0.0038f, 0.015f,  0.0238f, 0.015f,  0.0038f, 0.015f,  0.0599f, 0.0949f, 0.0599f,
              0.015f,  0.0238f, 0.0949f, 0.1503f, 0.0949f, 0.0238f, 0.015f,  0.0599f, 0.0949f,
              0.0599f, 0.015f,  0.0038f, 0.015f,  0.0238f, 0.015f,  0.0038f}),
      // 1e10 and 1e-10 in one sum: the double additions round, in kernel order.
      Kernel(3, 3e-9f, 17.5f, {1e10f, -1e10f, 1e-10f, 3.3f, -0.7f, 1e10f, 0, -1e10f, 2.5e-7f}),
      // Sums far beyond the float range: infinities in the reference's float sum.
      Kernel(5, 1e30f, -2, {1e37f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     3e38f,
                            0,     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2e37f}),
      Kernel(3, 1e-30f, 0, {1e-32f, -2e-32f, 0, 0, 0, 0, 0, 0, 1.5e-32f}),
      Kernel(5, -3, 128, {0.5f, -1.5f, 0.25f, 0, 0, 1.5f,  -2, 0.75f, 0, 0,    0, 3,    4.5f,
                          -1,   0.25f, 0,     0, 1, -0.5f, 0,  0,     0, 0.5f, 0, -0.5f}),
      Kernel(3, 7, 1e6f, {200, -1e6f, 0, 0, 1e6f, 0, 0, 0, 0.001f}),
  };
  int index = 0;
  for (const ConvolutionFilter& f : kernels) {
    for (uint32_t bits : {kAll, kRedBits | kBlueBits, kGreenBits})
      ExpectSameAsReference(f, bits, 31, "general kernel " + std::to_string(index));
    ++index;
  }

  // Every vector target takes the general path for them (the scalar one leaves them to the
  // reference).
  TIntegerKernel integer;
  ASSERT_FALSE(MakeIntegerKernel(kernels[2], 2, integer));
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    TRGBTexture frame;
    FillRandomFrame(frame, 40, 9, 5);
    TConvolutionScratch scratch;
    EXPECT_EQ(ConvolveInPlace(frame, kernels[2], 2, kAll, scratch), level.Target != kScalarTarget)
        << level.Name;
  }
}

// The vector form of the final arithmetic (the division replaced by a reciprocal and a fused
// correction) gives ConvolutionOutput's byte for every sum: whole and half sums over a wide range,
// sums that land within a few units in the last place of every tie, and random ones.
TEST(ConvolutionGeneral, VectorFinalArithmeticMatchesTheReferenceOnEverySum) {
  const float divisors[] = {1,     -1,     1.7f, 3,     -7,     60,       0.1f,
                            1e-3f, 12.34f, 255,  3e38f, 1e-38f, 1.4e-45f, 16777215.0f};
  const float biases[] = {0, 0.5f, -3.25f, 100.1f, 1e6f, -1e6f};
  TRandom random(17);
  // Under emulation a sample: every third pair of divisor and bias (both lists' ends included).
  int pair = 0;
  for (float d : divisors) {
    for (float b : biases) {
      if (testing::SampledRun() && pair++ % 3 != 0 && !(d == divisors[13] && b == biases[5]))
        continue;
      std::vector<double> sums;
      for (int i = -6000; i <= 6000; ++i) sums.push_back(0.5 * i);
      for (int k = -1; k <= 256; ++k) {
        const double tie = (k + 0.5 - static_cast<double>(b)) * static_cast<double>(d);
        double below = tie, above = tie;
        for (int step = 0; step < 4; ++step) {
          sums.push_back(below);
          sums.push_back(above);
          below = std::nextafter(below, -INFINITY);
          above = std::nextafter(above, INFINITY);
        }
        sums.push_back(static_cast<double>(static_cast<float>(tie)));
      }
      for (int i = 0; i < 4000; ++i)
        sums.push_back((static_cast<double>(random.Next()) / 4294967296.0 - 0.5) * 3e4 *
                       static_cast<double>(d));
      // A kernel whose sums stay inside the float range takes the division-free form (only
      // sums it can reach are given to it); one whose sums may not, the division.
      for (double weight : {6e35, 1e37}) {
        TGeneralKernel kernel;
        kernel.TapCount = 1;
        kernel.Taps[0].K = weight;
        const TGeneralFinish finish = MakeGeneralFinish(kernel, d, b);
        EXPECT_EQ(finish.DivisionFree, weight < 1e36) << d;
        std::vector<double> reachable;
        for (double s : sums)
          if (std::fabs(s) <= weight * 255.0) reachable.push_back(s);
        std::vector<uint8_t> out(reachable.size());
        for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
          TCpuFlagScope scope(level.Flags);
          const char* name = level.Name;
          if (!ConvolutionOutputs(reachable.data(), static_cast<int32_t>(reachable.size()), finish,
                                  out.data())) {
            EXPECT_EQ(level.Target, kScalarTarget) << name;
            continue;
          }
          for (size_t i = 0; i < reachable.size(); ++i)
            ASSERT_EQ(out[i], ConvolutionOutput(reachable[i], d, b))
                << name << " sum " << reachable[i] << " / " << d << " + " << b << " weight "
                << weight;
        }
      }
    }
  }
}

// The bounded form (single-precision sums with a proven error bound, the values near a
// rounding boundary recomputed in double) on frames built to land sums on and next to the
// boundaries of the output: each frame is a row of span x span blocks, and the block centres see
// chosen neighbourhoods whose reference value (before its last rounding) lies closest to a
// half-integer, to 0.5 or 254.5 (the clamps), or on a tie. Every level must give the reference
// bytes, and the vector levels must really recompute values there.

// The reference's value of one channel before it is rounded to a byte.
double ReferenceValue(const ConvolutionFilter& f, const uint8_t* patch) {
  const int taps = f.Size * f.Size;
  double acc = 0.0;
  for (int i = 0; i < taps; ++i)
    acc += static_cast<double>(f.Matrix[static_cast<size_t>(i)]) * patch[i];
  return static_cast<double>(static_cast<float>(acc)) / static_cast<double>(f.Divisor) +
         static_cast<double>(f.Bias);
}

// Neighbourhoods whose reference value lies on or next to a boundary: a dozen each next to a
// random half-integer in 0.5 .. 254.5, next to 0.5 and next to 254.5. They are found by meeting
// in the middle: random bytes for the first and for the second half of the taps, the halves'
// sums sorted, and for each first half the second half that brings the sum closest to the sum
// of the target value. Closest is set to the smallest distance reached.
std::vector<std::array<uint8_t, 25>> NearBoundaries(const ConvolutionFilter& f, uint32_t seed,
                                                    double& Closest) {
  TRandom random(seed);
  const int taps = f.Size * f.Size;
  const int half = taps / 2;
  constexpr int kHalves = 1 << 14;
  struct THalf {
    double Sum;
    std::array<uint8_t, 25> Bytes;
  };
  std::vector<THalf> first(kHalves), second(kHalves);
  for (std::vector<THalf>* list : {&first, &second}) {
    const bool low = list == &first;
    for (THalf& h : *list) {
      h.Bytes = {};
      h.Sum = 0.0;
      for (int i = low ? 0 : half; i < (low ? half : taps); ++i) {
        h.Bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(random.Range(0, 255));
        h.Sum +=
            static_cast<double>(f.Matrix[static_cast<size_t>(i)]) * h.Bytes[static_cast<size_t>(i)];
      }
    }
  }
  std::sort(second.begin(), second.end(),
            [](const THalf& a, const THalf& b) { return a.Sum < b.Sum; });
  std::vector<std::array<uint8_t, 25>> out;
  Closest = 1.0;
  for (int k = 0; k < 36; ++k) {
    // The random half-integer is one a random neighbourhood reaches.
    std::array<uint8_t, 25> start = first[static_cast<size_t>(k)].Bytes;
    for (int i = half; i < taps; ++i)
      start[static_cast<size_t>(i)] = second[static_cast<size_t>(k)].Bytes[static_cast<size_t>(i)];
    const double reached = ReferenceValue(f, start.data());
    const double target = k % 3 == 1   ? 0.5
                          : k % 3 == 2 ? 254.5
                                       : std::min(254.5, std::max(0.5, std::floor(reached) + 0.5));
    const double sum = (target - static_cast<double>(f.Bias)) * static_cast<double>(f.Divisor);
    double distance = INFINITY;
    std::array<uint8_t, 25> patch{};
    for (size_t a = 0; a < first.size(); ++a) {
      auto at = std::lower_bound(second.begin(), second.end(), sum - first[a].Sum,
                                 [](const THalf& h, double v) { return h.Sum < v; });
      for (auto b : {at, at == second.begin() ? at : at - 1}) {
        if (b == second.end()) continue;
        std::array<uint8_t, 25> candidate = first[a].Bytes;
        for (int i = half; i < taps; ++i)
          candidate[static_cast<size_t>(i)] = b->Bytes[static_cast<size_t>(i)];
        const double d = std::fabs(ReferenceValue(f, candidate.data()) - target);
        if (d < distance) {
          distance = d;
          patch = candidate;
        }
      }
    }
    Closest = std::min(Closest, distance);
    out.push_back(patch);
  }
  return out;
}

// One block per neighbourhood, with random blocks between them; each channel sees every
// neighbourhood (blue block b the neighbourhood b, green b + 12, red b + 24).
void FrameOfBlocks(const ConvolutionFilter& f, const std::vector<std::array<uint8_t, 25>>& patches,
                   uint32_t seed, TRGBTexture& frame) {
  const int span = f.Size;
  const int32_t blocks = static_cast<int32_t>(patches.size());
  frame.SetSize(span * (2 * blocks + 1), span);
  TRandom random(seed);
  for (uint32_t& p : frame.Image.Pixels) p = random.Next();
  for (int32_t b = 0; b < blocks; ++b)
    for (int c = 0; c < 3; ++c) {
      const size_t k = static_cast<size_t>(b + 12 * c) % patches.size();
      for (int i = 0; i < span * span; ++i) {
        const int32_t x = span * (2 * b + 1) + i % span;
        const int32_t y = i / span;
        uint32_t& p = frame.Image.Pixels[static_cast<size_t>(y * frame.Width() + x)];
        p = (p & ~(0xFFu << (8 * c))) | (uint32_t{patches[k][static_cast<size_t>(i)]} << (8 * c));
      }
    }
}

// Kernels the bounded form takes, chosen for its corner cases.
std::vector<std::pair<std::string, ConvolutionFilter>> BoundedKernels() {
  const std::initializer_list<float> gauss = {
      0.003765f, 0.015019f, 0.023792f, 0.015019f, 0.003765f, 0.015019f, 0.059912f,
      0.094907f, 0.059912f, 0.015019f, 0.023792f, 0.094907f, 0.150342f, 0.094907f,
      0.023792f, 0.015019f, 0.059912f, 0.094907f, 0.059912f, 0.015019f, 0.003765f,
      0.015019f, 0.023792f, 0.015019f, 0.003765f};
  const std::initializer_list<float> skewed = {
      0.011f, -0.023f, 0.037f,  0.041f, -0.052f, 0.061f, 0.073f, -0.089f, 0.097f,
      0.101f, 0.113f,  0.127f,  0.131f, -0.149f, 0.151f, 0.163f, 0.179f,  -0.181f,
      0.191f, 0.193f,  -0.197f, 0.199f, 0.211f,  0.223f, -0.227f};
  const std::initializer_list<float> skewed3 = {0.0625f, 0.13f,  -0.0421f, 0.171f, 0.4f,
                                                0.219f,  -0.05f, 0.11f,    0.0377f};
  auto scaled = [](std::initializer_list<float> m, float s) {
    std::vector<float> v(m);
    for (float& x : v) x *= s;
    return v;
  };
  return {
      {"gaussian", Kernel(5, 1, 0, gauss)},
      {"gaussian near the top clamp", Kernel(5, 1, 200, gauss)},
      {"skewed", Kernel(5, 1.3f, 2.5f, skewed)},
      {"skewed, negative divisor", Kernel(5, -0.37f, 60, skewed)},
      {"skewed 3x3", Kernel(3, 0.9f, -1.5f, skewed3)},
      {"skewed 3x3, negative divisor", Kernel(3, -0.41f, 90, skewed3)},
      {"skewed 3x3, huge weights", Kernel(3, 4e20f, 1, scaled(skewed3, 3e20f))},
      {"skewed 3x3, subnormal weights", Kernel(3, 1.5e-38f, 0, scaled(skewed3, 3e-39f))},
      // Only the left or the right column: the sums of the vector before or after alone.
      {"left column", Kernel(3, 1.1f, 0.5f, {0.3f, 0, 0, -0.7f, 0, 0, 0.55f, 0, 0})},
      {"right column", Kernel(3, 0.8f, 3, {0, 0, 0.45f, 0, 0, 0.35f, 0, 0, -0.15f})},
      // Whole eighths beyond the integer path: many sums are exact ties of the division by 2.
      {"ties",
       Kernel(3, 2, 0, {100.5f, -100.25f, 0.375f, -0.125f, 1.5f, 0.25f, -0.625f, 0.75f, 0.5f})},
      // clang-format off
      {"mirrored ties", Kernel(5, -4, 0.5f, {0.5f,    20.25f, -40.5f, 20.25f, 0.5f,
                                             1,       2,      3,      2,      1,
                                             -0.125f, 4,      8.75f,  4,      -0.125f,
                                             1,       2,      3,      2,      1,
                                             0.5f,    20.25f, -40.5f, 20.25f, 0.5f})},
      // clang-format on
      {"huge weights", Kernel(5, 3e20f, 1, scaled(gauss, 3e20f))},
      {"tiny weights", Kernel(5, -2e-30f, 128, scaled(skewed, 1e-30f))},
      {"subnormal weights", Kernel(5, 1.2e-38f, 0, scaled(gauss, 3e-39f))},
      {"two weights", Kernel(3, 0.7f, 0.25f, {0, 0, 0, 0, 0.3f, 0.71f, 0, 0, 0})},
      {"bias beyond the clamp",
       Kernel(3, 1, -300, {0.9f, 1.1f, 0.9f, 1.1f, 0.3f, 1.1f, 0.9f, 1.1f, 0.9f})},
  };
}

TEST(ConvolutionGeneral, BoundedFormGivesTheReferenceBytesNextToEveryRoundingBoundary) {
  const std::vector<THighwayTargetLevel> vectorLevels = VectorLevels();
  uint32_t seed = 1;
  int kernelsOnABoundary = 0;
  for (const auto& [name, f] : BoundedKernels()) {
    const int radius = f.Size / 2;
    TIntegerKernel integer;
    ASSERT_FALSE(MakeIntegerKernel(f, radius, integer)) << name;
    TGeneralKernel general;
    ASSERT_TRUE(MakeGeneralKernel(f, radius, general)) << name;
    TBoundedKernel bounded;
    ASSERT_TRUE(MakeBoundedKernel(general, f.Divisor, f.Bias, bounded)) << name;
    ++seed;
    TRGBTexture frame;
    double closest = 1.0;
    FrameOfBlocks(f, NearBoundaries(f, seed, closest), seed, frame);
    // A value within 2^-14 of a boundary cannot be accepted: the margin exceeds the distance
    // between the estimate and the reference's value by that much.
    const bool mustRecompute = closest < 0x1p-14;
    kernelsOnABoundary += mustRecompute ? 1 : 0;
    for (uint32_t bits : {kAll, kGreenBits, kRedBits | kBlueBits}) {
      TRGBTexture expected;
      ASSERT_TRUE(Convolve_C(frame, f, radius, bits, expected));
      for (const auto& [level, flags] : CpuLevels())
        ASSERT_EQ(Applied(frame, f, bits, flags).Pixels, expected.Image.Pixels)
            << name << " level " << level << " bits " << bits;
      for (const THighwayTargetLevel& vector : vectorLevels) {
        TCpuFlagScope scope(vector.Flags);
        const char* level = vector.Name;
        for (bool forceDouble : {false, true}) {
          TRGBTexture out;
          CopyFrame(frame, out);
          TGeneralScratch scratch;
          int64_t recomputed = 0;
          ASSERT_TRUE(
              ConvolveGeneralInPlace(out, f, radius, bits, scratch, forceDouble, &recomputed));
          ASSERT_EQ(out.Image.Pixels, expected.Image.Pixels)
              << name << " level " << level << " bits " << bits << " double " << forceDouble;
          if (forceDouble) {
            EXPECT_EQ(recomputed, 0) << name;
          } else if (mustRecompute) {
            EXPECT_GT(recomputed, 0) << name << " level " << level << " bits " << bits;
          }
        }
      }
    }
    for (uint32_t bits : {kAll, kBlueBits, kRedBits | kGreenBits})
      ExpectSameAsReference(f, bits, seed, name);
  }
  // The search must have reached the boundaries for nearly every kernel (the two-weight kernel
  // has too few sums to come that close).
  EXPECT_GE(kernelsOnABoundary, static_cast<int>(BoundedKernels().size()) - 1);
}

// The single-precision estimate of one channel as the bounded form computes it (group by group,
// then y' = F * r + b), with fused multiply-adds or with a separate multiply and add (Highway's
// SSSE3 and SSE4 targets), rounded to the byte it would give if accepted.
int EstimatedByte(const TBoundedKernel& k, const uint8_t* patch, bool fused) {
  const int r = k.Exact.Radius;
  const int span = 2 * r + 1;
  auto at = [&](int row, int col) { return static_cast<float>(patch[row * span + col]); };
  float sum = 0.0f;
  for (int g = 0; g < k.GroupCount; ++g) {
    const TBoundedKernel::TGroup& group = k.Groups[static_cast<size_t>(g)];
    float p = 0.0f;
    for (int t = group.First; t < group.First + group.Count; ++t) {
      const TBoundedKernel::TPosition& pos = k.Positions[static_cast<size_t>(t)];
      p += k.Mirrored
               ? (pos.Feature == 0 ? at(pos.Row, r)
                                   : at(pos.Row, r - pos.Feature) + at(pos.Row, r + pos.Feature))
               : at(pos.Row, r + pos.Dx);
    }
    volatile float product = group.K * p;  // volatile: never fused by the compiler
    sum = g == 0 ? group.K * p : fused ? std::fma(group.K, p, sum) : sum + product;
  }
  volatile float scaled = sum * k.Reciprocal;
  const float y = fused ? std::fma(sum, k.Reciprocal, k.Bias) : scaled + k.Bias;
  return static_cast<int>(std::clamp(std::nearbyint(y), 0.0f, 255.0f));
}

// Neighbourhoods whose estimate (fused, or with a separate multiply and add) rounds to another
// byte than the reference: a target of that arithmetic that accepted them without the margin
// would give wrong bytes. They are searched like NearBoundaries' (a wider net: every first half
// against its nearest second halves, for random boundaries), at most Count of them.
std::vector<std::array<uint8_t, 25>> WrongSideOfABoundary(const ConvolutionFilter& f,
                                                          const TBoundedKernel& k, bool fused,
                                                          uint32_t seed, size_t count) {
  TRandom random(seed);
  const int taps = f.Size * f.Size;
  const int half = taps / 2;
  constexpr int kHalves = 1 << 13;
  struct THalf {
    double Sum;
    std::array<uint8_t, 25> Bytes;
  };
  std::vector<THalf> first(kHalves), second(kHalves);
  for (std::vector<THalf>* list : {&first, &second}) {
    const bool low = list == &first;
    for (THalf& h : *list) {
      h.Bytes = {};
      h.Sum = 0.0;
      for (int i = low ? 0 : half; i < (low ? half : taps); ++i) {
        h.Bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(random.Range(0, 255));
        h.Sum +=
            static_cast<double>(f.Matrix[static_cast<size_t>(i)]) * h.Bytes[static_cast<size_t>(i)];
      }
    }
  }
  std::sort(second.begin(), second.end(),
            [](const THalf& a, const THalf& b) { return a.Sum < b.Sum; });
  std::vector<std::array<uint8_t, 25>> out;
  for (size_t a = 0; a < first.size() && out.size() < count; ++a) {
    const double target = random.Range(0, 254) + 0.5;
    const double sum = (target - static_cast<double>(f.Bias)) * static_cast<double>(f.Divisor);
    auto near = std::lower_bound(second.begin(), second.end(), sum - first[a].Sum,
                                 [](const THalf& h, double v) { return h.Sum < v; });
    for (auto b = near == second.begin() ? near : near - 1;
         b != second.end() && b <= near + 1 && out.size() < count; ++b) {
      std::array<uint8_t, 25> patch = first[a].Bytes;
      for (int i = half; i < taps; ++i)
        patch[static_cast<size_t>(i)] = b->Bytes[static_cast<size_t>(i)];
      double acc = 0.0;
      for (int i = 0; i < taps; ++i)
        acc +=
            static_cast<double>(f.Matrix[static_cast<size_t>(i)]) * patch[static_cast<size_t>(i)];
      if (EstimatedByte(k, patch.data(), fused) != ConvolutionOutput(acc, f.Divisor, f.Bias))
        out.push_back(patch);
    }
  }
  return out;
}

// Whether Highway's MulAdd is fused at a target.
bool FusedAt(int64_t target) {
  return (target & (HWY_AVX2 | HWY_AVX3 | HWY_AVX3_DL | HWY_NEON | HWY_SVE | HWY_SVE2 |
                    HWY_SVE_256 | HWY_SVE2_128)) != 0;
}

// Where the single-precision estimate itself lands on the wrong side of a rounding boundary, the
// margin must send the value to the exact recomputation: frames of such neighbourhoods (for the
// fused and for the separate arithmetic) give the reference bytes at every target, and each
// target recomputes values in the frame of its own arithmetic.
TEST(ConvolutionGeneral, BoundedFormRecomputesEstimatesOnTheWrongSideOfABoundary) {
  uint32_t seed = 900;
  int found[2] = {0, 0};
  for (const auto& [name, f] : BoundedKernels()) {
    const int radius = f.Size / 2;
    TGeneralKernel general;
    ASSERT_TRUE(MakeGeneralKernel(f, radius, general)) << name;
    TBoundedKernel bounded;
    ASSERT_TRUE(MakeBoundedKernel(general, f.Divisor, f.Bias, bounded)) << name;
    ++seed;
    for (bool fused : {true, false}) {
      std::vector<std::array<uint8_t, 25>> patches =
          WrongSideOfABoundary(f, bounded, fused, seed, 36);
      if (patches.empty()) continue;
      // Repeated up to 24 blocks: a row narrower than a vector would take the plain routine.
      for (size_t i = 0; patches.size() < 24; ++i) patches.push_back(patches[i]);
      ++found[fused ? 1 : 0];
      TRGBTexture frame;
      FrameOfBlocks(f, patches, seed, frame);
      TRGBTexture expected;
      ASSERT_TRUE(Convolve_C(frame, f, radius, kAll, expected));
      for (const THighwayTargetLevel& level : VectorLevels()) {
        TCpuFlagScope scope(level.Flags);
        TRGBTexture out;
        CopyFrame(frame, out);
        TGeneralScratch scratch;
        int64_t recomputed = 0;
        ASSERT_TRUE(ConvolveGeneralInPlace(out, f, radius, kAll, scratch, false, &recomputed));
        ASSERT_EQ(out.Image.Pixels, expected.Image.Pixels)
            << name << " " << level.Name << " fused " << fused;
        if (FusedAt(level.Target) == fused) {
          EXPECT_GT(recomputed, 0) << name << " " << level.Name;
        }
      }
    }
  }
  // The search must find such neighbourhoods for several kernels, or the test shows nothing.
  EXPECT_GE(found[1], 3);
  EXPECT_GE(found[0], 3);
}

// Kernels that are not mirrored (3 x 3 and 5 x 5: the column form's lane rotations by one and
// two), the neighbourhoods next to the rounding boundaries at every lane of a vector (the frame of
// blocks shifted by 0 .. 15 columns, which also moves them through every overlap of the last
// vector and the steps of four vectors), and random frames of every interior width up to three
// 16-lane vectors (heights of 4 to 8 rows cycle the ring of rows).
TEST(ConvolutionGeneral, BoundedFormGivesTheReferenceBytesAtEveryLaneAndWidth) {
  uint32_t seed = 500;
  int kernels = 0;
  for (const auto& [name, f] : BoundedKernels()) {
    const int radius = f.Size / 2;
    TGeneralKernel general;
    ASSERT_TRUE(MakeGeneralKernel(f, radius, general)) << name;
    TBoundedKernel bounded;
    if (!MakeBoundedKernel(general, f.Divisor, f.Bias, bounded) || bounded.Mirrored) continue;
    ++kernels;
    ++seed;
    double closest = 1.0;
    TRGBTexture blocks;
    FrameOfBlocks(f, NearBoundaries(f, seed, closest), seed, blocks);
    TRandom random(seed);
    for (int32_t shift = 0; shift < 16; ++shift) {
      TRGBTexture frame;
      frame.SetSize(blocks.Width() + shift, blocks.Height() + 1);
      for (uint32_t& p : frame.Image.Pixels) p = random.Next();
      for (int32_t y = 0; y < blocks.Height(); ++y)
        for (int32_t x = 0; x < blocks.Width(); ++x)
          frame.Image.Pixels[static_cast<size_t>(y * frame.Width() + x + shift)] =
              blocks.Image.Pixels[static_cast<size_t>(y * blocks.Width() + x)];
      for (uint32_t bits : {kAll, kRedBits, kGreenBits | kBlueBits}) {
        TRGBTexture expected;
        ASSERT_TRUE(Convolve_C(frame, f, radius, bits, expected));
        for (const auto& [level, flags] : CpuLevels())
          ASSERT_EQ(Applied(frame, f, bits, flags).Pixels, expected.Image.Pixels)
              << name << " level " << level << " bits " << bits << " shift " << shift;
        for (const THighwayTargetLevel& vector : VectorLevels()) {
          TCpuFlagScope scope(vector.Flags);
          TRGBTexture out;
          CopyFrame(frame, out);
          TGeneralScratch scratch;
          int64_t recomputed = 0;
          ASSERT_TRUE(ConvolveGeneralInPlace(out, f, radius, bits, scratch, false, &recomputed));
          ASSERT_EQ(out.Image.Pixels, expected.Image.Pixels)
              << name << " shift " << shift << " " << vector.Name;
          if (closest < 0x1p-14) {
            EXPECT_GT(recomputed, 0) << name << " shift " << shift;
          }
        }
      }
    }
    for (int32_t w = f.Size; w <= 52; ++w) {
      TRGBTexture frame;
      FillRandomFrame(frame, w, 4 + w % 5, seed + static_cast<uint32_t>(w), true);
      for (uint32_t bits : {kAll, kBlueBits, kRedBits | kGreenBits}) {
        TRGBTexture expected;
        ASSERT_TRUE(Convolve_C(frame, f, radius, bits, expected));
        for (const auto& [level, flags] : CpuLevels())
          ASSERT_EQ(Applied(frame, f, bits, flags).Pixels, expected.Image.Pixels)
              << name << " level " << level << " width " << w << " bits " << bits;
      }
    }
  }
  EXPECT_GE(kernels, 9);
}

// Which kernels the bounded form takes: its margin must stay small for ordinary kernels and the
// form must refuse what its bound does not cover.
TEST(ConvolutionGeneral, BoundedFormRefusesKernelsItsBoundDoesNotCover) {
  struct TCase {
    const char* Name;
    ConvolutionFilter Filter;
    bool Taken;
    double MaxMargin;
  };
  const TCase cases[] = {
      {"fractions", Kernel(3, 1.7f, 0.5f, {0.1f, 0.2f, 0.3f, 0.2f, 0.8f, 0.2f, 0.1f, 0.2f, 0.1f}),
       true, 1e-3},
      {"mirrored", Kernel(3, 1, 0, {0.3f, 0.4f, 0.3f, 0.1f, 0.7f, 0.1f, 0.3f, 0.4f, 0.3f}), true,
       1e-3},
      {"sums far beyond the divisor",
       Kernel(3, 3e-9f, 17.5f, {1e10f, -1e10f, 1e-10f, 3.3f, -0.7f, 1e10f, 0, -1e10f, 2.5e-7f}),
       false, 0},
      {"huge bias", Kernel(3, 1, 1e30f, {0.1f, 0.3f, 0, 0, 0, 0, 0, 0, 0}), false, 0},
      {"subnormal divisor", Kernel(3, 1.4e-45f, 0, {0.1f, 0.3f, 0, 0, 0, 0, 0, 0, 0}), false, 0},
      {"reciprocal below the normal floats",
       Kernel(3, 3e38f, 0, {1e37f, 3e37f, 0, 0, 0, 0, 0, 0, 0}), false, 0},
      {"infinite bias", Kernel(3, 1, std::numeric_limits<float>::infinity(), {0.1f, 0.3f}), false,
       0},
  };
  for (const TCase& c : cases) {
    TGeneralKernel general;
    ASSERT_TRUE(MakeGeneralKernel(c.Filter, 1, general)) << c.Name;
    TBoundedKernel bounded;
    EXPECT_EQ(MakeBoundedKernel(general, c.Filter.Divisor, c.Filter.Bias, bounded), c.Taken)
        << c.Name;
    if (c.Taken) {
      EXPECT_GT(bounded.Margin, 0.0) << c.Name;
      EXPECT_LT(bounded.Margin, c.MaxMargin) << c.Name;
      EXPECT_LT(bounded.Limit, 0.5f - static_cast<float>(bounded.Margin) * 0.99f) << c.Name;
    }
    ExpectSameAsReference(c.Filter, kAll, 41, c.Name);
  }
  // Mirrored kernels read pair sums; others, and 5x5 kernels with one row that is not, do not.
  TGeneralKernel general;
  TBoundedKernel bounded;
  ASSERT_TRUE(MakeGeneralKernel(cases[1].Filter, 1, general));
  ASSERT_TRUE(MakeBoundedKernel(general, 1, 0, bounded));
  EXPECT_TRUE(bounded.Mirrored);
  ASSERT_TRUE(MakeGeneralKernel(cases[0].Filter, 1, general));
  ASSERT_TRUE(MakeBoundedKernel(general, 1, 0, bounded));
  EXPECT_FALSE(bounded.Mirrored);
}

// The source rows of the bounded form: floats and pair sums of every enabled channel, at every
// width through the vector tails.
TEST(ConvolutionGeneral, BoundedSourceRowsMatchThePlainRoutine) {
  TRandom random(3);
  for (int32_t w = 1; w <= 70; ++w) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w));
    for (uint32_t& p : pixels) p = random.Next();
    for (int pairs = 0; pairs <= 2; ++pairs) {
      const int radius = pairs == 0 ? 1 : pairs;
      if (w < 2 * radius + 1) continue;
      for (uint32_t bits : {kAll, kRedBits, kGreenBits | kBlueBits}) {
        std::vector<float> want(9 * static_cast<size_t>(w), -1.0f);
        std::vector<float> got = want;
        auto planes = [&](std::vector<float>& v, float*(&out)[3][3]) {
          for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 3; ++j) out[c][j] = v.data() + (3 * c + j) * static_cast<size_t>(w);
        };
        float* a[3][3];
        float* b[3][3];
        planes(want, a);
        planes(got, b);
        BoundedSourceRow_C(pixels.data(), w, radius, bits, pairs, a);
        for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
          TCpuFlagScope scope(level.Flags);
          std::fill(got.begin(), got.end(), -1.0f);
          if (!BoundedSourceRow(pixels.data(), w, radius, bits, pairs, b)) {
            EXPECT_EQ(level.Target, kScalarTarget);
            continue;
          }
          EXPECT_EQ(got, want) << level.Name << " width " << w << " pairs " << pairs << " bits "
                               << bits;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvista
