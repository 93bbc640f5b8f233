// The desktop or one top-level window as a video source. Every 100 ms (counted from the end of the
// previous grab) it copies the window's pixels from the screen, optionally with the mouse cursor,
// fits them into a 320 x 240 or 640 x 480 output on black (centred and cropped, or scaled
// proportionally), presents the output stretched on its preview surface (a window of its own that
// the surface factory places at the preview rectangle; the source never draws into the parent) and
// delivers it as an uncompressed bottom-up 24-bit frame (FourCC 0, Size = Width * Height * 3).
//
// Threads: main thread only; the frame event is raised from the grab timer (and once from
// OpenDevice). A grab never starts while another runs, even when the frame handler runs a message
// loop; no frame is raised after CloseDevice or Stop returned. A grab that fails (the frame
// handler threw, no memory) is reported through the error event and the next grab runs as usual.
// DeviceInfo() names the window, its size and place and the copy method. A frame tap (see
// video_source.h) gets every grab, on the main thread, just before the frame event.
//
// Without an X display (no DISPLAY, a Wayland-only session) the source lists only
// "Desktop Window", grabs nothing and delivers nothing.
#pragma once

#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/desktop_source_options.h"
#include "capture/video_source.h"
#include "platform/x11/bitmap_ops.h"

namespace orvista {

namespace x11 {
class TX11Display;
class TX11ScreenGrabber;
}  // namespace x11

class TzelDesktopVideoAquisitionLayer : public TzelAbstractVideoAquisitionLayer {
 public:
  static constexpr int32_t kGrabIntervalMs = 100;

  // Connects to the X display named displayName, or to $DISPLAY when it is empty.
  explicit TzelDesktopVideoAquisitionLayer(const std::string& displayName = {});
  ~TzelDesktopVideoAquisitionLayer() override;

  // Grabs once at once, then every 100 ms after the previous grab ended. The window is the one
  // the entry named when the device was opened, whatever a later RefreshDevices lists there.
  void OpenDevice(int32_t index) override;
  // Stops grabbing and hides the preview surface; safe to call twice.
  void CloseDevice(int32_t index) override;
  // Kind 2 ("Video Format"): runs the options dialog, when one is installed.
  void ShowSettingsDialog(int32_t index) override;
  // "Desktop Window" (the root window), then "class: title" for every top-level window whose
  // class and title are both non-blank.
  void RefreshDevices() override;

  // One grab, fit, preview and delivery (the timer's tick). Does nothing while a grab runs.
  void Grab();

  // Installs the function that shows the options dialog (see desktop_source_options.h).
  void SetOptionsDialog(TzelDesktopOptionsDialog dialog) { OptionsDialog = std::move(dialog); }
  const TzelDesktopVideoAquisitionOptions& Options() const { return CurrentOptions; }

  bool HasDisplay() const { return Display != nullptr; }
  bool GrabTimerActive() const { return GrabTimer.isActive(); }
  int32_t OutputImageWidth() const { return OutputImage.Width; }
  int32_t OutputImageHeight() const { return OutputImage.Height; }

 private:
  void ResizeOutput();
  // Steps a-d: the window's pixels (and the cursor) into GrabImage; GrabImage keeps its previous
  // content when the window cannot be grabbed.
  void GrabWindow(uint32_t window);
  // Keeps DeviceInfo() up to date with the grabbed rectangle and the copy method.
  void DescribeGrab(uint32_t window, const x11::TRect& rect);
  void PaintPreview();
  void DeliverOutput();

  QTimer GrabTimer;
  x11::TBitmap32 OutputImage;
  x11::TBitmap32 GrabImage;
  std::vector<uint8_t> FrameBuffer;
  TzelDesktopVideoAquisitionOptions CurrentOptions;
  bool Busy = false;
  bool DeviceOpen = false;   // between OpenDevice and CloseDevice
  x11::TRect DescribedRect;  // what DeviceInfo() says about the grab
  bool DescribedShm = false;
  std::optional<uint32_t> OpenedWindow;  // the open device's window; none without a payload
  TzelDesktopOptionsDialog OptionsDialog;

  std::unique_ptr<x11::TX11Display> Display;
  std::unique_ptr<x11::TX11ScreenGrabber> Grabber;
  std::unique_ptr<TPreviewSurface> Surface;  // made by the factory at the first preview
};

}  // namespace orvista
