/*
 * Checks the contrast, brightness and gamma adjustment of the colour channels at three depths:
 * single table entries, the canvas applied to a texture, and the pixel routines beneath it. A
 * shared list of worked levels anchors the canvas, and OutputLevel, once held to that list,
 * becomes the yardstick for all 256 levels. Apply overwrites its texture, so the tests refill the
 * frame or keep a copy of it. The kernel test lets Apply build the tables without a texture,
 * composes the maps from them and holds the faster routines to the result of OverlayPixels_C.
 */
#include "image/overlay_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_flags.h"
#include "image/overlay_kernels.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::CpuLevels;
using testing::FillRandomFrame;
using testing::TRandom;

// One adjustment and the levels it must give exactly. The contrast rows fit 128 + (input - 128) /
// (1 - contrast) with contrast held to 0.99 either way: at +1, input 127 gives 128 - 100 = 28.
// Brightness adds 128 times its value, clamped to 0..255. Gamma fits 255 * (input / 255)^(1 /
// gamma): at 0.5, input 64 gives 16.06, hence 16.
struct TWorkedRow {
  const char* Name;
  ChannelAdjustment Adjustment;
  std::vector<std::pair<uint32_t, uint32_t>> Values;  // input -> output
};

// One channel at a time, the other two at the identity.
const std::vector<TWorkedRow>& WorkedValues() {
  static const std::vector<TWorkedRow> rows = {
      {"identity", {0, 0, 1}, {{0, 0}, {1, 1}, {127, 127}, {128, 128}, {254, 254}, {255, 255}}},
      {"contrast -1", {-1, 0, 1}, {{0, 64}, {64, 96}, {128, 128}, {192, 160}, {255, 192}}},
      {"contrast +1", {1, 0, 1}, {{64, 0}, {127, 28}, {128, 128}, {192, 255}}},
      {"brightness +1", {0, 1, 1}, {{0, 128}, {1, 129}, {64, 192}, {127, 255}, {200, 255}}},
      {"brightness -1", {0, -1, 1}, {{128, 0}, {192, 64}, {255, 127}}},
      {"gamma 0.5", {0, 0, 0.5f}, {{0, 0}, {64, 16}, {127, 63}, {128, 64}, {192, 145}, {255, 255}}},
      {"gamma max",
       {0, 0, 100.0f / 33.0f + 0.5f},
       {{0, 0}, {1, 53}, {64, 172}, {128, 210}, {192, 235}}},
  };
  return rows;
}

// Runs the canvas with `adjust` on one channel and identity on the others over a frame whose
// adjusted channel walks through the inputs; returns the frame.
testing::TPixels RunOnChannel(const ChannelAdjustment& adjust, int channel,
                              const std::vector<std::pair<uint32_t, uint32_t>>& values) {
  TRGBTexture frame;
  frame.SetSize(static_cast<int32_t>(values.size()), 1);
  for (size_t i = 0; i < values.size(); ++i) {
    // The other channels change from pixel to pixel and differ from each other (11, 81 and 55 at i
    // = 0), so a table applied to the wrong channel shows up. Byte 3 holds 0xA5 for the same
    // reason.
    const uint32_t other = static_cast<uint32_t>(37 * i + 11) & 0xFFu;
    uint32_t p = 0xA5000000u | MakePixel(other, other ^ 0x5A, other ^ 0x3C);
    const int shift = channel == kOverlayRed ? 16 : channel == kOverlayGreen ? 8 : 0;
    // Clears the tested byte before inserting the input; an input above 255 would spill into the
    // next channel.
    p = (p & ~(0xFFu << shift)) | (values[i].first << shift);
    frame.Image.Pixels[i] = p;
  }
  TRGBOverlayCanvas canvas;
  canvas.Texture = &frame;
  // Indexed by channel number, so this order has to agree with the kOverlay constants that choose
  // the shift above.
  ChannelAdjustment* slots[3] = {&canvas.Red, &canvas.Green, &canvas.Blue};
  *slots[channel] = adjust;
  canvas.Apply();
  return testing::Snapshot(frame);
}

TEST(OverlayCanvas, WorkedValuesHoldOnEveryChannelAndLeaveTheOthersAlone) {
  for (const auto& [level, flags] : CpuLevels()) {
    TCpuFlagScope scope(flags);
    for (const TWorkedRow& row : WorkedValues()) {
      for (int channel = 0; channel < 3; ++channel) {
        const testing::TPixels out = RunOnChannel(row.Adjustment, channel, row.Values);
        // Runs on the same input at the same level, so the two results may differ only in the
        // adjusted byte.
        const testing::TPixels identity = RunOnChannel(ChannelAdjustment{}, channel, row.Values);
        const int shift = channel == kOverlayRed ? 16 : channel == kOverlayGreen ? 8 : 0;
        for (size_t i = 0; i < row.Values.size(); ++i) {
          const uint32_t p = out.Pixels[i];
          SCOPED_TRACE(std::string(row.Name) + " level " + level + " channel " +
                       std::to_string(channel) + " input " + std::to_string(row.Values[i].first));
          EXPECT_EQ((p >> shift) & 0xFFu, row.Values[i].second);
          // Other channels and byte 3 as the identity leaves them (and the identity leaves all).
          EXPECT_EQ(p & ~(0xFFu << shift), identity.Pixels[i] & ~(0xFFu << shift));
        }
      }
    }
  }
}

TEST(OverlayCanvas, OutputLevelIsWhatApplyMakesOfEveryLevel) {
  std::vector<ChannelAdjustment> adjustments;
  for (const TWorkedRow& row : WorkedValues()) {
    adjustments.push_back(row.Adjustment);
    // Ties OutputLevel to the worked values first. Without this, the comparison with Apply below
    // would only show that the two agree, not that they are right.
    for (const auto& [in, out] : row.Values)
      EXPECT_EQ(TRGBOverlayCanvas::OutputLevel(static_cast<int>(in), row.Adjustment), out)
          << row.Name << " input " << in;
  }
  TRandom random(7);
  // Contrast and brightness cover -1..1 and gamma 0.5..3.53, in steps of 0.001; the fixed seed
  // gives the same 20 adjustments on each run.
  for (int i = 0; i < 20; ++i)
    adjustments.push_back({random.Range(-1000, 1000) / 1000.0f, random.Range(-1000, 1000) / 1000.0f,
                           0.5f + random.Range(0, 3030) / 1000.0f});
  TRGBTexture frame;
  frame.SetSize(256, 1);
  for (const ChannelAdjustment& adjustment : adjustments) {
    // Pixel v holds red level v. The ramp is rewritten for each adjustment because Apply leaves
    // its output in the frame.
    for (uint32_t v = 0; v < 256; ++v) frame.Image.Pixels[v] = MakePixel(v, 0, 0);
    TRGBOverlayCanvas canvas;
    canvas.Texture = &frame;
    canvas.Red = adjustment;
    canvas.Apply();
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(RedOf(frame.Image.Pixels[static_cast<size_t>(v)]),
                TRGBOverlayCanvas::OutputLevel(v, adjustment))
          << "input " << v << " contrast " << adjustment.Contrast << " brightness "
          << adjustment.Brightness << " gamma " << adjustment.Gamma;
  }
}

TEST(OverlayCanvas, IdentityChangesNoByteAndNoTextureIsHarmless) {
  TRGBTexture frame;
  // 217 pixels, an odd count that leaves a remainder after whole vectors, with random fourth bytes
  // so that a change to byte 3 is noticed as well.
  FillRandomFrame(frame, 31, 7, 5, /*fourthByte=*/true);
  const auto before = frame.Image.Pixels;
  TRGBOverlayCanvas canvas;
  canvas.Apply();  // no texture yet
  canvas.Texture = &frame;
  canvas.Apply();
  EXPECT_EQ(frame.Image.Pixels, before);
}

TEST(OverlayCanvas, ContrastLimitsAndOutOfRangeParametersGiveValidTables) {
  // +-1 and beyond are applied as +-0.99 (the float nearest); NaN contrast counts as -1.
  for (int i : {0, 64, 128, 200, 255}) {
    EXPECT_EQ(TRGBOverlayCanvas::ContrastEntry(i, 1.0f),
              TRGBOverlayCanvas::ContrastEntry(i, 0.99f));
    EXPECT_EQ(TRGBOverlayCanvas::ContrastEntry(i, 5.0f),
              TRGBOverlayCanvas::ContrastEntry(i, 0.99f));
    EXPECT_EQ(TRGBOverlayCanvas::ContrastEntry(i, -1.0f),
              TRGBOverlayCanvas::ContrastEntry(i, -0.99f));
    EXPECT_EQ(TRGBOverlayCanvas::ContrastEntry(i, std::nanf("")),
              TRGBOverlayCanvas::ContrastEntry(i, -0.99f));
  }
  // Contrast tables are not clamped: the clamp comes after the brightness offset.
  EXPECT_EQ(TRGBOverlayCanvas::ContrastEntry(0, 0.99f), -12672);
  // 128 + (0 - 128) / (1 - 0.5) = -128: a negative entry is kept as it is.
  EXPECT_EQ(TRGBOverlayCanvas::ContrastEntry(0, 0.5f), -128);
  // A gamma the dialog never sends still yields a table within 0..255, entry 0 always 0.
  const float inf = std::numeric_limits<float>::infinity();
  // With a negative gamma, the power of zero would be infinite, yet entry 0 must still be 0.
  for (float g : {0.0f, -1.0f, -0.25f, std::nanf(""), inf, 1e-30f}) {
    EXPECT_EQ(TRGBOverlayCanvas::GammaEntry(0, g), 0) << g;
  }
  EXPECT_EQ(TRGBOverlayCanvas::GammaEntry(255, -1.0f), 255);
  // The exponent 1 / -1 turns 1/255 into 255, far above the range, so the entry is clamped to 255.
  EXPECT_EQ(TRGBOverlayCanvas::GammaEntry(1, -1.0f), 255);
  // Zero gamma means an infinite exponent: a base below one, such as 254/255, falls to 0, while
  // 255/255 stays at one and keeps 255.
  EXPECT_EQ(TRGBOverlayCanvas::GammaEntry(254, 0.0f), 0);
  EXPECT_EQ(TRGBOverlayCanvas::GammaEntry(255, 0.0f), 255);
  EXPECT_EQ(TRGBOverlayCanvas::BrightnessOffset(std::nanf("")), 0);
  // Infinite brightness is held to a finite offset of 512 either way, which still pushes each
  // level from 0 to 255 to the end of the range.
  EXPECT_EQ(TRGBOverlayCanvas::BrightnessOffset(inf), 512);
  EXPECT_EQ(TRGBOverlayCanvas::BrightnessOffset(-inf), -512);
  EXPECT_EQ(TRGBOverlayCanvas::BrightnessOffset(0.5f / 128.0f), 0);  // 0.5 rounds to even
  // The line above rules out rounding halves up, and this one rules out truncation, which would
  // give 1.
  EXPECT_EQ(TRGBOverlayCanvas::BrightnessOffset(1.5f / 128.0f), 2);
}

TEST(OverlayCanvas, NewParametersTakeEffectWithTheNextApply) {
  TRGBTexture frame;
  frame.SetSize(2, 1);
  TRGBOverlayCanvas canvas;
  canvas.Texture = &frame;
  struct TStep {
    ChannelAdjustment Blue;
    uint32_t Expected;  // blue output for input 254
  };
  // The last three steps alternate between 0.0f and -0.0f. These compare equal as floats but give
  // opposite results for input 254 (0 and 255), so a check for changed parameters that used ==
  // would keep the old table and fail here.
  const TStep steps[] = {
      {{0, 1, 1}, 255},     {{0, 0, 1}, 254},  {{0, 0, 0.0f}, 0},
      {{0, 0, -0.0f}, 255}, {{0, 0, 0.0f}, 0},
  };
  for (const TStep& step : steps) {
    // Restores the input, since the previous step's Apply has overwritten it.
    frame.Fill(MakePixel(0, 0, 254));
    canvas.Blue = step.Blue;
    canvas.Apply();
    EXPECT_EQ(BlueOf(frame.Image.Pixels[1]), step.Expected) << step.Blue.Gamma;
  }
}

TEST(OverlayKernels, FastRoutinesMatchTheReference) {
  TRandom random(42);
  for (int trial = 0; trial < 40; ++trial) {
    TRGBOverlayCanvas canvas;
    // Braced initialisers are evaluated from left to right, so the three draws fall to the same
    // fields with every compiler and the sequence stays reproducible.
    auto randomAdjustment = [&] {
      return ChannelAdjustment{random.Range(-1000, 1000) / 1000.0f,
                               random.Range(-1000, 1000) / 1000.0f,
                               0.5f + random.Range(0, 3030) / 1000.0f};
    };
    canvas.Red = randomAdjustment();
    canvas.Green = randomAdjustment();
    canvas.Blue = randomAdjustment();
    canvas.Apply();  // builds the tables (no texture)
    TOverlayMaps maps;
    ComposeOverlayMaps(canvas.Tables, maps);
    // The first 20 trials take the lengths 1 to 20, to cover short runs and vector remainders; the
    // rest draw a length up to 2000.
    const size_t count = static_cast<size_t>(trial < 20 ? trial + 1 : random.Range(1, 2000));
    TRGBTexture frame;
    FillRandomFrame(frame, static_cast<int32_t>(count), 1, static_cast<uint32_t>(trial), true);
    // The routines work in place, so each one gets its own copy and frame stays the common source.
    std::vector<uint32_t> expected = frame.Image.Pixels;
    OverlayPixels_C(expected.data(), count, canvas.Tables);

    std::vector<uint32_t> lut = frame.Image.Pixels;
    OverlayPixels_Lut(lut.data(), count, maps);
    EXPECT_EQ(lut, expected) << "count " << count;
    // Every level (each Highway target, the AVX3 one with VBMI where the processor has it, and
    // the reference), the AVX3 level also without VBMI.
    std::vector<std::pair<std::string, uint32_t>> levels = CpuLevels();
    // The mask comes from the first entry, so this relies on the list starting with the AVX3 level
    // when VBMI is present.
    if (DetectedCpuFlags() & kCpuAVX512VBMI)
      levels.push_back({"AVX3 without VBMI", levels.front().second & ~uint32_t{kCpuAVX512VBMI}});
    for (const auto& [level, flags] : levels) {
      TCpuFlagScope scope(flags);
      for (size_t start : {0u, 1u}) {  // one pixel in: the vector loads are unaligned too
        // One word more than the pixels need: it lies behind them for start 0 and in front of them
        // for start 1.
        std::vector<uint32_t> wide(frame.Image.Pixels.size() + 1, 0xDEADBEEFu);
        std::copy(frame.Image.Pixels.begin(), frame.Image.Pixels.end(), wide.begin() + start);
        OverlayPixels(wide.data() + start, count, canvas.Tables, maps);
        EXPECT_EQ(std::vector<uint32_t>(wide.begin() + start, wide.begin() + start + count),
                  expected)
            << level << " count " << count << " start " << start;
        // The spare word must keep its marker, which catches a store that runs one pixel past the
        // end (start 0) or before the beginning (start 1).
        EXPECT_EQ(wide[start == 0 ? count : 0], 0xDEADBEEFu) << level << " count " << count;
      }
    }
  }
}

}  // namespace
}  // namespace orvista
