// The base of every video source (camera driver, camera graph, desktop or window grab) and the
// frame delivery contract between the sources and the processing queue.
//
// FRAME DELIVERY CONTRACT
//   OnFrame(Width, Height, FourCC, Data, Size)
//   - Thread: raised on the Qt main thread only, only while a device is open and only when a
//     handler is set. No frame is raised after Stop() or CloseDevice() has returned.
//   - Data: owned by the source, valid only until the call returns; the handler neither keeps nor
//     frees it. Size is the number of valid bytes at Data.
//   - Width, Height: the frame size in pixels; they may change between frames (after a format
//     dialog). The receiver compares every frame with the previous one.
//   - FourCC: 0 = uncompressed: 3 bytes per pixel in blue, green, red order, rows packed without
//     padding and bottom-up (the first row in the buffer is the lowest row of the image). Any
//     other code is a four-character code stored little-endian (first character in the low byte)
//     and the bytes arrive exactly as the device produced them:
//       "YUY2": packed 4:2:2, bytes Y0 U Y1 V per pixel pair, the pairs running on from one row
//               to the next (sources deliver even widths: a row never ends inside a pair);
//       "I420" / "IYUV": planar 4:2:0, Y plane, U plane, V plane, no row padding.
//   - Size is at least the frame's bytes: Width * Height * 3 for code 0, Width * Height * 2 for
//     "YUY2", Width * Height * 3 / 2 for "I420" (even width and height). Bytes beyond are
//     ignored (drivers and camera graphs pad the end of a frame to their alignment); row padding
//     is not allowed: a source removes it before raising the event. A shorter frame is skipped.
//   - Re-entry: a source never raises the event while a previous call of its own is running.
//     The receiver still guards itself, because a message loop run inside a stage can deliver
//     another source's frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "capture/zel_variant.h"
#include "image/ascii_text.h"
#include "image/fourcc.h"
#include "platform/preview/preview_surface.h"
#include "record/frame_tap.h"

namespace orvista {

using TFrameEvent = std::function<void(int32_t Width, int32_t Height, uint32_t FourCC,
                                       const uint8_t* Data, uint32_t Size)>;
// A failure inside a source's own timer or callback entry, in words for the user.
using TSourceErrorEvent = std::function<void(const std::string& Message)>;

struct TzelVideoDevice {
  std::string Name;                   // shown in the device list, used to find the device again
  std::shared_ptr<TzelVariant> Data;  // payload owned by the list (copies share it), or null
};
using TzelVideoDevices = std::vector<TzelVideoDevice>;

struct TzelVideoSettingsDialog {
  // Kind 1: the device's image settings; kind 2: the capture format.
  static constexpr int32_t kImageSettings = 1;
  static constexpr int32_t kCaptureFormat = 2;
  std::string Name;  // "Video Source", "Video Format", "Video Capture Filter", "Video Capture Pin"
  int32_t Kind = 0;
};

// Where a source hands its device frames to the tap set on it (see frame_tap.h): the tap under a
// lock that only SetFrameTap and the calls of the tap take, so after Set returns no thread is
// inside the old tap or will enter it; and the count of frames lost before the tap.
//
// Threads: Set on the main thread; Offer, CountDropped, Armed and Dropped on any thread. Offer
// waits only for a running Set (a pointer swap), never for another Offer's caller to be slow:
// one source calls it from one thread at a time.
// What reached a source from its device and what the source's own hand-off to the frame event
// discarded, as running counts since the source was made (see FrameCounts).
struct TzelFrameCounts {
  uint64_t Arrived = 0;           // frames the device delivered to the source
  uint64_t HandOffDiscarded = 0;  // of them, frames that never reached the frame event
};

class TzelTapSlot {
 public:
  // Installs tap (null: none). A tap other than null that differs from the current one starts
  // the lost-frame count at 0; removing the tap keeps the count readable.
  void Set(TzelFrameTap* tap) noexcept;
  // Hands frame to the tap; false when none is set.
  bool Offer(const TzelTapFrame& frame) noexcept;
  // Counts n frames the device delivered that will never reach the tap; ignored without a tap.
  void CountDropped(uint64_t n) noexcept;
  // Whether a tap is set (a hint for the caller: the tap may go at any moment).
  bool Armed() const noexcept { return HasTap.load(std::memory_order_acquire); }
  uint64_t Dropped() const noexcept { return DroppedFrames.load(std::memory_order_relaxed); }

 private:
  std::mutex Lock;
  TzelFrameTap* Tap = nullptr;  // guarded by Lock
  std::atomic<bool> HasTap{false};
  std::atomic<uint64_t> DroppedFrames{0};
};

// All operations run on the main thread.
class TzelAbstractVideoAquisitionLayer {
 public:
  TzelAbstractVideoAquisitionLayer();
  virtual ~TzelAbstractVideoAquisitionLayer();
  TzelAbstractVideoAquisitionLayer(const TzelAbstractVideoAquisitionLayer&) = delete;
  TzelAbstractVideoAquisitionLayer& operator=(const TzelAbstractVideoAquisitionLayer&) = delete;

  virtual void SetOnFrame(TFrameEvent event) { OnFrame = std::move(event); }
  // THE FRAME TAP (see frame_tap.h)
  // SetFrameTap: main thread. While a tap is set, every frame the open device delivers is handed
  // to tap->TakeFrame from the thread that received it, before the frame event and whatever the
  // frame event's rate drops: the camera graph's streaming thread, the capture-driver source's
  // capture thread (which runs only while a tap is set), the main thread for the desktop grab.
  // The frame event keeps its rate and its newest-frame rule. The tap stays set across device
  // picks and Stop/Start, until SetFrameTap is called again. The caller owns tap: after
  // SetFrameTap (any value) has returned, no thread of this source is inside the previous tap or
  // will call it, so it may be destroyed then; the source never calls a tap after its own
  // destructor has begun. Safe to call from inside the frame event.
  void SetFrameTap(TzelFrameTap* tap);
  // Frames the device delivered while a tap was set that never reached it (a full capture queue,
  // frames the driver lost between two it delivered, a frame that could not be packed). Starts
  // at 0 when a new tap is set, stays readable after the tap is removed. Any thread.
  uint64_t TapDroppedCount() const { return TapSlot.Dropped(); }
  // THE FRAME COUNTS (the window's rate and drop readout): frames the device delivered and those
  // the source discarded on their way to the frame event (a newer frame arrived before the
  // event could take the older one, or the event's buffer was busy), running counts since the
  // source was made; the reader takes differences. Any thread. The base class counts the frame
  // events it raised and discards nothing, which is right for a source whose device delivers on
  // the main thread straight into the frame event; a source with a hand-off between a device
  // thread and the main thread overrides it.
  virtual TzelFrameCounts FrameCounts() const {
    return {FramesRaised.load(std::memory_order_relaxed), 0};
  }
  // ERRORS
  // Every entry a source runs from Qt's event loop (its timer ticks, device callbacks, settings
  // dialogs) catches whatever is thrown inside it, the frame handler included: no exception ever
  // leaves a source into the event loop, and the source stays able to run its next tick.
  // What was caught is reported through this event: on the main thread, from inside the failing
  // entry, as "<source name>: <what failed>". A failure that repeats on every tick is reported
  // once: the same message is not reported again until another device is selected (a different
  // message is). The handler shows the message to the user; it may Stop() the source, and what it
  // throws is swallowed. Without a handler failures are dropped silently.
  void SetOnError(TSourceErrorEvent event) { OnError = std::move(event); }
  // What a source tells the user that is not a failure (the outcome of an action entry, such as
  // a changed server): main thread, "<source name>: <what happened>", shown as a notice.
  void SetOnNotice(TSourceErrorEvent event) { OnNotice = std::move(event); }
  // Opens device index; CurrentDevice is already set to it when this runs. A device that cannot
  // be opened is told through ReportOpenFailure: IsOpen() is then false, no frames come, and
  // CurrentDevice stays set, so Stop() and the next SelectDevice still close what was partly
  // opened.
  virtual void OpenDevice(int32_t index) = 0;
  // Closes device index; must cope with a partly opened device and with being called twice.
  virtual void CloseDevice(int32_t index) = 0;
  // Frees every entry's Data and empties the device list.
  virtual void ClearDevices() { Devices.clear(); }
  virtual void ShowSettingsDialog(int32_t index) = 0;
  // Whether entry index is an action (a dialog of the source's own, e.g. its server) rather than
  // a device: the device list runs it with RunAction instead of selecting it, and whatever device
  // is open keeps running. None by default.
  virtual bool IsAction(int32_t /*index*/) const { return false; }
  virtual void RunAction(int32_t /*index*/) {}
  // Rebuilds the device list (begins with ClearDevices); CurrentDevice and PreviousDevice keep
  // their numbers.
  virtual void RefreshDevices() = 0;
  // Reopens the previous device when none is open; nothing otherwise.
  virtual void Start();
  // Closes the open device and remembers it as the previous one; nothing when none is open.
  virtual void Stop();

  int32_t DeviceCount() const { return static_cast<int32_t>(Devices.size()); }
  // Copy of the entry; an empty entry for an index outside the list.
  TzelVideoDevice GetDevice(int32_t index) const;
  // Appends an entry, taking ownership of data; returns its index.
  int32_t AddDevice(const std::string& name, std::shared_ptr<TzelVariant> data = nullptr);
  // First entry whose name equals name after both are trimmed of characters 0..32 at either end
  // and ASCII-upper-cased; -1 when none.
  int32_t FindDevice(const std::string& name) const;
  // Closes the current device (if any), remembers it, then opens index. Ignores bad indexes.
  void SelectDevice(int32_t index);
  void SelectDeviceByName(const std::string& name);

  int32_t SettingsDialogCount() const { return static_cast<int32_t>(SettingsDialogs.size()); }
  TzelVideoSettingsDialog GetSettingsDialog(int32_t index) const;
  void ClearSettingsDialogs() { SettingsDialogs.clear(); }
  void AddSettingsDialog(const std::string& name, int32_t kind);
  // Shows the first settings dialog whose ASCII-upper-cased name equals name upper-cased.
  void ShowSettingsDialogByName(const std::string& name);

  // Where the source shows its own preview, in the parent window's coordinates.
  void SetPreviewWindow(TNativeWindow parent, int32_t left, int32_t top, int32_t width,
                        int32_t height);
  // How the source makes the surface it shows its preview on (see preview_surface.h). Without a
  // factory, or when it returns null, the source runs without a preview. A source never draws
  // into the preview parent itself: it makes its surface when it first has a preview to show,
  // places it at the preview rectangle (again whenever SetPreviewWindow changed it), shows it while
  // a device is open and hides it when the device closes, so sources sharing one parent do not
  // cover each other. The program installs the X11 factory when Qt runs on xcb.
  void SetPreviewSurfaceFactory(TPreviewSurfaceFactory factory) {
    PreviewSurfaceFactory = std::move(factory);
  }

  const std::string& Name() const { return SourceName; }
  // What the open device is and how it is captured, in words for the user (the desktop source:
  // the window, its size and place on the screen, the copy method). Empty when no device is open
  // or nothing is known yet; cleared by SelectDevice and Stop. Main thread; read it after a frame
  // or after SelectDevice.
  const std::string& DeviceInfo() const { return DeviceInfoText; }
  int32_t CurrentDevice() const { return CurrentDeviceIndex; }
  // Whether a device is selected and its open did not fail. Cleared by Stop; set again by the
  // next SelectDevice whose open succeeds.
  bool IsOpen() const { return CurrentDeviceIndex > -1 && !OpenFailed; }
  int32_t PreviousDevice() const { return PreviousDeviceIndex; }
  TNativeWindow PreviewParent() const { return PreviewParentWindow; }
  int32_t PreviewLeft() const { return PreviewLeftPos; }
  int32_t PreviewTop() const { return PreviewTopPos; }
  int32_t PreviewWidth() const { return PreviewWidthPx; }
  int32_t PreviewHeight() const { return PreviewHeightPx; }
  const TzelVariantList& Properties() const { return PropertyList; }

 protected:
  // Raises the frame event when a handler is set and a device is open.
  void DeliverFrame(int32_t width, int32_t height, uint32_t fourcc, const uint8_t* data,
                    uint32_t size);
  bool HasFrameHandler() const { return static_cast<bool>(OnFrame); }
  // Runs entry, the body of a timer tick or callback, catching everything it throws (reported
  // through ReportError). Returns false when it threw.
  template <class F>
  bool RunGuarded(F&& entry) noexcept {
    try {
      entry();
      return true;
    } catch (...) {
      ReportException(std::current_exception());
      return false;
    }
  }
  // Reports "<source name>: <message>" through the error event, unless that text was the last one
  // reported since the device was selected.
  void ReportError(std::string_view message) noexcept;
  // Reports "<source name>: <message>" through the notice event.
  void ReportNotice(std::string_view message) noexcept;
  void SetDeviceInfo(std::string info) { DeviceInfoText = std::move(info); }
  // OpenDevice could not open the device: IsOpen() becomes false and "<source name>: <message>"
  // is reported through the error event (message names the device and, where known, why).
  void ReportOpenFailure(std::string_view message) noexcept;
  // The tap changed (main thread, after the slot holds the new one): a source that receives
  // frames on a thread of its own starts or stops it here.
  virtual void FrameTapChanged(bool /*armed*/) {}

  TzelTapSlot TapSlot;                    // Offer and CountDropped from any thread
  std::atomic<uint64_t> FramesRaised{0};  // frame events raised (DeliverFrame)
  TzelVideoDevices Devices;
  TFrameEvent OnFrame;
  TSourceErrorEvent OnError;
  TSourceErrorEvent OnNotice;
  std::string LastReportedError;  // since the current device was selected
  std::string DeviceInfoText;
  TzelVariantList PropertyList;
  std::vector<TzelVideoSettingsDialog> SettingsDialogs;
  std::string SourceName;
  TPreviewSurfaceFactory PreviewSurfaceFactory;
  TNativeWindow PreviewParentWindow = 0;
  int32_t PreviewLeftPos = 0;
  int32_t PreviewTopPos = 0;
  int32_t PreviewWidthPx = 0;
  int32_t PreviewHeightPx = 0;
  int32_t CurrentDeviceIndex = -1;
  int32_t PreviousDeviceIndex = -1;
  bool OpenFailed = false;  // the open of the current device failed

 private:
  void ReportException(std::exception_ptr error) noexcept;
};

// Trims characters 0..32 from both ends and upper-cases ASCII a..z; used for device names.
std::string NormaliseDeviceName(const std::string& name);

}  // namespace orvista
