// The camera-graph source's frame tap on real pipelines: every sample reaches the tap from the
// streaming thread in the frame event's layout, a tap too slow for the device loses frames only
// where they are counted, and the tap can be removed and destroyed while frames stream. These
// tests also run under ThreadSanitizer.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/dx_video_source.h"
#include "counting_tap.h"
#include "dx_test_support.h"
#include "image/fourcc.h"
#include "test_cameras.h"

namespace orvista {
namespace {

using dxtest::RunFor;
using dxtest::RunUntil;
using dxtest::TFrameLog;
using test::TCountingTap;
using testcams::TCamKind;

std::string Caps(const char* format, int w, int h, int fps) {
  return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(w) +
         ",height=" + std::to_string(h) + ",framerate=" + std::to_string(fps) + "/1";
}

int CountEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// The frame number a pattern camera wrote into a packed frame's top image row.
uint32_t FrameNumberOf(const std::vector<uint8_t>& bytes, int32_t width, int32_t height,
                       uint32_t code) {
  const size_t top = code == kFourCC_RGB ? static_cast<size_t>(height - 1) * width * 3 : 0;
  return bytes.size() >= top + 4 ? testcams::PatternFrameNumber(bytes.data() + top) : ~0u;
}

class DxTap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testcams::RegisterTestCameraProvider(); }
  void TearDown() override {
    Source.reset();
    testcams::ClearTestCameras();
  }
  void Make(const testcams::TTestCamera& camera) {
    testcams::AddTestCamera(camera);
    Source = std::make_unique<TzelDXVideoAquisitionLayer>();
    Source->SetOnFrame(Log.Handler());
    Source->SetOnError([this](const std::string& m) { Errors.push_back(m); });
    Source->RefreshDevices();
  }
  void Open(const std::string& name) {
    Source->SelectDevice(Source->FindDevice(name));
    Source->Start();
  }

  std::unique_ptr<TzelDXVideoAquisitionLayer> Source;
  TFrameLog Log;
  std::vector<std::string> Errors;
};

TEST_F(DxTap, EverySampleReachesTheTapInOrderInTheFrameEventsLayoutAndNoneIsDropped) {
  struct TCase {
    const char* Format;
    int32_t Width;  // as the device delivers it
    int32_t TapWidth;
    uint32_t Code;
    size_t Bytes;  // of one tapped frame
    int32_t Bits;
  };
  const TCase cases[] = {
      {"YUY2", 33, 32, kFourCC_YUY2, 32 * 10 * 2, 8},  // odd width narrowed, padding removed
      {"I420", 30, 30, kFourCC_I420, 30 * 10 + 2 * 15 * 5, 8},
      {"BGR", 17, 17, kFourCC_RGB, 17 * 10 * 3, 8},  // padded rows, bottom-up
      {"GRAY16_LE", 16, 16, MakeFourCC('Y', '1', '6', ' '), 16 * 10 * 2, 16},
      // Rows padded to 4 bytes by GStreamer, packed for the tap; NV12's odd last column keeps a
      // chroma pair of its own.
      {"GRAY16_LE", 17, 17, kFourCC_Y16, 17 * 10 * 2, 16},
      {"GRAY8", 17, 17, kFourCC_GREY, 17 * 10, 8},
      {"NV12", 17, 17, kFourCC_NV12, 17 * 10 + 18 * 5, 8},
      {"NV21", 30, 30, kFourCC_NV21, 30 * 10 + 30 * 5, 8},
  };
  constexpr int kFrames = 200;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Format);
    const std::string name = std::string("Dx Tap ") + c.Format;
    Make({name, Caps(c.Format, c.Width, 10, 250), TCamKind::Pattern, 0, {}, kFrames});
    Log.Frames.clear();
    Log.KeepBytes = true;
    TCountingTap tap(/*keepBytes=*/true);
    Source->SetFrameTap(&tap);
    Open(name);
    ASSERT_TRUE(RunUntil([&] { return tap.Count() >= kFrames; }, 20000)) << tap.Count();
    RunFor(30);  // the last sample's delivery
    Source->Stop();
    Source->SetFrameTap(nullptr);
    EXPECT_EQ(Source->TapDroppedCount(), 0u);
    const auto taken = tap.Taken();
    ASSERT_EQ(taken.size(), static_cast<size_t>(kFrames));
    for (size_t i = 0; i < taken.size(); ++i) {
      const auto& t = taken[i];
      ASSERT_EQ(t.Width, c.TapWidth);
      ASSERT_EQ(t.Height, 10);
      ASSERT_EQ(t.FourCC, c.Code);
      ASSERT_EQ(t.Size, c.Bytes);
      ASSERT_EQ(t.BitsPerSample, c.Bits);
      ASSERT_EQ(FrameNumberOf(t.Bytes, t.Width, t.Height, t.FourCC), i) << "lost or reordered";
      ASSERT_GT(t.UtcTicks, 638000000000000000);  // after 2022: the wall clock in 100 ns ticks
    }
    // The frame event keeps its rate (far fewer than the device made) and its bytes are the
    // tap's bytes of the same frame.
    ASSERT_GT(Log.Count(), 0u);
    EXPECT_LT(Log.Count(), static_cast<size_t>(kFrames) / 2);
    for (const auto& f : Log.Frames) {
      const uint32_t k = FrameNumberOf(f.Bytes, f.Width, f.Height, f.FourCC);
      ASSERT_LT(k, taken.size());
      EXPECT_EQ(f.Bytes, taken[k].Bytes) << "frame " << k;
    }
    Source.reset();
    testcams::ClearTestCameras();
  }
}

TEST_F(DxTap, ATapTooSlowForTheDeviceLosesFramesOnlyWhereTheyAreCounted) {
  constexpr int kFrames = 300;
  Make({"Dx Slow Tap", Caps("YUY2", 32, 8, 1000), TCamKind::Pattern, 0, {}, kFrames});
  TCountingTap tap(/*keepBytes=*/false, std::chrono::microseconds(4000));
  Source->SetFrameTap(&tap);
  Open("Dx Slow Tap");
  ASSERT_TRUE(RunUntil(
      [&] { return tap.Count() + Source->TapDroppedCount() >= static_cast<uint64_t>(kFrames); },
      30000));
  RunFor(100);  // nothing more may arrive or be counted
  Source->Stop();
  Source->SetFrameTap(nullptr);
  const auto taken = tap.Taken();
  EXPECT_GT(Source->TapDroppedCount(), 0u) << "the tap was slow enough to lose frames";
  EXPECT_EQ(taken.size() + Source->TapDroppedCount(), static_cast<uint64_t>(kFrames));
  for (size_t i = 1; i < taken.size(); ++i)
    ASSERT_LT(testcams::PatternFrameNumber(taken[i - 1].Bytes.data()),
              testcams::PatternFrameNumber(taken[i].Bytes.data()));
  // A new tap starts counting again.
  TCountingTap next;
  Source->SetFrameTap(&next);
  EXPECT_EQ(Source->TapDroppedCount(), 0u);
  Source->SetFrameTap(nullptr);
}

TEST_F(DxTap, TheTapCanBeRemovedAndDestroyedWhileFramesStreamAndCyclesLeaveNothingBehind) {
  Make({"Dx Tap Cycle", Caps("YUY2", 64, 48, 1000), TCamKind::Pattern});
  Open("Dx Tap Cycle");
  ASSERT_TRUE(RunUntil([&] { return Log.Count() >= 1; }));
  int threads = 0;
  int fds = 0;
  for (int cycle = 1; cycle <= 200; ++cycle) {
    auto tap = std::make_unique<TCountingTap>();
    Source->SetFrameTap(tap.get());
    if (cycle % 20 == 0) {
      ASSERT_TRUE(RunUntil([&] { return tap->Count() >= 2; })) << cycle;
    }
    Source->SetFrameTap(nullptr);
    tap.reset();  // a call after this would be a use after free
    if (cycle == 10) {
      threads = CountEntries("/proc/self/task");
      fds = CountEntries("/proc/self/fd");
    }
  }
  RunFor(50);
  EXPECT_LE(CountEntries("/proc/self/task"), threads + 2);  // GStreamer's own pool may vary
  EXPECT_LE(CountEntries("/proc/self/fd"), fds);
  // Without a tap the source runs on as before.
  const size_t before = Log.Count();
  EXPECT_TRUE(RunUntil([&] { return Log.Count() > before + 2; }));
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace orvista
