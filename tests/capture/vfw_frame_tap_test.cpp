// The capture-driver source's frame tap on the scripted fake camera: the capture thread hands
// every buffer to the tap in the frame event's layout while the preview tick keeps delivering the
// newest, frames the driver lost are counted, a device gone under the thread is reported on the
// main thread, and the tap can be removed and destroyed while frames stream. These tests also run
// under ThreadSanitizer.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "capture/vfw_source.h"
#include "capture_test_support.h"
#include "counting_tap.h"
#include "fake_v4l2_camera.h"
#include "image/fourcc.h"
#include "platform/avicap/v4l2_format_map.h"

namespace orvista::test {
namespace {

using namespace avicap;

// Waits (without an event loop: the capture thread needs none) until done() holds.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int CountEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Every byte a function of the frame and its place; the first four bytes hold the frame number.
void FillNumbered(uint8_t* data, const v4l2_pix_format& format, uint32_t seq) {
  for (uint32_t i = 0; i < format.sizeimage; ++i) data[i] = static_cast<uint8_t>(i * 7 + seq);
  std::memcpy(data, &seq, 4);
}

// The frame number in a packed frame's top image row.
uint32_t NumberOf(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, uint32_t code) {
  const size_t top = code == kFourCC_RGB ? static_cast<size_t>(height - 1) * width * 3 : 0;
  uint32_t n = ~0u;
  if (bytes.size() >= top + 4) std::memcpy(&n, bytes.data() + top, 4);
  return n;
}

struct TEventFrame {
  int32_t Width, Height;
  uint32_t FourCC;
  std::vector<uint8_t> Bytes;
};

class VfwTap : public ::testing::Test {
 protected:
  void SetUp() override {
    Source.SetPreviewTimerFactory(Timers.Factory());
    Source.SetOnFrame(
        [this](int32_t w, int32_t h, uint32_t code, const uint8_t* data, uint32_t size) {
          Frames.push_back({w, h, code, std::vector<uint8_t>(data, data + size)});
          if (OnFrame) OnFrame();
        });
    Source.SetOnError([this](const std::string& message) { Errors.push_back(message); });
    Cam.ScriptFrames();
  }
  void TearDown() override {
    Source.Stop();
    Source.SetFrameTap(nullptr);
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
  }
  // A camera at node 3 streaming pixelFormat at width x height with padding bytes per row.
  void OpenCamera(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t padding) {
    FakeNode node = FakeV4L2Camera::Webcam();
    node.Current.pixelformat = pixelFormat;
    node.Current.width = width;
    node.Current.height = height;
    node.RowPadding = padding;
    FakeLayout(node.Current, padding);
    node.Fill = &FillNumbered;
    Cam.AddNode(3, node);
    Source.RefreshDevices();
    Source.SelectDevice(0);
    ASSERT_TRUE(Source.IsOpen());
  }

  FakeV4L2Camera Cam;
  TV4L2SyscallsScope Scope{Cam};
  ManualTimers Timers;
  TzelVFWVideoAquisitionLayer Source;
  std::vector<TEventFrame> Frames;
  std::vector<std::string> Errors;
  std::function<void()> OnFrame;
};

TEST_F(VfwTap, EveryBufferReachesTheTapInOrderWhileTheTickDeliversTheNewest) {
  struct TCase {
    uint32_t Pixel;
    uint32_t Width;
    uint32_t Padding;
    int32_t TapWidth;
    uint32_t Code;
    size_t Bytes;
  };
  const TCase cases[] = {
      {kPixYUYV, 33, 6, 32, kFourCC_YUY2, 32 * 10 * 2},  // odd width narrowed, padding removed
      {kPixYUYV, 32, 0, 32, kFourCC_YUY2, 32 * 10 * 2},  // straight from the buffer
      {kPixYU12, 30, 2, 30, kFourCC_I420, 30 * 10 + 2 * 15 * 5},
      {kPixBGR3, 17, 1, 17, kFourCC_RGB, 17 * 10 * 3},  // bottom-up
  };
  for (const TCase& c : cases) {
    char text[5];
    FourCCText(c.Pixel, text);
    SCOPED_TRACE(std::string(text) + " " + std::to_string(c.Width));
    Frames.clear();
    TCountingTap tap(/*keepBytes=*/true);
    Source.SetFrameTap(&tap);
    OpenCamera(c.Pixel, c.Width, 10, c.Padding);
    constexpr uint32_t kBurst = 12;  // all between two ticks
    Cam.Produce(kBurst);
    ASSERT_TRUE(WaitFor([&] { return tap.Count() >= kBurst; })) << tap.Count();
    Timers.Fire();
    Timers.Fire();  // nothing new: no second delivery
    ASSERT_EQ(Frames.size(), 1u);
    Cam.Produce(3);
    ASSERT_TRUE(WaitFor([&] { return tap.Count() >= kBurst + 3; }));
    Timers.Fire();
    ASSERT_EQ(Frames.size(), 2u);
    EXPECT_EQ(NumberOf(Frames[0].Bytes, Frames[0].Width, 10, Frames[0].FourCC), kBurst - 1);
    EXPECT_EQ(NumberOf(Frames[1].Bytes, Frames[1].Width, 10, Frames[1].FourCC), kBurst + 2);

    const auto taken = tap.Taken();
    ASSERT_EQ(taken.size(), kBurst + 3);
    for (size_t i = 0; i < taken.size(); ++i) {
      ASSERT_EQ(taken[i].Width, c.TapWidth);
      ASSERT_EQ(taken[i].Height, 10);
      ASSERT_EQ(taken[i].FourCC, c.Code);
      ASSERT_EQ(taken[i].Size, c.Bytes);
      ASSERT_EQ(NumberOf(taken[i].Bytes, c.TapWidth, 10, c.Code), i);
    }
    // The tap's bytes are the frame event's bytes of the same frame.
    for (const TEventFrame& f : Frames) {
      EXPECT_EQ(f.Width, c.TapWidth);
      EXPECT_EQ(f.Bytes, taken[NumberOf(f.Bytes, f.Width, 10, f.FourCC)].Bytes);
    }
    EXPECT_EQ(Source.TapDroppedCount(), 0u);
    // The status line names the packed 24-bit rows as every other window does.
    if (c.Code == kFourCC_RGB)
      EXPECT_NE(Source.DeviceInfo().find("): BGR 17 x 10"), std::string::npos)
          << Source.DeviceInfo();
    Source.Stop();
    Source.SetFrameTap(nullptr);
  }
}

TEST_F(VfwTap, FramesTheDriverLostAreCountedAndTheTapSurvivesStopAndStart) {
  TCountingTap tap;
  Source.SetFrameTap(&tap);
  OpenCamera(kPixYUYV, 64, 8, 0);
  Cam.Produce(4);
  ASSERT_TRUE(WaitFor([&] { return tap.Count() >= 4; }));
  Cam.LoseFrames(3, 5);
  Cam.Produce(2);
  ASSERT_TRUE(WaitFor([&] { return tap.Count() >= 6; }));
  EXPECT_EQ(Source.TapDroppedCount(), 5u);
  // Closed and opened again: the capture thread comes back with the device.
  Source.Stop();
  Source.Start();
  Cam.Produce(3);
  ASSERT_TRUE(WaitFor([&] { return tap.Count() >= 9; }));
  EXPECT_EQ(tap.Count(), 9u);
  // Without a tap the tick alone dequeues again, and no thread is left to count anything.
  Source.SetFrameTap(nullptr);
  Cam.Produce(1);
  Timers.Fire();
  EXPECT_FALSE(Frames.empty());
  EXPECT_EQ(tap.Count(), 9u);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(VfwTap, ADeviceGoneUnderTheCaptureThreadIsReportedOnTheMainThread) {
  struct TCase {
    bool Unplug;
    const char* Message;
  };
  const TCase cases[] = {
      {true, "Video For Windows: Fake Camera 6.1.27 was removed"},
      {false, "Video For Windows: Fake Camera 6.1.27 stopped: Input/output error"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    Errors.clear();
    TCountingTap tap;
    Source.SetFrameTap(&tap);
    OpenCamera(kPixYUYV, 64, 8, 0);
    Cam.Produce(2);
    ASSERT_TRUE(WaitFor([&] { return tap.Count() >= 2; }));
    if (c.Unplug) {
      Cam.Unplug(3);
    } else {
      Cam.FailIoctl(VIDIOC_DQBUF, EIO);
      Cam.Produce(1);
    }
    // Reported by a tick, never from the capture thread.
    ASSERT_TRUE(WaitFor([&] {
      Timers.Fire();
      return !Errors.empty();
    }));
    EXPECT_EQ(Errors, std::vector<std::string>{c.Message});
    EXPECT_EQ(Source.CurrentDevice(), -1);
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
    Source.SetFrameTap(nullptr);
    if (c.Unplug) Cam.Plug(3);
  }
}

TEST_F(VfwTap, TheTapCanBeRemovedAndDestroyedWhileFramesStreamAndCyclesLeaveNothingBehind) {
  OpenCamera(kPixYUYV, 64, 8, 0);
  Cam.Produce(1 << 30);  // the camera streams as fast as the thread takes its frames
  int threads = 0;
  int fds = 0;
  for (int cycle = 1; cycle <= 200; ++cycle) {
    auto tap = std::make_unique<TCountingTap>();
    Source.SetFrameTap(tap.get());
    if (cycle % 20 == 0) {
      ASSERT_TRUE(WaitFor([&] { return tap->Count() >= 2; })) << cycle;
    }
    Source.SetFrameTap(nullptr);
    tap.reset();  // a call after this would be a use after free
    if (cycle == 10) {
      threads = CountEntries("/proc/self/task");
      fds = CountEntries("/proc/self/fd");
    }
  }
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  // Removed from inside the frame event, where the tick holds a buffer.
  TCountingTap last;
  Source.SetFrameTap(&last);
  ASSERT_TRUE(WaitFor([&] { return last.Count() >= 1; }));
  OnFrame = [this] { Source.SetFrameTap(nullptr); };
  ASSERT_TRUE(WaitFor([&] {
    Timers.Fire();
    return !Frames.empty();
  }));
  OnFrame = nullptr;
  const size_t taken = last.Count();
  Timers.Fire();
  EXPECT_EQ(last.Count(), taken);
  EXPECT_GE(Frames.size(), 2u);
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace orvista::test
