// The capture-driver source on the fake camera: listing, opening, frames through the frame
// event, the preview window's lifetime, overlay, unplugging, errors, and a real device if any.
#include "capture/vfw_source.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "capture_test_support.h"
#include "fake_v4l2_camera.h"
#include "image/fourcc.h"
#include "platform/avicap/v4l2_device.h"

namespace orvista::test {
namespace {

using namespace avicap;

// Only the size, code and byte count of a delivered frame are kept. The handlers below ignore the
// data pointer, so no test in this file can check pixels.
struct Frame {
  int32_t Width, Height;
  uint32_t FourCC, Size;
};

// Each test adds its nodes to the scripted camera, lists them, opens one and fires the timers by
// hand. A frame therefore arrives only at a tick the test asks for, except where real Qt timers
// are switched back on.
class VfwSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Source.SetPreviewSurfaceFactory(RecordingSurfaces(Surfaces));
    Source.SetPreviewTimerFactory(Timers.Factory());
    // These numbers come back in the surface log as "42 8,16 320x240", which the listing test
    // looks for.
    Source.SetPreviewWindow(42, 8, 16, 320, 240);
    Source.SetOnFrame([this](int32_t w, int32_t h, uint32_t code, const uint8_t*, uint32_t size) {
      Frames.push_back({w, h, code, size});
      // The frame is stored before the hook runs, so a hook that throws or stops the source still
      // leaves its frame counted.
      if (OnFrame) OnFrame();
    });
    Source.SetOnError([this](const std::string& message) { Errors.push_back(message); });
  }
  // Stopping first lets every fixture test end with a leak check: no descriptor and no mapped
  // buffer may outlive the stop, even when an ASSERT ended the test body early.
  void TearDown() override {
    Source.Stop();
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
  }

  FakeV4L2Camera Cam;
  // Declared after Cam and before Source, so destruction in reverse order removes the source while
  // the scope and the camera still exist.
  TV4L2SyscallsScope Scope{Cam};
  std::shared_ptr<SurfaceLog> Surfaces = std::make_shared<SurfaceLog>();
  ManualTimers Timers;
  TzelVFWVideoAquisitionLayer Source;
  std::vector<Frame> Frames;
  std::vector<std::string> Errors;
  std::function<void()> OnFrame;
};

TEST_F(VfwSourceTest, ListsDriversInNumberOrderAndOpensTheEntrysDriver) {
  FakeNode padded = FakeV4L2Camera::Webcam("  Padded Cam  ");
  // One byte per part: 1 << 16, 2 << 8 and 3 give 0x010203, which is listed as "1.2.3". The blanks
  // around the card name are dropped as well.
  padded.Version = (1 << 16) | (2 << 8) | 3;
  Cam.AddNode(3, padded);
  Cam.AddNode(7, FakeV4L2Camera::Webcam("Seven"));
  Source.RefreshDevices();
  ASSERT_EQ(Source.DeviceCount(), 2);
  EXPECT_EQ(Source.Name(), "Video For Windows");
  EXPECT_EQ(Source.GetDevice(0).Name, "Padded Cam 1.2.3");
  EXPECT_EQ(Source.GetDevice(1).Name, "Seven 6.1.27");
  // The list index is not the driver number: entry 0 is node 3 and entry 1 is node 7.
  EXPECT_EQ(Source.DriverNumber(0), 3);
  EXPECT_EQ(Source.SettingsDialogCount(), 0);

  // Listing has already touched the nodes. Clearing the log makes its first entry the open done by
  // SelectDevice.
  Cam.ClearLog();
  Source.SelectDevice(0);
  EXPECT_EQ(Cam.Log().front(), "open /dev/video3");
  EXPECT_TRUE(Source.Connected());
  ASSERT_EQ(Source.SettingsDialogCount(), 2);
  EXPECT_EQ(Source.GetSettingsDialog(0).Name, "Video Source");
  EXPECT_EQ(Source.GetSettingsDialog(0).Kind, 1);
  EXPECT_EQ(Source.GetSettingsDialog(1).Name, "Video Format");
  EXPECT_EQ(Source.GetSettingsDialog(1).Kind, 2);
  ASSERT_EQ(Timers.Live.size(), 1u);
  EXPECT_EQ(Timers.Live[0]->Interval, 33);
  EXPECT_EQ(Surfaces->Events[1], "place 1 42 8,16 320x240");

  Timers.Fire();
  ASSERT_EQ(Frames.size(), 1u);
  EXPECT_EQ(Frames[0].Width, 640);
  EXPECT_EQ(Frames[0].Height, 480);
  EXPECT_EQ(Frames[0].FourCC, kFourCC_YUY2);
  // YUY2 takes two bytes per pixel, so 640 x 480 gives 614400 bytes.
  EXPECT_EQ(Frames[0].Size, 640u * 480u * 2u);
  EXPECT_EQ(Source.DeviceInfo(), "Padded Cam 1.2.3 (/dev/video3): YUY2 640 x 480");
}

TEST_F(VfwSourceTest, OpeningTheSameDriverAgainDestroysTheFirstWindowFirst) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  Source.SelectDevice(0);
  // The handle is copied before the second open so that it can be tested afterwards as a stale
  // one. CaptureWindow() is static and needs no source object.
  const TCapWindow first = TzelVFWVideoAquisitionLayer::CaptureWindow();
  Source.SelectDevice(0);
  EXPECT_EQ(Source.PreviousDevice(), 0);
  EXPECT_FALSE(IsCaptureWindow(first));
  EXPECT_TRUE(IsCaptureWindow(TzelVFWVideoAquisitionLayer::CaptureWindow()));
  const auto& e = Surfaces->Events;
  const auto destroyed = std::find(e.begin(), e.end(), "destroy 1");
  const auto created = std::find(e.begin(), e.end(), "create 2");
  // Both entries must be found before their positions are compared, since an end iterator would
  // make the order check meaningless.
  ASSERT_NE(destroyed, e.end());
  ASSERT_NE(created, e.end());
  EXPECT_LT(destroyed, created);
  EXPECT_EQ(Cam.OpenDescriptors(), 1);
  Timers.Fire();
  // One tick gives one frame, so the first open has left no second timer delivering beside the new
  // one.
  EXPECT_EQ(Frames.size(), 1u);
}

TEST_F(VfwSourceTest, OverlayDriverPreviewsWithoutFrames) {
  FakeNode node = FakeV4L2Camera::Webcam();
  // The overlay bit is added to the webcam's other capabilities; it alone makes the source preview
  // without a running timer.
  node.DeviceCaps |= V4L2_CAP_VIDEO_OVERLAY;
  Cam.AddNode(0, node);
  Source.RefreshDevices();
  Source.SelectDevice(0);
  EXPECT_TRUE(Source.Connected());
  EXPECT_FALSE(Timers.AnyRunning());
  Timers.Fire();
  EXPECT_TRUE(Frames.empty());
}

TEST_F(VfwSourceTest, FailedConnectDeliversNothingAndClosesCleanly) {
  Cam.AddNode(0, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  // The failure is armed after listing, so it strikes while the driver is being connected and the
  // entry's name is already known for the message.
  Cam.FailIoctl(VIDIOC_STREAMON, EIO);
  Source.SelectDevice(0);
  EXPECT_FALSE(Source.Connected());
  // The open is told as failed, with the device's name; the window stays, silent.
  EXPECT_FALSE(Source.IsOpen());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "Video For Windows: " + Source.GetDevice(0).Name + " cannot be opened");
  EXPECT_NE(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
  Timers.Fire();
  EXPECT_TRUE(Frames.empty());
  Source.Stop();
  EXPECT_EQ(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
  Source.ShowSettingsDialog(1);  // no window: nothing happens
}

TEST_F(VfwSourceTest, FormatChosenInTheDialogReachesTheNextFrame) {
  struct Dialogs : TCapDriverDialogs {
    std::vector<std::string> Shown;
    void ShowVideoSource(const std::shared_ptr<TV4L2Device>&) override { Shown.push_back("src"); }
    void ShowVideoFormat(const std::shared_ptr<TV4L2Device>& d) override {
      Shown.push_back("fmt");
      // SetFormat returns an error text, and an empty one means success. The dialog works on the
      // device that is already open, so the change needs no new SelectDevice.
      EXPECT_EQ(d->SetFormat({V4L2_PIX_FMT_YUV420, 320, 240, {}}), "");
    }
  };
  auto dialogs = std::make_shared<Dialogs>();
  Source.SetDriverDialogs(dialogs);
  Cam.AddNode(0, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  Source.SelectDevice(0);
  // This tick delivers the old format as Frames[0], which makes Frames[1] the first frame after
  // the dialog.
  Timers.Fire();
  // The dialogs are registered as "Video Format" and "Video Source"; the odd spellings show that
  // the lookup ignores case.
  Source.ShowSettingsDialogByName("video format");
  Source.ShowSettingsDialogByName("VIDEO SOURCE");
  EXPECT_EQ(dialogs->Shown, (std::vector<std::string>{"fmt", "src"}));
  Timers.Fire();
  ASSERT_EQ(Frames.size(), 2u);
  EXPECT_EQ(Frames[1].Width, 320);
  EXPECT_EQ(Frames[1].Height, 240);
  EXPECT_EQ(Frames[1].FourCC, kFourCC_I420);
  // I420 has a full luma plane and two quarter-size chroma planes: 320 x 240 x 3 / 2 = 115200
  // bytes.
  EXPECT_EQ(Frames[1].Size, 320u * 240u * 3u / 2u);
}

TEST_F(VfwSourceTest, UnpluggedDeviceStopsTheSourceWithAMessageAndComesBackAfterRelisting) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  Source.SelectDevice(0);
  Timers.Fire();
  Cam.Unplug(3);
  // The source notices the loss at this tick, which brings the error and the stop instead of a
  // second frame.
  Timers.Fire();
  EXPECT_EQ(Frames.size(), 1u);
  EXPECT_EQ(Cam.LiveMappings(), 0u);
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
  // Stopped, as the camera-graph source stops when its device is removed.
  EXPECT_EQ(Errors, std::vector<std::string>{"Video For Windows: Fake Camera 6.1.27 was removed"});
  EXPECT_EQ(Source.CurrentDevice(), -1);
  // The remembered index is what lets Start() below reopen the camera without another
  // SelectDevice, once it has been plugged in and listed again.
  EXPECT_EQ(Source.PreviousDevice(), 0);
  EXPECT_EQ(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
  EXPECT_EQ(Source.DeviceInfo(), "");
  EXPECT_EQ(Timers.Fire(), 0);
  Source.RefreshDevices();
  EXPECT_EQ(Source.DeviceCount(), 0);

  Cam.Plug(3);
  Source.RefreshDevices();
  ASSERT_EQ(Source.DeviceCount(), 1);
  Source.Start();
  EXPECT_EQ(Source.CurrentDevice(), 0);
  Timers.Fire();
  EXPECT_EQ(Frames.size(), 2u);
  EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(VfwSourceTest, ADeviceThatFailsWhileStreamingStopsTheSourceWithItsReason) {
  // Failing on the dequeue of a frame, on handing a buffer back, and on a new format.
  struct Dialogs : TCapDriverDialogs {
    void ShowVideoSource(const std::shared_ptr<TV4L2Device>&) override {}
    void ShowVideoFormat(const std::shared_ptr<TV4L2Device>& d) override {
      EXPECT_NE(d->SetFormat({V4L2_PIX_FMT_YUV420, 320, 240, {}}), "");
    }
  };
  Source.SetDriverDialogs(std::make_shared<Dialogs>());
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  // The failures are stored as functions so that each is armed only after SelectDevice has opened
  // the device in its round.
  const std::function<void()> failures[] = {
      [this] { Cam.FailIoctl(VIDIOC_DQBUF, EIO); },
      [this] { Cam.FailIoctl(VIDIOC_QBUF, EIO); },
      [this] {
        // The device is already streaming here, so the open has succeeded and the format change in
        // the dialog is what meets the failure.
        Cam.FailIoctl(VIDIOC_STREAMON, EIO);
        Source.ShowSettingsDialogByName("Video Format");
      },
  };
  for (size_t i = 0; i < std::size(failures); ++i) {
    SCOPED_TRACE(i);
    Errors.clear();
    Source.SelectDevice(0);
    failures[i]();
    // Several ticks leave room for a failure that shows up late, and they prove that it is
    // reported once: Errors must hold exactly one entry.
    for (int tick = 0; tick < 3; ++tick) Timers.Fire();
    EXPECT_EQ(Errors, std::vector<std::string>{"Video For Windows: Fake Camera 6.1.27 stopped: " +
                                               std::string(std::strerror(EIO))});
    EXPECT_EQ(Source.CurrentDevice(), -1);
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
  }
}

TEST_F(VfwSourceTest, HandlerMayStopTheSourceOrThrow) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  Source.SelectDevice(0);
  OnFrame = [this] { throw std::runtime_error("stage failed"); };
  Timers.Fire();
  Timers.Fire();
  EXPECT_EQ(Frames.size(), 2u);  // the next tick runs normally
  ASSERT_EQ(Errors.size(), 1u);  // the same failure is reported once
  EXPECT_NE(Errors[0].find("stage failed"), std::string::npos);

  // The handler closes the device from inside the tick that is delivering its frame. Window and
  // descriptor must be gone by the time Fire() returns.
  OnFrame = [this] { Source.Stop(); };
  Timers.Fire();
  EXPECT_EQ(Frames.size(), 3u);
  EXPECT_EQ(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
  EXPECT_EQ(Timers.Fire(), 0);
}

TEST_F(VfwSourceTest, DestroyingAnOpenSourceClosesItsWindow) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  {
    // The fixture's own Source stays closed in this test, so the static capture window and the
    // descriptor belong to the local source. Its destructor has to release them, as Stop() is not
    // called.
    TzelVFWVideoAquisitionLayer other;
    other.SetPreviewTimerFactory(Timers.Factory());
    other.RefreshDevices();
    other.SelectDevice(0);
    EXPECT_EQ(Cam.OpenDescriptors(), 1);
  }
  EXPECT_EQ(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
  EXPECT_EQ(Timers.Fire(), 0);
  {
    TzelVFWVideoAquisitionLayer silent;  // its driver does not connect: the window goes too
    silent.SetPreviewTimerFactory(Timers.Factory());
    silent.RefreshDevices();
    // Armed after listing, so the open fails when buffers are requested. The window exists all the
    // same, and the destructor must remove it for an unconnected source too.
    Cam.FailIoctl(VIDIOC_REQBUFS, ENOMEM);
    silent.SelectDevice(0);
    EXPECT_NE(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
  }
  EXPECT_EQ(TzelVFWVideoAquisitionLayer::CaptureWindow(), 0u);
}

TEST_F(VfwSourceTest, QtTimerDeliversAtThePreviewRate) {
  Source.SetPreviewTimerFactory(nullptr);  // the program's own timers
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  Source.RefreshDevices();
  Source.SelectDevice(0);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(QTest::qWaitFor([this] { return Frames.size() >= 3; }, 2000));
  // The clock starts after the open, so the first frame may come early, but two full intervals
  // still separate it from the third: 2 x 33 = 66 ms, less 5 ms for timer rounding, gives 61.
  EXPECT_GE(clock.elapsed(), 2 * 33 - 5);  // three frames take at least two intervals
  OnFrame = [this] { Source.Stop(); };     // a Qt timer destroyed inside its own tick
  EXPECT_TRUE(QTest::qWaitFor([this] { return Source.CurrentDevice() == -1; }, 2000));
  const size_t delivered = Frames.size();
  // 100 ms spans about three preview intervals, so a timer that survived the stop would show up as
  // extra frames.
  QTest::qWait(100);
  EXPECT_EQ(Frames.size(), delivered);
}

// The one test that uses the machine's own devices, through the real system calls.
TEST(VfwRealDevice, ListsAndGrabsOneFrameWhenACameraExists) {
  // No syscall scope is set up here, so the result depends on the machine, and having no camera
  // counts as a skip.
  TzelVFWVideoAquisitionLayer source;
  source.RefreshDevices();
  if (source.DeviceCount() == 0)
    GTEST_SKIP() << "no V4L2 video capture device on this machine (/dev/video0..9)";
  std::vector<Frame> frames;
  source.SetOnFrame([&](int32_t w, int32_t h, uint32_t code, const uint8_t*, uint32_t size) {
    frames.push_back({w, h, code, size});
  });
  source.SelectDevice(0);
  ASSERT_TRUE(source.Connected()) << source.GetDevice(0).Name << " did not connect";
  // An EXPECT lets a timeout fall through to Stop(); the ASSERT after it then guards the access to
  // frames[0].
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frames.empty(); }, 5000));
  source.Stop();
  ASSERT_FALSE(frames.empty());
  // The camera's format is not known in advance, so only positive values can be required.
  EXPECT_GT(frames[0].Width, 0);
  EXPECT_GT(frames[0].Size, 0u);
}

}  // namespace
}  // namespace orvista::test
