// The capture-driver source: every V4L2 capture node /dev/video0..9 is a device. Opening one
// creates a capture window in the preview rectangle, connects the driver and starts its preview
// at 33 ms (or its hardware overlay, which delivers no frames); every preview frame reaches the
// frame event with the driver's current format, read again for every frame, so a format chosen in
// "Video Format" arrives with the next frame. See platform/avicap/avicap.h for the layer below.
//
// Frames: YUYV as "YUY2" and YU12 as "I420" straight from the device's buffer (no copy), BGR3 as
// code 0 turned bottom-up, other pixel formats with their own code. Data is valid during the call.
//
// Errors: a driver that does not connect is reported as an open failure (see video_source.h);
// whatever the frame handler or a dialog throws is caught and reported through the error event.
// A device that stops streaming for good stops the source and is reported as "<device> was
// removed" (unplugged) or "<device> stopped: <the system's reason>" (failed), as the camera-graph
// source reports its own. DeviceInfo() names the device, its node and the delivered format.
//
// Frame tap (see video_source.h): while a tap is set and a driver is connected, the capture
// window's capture thread dequeues every buffer and hands it to the tap in the frame event's
// layout; the preview timer keeps showing and delivering the newest at 33 ms. Frames the driver
// lost between two it delivered (gaps in its sequence numbers) count in TapDroppedCount. The
// thread stops when the tap is removed or the device closes.
//
// Threads: main thread only, but for the capture thread, confined to the tap relay. The frame
// event is raised from the capture window's preview timer (a
// Qt timer); the source does not guard against re-entry, but the window skips a tick while the
// previous frame's handler still runs. No frame is raised after CloseDevice or Stop returned.
// Closing the device from inside the frame handler is allowed (Data is invalid from then on).
//
// Settings dialogs (rebuilt at every open): "Video Source" (kind 1), "Video Format" (kind 2); they
// run the dialogs installed with SetDriverDialogs (see controls/v4l2_driver_dialogs.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/video_source.h"
#include "platform/avicap/avicap.h"

namespace orvista {

class TzelVFWVideoAquisitionLayer : public TzelAbstractVideoAquisitionLayer {
 public:
  static constexpr int32_t kPreviewRateMs = 33;
  static constexpr uint32_t kCaptureWindowStyle = avicap::WS_CHILD | avicap::WS_VISIBLE |
                                                  avicap::WS_CLIPSIBLINGS |
                                                  avicap::WS_CLIPCHILDREN;  // 0x56000000

  TzelVFWVideoAquisitionLayer();
  // Closes the capture window when this source made it: no frame callback outlives the source.
  ~TzelVFWVideoAquisitionLayer() override;

  // Create the capture window, connect the entry's driver, start the preview; each step only when
  // the previous one succeeded.
  void OpenDevice(int32_t index) override;
  // Disconnects the driver (when connected) and destroys the capture window; safe twice.
  void CloseDevice(int32_t index) override;
  // Kind 1 shows "Video Source", kind 2 "Video Format"; nothing without a capture window.
  void ShowSettingsDialog(int32_t index) override;
  // One entry per capture driver 0..9, in driver-number order: "<card name> <version>".
  void RefreshDevices() override;

  // The dialogs the driver shows (installed by the program window). Without them the settings
  // dialogs show nothing.
  void SetDriverDialogs(std::shared_ptr<avicap::TCapDriverDialogs> dialogs) {
    Dialogs = std::move(dialogs);
  }
  // The preview-rate timers of capture windows; Qt timers unless replaced (tests and benchmarks
  // drive ticks by hand). Read when a device is opened.
  void SetPreviewTimerFactory(avicap::TCapTimerFactory factory) {
    TimerFactory = std::move(factory);
  }

  bool Connected() const { return IsConnected; }
  // The driver number of entry index; -1 outside the list.
  int32_t DriverNumber(int32_t index) const;
  // The module's capture window (one capture at a time); 0 when none.
  static avicap::TCapWindow CaptureWindow();

 private:
  // Keeps DeviceInfo() saying what the device delivers; rebuilt only when the format changed.
  void DescribeFormat(int32_t width, int32_t height, uint32_t code);
  static avicap::TCapResult FrameCallback(avicap::TCapWindow window, avicap::TVideoHdr* header);
  static avicap::TCapResult ErrorCallback(avicap::TCapWindow window, int32_t id, const char* text);
  void FrameTapChanged(bool armed) override;
  // Hands the capture window's stream to the tap slot (capture thread).
  class TTapRelay final : public avicap::TCapStreamSink {
   public:
    explicit TTapRelay(TzelTapSlot& slot) : Slot(slot) {}
    void OnStreamFrame(const avicap::TCapStreamFrame& frame) noexcept override;
    void OnStreamLost(uint64_t count) noexcept override { Slot.CountDropped(count); }

   private:
    TzelTapSlot& Slot;
  };
  // The open device stopped streaming for good: stop and say so.
  void DeviceGone(int32_t id, const char* text);
  // Sends a message to the capture window, or returns 0 when it no longer exists.
  avicap::TCapResult Send(uint32_t message, avicap::TCapWParam wParam, avicap::TCapLParam lParam);

  std::vector<int32_t> DriverNumbers;  // parallel to Devices
  bool IsConnected = false;
  avicap::TCapWindow MadeWindow = 0;  // the capture window this source created last
  std::shared_ptr<avicap::TCapDriverDialogs> Dialogs;
  avicap::TCapTimerFactory TimerFactory;
  TTapRelay TapRelay{TapSlot};
  int32_t DescribedWidth = 0;
  int32_t DescribedHeight = 0;
  uint32_t DescribedCode = 0;
};

}  // namespace orvista
