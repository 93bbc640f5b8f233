// The object behind a capture-window handle (see avicap.h for the calls and their rules): the
// connected device, the preview surface, the preview-rate timer and the frame callback.
//
// Threads: main thread only, except OnCaptured and OnDriverLost, which the device's capture thread
// runs while a stream sink is set (they touch only the stream sink and StreamPacked).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avicap/avicap.h"
#include "platform/avicap/v4l2_device.h"

namespace orvista::avicap {

class TCaptureWindow final : private TV4L2FrameSink {
 public:
  // The preview surface is created and placed here; Created() is false when the parent is gone.
  TCaptureWindow(TCapWindow handle, uint32_t style, int32_t x, int32_t y, int32_t width,
                 int32_t height, TNativeWindow parent, const TCapWindowServices& services);
  ~TCaptureWindow() override;
  TCaptureWindow(const TCaptureWindow&) = delete;
  TCaptureWindow& operator=(const TCaptureWindow&) = delete;

  bool Created() const { return IsCreated; }
  TCapResult Message(uint32_t message, TCapWParam wParam, TCapLParam lParam);
  // One tick of the preview timer: takes the newest frame, draws the preview, calls the frame
  // callback, hands the buffer back. Nothing while a tick runs, without preview mode or device.
  // A device found gone stops the timer and is reported to the error callback.
  void Tick();
  // Stops the timer, disconnects the driver and removes the preview (destroying the window).
  void Close();

 private:
  void UpdateTimer();
  void DrawPreview(const TV4L2Frame& frame, const TV4L2Format& format);
  TBitmapInfoHeader FormatHeader() const;
  void OnCaptured(const TV4L2Frame& frame, const TV4L2Format& format) noexcept override;
  void OnDriverLost(uint64_t count) noexcept override;

  TCapWindow Handle;
  int32_t WindowWidth;
  int32_t WindowHeight;
  bool IsCreated = true;
  TCapWindowServices Services;
  std::shared_ptr<TV4L2Device> Device = std::make_shared<TV4L2Device>();
  std::unique_ptr<TPreviewSurface> Surface;
  std::unique_ptr<TCapTimer> Timer;
  TCapFrameCallback FrameCallback = nullptr;
  TCapErrorCallback ErrorCallback = nullptr;
  int32_t PreviewRateMs = 33;
  bool Previewing = false;
  bool Overlaying = false;
  bool Scale = false;
  bool Ticking = false;
  std::vector<uint8_t> Packed;           // BGR3 turned bottom-up, or rows without padding
  std::vector<uint32_t> PreviewPixels;   // the preview picture
  TCapStreamSink* StreamSink = nullptr;  // written only while no capture thread runs
  std::vector<uint8_t> StreamPacked;     // the capture thread's packed frame; only grows
};

// Runs one preview tick of the window named by handle, if it still exists; what every capture
// window's timer calls (avicap.cpp).
void RunCaptureWindowTick(TCapWindow handle);

}  // namespace orvista::avicap
