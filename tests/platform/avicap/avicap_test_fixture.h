// A fake camera installed behind the seam, capture windows with recording surfaces and manual
// timers, and a frame callback that keeps a copy of every frame it is handed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "capture_test_support.h"
#include "fake_v4l2_camera.h"
#include "platform/avicap/avicap.h"

namespace orvista::test {

struct CapturedFrame {
  avicap::TBitmapInfoHeader Format{};
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  std::vector<uint8_t> Bytes;
};

class AvicapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frames().clear();
    Hook() = nullptr;
  }
  void TearDown() override {
    if (Window) avicap::DestroyCaptureWindow(Window);
    Hook() = nullptr;
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
  }

  static std::vector<CapturedFrame>& Frames() {
    static std::vector<CapturedFrame> frames;
    return frames;
  }
  // Runs inside the frame callback after the frame was recorded.
  static std::function<void(avicap::TCapWindow)>& Hook() {
    static std::function<void(avicap::TCapWindow)> hook;
    return hook;
  }
  static avicap::TCapResult Record(avicap::TCapWindow window, avicap::TVideoHdr* header) {
    CapturedFrame f;
    avicap::SendCaptureMessage(window, avicap::WM_CAP_GET_VIDEOFORMAT, sizeof f.Format,
                               reinterpret_cast<avicap::TCapLParam>(&f.Format));
    f.Data = header->lpData;
    f.Size = header->dwBytesUsed;
    f.Bytes.assign(header->lpData, header->lpData + header->dwBytesUsed);
    Frames().push_back(std::move(f));
    if (Hook()) Hook()(window);
    return 1;
  }

  avicap::TCapWindowServices Services() {
    return {RecordingSurfaces(Surfaces), Timers.Factory(), nullptr};
  }
  // A window at (0,0,160,120) of parent 42, connected to driver number and previewing at 33 ms.
  avicap::TCapWindow Open(int number, bool preview = true) {
    using namespace avicap;
    Window = capCreateCaptureWindow("Video Window", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, 42, 0,
                                    Services());
    EXPECT_NE(Window, 0u);
    EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_CONNECT, number, 0), 1);
    SendCaptureMessage(Window, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<TCapLParam>(&Record));
    SendCaptureMessage(Window, WM_CAP_SET_PREVIEWRATE, 33, 0);
    if (preview) SendCaptureMessage(Window, WM_CAP_SET_PREVIEW, 1, 0);
    return Window;
  }

  FakeV4L2Camera Cam;
  avicap::TV4L2SyscallsScope Scope{Cam};
  std::shared_ptr<SurfaceLog> Surfaces = std::make_shared<SurfaceLog>();
  ManualTimers Timers;
  avicap::TCapWindow Window = 0;
};

}  // namespace orvista::test
