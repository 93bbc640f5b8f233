#include "capture/desktop_source.h"

#include <cstdio>
#include <new>
#include <string>

#include "capture/desktop_source_fit.h"
#include "platform/x11/x11_cursor.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_screen_grabber.h"
#include "platform/x11/x11_window_geometry.h"
#include "platform/x11/x11_window_list.h"

namespace orvista {
namespace {

bool IsBlank(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

}  // namespace

TzelDesktopVideoAquisitionLayer::TzelDesktopVideoAquisitionLayer(const std::string& displayName) {
  SourceName = "Desktop Video Acquisition";
  GrabTimer.setInterval(kGrabIntervalMs);
  GrabTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&GrabTimer, &QTimer::timeout, [this] { Grab(); });
  ResizeOutput();
  PropertyList.AddNew("Scale Captured Frame").SetAsBoolean(true);
  PropertyList.AddNew("Capture Mouse Cursor").SetAsBoolean(false);
  AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);

  Display = x11::TX11Display::Open(displayName);
  if (Display) {
    Grabber = std::make_unique<x11::TX11ScreenGrabber>(*Display);
  }
}

TzelDesktopVideoAquisitionLayer::~TzelDesktopVideoAquisitionLayer() {
  GrabTimer.stop();
  Surface.reset();
  // The grabber uses the connection: release it before the connection closes.
  Grabber.reset();
  Display.reset();
}

void TzelDesktopVideoAquisitionLayer::RefreshDevices() {
  ClearDevices();
  const uint32_t root = Display ? Display->RootWindowId() : 0;
  AddDevice("Desktop Window", std::make_shared<TzelVariant>("Handle", root));
  if (!Display) return;
  for (const x11::TTopLevelWindow& w : x11::ListTopLevelWindows(*Display)) {
    if (IsBlank(w.Title) || IsBlank(w.ClassName)) continue;
    AddDevice(w.ClassName + ": " + w.Title, std::make_shared<TzelVariant>("Handle", w.Window));
  }
}

void TzelDesktopVideoAquisitionLayer::OpenDevice(int32_t index) {
  DeviceOpen = true;
  // The window is taken from the entry once: a later RefreshDevices may list the windows in
  // another order, and the index must not then point the open device at a different window.
  const TzelVideoDevice device = GetDevice(index);
  OpenedWindow.reset();
  if (device.Data) OpenedWindow = static_cast<uint32_t>(device.Data->AsInteger());
  // A new device starts without a picture: a window that cannot be grabbed must not show the
  // previous device's last image.
  GrabImage.Resize(0, 0);
  if (Surface) Surface->SetVisible(true);
  // When a grab is running (this open came from inside its frame handler) that grab restarts the
  // timer as it ends; otherwise grab now, which starts the timer.
  if (!Busy) Grab();
}

void TzelDesktopVideoAquisitionLayer::CloseDevice(int32_t) {
  DeviceOpen = false;
  GrabTimer.stop();
  if (Surface) Surface->SetVisible(false);
}

void TzelDesktopVideoAquisitionLayer::ShowSettingsDialog(int32_t index) {
  if (GetSettingsDialog(index).Kind != TzelVideoSettingsDialog::kCaptureFormat) return;
  if (!OptionsDialog) return;
  RunGuarded([this] {
    if (OptionsDialog(CurrentOptions) && CurrentOptions.OutputWidth != OutputImage.Width)
      ResizeOutput();
  });
}

void TzelDesktopVideoAquisitionLayer::ResizeOutput() {
  OutputImage.Resize(CurrentOptions.OutputWidth, CurrentOptions.OutputHeight);
  OutputImage.Fill(0);
}

void TzelDesktopVideoAquisitionLayer::Grab() {
  if (Busy) return;
  Busy = true;
  GrabTimer.stop();  // the next tick comes one interval after this grab ends
  struct Finish {
    TzelDesktopVideoAquisitionLayer& S;
    ~Finish() {
      // Only an open device keeps grabbing: a CloseDevice from inside the frame handler wins.
      if (S.DeviceOpen) S.GrabTimer.start();
      S.Busy = false;
    }
  } finish{*this};

  RunGuarded([this] {
    if (CurrentDeviceIndex == -1 || !OpenedWindow) return;
    GrabWindow(*OpenedWindow);
    if (GrabImage.Empty()) return;
    FitIntoOutput(GrabImage, OutputImage, CurrentOptions.ScaleCapturedFrame);
    PaintPreview();
    DeliverOutput();
  });
}

void TzelDesktopVideoAquisitionLayer::GrabWindow(uint32_t window) {
  if (!Display) return;
  const std::optional<x11::TRect> rect = x11::GetWindowRect(*Display, window);
  if (!rect || rect->Empty()) return;
  try {
    if (!Grabber->Grab(*rect, GrabImage)) return;
  } catch (const std::bad_alloc&) {
    // A window too large to hold in memory: keep (and deliver) the previous picture.
    ReportError("not enough memory to copy a window of " + std::to_string(rect->Width) + "x" +
                std::to_string(rect->Height) + " pixels");
    return;
  }
  DescribeGrab(window, *rect);
  if (!CurrentOptions.CaptureMouseCursor) return;
  if (const std::optional<x11::TCursorImage> cursor = x11::GetCursorImage(*Display))
    x11::DrawCursor(GrabImage, *cursor, cursor->X - rect->Left - cursor->HotX,
                    cursor->Y - rect->Top - cursor->HotY);
}

void TzelDesktopVideoAquisitionLayer::DescribeGrab(uint32_t window, const x11::TRect& rect) {
  const bool shm = Grabber->UsingSharedMemory();
  if (!DeviceInfo().empty() && rect == DescribedRect && shm == DescribedShm) return;
  DescribedRect = rect;
  DescribedShm = shm;
  char text[160];
  std::snprintf(text, sizeof text, "Capturing window 0x%x, %dx%d at (%d,%d), through %s", window,
                rect.Width, rect.Height, rect.Left, rect.Top,
                shm ? "shared memory (MIT-SHM)" : "XGetImage");
  SetDeviceInfo(text);
}

void TzelDesktopVideoAquisitionLayer::PaintPreview() {
  if (!Surface) {
    if (PreviewParentWindow == 0 || !PreviewSurfaceFactory) return;
    Surface = PreviewSurfaceFactory();
    if (!Surface) return;  // no window system: no preview
  }
  // Placed on every grab: the preview rectangle may have changed, and a parent that went away
  // and came back gets a new window. Placing at the same spot costs nothing.
  if (!Surface->Place(PreviewParentWindow, PreviewLeftPos, PreviewTopPos, PreviewWidthPx,
                      PreviewHeightPx))
    return;
  Surface->Present(
      {OutputImage.Pixels.data(), OutputImage.Width, OutputImage.Height, OutputImage.Width},
      /*stretch=*/true);
}

void TzelDesktopVideoAquisitionLayer::DeliverOutput() {
  const bool tapped = TapSlot.Armed();
  if (!HasFrameHandler() && !tapped) return;
  const size_t size = static_cast<size_t>(OutputImage.Width) * OutputImage.Height * 3;
  // Reused while the output size stays the same.
  if (FrameBuffer.size() != size) FrameBuffer.assign(size, 0);
  PackBottomUpBGR24(OutputImage, FrameBuffer.data());
  if (tapped) {
    TzelTapFrame frame;
    frame.Width = OutputImage.Width;
    frame.Height = OutputImage.Height;
    frame.FourCC = kFourCC_RGB;
    frame.Data = FrameBuffer.data();
    frame.Size = size;
    frame.UtcTicks = TapTicksNowUtc();
    TapSlot.Offer(frame);
  }
  if (!HasFrameHandler()) return;
  DeliverFrame(OutputImage.Width, OutputImage.Height, kFourCC_RGB, FrameBuffer.data(),
               static_cast<uint32_t>(size));
}

}  // namespace orvista
