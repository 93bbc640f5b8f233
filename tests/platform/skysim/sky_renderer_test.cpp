// The sky renderer alone: determinism, the camera model's noise and dark signal, the exposure
// kernels, seeing and drift over time, and the output formats.
#include "platform/skysim/sky_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "image/cpu_flags.h"
#include "platform/skysim/sky_exposure.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_motion.h"
#include "platform/skysim/sky_sensor.h"

namespace orvista::skysim {
namespace {

TSkySettings Small(TSkyScene scene = TSkyScene::Planet) {
  TSkySettings s;
  s.Scene = scene;
  s.Width = 320;
  s.Height = 240;
  return s;
}

TEST(SkyRendererTest, FramesDependOnlyOnSettingsAndFrameNumber) {
  for (TSkyScene scene : {TSkyScene::Planet, TSkyScene::DoubleStar, TSkyScene::LunarTerminator}) {
    SCOPED_TRACE(static_cast<int>(scene));
    const TSkySettings s = Small(scene);
    TSkyRenderer inOrder, direct;
    TSkyFrame a, b, other;
    for (uint64_t k = 0; k <= 6; ++k) inOrder.Render(s, k, a);
    direct.Render(s, 6, b);
    EXPECT_EQ(a.Bgr, b.Bgr);  // no state carried from frame to frame

    direct.Render(s, 7, other);
    EXPECT_NE(other.Bgr, b.Bgr);
    TSkySettings reseeded = s;
    reseeded.Seed = 2;
    direct.Render(reseeded, 6, other);
    EXPECT_NE(other.Bgr, b.Bgr);
    direct.Render(s, 6, other);  // back to the first seed: the same frame again
    EXPECT_EQ(other.Bgr, b.Bgr);
  }
}

TEST(SkyRendererTest, SizeZeroGivesAnEmptyFrame) {
  TSkySettings s = Small();
  s.Width = 0;
  TSkyRenderer r;
  TSkyFrame f;
  r.Render(s, 0, f);
  EXPECT_TRUE(f.Bgr.empty());
}

// The vector body must give the reference's bytes at every Highway target: random spans of every
// length around the vector widths, signals from black to far beyond saturation, and both noise
// extremes.
TEST(SkyExposureTest, VectorBodyMatchesReferenceAtEveryTarget) {
  const TExposeParams p{0.37f, 0.08f, 12.25f, 0.0417f, 0.6f, 10.5f};
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    std::mt19937 rng(7);
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 64u, 65u, 641u}) {
      std::vector<uint16_t> src(3 * n);
      std::vector<float> flat(n);
      std::vector<int8_t> noise(3 * n);
      for (auto& v : src) v = static_cast<uint16_t>(rng() % 65536);
      for (auto& v : flat) v = 0.5f + (rng() % 1000) / 1999.0f;
      for (auto& v : noise) v = static_cast<int8_t>(static_cast<int>(rng() % 256) - 128);
      src[0] = 0;
      noise[0] = -128;
      noise[3 * n - 1] = 127;
      std::vector<uint8_t> ref(3 * n), vec(3 * n, 0xAA);
      ExposeSpan_C(src.data(), flat.data(), noise.data(), n, p, ref.data());
      ExposeSpan(src.data(), flat.data(), noise.data(), n, p, vec.data());
      EXPECT_EQ(ref, vec) << level.Name << ", n = " << n;
    }
  }
}

TEST(SkyExposureTest, RoundsHalfUpAndClamps) {
  const TExposeParams p{1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f};
  EXPECT_EQ(ExposeValue(0.0f, 0.0f, p), 0);
  EXPECT_EQ(ExposeValue(2.49f, 0.0f, p), 2);
  EXPECT_EQ(ExposeValue(2.5f, 0.0f, p), 3);
  EXPECT_EQ(ExposeValue(300.0f, 0.0f, p), 255);
  EXPECT_EQ(ExposeValue(4.0f, -10.0f, p), 0);  // 4 - 2 * 10 is clamped to black
}

// Mean and standard deviation of a channel over a centred box of a frame.
struct TStats {
  double Mean, Sigma;
};
TStats BoxStats(const std::vector<double>& v) {
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  return {mean, std::sqrt(ss / (v.size() - 1))};
}

// Temporal noise of a flat-panel exposure against the camera model: photon noise sqrt(e) and
// read noise in quadrature, times the gain. Differences of two frames cancel the fixed pattern
// (vignetting, dust); their spread is sqrt(2) times one frame's noise. Over 1600 pixel values the
// estimate of sigma is good to about 2.5 %; with quantisation (1/12 ADU^2) 8 % is safe.
TEST(SkyRendererTest, NoiseFollowsExposureAndGain) {
  struct Case {
    double exposure, gain;
  };
  for (const Case c : {Case{2.0, 2.0}, Case{2.0, 8.0}, Case{8.0, 2.0}, Case{0.5, 30.0}}) {
    SCOPED_TRACE(testing::Message() << c.exposure << " ms, gain " << c.gain);
    TSkySettings s = Small();
    s.FlatPanel = true;
    s.ExposureMs = c.exposure;
    s.Gain = c.gain;
    TSkyRenderer r;
    TSkyFrame a, b;
    r.Render(s, 0, a);
    r.Render(s, 1, b);
    const TSensorMaps& maps = r.Sensor();
    std::vector<double> diff;
    double expectedVar = 0;
    for (int y = 100; y < 140; ++y) {
      for (int x = 140; x < 180; ++x) {
        const size_t i = static_cast<size_t>(y) * s.Width + x;
        const bool hot = std::any_of(maps.HotPixels.begin(), maps.HotPixels.end(),
                                     [&](const THotPixel& h) { return h.Index == i; });
        if (hot) continue;
        diff.push_back(double(a.Bgr[3 * i + 1]) - b.Bgr[3 * i + 1]);
        const double e = kFlatPanelRadiance * kElectronsPerMs * c.exposure * maps.Flat[i] +
                         kBaseDarkRate * c.exposure;
        const double g = c.gain * kAduPerElectronPerGain;
        expectedVar += g * g * (e + kReadNoiseElectrons * kReadNoiseElectrons) + 1.0 / 12.0;
      }
    }
    const double expected = std::sqrt(expectedVar / diff.size());
    const TStats d = BoxStats(diff);
    EXPECT_NEAR(d.Sigma / std::sqrt(2.0), expected, 0.08 * expected);
    EXPECT_NEAR(d.Mean, 0.0, 4.0 * d.Sigma / std::sqrt(diff.size()));
  }
}

// With the cap on only the dark signal remains: the black level everywhere except at the hot
// pixels, which grow with the exposure as black level + rate x exposure x gain (averaged over
// frames to within a few ADU of the model).
TEST(SkyRendererTest, CapOnShowsHotPixelsGrowingWithExposure) {
  TSkySettings s = Small();
  s.LensCap = true;
  TSkyRenderer r;
  TSkyFrame f;
  r.Render(s, 0, f);
  const TSensorMaps& maps = r.Sensor();
  ASSERT_GE(maps.HotPixels.size(), 5u);
  std::vector<double> ordinary;
  for (size_t i = 0; i < f.Bgr.size(); i += 3 * 97) ordinary.push_back(f.Bgr[i + 2]);
  const TStats bg = BoxStats(ordinary);
  EXPECT_NEAR(bg.Mean, kBlackLevel, 0.3);

  for (double exposure : {10.0, 40.0}) {
    s.ExposureMs = exposure;
    std::vector<double> sum(maps.HotPixels.size(), 0.0);
    constexpr int kFrames = 8;
    for (int k = 0; k < kFrames; ++k) {
      r.Render(s, static_cast<uint64_t>(k), f);
      for (size_t h = 0; h < maps.HotPixels.size(); ++h)
        sum[h] += f.Bgr[3 * maps.HotPixels[h].Index];
    }
    for (size_t h = 0; h < maps.HotPixels.size(); ++h) {
      const double e = maps.HotPixels[h].Rate * exposure;
      const double g = s.Gain * kAduPerElectronPerGain;
      const double model = std::min(255.0, kBlackLevel + e * g);
      const double sigma = g * std::sqrt(e + kReadNoiseElectrons * kReadNoiseElectrons);
      if (model >= 250.0) continue;  // saturated
      EXPECT_NEAR(sum[h] / kFrames, model, 4.0 * sigma / std::sqrt(kFrames) + 0.5)
          << "hot pixel " << maps.HotPixels[h].Index << " at " << exposure << " ms";
    }
  }
}

// The planet at rest sits in the middle of the frame; drift and image motion move it by exactly
// the frame's offset. Its brightness-weighted centre, taken in a window around the disc (no
// moons, no hot pixels), follows to within a quarter pixel: the vignetting's slope across the
// disc and the noise shift it by a few hundredths.
TEST(SkyRendererTest, SceneMovesByTheFrameOffset) {
  TSkySettings s = Small();
  s.Seeing = 3.0;
  s.Drift = 20.0;
  TSkyRenderer r;
  TSkyFrame f;
  auto centroid = [&](int cx, int cy, double& mx, double& my) {
    const TSensorMaps& maps = r.Sensor();
    double sum = 0, sx = 0, sy = 0;
    for (int y = cy - 34; y <= cy + 34; ++y) {
      for (int x = cx - 34; x <= cx + 34; ++x) {
        const size_t i = static_cast<size_t>(y) * f.Width + x;
        const bool hot = std::any_of(maps.HotPixels.begin(), maps.HotPixels.end(),
                                     [&](const THotPixel& h) { return h.Index == i; });
        const double v = f.Bgr[3 * i + 1];
        if (hot || v < 60) continue;
        sum += v;
        sx += v * x;
        sy += v * y;
      }
    }
    mx = sx / sum;
    my = sy / sum;
  };
  for (uint64_t k : {0u, 45u, 90u}) {
    SCOPED_TRACE(k);
    TSkySettings still = s;
    still.Seeing = 0.0;
    still.Drift = 0.0;
    TSkySettings moving = s;
    moving.Seeing = 0.0;  // moving but unblurred: blur would clip differently at the threshold
    const TFrameMotion m = MotionForFrame(moving, k);
    if (k != 0) {
      ASSERT_GT(std::abs(m.OffsetX()) + std::abs(m.OffsetY()), 3);
    }
    double x0, y0, x1, y1;
    r.Render(still, k, f);
    centroid(s.Width / 2, s.Height / 2, x0, y0);
    EXPECT_NEAR(x0, s.Width / 2.0 - 0.5, 0.25);
    EXPECT_NEAR(y0, s.Height / 2.0 - 0.5, 0.25);
    r.Render(moving, k, f);
    centroid(s.Width / 2 + m.OffsetX(), s.Height / 2 + m.OffsetY(), x1, y1);
    EXPECT_NEAR(x1 - x0, m.OffsetX(), 0.25);
    EXPECT_NEAR(y1 - y0, m.OffsetY(), 0.25);
  }
}

TEST(SkyMotionTest, SteadyAirAndStillMountDoNotMove) {
  TSkySettings s;
  s.Seeing = 0.0;
  s.Drift = 0.0;
  for (uint64_t k = 0; k < 2000; k += 7) {
    const TFrameMotion m = MotionForFrame(s, k);
    EXPECT_EQ(m.BlurLevel, 0);
    EXPECT_EQ(m.OffsetX(), 0);
    EXPECT_EQ(m.OffsetY(), 0);
  }
}

// Ordinary seeing: a minority of sharp frames, most blurred, blur that changes from frame to
// frame, and image motion within the margin the scene layers are built with.
TEST(SkyMotionTest, SeeingGivesSomeSharpFramesAndMostlySoftOnes) {
  TSkySettings s;
  s.Seeing = 2.0;
  s.Drift = 0.0;
  int sharp = 0, changes = 0, last = -1;
  constexpr int kFrames = 3000;
  for (uint64_t k = 0; k < kFrames; ++k) {
    const TFrameMotion m = MotionForFrame(s, k);
    sharp += m.BlurLevel == 0;
    changes += last >= 0 && m.BlurLevel != last;
    last = m.BlurLevel;
    ASSERT_LE(std::abs(m.OffsetX()) + std::abs(m.OffsetY()), MaxDisplacement(s.Width, s.Height));
  }
  EXPECT_GT(sharp, kFrames / 50);
  EXPECT_LT(sharp, kFrames / 3);
  EXPECT_GT(changes, kFrames / 20);
}

// The mount drifts at the set speed: over the first second (before the periodic error turns) the
// target moves Drift pixels at 480 lines, and 2.25 times as far at 1080 lines.
TEST(SkyMotionTest, DriftMovesAtTheSetSpeed) {
  for (int height : {480, 1080}) {
    TSkySettings s;
    s.Seeing = 0.0;
    s.Drift = 10.0;
    s.Width = height * 4 / 3;
    s.Height = height;
    s.FramesPerSecond = 30.0;
    const TFrameMotion a = MotionForFrame(s, 0), b = MotionForFrame(s, 30);
    const double moved = std::hypot(b.DriftX - a.DriftX, b.DriftY - a.DriftY);
    EXPECT_NEAR(moved, 10.0 * height / 480.0, 1.0) << height;
  }
}

// Known colours through the converters: white, black, pure red and pure blue, checked against
// the studio-range values (16..235 luma, 128 neutral chroma) and the full-range mono levels.
TEST(SkyFormatsTest, ConvertersWriteKnownValuesIntoStridedPlanes) {
  TSkyFrame f;
  f.Width = 4;
  f.Height = 2;
  // Row 0: white, white, red, red; row 1: black, black, blue, blue (B, G, R bytes).
  f.Bgr = {255, 255, 255, 255, 255, 255, 0,   0, 255, 0,   0, 255,
           0,   0,   0,   0,   0,   0,   255, 0, 0,   255, 0, 0};
  std::vector<uint8_t> yuy2(2 * 12, 0xEE);
  PackYUY2(f, {yuy2.data(), 12});
  const std::vector<uint8_t> row0{235, 128, 235, 128, 82, 90, 82, 240};
  const std::vector<uint8_t> row1{16, 128, 16, 128, 41, 240, 41, 110};
  EXPECT_EQ(std::vector<uint8_t>(yuy2.begin(), yuy2.begin() + 8), row0);
  EXPECT_EQ(std::vector<uint8_t>(yuy2.begin() + 8, yuy2.begin() + 12),
            std::vector<uint8_t>(4, 0xEE));  // row padding untouched
  EXPECT_EQ(std::vector<uint8_t>(yuy2.begin() + 12, yuy2.begin() + 20), row1);

  std::vector<uint8_t> y(2 * 8, 0xEE), u(4, 0xEE), v(4, 0xEE);
  PackI420(f, {y.data(), 8}, {u.data(), 4}, {v.data(), 4});
  EXPECT_EQ(std::vector<uint8_t>(y.begin(), y.begin() + 4),
            (std::vector<uint8_t>{235, 235, 82, 82}));
  EXPECT_EQ(std::vector<uint8_t>(y.begin() + 8, y.begin() + 12),
            (std::vector<uint8_t>{16, 16, 41, 41}));
  // Left block: white over black = mid grey, neutral; right block: red over blue.
  EXPECT_EQ(u[0], 128);
  EXPECT_EQ(v[0], 128);
  EXPECT_EQ(u[1], 165);
  EXPECT_EQ(v[1], 175);
  EXPECT_EQ(u[2], 0xEE);  // beyond the chroma width: untouched

  std::vector<uint8_t> bgr(2 * 16, 0xEE);
  PackBGR(f, {bgr.data(), 16});
  EXPECT_TRUE(std::equal(f.Bgr.begin(), f.Bgr.begin() + 12, bgr.begin()));
  EXPECT_TRUE(std::equal(f.Bgr.begin() + 12, f.Bgr.end(), bgr.begin() + 16));

  // Monochrome: full-range luma (white 255, red 77, blue 29), 16 bits as the level times 257.
  std::vector<uint8_t> gray(2 * 6, 0xEE);
  PackGray8(f, {gray.data(), 6});
  EXPECT_EQ(gray, (std::vector<uint8_t>{255, 255, 77, 77, 0xEE, 0xEE, 0, 0, 29, 29, 0xEE, 0xEE}));
  std::vector<uint8_t> wide(2 * 10, 0xEE);
  PackGray16(f, {wide.data(), 10});
  EXPECT_EQ(wide, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 77, 77, 77, 77, 0xEE, 0xEE,  //
                                        0,    0,    0,    0,    29, 29, 29, 29, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace orvista::skysim
