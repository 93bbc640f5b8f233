/*
 * Holds what the video sources share: the device list, the current and previous index, the
 * settings dialogs, and the paths for frames, errors and notices. SelectDevice, Stop and Start
 * move the indexes and have the derived class open or close the device. The derived class answers
 * through DeliverFrame and the Report methods, which call the installed handlers. TzelTapSlot is a
 * second frame path, which a capture thread can use while the main thread changes the tap.
 */
#include "capture/video_source.h"

#include <new>

namespace orvista {

std::string NormaliseDeviceName(const std::string& name) {
  // Without the cast, bytes above 127 would be negative where char is signed and be trimmed as
  // blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = name.size();
  while (begin < end && blank(name[begin])) ++begin;
  while (end > begin && blank(name[end - 1])) --end;
  return AsciiUpper(name.substr(begin, end - begin));
}

void TzelTapSlot::Set(TzelFrameTap* tap) noexcept {
  // Waits for a running TakeFrame, which Offer calls under the same lock. The mutex is not
  // recursive, so a tap must not change the tap from inside TakeFrame.
  std::lock_guard<std::mutex> hold(Lock);
  if (tap != nullptr && tap != Tap) DroppedFrames.store(0, std::memory_order_relaxed);
  Tap = tap;
  HasTap.store(tap != nullptr, std::memory_order_release);
}

bool TzelTapSlot::Offer(const TzelTapFrame& frame) noexcept {
  if (!Armed()) return false;
  std::lock_guard<std::mutex> hold(Lock);
  // Checked again under the lock, since Set may have removed the tap after the unlocked Armed
  // test, which keeps the no-tap case cheap.
  if (Tap == nullptr) return false;
  Tap->TakeFrame(frame);
  return true;
}

void TzelTapSlot::CountDropped(uint64_t n) noexcept {
  if (n == 0 || !Armed()) return;
  DroppedFrames.fetch_add(n, std::memory_order_relaxed);
}

TzelAbstractVideoAquisitionLayer::TzelAbstractVideoAquisitionLayer() = default;
TzelAbstractVideoAquisitionLayer::~TzelAbstractVideoAquisitionLayer() = default;

void TzelAbstractVideoAquisitionLayer::SetFrameTap(TzelFrameTap* tap) {
  // The slot changes first: a thread started by FrameTapChanged finds the tap in place, and one
  // about to stop already gets false from Offer.
  TapSlot.Set(tap);
  FrameTapChanged(tap != nullptr);
}

void TzelAbstractVideoAquisitionLayer::Start() {
  // After Stop on device 2 the current index is -1 and the previous 2; SelectDevice turns them
  // into 2 and -1, so a second Start does nothing.
  if (CurrentDeviceIndex == -1 && PreviousDeviceIndex > -1) SelectDevice(PreviousDeviceIndex);
}

void TzelAbstractVideoAquisitionLayer::Stop() {
  if (CurrentDeviceIndex == -1) return;
  // Runs while the index is still set, and also after a failed open, to release what was partly
  // opened.
  CloseDevice(CurrentDeviceIndex);
  PreviousDeviceIndex = CurrentDeviceIndex;
  CurrentDeviceIndex = -1;
  OpenFailed = false;
  DeviceInfoText.clear();
}

TzelVideoDevice TzelAbstractVideoAquisitionLayer::GetDevice(int32_t index) const {
  if (index < 0 || index >= DeviceCount()) return {};
  return Devices[static_cast<size_t>(index)];
}

int32_t TzelAbstractVideoAquisitionLayer::AddDevice(const std::string& name,
                                                    std::shared_ptr<TzelVariant> data) {
  Devices.push_back({name, std::move(data)});
  return DeviceCount() - 1;
}

int32_t TzelAbstractVideoAquisitionLayer::FindDevice(const std::string& name) const {
  const std::string wanted = NormaliseDeviceName(name);
  for (int32_t i = 0; i < DeviceCount(); ++i)
    if (NormaliseDeviceName(Devices[static_cast<size_t>(i)].Name) == wanted) return i;
  return -1;
}

void TzelAbstractVideoAquisitionLayer::SelectDevice(int32_t index) {
  if (index < 0 || index >= DeviceCount()) return;
  // A bad index has returned by now and left the open device alone; picking the current index
  // again closes and reopens it.
  if (CurrentDeviceIndex > -1) CloseDevice(CurrentDeviceIndex);
  PreviousDeviceIndex = CurrentDeviceIndex;
  // Set before opening: a source may deliver its first frame from inside OpenDevice.
  CurrentDeviceIndex = index;
  OpenFailed = false;
  LastReportedError.clear();
  DeviceInfoText.clear();
  OpenDevice(index);
}

void TzelAbstractVideoAquisitionLayer::SelectDeviceByName(const std::string& name) {
  const int32_t index = FindDevice(name);
  if (index >= 0) SelectDevice(index);
}

TzelVideoSettingsDialog TzelAbstractVideoAquisitionLayer::GetSettingsDialog(int32_t index) const {
  if (index < 0 || index >= SettingsDialogCount()) return {};
  return SettingsDialogs[static_cast<size_t>(index)];
}

void TzelAbstractVideoAquisitionLayer::AddSettingsDialog(const std::string& name, int32_t kind) {
  SettingsDialogs.push_back({name, kind});
}

void TzelAbstractVideoAquisitionLayer::ShowSettingsDialogByName(const std::string& name) {
  const std::string wanted = AsciiUpper(name);
  for (int32_t i = 0; i < SettingsDialogCount(); ++i) {
    if (AsciiUpper(SettingsDialogs[static_cast<size_t>(i)].Name) == wanted) {
      ShowSettingsDialog(i);
      return;
    }
  }
}

void TzelAbstractVideoAquisitionLayer::SetPreviewWindow(TNativeWindow parent, int32_t left,
                                                        int32_t top, int32_t width,
                                                        int32_t height) {
  PreviewParentWindow = parent;
  PreviewLeftPos = left;
  PreviewTopPos = top;
  PreviewWidthPx = width;
  PreviewHeightPx = height;
}

void TzelAbstractVideoAquisitionLayer::DeliverFrame(int32_t width, int32_t height, uint32_t fourcc,
                                                    const uint8_t* data, uint32_t size) {
  // The index test drops a frame that arrives after Stop, and a dropped frame is not counted as
  // raised.
  if (CurrentDeviceIndex < 0 || !OnFrame) return;
  FramesRaised.fetch_add(1, std::memory_order_relaxed);
  OnFrame(width, height, fourcc, data, size);
}

void TzelAbstractVideoAquisitionLayer::ReportError(std::string_view message) noexcept {
  try {
    std::string text = SourceName + ": ";
    text += message;
    if (text == LastReportedError) return;
    // Stored before the handler runs, so one that throws is not called again for the same text.
    // Only the last text is compared: A, B, A gives three reports.
    LastReportedError = text;
    if (OnError) OnError(text);
  } catch (...) {
    // A handler that throws, or no memory for the text: the report is lost, the source runs on.
  }
}

void TzelAbstractVideoAquisitionLayer::ReportNotice(std::string_view message) noexcept {
  try {
    if (OnNotice) OnNotice(SourceName + ": " + std::string(message));
  } catch (...) {
    // As with errors: a handler that throws, or no memory, loses the notice only.
  }
}

void TzelAbstractVideoAquisitionLayer::ReportOpenFailure(std::string_view message) noexcept {
  // Set before reporting, so the error handler already sees IsOpen() as false.
  OpenFailed = true;
  ReportError(message);
}

void TzelAbstractVideoAquisitionLayer::ReportException(std::exception_ptr error) noexcept {
  try {
    // error must not be null; RunGuarded ensures that by calling from its catch block.
    // std::bad_alloc is caught ahead of its base std::exception, which would otherwise take it.
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    ReportError("out of memory");
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("unknown error");
  }
}

}  // namespace orvista
