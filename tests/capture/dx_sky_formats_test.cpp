// Every raw and compressed format end to end with ground truth: the sky simulator as the
// camera-graph source's device, the format picked through "Video Capture Pin" (640 x 480 at
// 100 frames/s, so the camera cycles its loop of pre-rendered frames), each frame event into the
// processing queue, and the queue's work frame compared with what the simulator rendered.
//
// Which frame arrived: the test packs the loop's frames itself from the same renderer and finds
// the one whose bytes the frame event carries (exactly, the JPEG's compressed bytes included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/dx_video_source.h"
#include "dx_test_support.h"
#include "image/fourcc.h"
#include "image/semiplanar_decoders.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/frame_processor.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_loop.h"
#include "platform/skysim/sky_plugin.h"
#include "platform/skysim/sky_renderer.h"
#include "record/recording_session.h"
#include "record_test_support.h"
#include "recording_view.h"

namespace orvista::test {
namespace {

using skysim::TSkyFormat;

constexpr int32_t kW = 640, kH = 480;

// How the work frame must agree with the rendered frame.
enum class TCheck {
  Exact,       // every pixel as the format's own decoding of the truth (lossless)
  Mosaic,      // each pixel's own filter colour exact, the interpolated ones close
  Compressed,  // close on average, no pixel far off
};

struct TFormatCase {
  const char* Name;
  TSkyFormat Format;
  uint32_t Code;         // the frame event's code
  const char* CapsPart;  // what the chosen pin format's caps contain
  TCheck Check;
};

const TFormatCase kCases[] = {
    {"NV12", TSkyFormat::NV12, kFourCC_NV12, "format=(string)NV12", TCheck::Exact},
    {"NV21", TSkyFormat::NV21, kFourCC_NV21, "format=(string)NV21", TCheck::Exact},
    {"GRAY8", TSkyFormat::GRAY8, kFourCC_GREY, "format=(string)GRAY8", TCheck::Exact},
    {"GRAY16_LE", TSkyFormat::GRAY16, kFourCC_Y16, "format=(string)GRAY16_LE", TCheck::Exact},
    {"JPEG 4:2:2", TSkyFormat::MJPG422, kFourCC_MJPG, "YCbCr-4:2:2", TCheck::Compressed},
    {"JPEG 4:2:0", TSkyFormat::MJPG420, kFourCC_MJPG, "YCbCr-4:2:0", TCheck::Compressed},
    {"bggr", TSkyFormat::BGGR8, kFourCC_BGGR8, "format=(string)bggr,", TCheck::Mosaic},
    {"gbrg", TSkyFormat::GBRG8, kFourCC_GBRG8, "format=(string)gbrg,", TCheck::Mosaic},
    {"grbg", TSkyFormat::GRBG8, kFourCC_GRBG8, "format=(string)grbg,", TCheck::Mosaic},
    {"rggb", TSkyFormat::RGGB8, kFourCC_RGGB8, "format=(string)rggb,", TCheck::Mosaic},
    {"bggr16le", TSkyFormat::BGGR16, kFourCC_BGGR16, "format=(string)bggr16le", TCheck::Mosaic},
    {"gbrg16le", TSkyFormat::GBRG16, kFourCC_GBRG16, "format=(string)gbrg16le", TCheck::Mosaic},
    {"grbg16le", TSkyFormat::GRBG16, kFourCC_GRBG16, "format=(string)grbg16le", TCheck::Mosaic},
    {"rggb16le", TSkyFormat::RGGB16, kFourCC_RGGB16, "format=(string)rggb16le", TCheck::Mosaic},
};

class SkyFormatsThroughTheCameraGraph : public ::testing::TestWithParam<TFormatCase> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gstgraph::EnsureGstRuntime());
    ASSERT_TRUE(skysim::RegisterSkySimulator());
  }

  SkyFormatsThroughTheCameraGraph() : ErrorLabel(View), Queue(View, View, ErrorLabel) {
    Settings.Width = kW;
    Settings.Height = kH;
    Settings.FramesPerSecond = 100;
  }

  // The rendered frame k of the loop (made once per test).
  const skysim::TSkyFrame& Truth(int32_t k) {
    auto it = Rendered.find(k);
    if (it != Rendered.end()) return it->second;
    skysim::TSkyFrame& f = Rendered[k];
    Renderer.Render(Settings, static_cast<uint64_t>(k), f);
    return f;
  }

  // The loop frame whose packed bytes the event carries, or -1.
  int32_t FindFrame(TSkyFormat format, const uint8_t* data, uint32_t size) {
    const skysim::TPackedLayout layout = skysim::PackedLayout(format, kW, kH);
    const int32_t count = skysim::SkyLoopFrameCount(layout.FrameBytes);
    std::vector<uint8_t> packed(layout.FrameBytes);
    for (int32_t k = 0; k < count; ++k) {
      const size_t bytes = skysim::PackFrame(Truth(k), format, packed.data());
      if (bytes == size && std::memcmp(packed.data(), data, size) == 0) return k;
    }
    return -1;
  }

  skysim::TSkySettings Settings;
  skysim::TSkyRenderer Renderer;
  std::map<int32_t, skysim::TSkyFrame> Rendered;
  TRecordingFrameView View;
  TCaptureErrorLabel ErrorLabel;
  TFrameProcessor Queue;
};

int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFFu); }

TEST_P(SkyFormatsThroughTheCameraGraph, TheWorkFrameShowsTheRenderedSky) {
  const TFormatCase& c = GetParam();
  TzelDXVideoAquisitionLayer source;
  std::vector<std::string> errors;
  source.SetOnError([&](const std::string& m) { errors.push_back(m); });
  source.RefreshDevices();
  const int32_t device = source.FindDevice("Orvista Sky Simulator");
  ASSERT_GE(device, 0);
  std::string chosenCaps;
  source.SetPinDialog(
      [&](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
        for (size_t i = 0; i < formats.size(); ++i) {
          const auto& f = formats[i];
          if (f.FourCC == c.Code && f.Width == kW && f.Height == kH && f.FpsNum == 100 &&
              f.FpsDen == 1 && f.Caps.find(c.CapsPart) != std::string::npos) {
            chosen = static_cast<int32_t>(i);
            chosenCaps = f.Caps;
            return true;
          }
        }
        return false;
      });

  struct TSeen {
    int32_t Frame;
    TPixelData Work;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TSeen> seen;
  source.SetOnFrame([&](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data, uint32_t size) {
    if (seen.size() >= 3 || fourcc != c.Code) return;  // frames of the start-up format pass by
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    Queue.ProcessFrame(w, h, fourcc, data, size);
    const int32_t k = FindFrame(c.Format, data, size);
    // Three different frames of the loop (a machine under load may skip the camera a whole
    // loop ahead, to the same picture).
    for (const TSeen& s : seen)
      if (s.Frame == k) return;
    seen.push_back({k, Queue.DisplayFrame().Image.Pixels, std::vector<uint8_t>(data, data + size)});
  });
  source.SelectDevice(device);
  source.Start();
  int32_t pin = -1;
  for (int32_t i = 0; i < source.SettingsDialogCount(); ++i)
    if (source.GetSettingsDialog(i).Kind == TzelVideoSettingsDialog::kCaptureFormat) pin = i;
  ASSERT_GE(pin, 0);
  source.ShowSettingsDialog(pin);
  ASSERT_FALSE(chosenCaps.empty()) << "no pin format for " << c.Name;
  ASSERT_TRUE(dxtest::RunUntil([&] { return seen.size() >= 3; }, 60000))
      << seen.size() << " frames; " << (errors.empty() ? "" : errors.front());
  source.Stop();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(View.Errors.empty()) << View.Errors.front();
  EXPECT_FALSE(View.CaptureErrorShown) << View.CaptureError;

  for (const TSeen& s : seen) {
    ASSERT_GE(s.Frame, 0) << "a frame the simulator did not make";
    const skysim::TSkyFrame& truth = Truth(s.Frame);
    size_t wrong = 0, off = 0;
    double total = 0;
    int worst = 0;
    TRGBTexture own;
    if (c.Format == TSkyFormat::NV12 || c.Format == TSkyFormat::NV21) {
      // The same frame's YUV ground truth through the reference decoder, bit for bit.
      own.SetSize(kW, kH);
      (c.Format == TSkyFormat::NV12 ? DecodeNV12_C : DecodeNV21_C)(
          s.Bytes.data(), static_cast<uint32_t>(s.Bytes.size()), own);
    }
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y) * kW + x;
        const uint8_t* bgr = truth.Bgr.data() + 3 * i;
        const uint32_t got = s.Work[i];
        for (int ch = 0; ch < 3; ++ch) {
          const int d = std::abs(Channel(got, ch) - bgr[ch]);
          total += d;
          worst = std::max(worst, d);
        }
        switch (c.Check) {
          case TCheck::Exact:
            if (c.Format == TSkyFormat::GRAY8 || c.Format == TSkyFormat::GRAY16) {
              wrong += got != skysim::GrayOf(bgr[2], bgr[1], bgr[0]) * 0x010101u;
            } else {
              wrong += got != own.Image.Pixels[i];
            }
            break;
          case TCheck::Mosaic: {
            const int site = skysim::BayerChannelAt(c.Format, x, y);
            wrong += Channel(got, site) != bgr[site];
            break;
          }
          case TCheck::Compressed:
            off += std::abs(Channel(got, 1) - bgr[1]) > 24;
            break;
        }
      }
    }
    const double mean = total / (3.0 * kW * kH);
    SCOPED_TRACE(std::string(c.Name) + " frame " + std::to_string(s.Frame));
    EXPECT_EQ(wrong, 0u);
    // The colour formats against the rendered RGB itself: 4:2:0 chroma, the mosaic's
    // interpolation and the JPEG's quantisation all stay small on the smooth sky. Mono frames
    // are grey, so their colour differs from the scene's by design and is not bounded here.
    if (c.Format != TSkyFormat::GRAY8 && c.Format != TSkyFormat::GRAY16) {
      EXPECT_LT(mean, c.Check == TCheck::Exact ? 1.5 : 2.5) << "mean |difference| " << mean;
    }
    if (c.Check == TCheck::Compressed) {
      EXPECT_LT(off, static_cast<size_t>(kW) * kH / 1000);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SkyFormatsThroughTheCameraGraph, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) {
                           std::string name = info.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Raw Bayer camera frames recorded through the source's tap: the SER file holds the camera's
// samples unscaled (16-bit words as the simulator made them), under the Bayer colour id of the
// layout, and siril-cli reads it as that sensor.
TEST(SkyBayerRecording, CameraFramesGoIntoASerThatSirilReadsAsTheirLayout) {
  ASSERT_TRUE(gstgraph::EnsureGstRuntime());
  ASSERT_TRUE(skysim::RegisterSkySimulator());
  struct TCase {
    TSkyFormat Format;
    uint32_t Code;
    const char* CapsPart;
    const char* Sensor;
    int Bits;
  };
  const TCase cases[] = {
      {TSkyFormat::BGGR16, kFourCC_BGGR16, "format=(string)bggr16le", "BGGR", 16},
      {TSkyFormat::RGGB8, kFourCC_RGGB8, "format=(string)rggb,", "RGGB", 8},
  };
  skysim::TSkySettings settings;
  settings.Width = kW;
  settings.Height = kH;
  settings.FramesPerSecond = 100;
  skysim::TSkyRenderer renderer;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sensor);
    TzelDXVideoAquisitionLayer source;
    source.RefreshDevices();
    source.SetPinDialog(
        [&](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
          for (size_t i = 0; i < formats.size(); ++i) {
            const auto& f = formats[i];
            if (f.FourCC == c.Code && f.Width == kW && f.FpsNum == 100 &&
                f.Caps.find(c.CapsPart) != std::string::npos) {
              chosen = static_cast<int32_t>(i);
              return true;
            }
          }
          return false;
        });
    bool arrived = false;
    source.SetOnFrame([&](int32_t, int32_t, uint32_t fourcc, const uint8_t*, uint32_t) {
      arrived = arrived || fourcc == c.Code;
    });
    source.SelectDevice(source.FindDevice("Orvista Sky Simulator"));
    source.Start();
    for (int32_t i = 0; i < source.SettingsDialogCount(); ++i)
      if (source.GetSettingsDialog(i).Kind == TzelVideoSettingsDialog::kCaptureFormat)
        source.ShowSettingsDialog(i);
    ASSERT_TRUE(dxtest::RunUntil([&] { return arrived; }, 60000));

    record::test::TTempFolder dir;
    record::TRecordingOptions options;
    options.Folder = dir.Path();
    options.Device = "Orvista Sky Simulator";
    options.MaxFrames = 6;
    options.RingBytes = size_t{32} << 20;
    auto started = record::TRecordingSession::Start(record::TRecordingSession::TKind::CameraFrames,
                                                    {kW, kH, c.Code}, options);
    ASSERT_TRUE(started.Session) << started.Error;
    source.SetFrameTap(started.Session.get());
    ASSERT_TRUE(dxtest::RunUntil([&] { return started.Session->Recording().IsFinished(); }, 60000));
    source.SetFrameTap(nullptr);
    source.Stop();
    const std::string path = started.Session->Recording().Path();
    started.Session.reset();

    const record::test::TSerFile file = record::test::ReadSerFile(path);
    EXPECT_EQ(file.Depth, c.Bits);
    ASSERT_EQ(file.Count, 6);
    // The first frame is one the simulator rendered, byte for byte.
    const skysim::TPackedLayout layout = skysim::PackedLayout(c.Format, kW, kH);
    std::vector<uint8_t> packed(layout.FrameBytes);
    bool found = false;
    skysim::TSkyFrame frame;
    for (int32_t k = 0; k < skysim::SkyLoopFrameCount(layout.FrameBytes) && !found; ++k) {
      renderer.Render(settings, static_cast<uint64_t>(k), frame);
      skysim::PackFrame(frame, c.Format, packed.data());
      found = file.Frames[0] == std::string(packed.begin(), packed.end());
    }
    EXPECT_TRUE(found);

    const auto siril = record::test::RunSiril(path, dir / "siril");
    ASSERT_TRUE(siril.Ran) << siril.Log;
    EXPECT_EQ(siril.SensorType, c.Sensor) << siril.Log;
    EXPECT_EQ(siril.Bits, c.Bits) << siril.Log;
    EXPECT_EQ(siril.Width, kW);
    EXPECT_EQ(siril.Height, kH);
    EXPECT_EQ(siril.FrameCount, 6);
    EXPECT_TRUE(siril.Stacked) << siril.Log;
  }
}

}  // namespace
}  // namespace orvista::test
