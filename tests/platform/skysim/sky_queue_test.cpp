// Ground truth end to end: frames of the sky simulator travel a real GStreamer pipeline into the
// processing queue, and what the queue makes of them is checked against what the simulator
// knows (hot pixels, the flat field, the noise model, the drift, the seeing of every frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/frame_processor.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_motion.h"
#include "platform/skysim/sky_renderer.h"
#include "platform/skysim/sky_sensor.h"
#include "recording_view.h"
#include "sky_pipeline.h"

namespace orvista::test {
namespace {

using skysim::TSkySettings;

constexpr int kW = 640, kH = 480, kFps = 60;

class SkyQueueTest : public ::testing::Test {
 protected:
  SkyQueueTest() : ErrorLabel(View), Queue(View, View, ErrorLabel) {
    Queue.ResizeProcessing(kW, kH);
    Queue.RebuildStackRing(1);
    skysim::TSkyRenderer renderer;
    TSkySettings s;
    s.Width = kW;
    s.Height = kH;
    renderer.Prepare(s);
    Sensor = renderer.Sensor();
    for (const auto& h : Sensor.HotPixels) Hot.insert(h.Index);
  }

  bool Switch(int32_t code, int32_t value) {
    bool accept = true;
    Queue.SetProcessingSwitch(code, value, accept);
    return accept;
  }

  // A pipeline with these source properties (set before it plays), in BGR unless told.
  std::unique_ptr<TSkyPipeline> Open(const std::function<void(GstElement*)>& props,
                                     const char* format = "BGR") {
    auto p = std::make_unique<TSkyPipeline>(format, kW, kH, kFps);
    props(p->Source());
    EXPECT_TRUE(p->Start());
    return p;
  }

  // Pulls n frames into the queue; calls after(frame) after each.
  void Feed(TSkyPipeline& p, int n, const std::function<void(const TEventFrame&)>& after = {}) {
    TEventFrame f;
    for (int k = 0; k < n; ++k) {
      ASSERT_TRUE(p.Pull(f)) << p.BusError();
      Queue.ProcessFrame(f.Width, f.Height, f.FourCC, f.Bytes.data(),
                         static_cast<uint32_t>(f.Bytes.size()));
      if (after) after(f);
    }
    ASSERT_TRUE(View.Errors.empty()) << View.Errors.front();
  }

  // Combines the next n frames by stacking (average) into DisplayFrame.
  void StackInto(TSkyPipeline& p, int n) {
    ASSERT_TRUE(Switch(kSwitchStackCount, n));
    ASSERT_TRUE(Switch(kSwitchStackFrames, 1));
    Feed(p, n);
    ASSERT_TRUE(Switch(kSwitchStackFrames, 0));
  }

  int Channel(const TRGBTexture& t, int x, int y, int shift = 8) const {
    return static_cast<int>((t.Data()[static_cast<size_t>(y) * kW + x] >> shift) & 0xFFu);
  }
  bool IsHot(int x, int y) const { return Hot.count(static_cast<uint32_t>(y * kW + x)) != 0; }

  TRecordingFrameView View;
  TCaptureErrorLabel ErrorLabel;
  TFrameProcessor Queue;
  skysim::TSensorMaps Sensor;
  std::set<uint32_t> Hot;
};

// A master dark (8 cap-on frames stacked) captured as the dark frame removes the hot pixels from
// a later exposure: before, each chosen hot pixel stands above its neighbours by at least half
// its modelled dark signal; after, by no more than 4 sigma of the shot noise of the two hot
// signals (light frame and master dark) plus 2 ADU for the background's own noise.
TEST_F(SkyQueueTest, DarkFrameRemovesTheHotPixels) {
  const double exposure = 20.0, gain = 5.0, g = gain * skysim::kAduPerElectronPerGain;
  auto dark = Open([&](GstElement* e) {
    g_object_set(e, "cap", TRUE, "seed", 21u, "exposure", exposure, "gain", gain, nullptr);
  });
  StackInto(*dark, 8);
  Queue.CaptureDarkFrame();
  dark.reset();

  // Hot pixels on the dark sky (away from the planet and its moons), not saturated, with a
  // signal that clearly stands out from the noise.
  struct Chosen {
    int x, y;
    double electrons;
  };
  std::vector<Chosen> chosen;
  for (const auto& h : Sensor.HotPixels) {
    const int x = static_cast<int>(h.Index % kW), y = static_cast<int>(h.Index / kW);
    const double e = h.Rate * exposure;
    if (x < 1 || y < 1 || x >= kW - 1 || y >= kH - 1 || std::abs(y - kH / 2) < 70) continue;
    if (e * g > 230.0 || e * g < 15.0) continue;
    chosen.push_back({x, y, e});
  }
  ASSERT_GE(chosen.size(), 10u);

  auto excess = [&](const Chosen& c) {
    std::vector<int> around;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx || dy) && !IsHot(c.x + dx, c.y + dy)) {
          around.push_back(Channel(Queue.DisplayFrame(), c.x + dx, c.y + dy));
        }
      }
    }
    std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
    return Channel(Queue.DisplayFrame(), c.x, c.y) - around[around.size() / 2];
  };
  auto light = Open([&](GstElement* e) {
    g_object_set(e, "seed", 22u, "exposure", exposure, "gain", gain, "seeing", 0.0, "drift", 0.0,
                 nullptr);
  });
  Feed(*light, 1);
  for (const Chosen& c : chosen) EXPECT_GE(excess(c), 0.5 * c.electrons * g) << c.x << "," << c.y;

  ASSERT_TRUE(Switch(kSwitchSubtractDark, 1));
  Feed(*light, 1);
  for (const Chosen& c : chosen) {
    const double sigma = g * std::sqrt(c.electrons * (1.0 + 1.0 / 8.0));
    EXPECT_LE(std::abs(excess(c)), 4.0 * sigma + 2.0) << c.x << "," << c.y;
  }
}

// Block means (16 x 16 pixels, hot pixels left out) of the green channel, and their spread as
// (max - min) / mean.
double BlockSpread(const TRGBTexture& t, const std::set<uint32_t>& hot, double* level = nullptr) {
  std::vector<double> means;
  for (int by = 0; by < kH / 16; ++by) {
    for (int bx = 0; bx < kW / 16; ++bx) {
      double sum = 0;
      int n = 0;
      for (int y = by * 16; y < by * 16 + 16; ++y) {
        for (int x = bx * 16; x < bx * 16 + 16; ++x) {
          if (hot.count(static_cast<uint32_t>(y * kW + x))) continue;
          sum += (t.Data()[static_cast<size_t>(y) * kW + x] >> 8) & 0xFF;
          ++n;
        }
      }
      means.push_back(sum / n);
    }
  }
  const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  const double mean = std::accumulate(means.begin(), means.end(), 0.0) / means.size();
  if (level) *level = mean;
  return (*hi - *lo) / mean;
}

// The calibration a user does: a master bias (cap on), a master flat through the same optics with
// the bias subtracted, then an evenly lit exposure at half the brightness. Uncorrected, the
// vignetting and dust leave its block means more than 25 % apart; corrected, they agree within
// 3 %. The bound: after stacking 8 frames a block mean's noise is below 0.2 %, and the flat's own
// noise and 8-bit rounding (under 1.5 % per pixel) average out over a block, so what is left is
// the rounding of the corrected 8-bit values near 127 and the edges of the dust rings.
TEST_F(SkyQueueTest, FlatFrameEvensTheIllumination) {
  auto props = [](bool cap, bool panel, unsigned seed, double gain) {
    return [=](GstElement* e) {
      g_object_set(e, "cap", cap, "flat-panel", panel, "seed", seed, "exposure", 20.0, "gain", gain,
                   nullptr);
    };
  };
  auto bias = Open(props(true, false, 31u, 5.0));
  StackInto(*bias, 8);
  Queue.CaptureBiasFrame();
  bias.reset();
  ASSERT_TRUE(Switch(kSwitchSubtractBias, 1));

  auto flat = Open(props(false, true, 32u, 5.0));
  StackInto(*flat, 8);
  Queue.CaptureFlatFrame();
  flat.reset();

  auto even = Open(props(false, true, 33u, 2.5));
  StackInto(*even, 8);
  EXPECT_GT(BlockSpread(Queue.DisplayFrame(), Hot), 0.25);

  ASSERT_TRUE(Switch(kSwitchFlatCorrection, 1));
  StackInto(*even, 8);
  double level = 0;
  EXPECT_LT(BlockSpread(Queue.DisplayFrame(), Hot, &level), 0.03);
  EXPECT_NEAR(level, 127.5, 6.0);  // half the flat's light maps to half of full scale
}

// Temporal noise of the dark sky in the stacked result: the difference of two consecutive stacked
// frames cancels the fixed pattern and leaves sqrt(2) x the noise. Stacking N frames must lower it
// by sqrt(N) within 15 %: the estimate over ~80 000 values is good to 0.5 %, and the 8-bit
// rounding of each stacked result (1/12 ADU^2) costs 4 % at N = 16 with a 4 ADU single-frame noise.
TEST_F(SkyQueueTest, StackingLowersTheNoiseBySquareRootOfN) {
  auto sky = Open([](GstElement* e) {
    g_object_set(e, "seed", 41u, "gain", 20.0, "seeing", 0.0, "drift", 0.0, nullptr);
  });
  auto noise = [&](int n) {
    TRGBTexture first;
    first.SetSize(kW, kH);
    StackInto(*sky, n);
    std::copy(Queue.DisplayFrame().Data(), Queue.DisplayFrame().Data() + kW * kH, first.Data());
    StackInto(*sky, n);
    std::vector<double> d;
    for (int y = 10; y < 150; ++y) {
      for (int x = 10; x < kW - 10; ++x) {
        if (IsHot(x, y)) continue;
        for (int shift : {0, 8, 16})
          d.push_back(Channel(first, x, y, shift) - Channel(Queue.DisplayFrame(), x, y, shift));
      }
    }
    const double mean = std::accumulate(d.begin(), d.end(), 0.0) / d.size();
    double ss = 0;
    for (double v : d) ss += (v - mean) * (v - mean);
    return std::sqrt(ss / (d.size() - 1) / 2.0);
  };
  const double one = noise(1);
  EXPECT_GT(one, 3.0);  // enough noise to measure, far from the clamp at 0
  for (int n : {4, 16}) {
    const double stacked = noise(n);
    EXPECT_NEAR(one / stacked, std::sqrt(n), 0.15 * std::sqrt(n)) << n << " frames";
  }
}

// Tracking with image drift while the mount drifts (20 pixels per second at 60 frames/s, steady
// air): the tracker finds the 64 x 64 window over the planet's storm and moon shadow where the
// simulator put it, to within one pixel, and the drifted picture keeps the planet where it was
// selected (its brightness-weighted centre moves less than one pixel).
TEST_F(SkyQueueTest, TrackingHoldsTheTargetWhileTheSceneDrifts) {
  TSkySettings s;
  s.Width = kW;
  s.Height = kH;
  s.FramesPerSecond = kFps;
  s.Seeing = 0.0;
  s.Drift = 20.0;
  s.Seed = 61;
  auto sky = Open([&](GstElement* e) {
    g_object_set(e, "seed", s.Seed, "seeing", s.Seeing, "drift", s.Drift, nullptr);
  });
  auto centre = [&](double& cx, double& cy) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 150; y < 330; ++y) {
      for (int x = 230; x < 410; ++x) {
        const double v = Channel(Queue.DisplayFrame(), x, y);
        if (v < 60 || IsHot(x, y)) continue;
        sum += v;
        sx += v * x;
        sy += v * y;
      }
    }
    cx = sx / sum;
    cy = sy / sum;
  };
  TEventFrame first;
  Feed(*sky, 1, [&](const TEventFrame& f) { first = f; });
  const skysim::TFrameMotion m0 = skysim::MotionForFrame(s, first.FrameNumber);
  ASSERT_TRUE(Queue.SelectTarget(288, 208));
  double cx0, cy0;
  centre(cx0, cy0);
  ASSERT_TRUE(Switch(kSwitchTrackTarget, 1));
  ASSERT_TRUE(Switch(kSwitchDriftImage, 1));
  int moved = 0;
  Feed(*sky, 90, [&](const TEventFrame& f) {
    const skysim::TFrameMotion m = skysim::MotionForFrame(s, f.FrameNumber);
    const int dx = m.OffsetX() - m0.OffsetX(), dy = m.OffsetY() - m0.OffsetY();
    moved = std::max(moved, std::abs(dx) + std::abs(dy));
    EXPECT_NEAR(Queue.Tracker().TargetX, 288 + dx, 1) << "frame " << f.FrameNumber;
    EXPECT_NEAR(Queue.Tracker().TargetY, 208 + dy, 1) << "frame " << f.FrameNumber;
    double cx, cy;
    centre(cx, cy);
    EXPECT_NEAR(cx, cx0, 1.0) << "frame " << f.FrameNumber;
    EXPECT_NEAR(cy, cy0, 1.0) << "frame " << f.FrameNumber;
  });
  EXPECT_GE(moved, 25);  // the scene really drifted by tens of pixels
}

// Low-focus discard under poor seeing on the detailed lunar terminator: the queue keeps a frame
// only when its focus is near the best so far, so the frames it keeps must be the sharp ones the
// simulator made (a lower blur level than the frames it drops), and never the blurriest.
TEST_F(SkyQueueTest, DiscardingLowFocusKeepsTheSharperFrames) {
  TSkySettings s;
  s.Width = kW;
  s.Height = kH;
  s.FramesPerSecond = kFps;
  s.Scene = skysim::TSkyScene::LunarTerminator;
  s.Seeing = 3.0;
  s.Drift = 0.0;
  s.Seed = 71;
  auto sky = Open([&](GstElement* e) {
    g_object_set(e, "scene", 2, "seed", s.Seed, "seeing", s.Seeing, "drift", s.Drift, nullptr);
  });
  ASSERT_TRUE(Switch(kSwitchDiscardLowFocus, 1));
  std::vector<uint32_t> shown(Queue.DisplayFrame().Data(), Queue.DisplayFrame().Data() + kW * kH);
  std::vector<int> kept, dropped;
  Feed(*sky, 120, [&](const TEventFrame& f) {
    const int level = skysim::MotionForFrame(s, f.FrameNumber).BlurLevel;
    const bool changed = !std::equal(shown.begin(), shown.end(), Queue.DisplayFrame().Data());
    (changed ? kept : dropped).push_back(level);
    if (changed)
      std::copy(Queue.DisplayFrame().Data(), Queue.DisplayFrame().Data() + kW * kH, shown.begin());
  });
  ASSERT_GE(kept.size(), 5u);
  ASSERT_GE(dropped.size(), 20u);
  auto mean = [](const std::vector<int>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  };
  // This seed gives 20 kept frames of mean level 1.5 against 100 dropped of 2.8; a discard that
  // ignored focus would keep frames of the overall mean, one that kept the wrong ones more.
  EXPECT_LT(mean(kept), mean(dropped) - 0.75);
  const int worst = *std::max_element(dropped.begin(), dropped.end());
  EXPECT_LT(*std::max_element(kept.begin() + 1, kept.end()), worst);
}

// Every format reaches the queue with the right pixels: BGR exactly as rendered; YUY2 and I420
// within what their shared chroma allows. Luma is carried per pixel, so the grey of all but a
// handful of decoded pixels (where shared chroma drives a channel into the clamp) is within 2 of
// the truth (rounding of the two conversions); colour is shared by
// 2 (YUY2) or 4 (I420) pixels, so a channel can differ where neighbours differ in colour, but on
// average by less than 2 ADU at this low noise, and a swapped or misplaced plane would miss by
// tens.
TEST_F(SkyQueueTest, EveryFormatReachesTheQueueWithTheRightPixels) {
  TSkySettings s;
  s.Width = kW;
  s.Height = kH;
  s.FramesPerSecond = kFps;
  s.Gain = 2.0;
  s.ExposureMs = 50.0;
  s.Seed = 81;
  skysim::TSkyRenderer renderer;
  skysim::TSkyFrame truth;
  for (const char* format : {"BGR", "YUY2", "I420"}) {
    SCOPED_TRACE(format);
    auto sky = Open(
        [&](GstElement* e) {
          g_object_set(e, "seed", s.Seed, "gain", s.Gain, "exposure", s.ExposureMs, nullptr);
        },
        format);
    TEventFrame frame;
    Feed(*sky, 1, [&](const TEventFrame& f) { frame = f; });
    renderer.Render(s, frame.FrameNumber, truth);
    size_t greyOff = 0;
    double channelError = 0;
    bool exact = true;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t* t = truth.Bgr.data() + 3 * (static_cast<size_t>(y) * kW + x);
        const int b = Channel(Queue.DisplayFrame(), x, y, 0),
                  g = Channel(Queue.DisplayFrame(), x, y, 8),
                  r = Channel(Queue.DisplayFrame(), x, y, 16);
        exact = exact && b == t[0] && g == t[1] && r == t[2];
        const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
        const double trueGrey = 0.299 * t[2] + 0.587 * t[1] + 0.114 * t[0];
        greyOff += std::abs(grey - trueGrey) > 2.0;
        channelError += std::abs(b - t[0]) + std::abs(g - t[1]) + std::abs(r - t[2]);
      }
    }
    channelError /= 3.0 * kW * kH;
    if (std::string(format) == "BGR") {
      EXPECT_TRUE(exact);
    } else {
      EXPECT_LT(greyOff, static_cast<size_t>(kW * kH / 10000));  // where a channel hit the clamp
      EXPECT_LT(channelError, 2.0);
    }
  }
}

// Monochrome frames carry the renderer's levels and the queue shows them exactly as grey (16-bit
// at the default shift, the top byte: level * 257 >> 8 is the level). A code the queue has no
// decoder for still says "FOURCC NOT SUPPORTED" without touching the picture, and the next frame
// is shown again.
TEST_F(SkyQueueTest, MonochromeFramesShowTheirLevelsAndUnknownCodesAreStillRefused) {
  TSkySettings s;
  s.Width = kW;
  s.Height = kH;
  s.FramesPerSecond = kFps;
  s.Seed = 4;
  skysim::TSkyRenderer renderer;
  skysim::TSkyFrame truth;
  for (const char* format : {"GRAY8", "GRAY16_LE"}) {
    SCOPED_TRACE(format);
    const bool wide = std::string(format) == "GRAY16_LE";
    auto mono = Open([&](GstElement* e) { g_object_set(e, "seed", s.Seed, nullptr); }, format);
    TEventFrame f;
    ASSERT_TRUE(mono->Pull(f)) << mono->BusError();
    renderer.Render(s, f.FrameNumber, truth);
    std::vector<uint8_t> expected(static_cast<size_t>(kW) * kH * (wide ? 2u : 1u));
    if (wide) {
      skysim::PackGray16(truth, {expected.data(), 2 * kW});
    } else {
      skysim::PackGray8(truth, {expected.data(), kW});
    }
    EXPECT_TRUE(f.Bytes == expected);
    // 8-bit mono arrives as "GREY", 16-bit as "Y16 ", the capture drivers' codes.
    EXPECT_EQ(f.FourCC, wide ? kFourCC_Y16 : kFourCC_GREY);
    Queue.ProcessFrame(f.Width, f.Height, f.FourCC, f.Bytes.data(),
                       static_cast<uint32_t>(f.Bytes.size()));
    EXPECT_FALSE(View.CaptureErrorShown) << View.CaptureError;
    size_t wrong = 0;
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) {
      const uint8_t* p = truth.Bgr.data() + 3 * i;
      wrong += Queue.DisplayFrame().Image.Pixels[i] != skysim::GrayOf(p[2], p[1], p[0]) * 0x010101u;
    }
    EXPECT_EQ(wrong, 0u);
  }
  const TPixelData shown = Queue.DisplayFrame().Image.Pixels;
  const std::vector<uint8_t> y10(static_cast<size_t>(kW) * kH * 2, 0x40);
  Queue.ProcessFrame(kW, kH, MakeFourCC('Y', '1', '0', ' '), y10.data(),
                     static_cast<uint32_t>(y10.size()));
  EXPECT_TRUE(View.CaptureErrorShown);
  EXPECT_EQ(View.CaptureError.rfind("FOURCC NOT SUPPORTED: (0x20303159)Y10 .", 0), 0u)
      << View.CaptureError;
  EXPECT_EQ(Queue.DisplayFrame().Image.Pixels, shown);
  auto colour = Open([&](GstElement* e) { g_object_set(e, "seed", s.Seed, nullptr); });
  Feed(*colour, 1);
  EXPECT_FALSE(View.CaptureErrorShown);
}

}  // namespace
}  // namespace orvista::test
