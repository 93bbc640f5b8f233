/*
 * Drives one shared capture window by messages: OpenDevice makes the window, connects the driver
 * behind the chosen list entry, registers the callbacks and starts overlay or preview, and
 * CloseDevice undoes it. Frames and errors come back through static callbacks, which find their
 * object in ActiveSource and enter it under RunGuarded. Stream frames take a separate path, from
 * the capture thread through TapRelay into the tap slot. RefreshDevices has to run before an open,
 * since it records the driver numbers that OpenDevice looks up.
 */
#include "capture/vfw_source.h"

#include <cstring>
#include <string>

#include "capture/vfw_preview_timer.h"
#include "platform/avicap/v4l2_format_map.h"

namespace orvista {
namespace {

using namespace avicap;

// One capture at a time: the capture window and the source that connected last, through which
// the frame callback (a plain function) reaches a frame event.
TCapWindow CaptureWindowHandle = 0;
// Set once a driver has connected and cleared only by the destructor, not by CloseDevice;
// DeliverFrame and DeviceGone therefore check CurrentDeviceIndex themselves.
TzelVFWVideoAquisitionLayer* ActiveSource = nullptr;

constexpr int32_t kDescriptionSize = 41;

// Removes characters 0..32 (the terminator and the blanks behind it included) from both ends.
std::string Trim(const char* buffer, size_t size) {
  // The buffer is scanned by size, not as a C string: "Cam" in 41 bytes is 3 characters, a
  // terminator, 36 blanks and the last 0, so end moves from 41 down to 3.
  size_t begin = 0;
  size_t end = size;
  while (begin < end && static_cast<unsigned char>(buffer[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(buffer[end - 1]) <= 32) --end;
  return std::string(buffer + begin, end - begin);
}

}  // namespace

TzelVFWVideoAquisitionLayer::TzelVFWVideoAquisitionLayer() { SourceName = "Video For Windows"; }

TzelVFWVideoAquisitionLayer::~TzelVFWVideoAquisitionLayer() {
  // The second test catches a window left behind by a failed connect. The close has to happen
  // here, because CloseDevice is pure virtual in the base class.
  if (IsConnected || (CaptureWindowHandle != 0 && CaptureWindowHandle == MadeWindow))
    CloseDevice(CurrentDeviceIndex);
  if (ActiveSource == this) ActiveSource = nullptr;
}

TCapWindow TzelVFWVideoAquisitionLayer::CaptureWindow() { return CaptureWindowHandle; }

int32_t TzelVFWVideoAquisitionLayer::DriverNumber(int32_t index) const {
  // List index and driver number differ when a number is skipped: with drivers 0 and 2 present,
  // index 1 gives 2 and index 2 gives -1.
  if (index < 0 || index >= static_cast<int32_t>(DriverNumbers.size())) return -1;
  return DriverNumbers[static_cast<size_t>(index)];
}

TCapResult TzelVFWVideoAquisitionLayer::Send(uint32_t message, TCapWParam wParam,
                                             TCapLParam lParam) {
  if (!IsCaptureWindow(CaptureWindowHandle)) return 0;
  return SendCaptureMessage(CaptureWindowHandle, message, wParam, lParam);
}

void TzelVFWVideoAquisitionLayer::RefreshDevices() {
  ClearDevices();
  DriverNumbers.clear();
  for (uint32_t number = 0; number < static_cast<uint32_t>(kMaxDrivers); ++number) {
    char name[kDescriptionSize];
    char version[kDescriptionSize];
    // Blanks go in first so that whatever the driver leaves unwritten is trimmed away instead of
    // ending up in the device name.
    std::memset(name, ' ', kDescriptionSize - 1);
    std::memset(version, ' ', kDescriptionSize - 1);
    name[kDescriptionSize - 1] = version[kDescriptionSize - 1] = 0;
    if (!capGetDriverDescription(number, name, kDescriptionSize, version, kDescriptionSize))
      continue;
    AddDevice(Trim(name, kDescriptionSize) + " " + Trim(version, kDescriptionSize));
    DriverNumbers.push_back(static_cast<int32_t>(number));
  }
}

void TzelVFWVideoAquisitionLayer::OpenDevice(int32_t index) {
  // 1. The capture window.
  if (CaptureWindowHandle != 0) {
    DestroyCaptureWindow(CaptureWindowHandle);
    CaptureWindowHandle = 0;
  }
  TCapWindowServices services;
  services.Surface = PreviewSurfaceFactory;
  services.Timer = TimerFactory ? TimerFactory : MakeQtCapTimerFactory();
  services.Dialogs = Dialogs;
  CaptureWindowHandle =
      capCreateCaptureWindow("Video Window", kCaptureWindowStyle, PreviewLeftPos, PreviewTopPos,
                             PreviewWidthPx, PreviewHeightPx, PreviewParentWindow, 0, services);
  // Kept apart from the shared handle, which another source may replace; comparing the two tells
  // whether the current window is still this source's.
  MadeWindow = CaptureWindowHandle;
  ClearSettingsDialogs();
  AddSettingsDialog("Video Source", TzelVideoSettingsDialog::kImageSettings);
  AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);
  if (CaptureWindowHandle == 0)
    return ReportOpenFailure(GetDevice(index).Name + " cannot be opened");

  // 2. The driver.
  if (IsConnected) {
    Send(WM_CAP_DRIVER_DISCONNECT, 0, 0);
    IsConnected = false;
  }
  // An index outside the list gives -1 and fails before any connect is sent. After either failure
  // the window stays until CloseDevice, the next open or the destructor removes it.
  const int32_t number = DriverNumber(index);
  if (number < 0 || !Send(WM_CAP_DRIVER_CONNECT, static_cast<TCapWParam>(number), 0))
    return ReportOpenFailure(GetDevice(index).Name + " cannot be opened");
  IsConnected = true;
  // Must precede the callback registration, or an early frame would find no source, or the
  // previous one.
  ActiveSource = this;
  Send(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<TCapLParam>(&FrameCallback));
  Send(WM_CAP_SET_CALLBACK_ERROR, 0, reinterpret_cast<TCapLParam>(&ErrorCallback));
  // Picks up a tap set while no driver was connected, which FrameTapChanged passed over.
  if (TapSlot.Armed()) Send(WM_CAP_SET_CALLBACK_STREAM, 0, reinterpret_cast<TCapLParam>(&TapRelay));

  // 3. The preview: hardware overlay when the driver has one (no frames then), else frames.
  TCapDriverCaps caps{};
  // caps starts zeroed, so a driver that fills nothing in counts as having no overlay and gets the
  // frame preview.
  Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<TCapLParam>(&caps));
  Send(WM_CAP_SET_SCALE, 1, 0);
  if (caps.fHasOverlay) {
    Send(WM_CAP_SET_PREVIEWRATE, 0, 0);
    Send(WM_CAP_SET_OVERLAY, 1, 0);
  } else {
    Send(WM_CAP_SET_PREVIEWRATE, kPreviewRateMs, 0);
    Send(WM_CAP_SET_PREVIEW, 1, 0);
  }
}

void TzelVFWVideoAquisitionLayer::CloseDevice(int32_t) {
  // The disconnect message needs the window, so it goes out before the window is destroyed.
  if (IsConnected) {
    Send(WM_CAP_DRIVER_DISCONNECT, 0, 0);
    IsConnected = false;
  }
  if (CaptureWindowHandle != 0) {
    DestroyCaptureWindow(CaptureWindowHandle);
    CaptureWindowHandle = 0;
  }
}

void TzelVFWVideoAquisitionLayer::FrameTapChanged(bool armed) {
  // Without a connection OpenDevice registers the relay later; with a different window the stream
  // belongs to another source.
  if (!IsConnected || MadeWindow != CaptureWindowHandle) return;
  Send(WM_CAP_SET_CALLBACK_STREAM, 0, armed ? reinterpret_cast<TCapLParam>(&TapRelay) : 0);
}

void TzelVFWVideoAquisitionLayer::TTapRelay::OnStreamFrame(
    const avicap::TCapStreamFrame& frame) noexcept {
  TzelTapFrame out;
  out.Width = frame.Width;
  out.Height = frame.Height;
  out.FourCC = frame.FourCC;
  out.BitsPerSample = frame.BitsPerSample;
  out.Data = frame.Data;
  out.Size = frame.Size;
  out.UtcTicks = TapTicksNowUtc();
  Slot.Offer(out);
}

void TzelVFWVideoAquisitionLayer::ShowSettingsDialog(int32_t index) {
  if (index < 0 || index >= SettingsDialogCount() || !IsCaptureWindow(CaptureWindowHandle)) return;
  const int32_t kind = GetSettingsDialog(index).Kind;
  RunGuarded([&] {
    if (kind == TzelVideoSettingsDialog::kImageSettings)
      Send(WM_CAP_DLG_VIDEOSOURCE, 0, 0);
    else if (kind == TzelVideoSettingsDialog::kCaptureFormat)
      Send(WM_CAP_DLG_VIDEOFORMAT, 0, 0);
  });
}

void TzelVFWVideoAquisitionLayer::DescribeFormat(int32_t width, int32_t height, uint32_t code) {
  // Runs for every frame, so the text is built only on a change. The empty test matters after
  // SelectDevice or Stop cleared it: a second device with the same 640 x 480 format would
  // otherwise stay undescribed.
  if (!DeviceInfo().empty() && width == DescribedWidth && height == DescribedHeight &&
      code == DescribedCode)
    return;
  DescribedWidth = width;
  DescribedHeight = height;
  DescribedCode = code;
  char text[5] = "BGR";
  if (code != 0) FourCCText(code, text);
  SetDeviceInfo(GetDevice(CurrentDeviceIndex).Name + " (/dev/video" +
                std::to_string(DriverNumber(CurrentDeviceIndex)) + "): " + text + " " +
                std::to_string(width) + " x " + std::to_string(height));
}

TCapResult TzelVFWVideoAquisitionLayer::FrameCallback(TCapWindow window, TVideoHdr* header) {
  // The current format, read for every frame. It nearly always fits the local buffer; a larger
  // one is read into the heap.
  const TCapResult size = SendCaptureMessage(window, WM_CAP_GET_VIDEOFORMAT, 0, 0);
  if (size < static_cast<TCapResult>(sizeof(TBitmapInfoHeader))) return 0;
  alignas(TBitmapInfoHeader) unsigned char local[64];
  std::unique_ptr<unsigned char[]> heap;
  unsigned char* bytes = local;
  // A 64-byte format stays in local, one of 65 bytes goes to the heap, where heap owns it until
  // the callback returns.
  if (static_cast<size_t>(size) > sizeof local) {
    heap = std::make_unique<unsigned char[]>(static_cast<size_t>(size));
    bytes = heap.get();
  }
  if (SendCaptureMessage(window, WM_CAP_GET_VIDEOFORMAT, static_cast<TCapWParam>(size),
                         reinterpret_cast<TCapLParam>(bytes)) <
      static_cast<TCapResult>(sizeof(TBitmapInfoHeader)))
    return 0;
  TBitmapInfoHeader format;
  std::memcpy(&format, bytes, sizeof format);

  TzelVFWVideoAquisitionLayer* source = ActiveSource;
  if (!source || !header) return 1;
  // Nothing may leave the callback into the timer's event loop.
  source->RunGuarded([&] {
    // Described first, so a handler that reads DeviceInfo() sees the format of the frame it is
    // given. The handler may close the device, so header must not be touched after DeliverFrame.
    source->DescribeFormat(format.biWidth, format.biHeight, format.biCompression);
    source->DeliverFrame(format.biWidth, format.biHeight, format.biCompression, header->lpData,
                         header->dwBytesUsed);
  });
  return 1;
}

TCapResult TzelVFWVideoAquisitionLayer::ErrorCallback(TCapWindow window, int32_t id,
                                                      const char* text) {
  TzelVFWVideoAquisitionLayer* source = ActiveSource;
  // An error from a window that is no longer the current one must not stop the device opened
  // since.
  if (!source || window != CaptureWindowHandle) return 1;
  source->RunGuarded([&] { source->DeviceGone(id, text); });
  return 1;
}

void TzelVFWVideoAquisitionLayer::DeviceGone(int32_t id, const char* text) {
  if (CurrentDeviceIndex < 0) return;
  // Copied before Stop, which sets CurrentDeviceIndex to -1; GetDevice would then return an empty
  // name.
  const std::string device = GetDevice(CurrentDeviceIndex).Name;
  Stop();  // destroys the capture window that is calling: allowed from its callbacks
  ReportError(id == kCapErrorDeviceLost ? device + " was removed"
                                        : device + " stopped: " + (text ? text : "device error"));
}

}  // namespace orvista
