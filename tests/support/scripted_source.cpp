/*
 * Stands in for a capture device, with scripted names and frames built in memory. Construction
 * fills the device list through RefreshDevices, OpenDevice logs each attempt and can report a
 * failure, and Deliver hands a frame to the base class. The builders produce tightly packed rows,
 * with no padding.
 */
#include "scripted_source.h"

#include <algorithm>

namespace orvista::test {

TScriptedVideoSource::TScriptedVideoSource(std::vector<std::string> deviceNames)
    : DeviceNames(std::move(deviceNames)) {
  SourceName = "Scripted";
  RefreshDevices();
}

void TScriptedVideoSource::OpenDevice(int32_t index) {
  // Logged before the check, so refused attempts count too.
  OpenCalls.push_back(index);
  if (std::find(Unopenable.begin(), Unopenable.end(), index) != Unopenable.end())
    ReportOpenFailure(GetDevice(index).Name + " cannot be opened");
}

void TScriptedVideoSource::RefreshDevices() {
  // Clearing first keeps a repeated refresh from doubling the list; edits to DeviceNames show
  // after the next refresh.
  ClearDevices();
  for (const auto& name : DeviceNames) AddDevice(name);
}

void TScriptedVideoSource::Deliver(const ScriptedFrame& frame) {
  DeliverFrame(frame.Width, frame.Height, frame.FourCC, frame.Bytes.data(),
               static_cast<uint32_t>(frame.Bytes.size()));
}

ScriptedFrame MakeBGR24Frame(int32_t width, int32_t height, const std::vector<uint32_t>& topDown) {
  ScriptedFrame f{width, height, kFourCC_RGB, {}};
  f.Bytes.resize(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = topDown[static_cast<size_t>(y) * width + x];
      // Rows are flipped: in a 2 x 2 frame the top right pixel (x 1, y 0) lands at ((2 - 1 - 0) *
      // 2 + 1) * 3 = byte 9.
      uint8_t* d = f.Bytes.data() + (static_cast<size_t>(height - 1 - y) * width + x) * 3;
      // Blue goes first: 0x00112233 is stored as 33 22 11.
      d[0] = static_cast<uint8_t>(p);
      d[1] = static_cast<uint8_t>(p >> 8);
      d[2] = static_cast<uint8_t>(p >> 16);
    }
  }
  return f;
}

ScriptedFrame MakeYUY2Frame(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v) {
  ScriptedFrame f{width, height, kFourCC_YUY2, {}};
  f.Bytes.resize(static_cast<size_t>(width) * height * 2);
  // Four bytes hold two pixels sharing one u and v. With an odd pixel count the last two bytes
  // stay zero: 3 x 1 gives 6 bytes and one full group.
  for (size_t i = 0; i + 3 < f.Bytes.size(); i += 4) {
    f.Bytes[i] = y;
    f.Bytes[i + 1] = u;
    f.Bytes[i + 2] = y;
    f.Bytes[i + 3] = v;
  }
  return f;
}

}  // namespace orvista::test
