// A video source for tests: it delivers frames that the test scripts, through the real frame
// event and the base class's open/close protocol, so tests see exactly what a device delivers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/video_source.h"

namespace orvista::test {

struct ScriptedFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  std::vector<uint8_t> Bytes;
};

class TScriptedVideoSource : public TzelAbstractVideoAquisitionLayer {
 public:
  explicit TScriptedVideoSource(std::vector<std::string> deviceNames = {"Scripted Camera"});

  // Records the call; a device listed in Unopenable fails to open ("<name> cannot be opened").
  void OpenDevice(int32_t index) override;
  void CloseDevice(int32_t index) override { CloseCalls.push_back(index); }
  void ShowSettingsDialog(int32_t index) override { ShownDialogs.push_back(index); }
  void RefreshDevices() override;

  // Delivers one frame now, as a device would (nothing unless a device is open and a handler set).
  void Deliver(const ScriptedFrame& frame);
  // Runs entry as a device's timer tick or callback runs: guarded, failures reported through the
  // error event. Returns false when it threw.
  bool RunEntry(const std::function<void()>& entry) { return RunGuarded(entry); }
  using TzelAbstractVideoAquisitionLayer::AddSettingsDialog;
  using TzelAbstractVideoAquisitionLayer::SetDeviceInfo;

  std::vector<std::string> DeviceNames;
  std::vector<int32_t> OpenCalls;
  std::vector<int32_t> CloseCalls;
  std::vector<int32_t> ShownDialogs;
  std::vector<int32_t> Unopenable;
};

// Frame builders: a bottom-up BGR24 frame from top-down pixels (0x00RRGGBB), and packed YUV.
ScriptedFrame MakeBGR24Frame(int32_t width, int32_t height, const std::vector<uint32_t>& topDown);
ScriptedFrame MakeYUY2Frame(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v);

}  // namespace orvista::test
