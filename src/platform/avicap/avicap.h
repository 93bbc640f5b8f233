// The capture-driver layer: driver descriptions, capture windows and the capture-window messages,
// shaped after the classic capture-window calls and implemented over V4L2.
//
//   driver number n      = /dev/video<n> (0..9) when that node captures video and streams
//   description, version = the node's card name and driver version "major.minor.patch"
//   capture window       = a preview surface inside the preview parent, a preview-rate timer
//                          and the connected device; frames go to the frame callback
//
// Pixel formats reach the frame callback as: YUYV -> "YUY2", YU12 -> "I420" (both straight from
// the device's buffer when its rows carry no padding), BGR3 -> code 0 with the rows turned
// bottom-up into a buffer the window reuses; every other format with its own code, untouched.
// A YUYV format of odd width is delivered one column narrower (its rows packed without their last
// pixel, which has no V of its own), and the current video format says that width.
// The header's data is valid only during the callback, and only until the callback closes the
// device; its bytes-used count never exceeds what was mapped.
//
// Threads: every call on the main thread. The frame callback runs from the preview timer, on the
// main thread; only a stream sink (TCapStreamSink) is called from the window's capture thread; a
// timer tick that would start while the callback of the previous one is still running (a message
// loop inside it) is skipped. Destroying the window or disconnecting the driver from inside the
// callback is allowed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/preview/preview_surface.h"

namespace orvista::avicap {

class TV4L2Device;

using TCapWindow = uintptr_t;  // a capture window's handle; 0 = none
using TCapWParam = uintptr_t;
using TCapLParam = intptr_t;
using TCapResult = intptr_t;  // 0 = FALSE / failure

inline constexpr uint32_t WM_USER = 0x400;
inline constexpr uint32_t WM_CAP_START = WM_USER;
inline constexpr uint32_t WM_CAP_SET_CALLBACK_ERROR = WM_CAP_START + 2;
inline constexpr uint32_t WM_CAP_SET_CALLBACK_FRAME = WM_CAP_START + 5;
inline constexpr uint32_t WM_CAP_DRIVER_CONNECT = WM_CAP_START + 10;
inline constexpr uint32_t WM_CAP_DRIVER_DISCONNECT = WM_CAP_START + 11;
inline constexpr uint32_t WM_CAP_DRIVER_GET_CAPS = WM_CAP_START + 14;
inline constexpr uint32_t WM_CAP_DLG_VIDEOFORMAT = WM_CAP_START + 41;
inline constexpr uint32_t WM_CAP_DLG_VIDEOSOURCE = WM_CAP_START + 42;
inline constexpr uint32_t WM_CAP_GET_VIDEOFORMAT = WM_CAP_START + 44;
inline constexpr uint32_t WM_CAP_SET_PREVIEW = WM_CAP_START + 50;
inline constexpr uint32_t WM_CAP_SET_OVERLAY = WM_CAP_START + 51;
inline constexpr uint32_t WM_CAP_SET_PREVIEWRATE = WM_CAP_START + 52;
inline constexpr uint32_t WM_CAP_SET_SCALE = WM_CAP_START + 53;
// This layer's own: lParam is a TCapStreamSink* (0: none); see TCapStreamSink.
inline constexpr uint32_t WM_CAP_SET_CALLBACK_STREAM = WM_CAP_START + 90;

inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;

inline constexpr int kMaxDrivers = 10;  // driver numbers 0..9

// The driver's capabilities (WM_CAP_DRIVER_GET_CAPS): eleven 32-bit fields.
struct TCapDriverCaps {
  uint32_t wDeviceIndex;
  uint32_t fHasOverlay;
  uint32_t fHasDlgVideoSource;
  uint32_t fHasDlgVideoFormat;
  uint32_t fHasDlgVideoDisplay;
  uint32_t fCaptureInitialized;
  uint32_t fDriverSuppliesPalettes;
  uint32_t hVideoIn;
  uint32_t hVideoOut;
  uint32_t hVideoExtIn;
  uint32_t hVideoExtOut;
};
static_assert(sizeof(TCapDriverCaps) == 44);

// The current video format (WM_CAP_GET_VIDEOFORMAT): a bitmap info header.
struct TBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // the frame code: 0, "YUY2", "I420" or the device's own code
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

// One frame handed to the frame callback.
struct TVideoHdr {
  uint8_t* lpData;
  uint32_t dwBufferLength;
  uint32_t dwBytesUsed;
  uint32_t dwTimeCaptured;
  uintptr_t dwUser;
  uint32_t dwFlags;
  uintptr_t dwReserved[4];
};

// The frame callback: a plain function without a context argument.
using TCapFrameCallback = TCapResult (*)(TCapWindow window, TVideoHdr* header);

// The error callback (WM_CAP_SET_CALLBACK_ERROR): called from the preview tick, on the main
// thread, when the connected device stopped streaming for good. id says why; text is the system's
// reason ("No such device"), valid during the call. By then the device's buffers are unmapped and
// its node is closed, and the window's timer no longer runs; the callback may destroy the window
// or connect a driver again.
using TCapErrorCallback = TCapResult (*)(TCapWindow window, int32_t id, const char* text);
inline constexpr int32_t kCapErrorDeviceLost = 1;    // the device left the system (ENODEV)
inline constexpr int32_t kCapErrorDeviceFailed = 2;  // the device failed (EIO)

// One frame of the stream, as the capture thread hands it on: the same layout, width and code as
// the frame callback's (YUYV -> "YUY2" with odd widths narrowed, YU12 -> "I420", BGR3 -> code 0
// bottom-up, rows without padding; other formats as the device made them). Data is valid during
// the call only.
struct TCapStreamFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  uint16_t BitCount = 0;      // of the packed frame; 0 for formats passed as they are
  int32_t BitsPerSample = 8;  // 10..16 for greyscale and Bayer formats in 16-bit words
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  uint32_t Sequence = 0;  // the driver's frame number
};

// Every frame the device delivers (WM_CAP_SET_CALLBACK_STREAM): while a sink is set and the
// driver streams, a capture thread dequeues every buffer, hands it to OnStreamFrame, and keeps the
// newest for the preview tick, which shows it and calls the frame callback as before (at the
// preview rate, the newest frame). Frames the driver lost between two it delivered, and frames
// too short for their format, are told to OnStreamLost.
// Threads: both calls on the capture thread, one at a time; they must return at once. The message
// is sent on the main thread (also from inside the frame callback); after it returned no thread
// is inside the previous sink or will call it. The thread ends with the driver's disconnect and
// the window's destruction.
class TCapStreamSink {
 public:
  virtual ~TCapStreamSink() = default;
  virtual void OnStreamFrame(const TCapStreamFrame& frame) noexcept = 0;
  virtual void OnStreamLost(uint64_t count) noexcept = 0;
};

// The preview-rate timer of a capture window. The layer has no event loop of its own: whoever
// creates capture windows supplies timers (a Qt timer in the program, a hand-driven one in tests).
class TCapTimer {
 public:
  virtual ~TCapTimer() = default;
  virtual void Start(int32_t intervalMs) = 0;  // (re)starts ticking every intervalMs
  virtual void Stop() = 0;
};
using TCapTimerFactory = std::function<std::unique_ptr<TCapTimer>(std::function<void()> tick)>;

// The driver's two dialogs, shown modally on the connected device (see src/controls). The device
// stays a valid object while a dialog holds it, even if the window is destroyed meanwhile; its
// calls then fail with the device's reason.
class TCapDriverDialogs {
 public:
  virtual ~TCapDriverDialogs() = default;
  virtual void ShowVideoSource(const std::shared_ptr<TV4L2Device>& device) = 0;
  virtual void ShowVideoFormat(const std::shared_ptr<TV4L2Device>& device) = 0;
};

// What a capture window needs from the program: where to draw, how to tick, which dialogs to
// show. Each may be empty: no preview, no frames, no dialogs.
struct TCapWindowServices {
  TPreviewSurfaceFactory Surface;
  TCapTimerFactory Timer;
  std::shared_ptr<TCapDriverDialogs> Dialogs;
};

// The description of driver number driverIndex (0..9): the card name into name and the driver
// version into version, each cut to size - 1 bytes and followed by a terminating zero; the bytes
// after the terminator are left as they were. False, leaving both buffers untouched, when there is
// no capture driver at that number.
bool capGetDriverDescription(uint32_t driverIndex, char* name, int32_t nameSize, char* version,
                             int32_t versionSize);

// Creates a capture window at (x, y, width, height) in parent. Returns 0 when parent names a
// window that no longer exists. A parent of 0, or no surface factory, gives a window without a
// preview.
TCapWindow capCreateCaptureWindow(const char* windowName, uint32_t style, int32_t x, int32_t y,
                                  int32_t width, int32_t height, TNativeWindow parent, int32_t id,
                                  const TCapWindowServices& services);

// True while window names a capture window.
bool IsCaptureWindow(TCapWindow window);
// Disconnects its driver, stops its timer, removes its preview. False for an unknown window.
bool DestroyCaptureWindow(TCapWindow window);
// Sends a capture message; 0 for a window that does not exist and for failures.
TCapResult SendCaptureMessage(TCapWindow window, uint32_t message, TCapWParam wParam,
                              TCapLParam lParam);

}  // namespace orvista::avicap
