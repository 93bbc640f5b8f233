// What the INDI camera source's settings dialogs see of the open camera: its properties as the
// driver describes them (number, switch and text vectors), the changes they send, and the driver's
// answer. The dialogs are widgets (controls/indi_*); this interface keeps them apart from the
// source and the client library.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/indi/indi_properties.h"

namespace orvista {

class TzelIndiControls {
 public:
  virtual ~TzelIndiControls() = default;
  // Copies of those of the named properties the camera has, in the order named. The source adds
  // its own "CAPTURE_MODE" switch (video stream or exposures) when the camera can stream, and
  // shows CCD_EXPOSURE as the exposure time of the next exposure (setting it starts none).
  virtual std::vector<indi::TIndiProperty> ControlProperties(
      const std::vector<std::string>& names) const = 0;
  // Sends one element's new value (the rest of the vector as last received); false when the
  // camera is gone or the property cannot take it.
  virtual bool SetNumber(const std::string& property, const std::string& element, double value) = 0;
  virtual bool SetSwitch(const std::string& property, const std::string& element, bool on) = 0;
  virtual bool SetText(const std::string& property, const std::string& element,
                       const std::string& text) = 0;
  // The driver's newest message, about anything (what came with a refusal is the property's
  // AlertMessage), and a count that changes whenever a property or message arrives.
  virtual std::string DriverMessage() const = 0;
  virtual uint64_t ChangeCount() const = 0;
};

// The properties of the two settings dialogs: the image settings ("INDI Camera Settings") and the
// frame format ("INDI Frame Format").
inline const std::vector<std::string>& IndiImageProperties() {
  static const std::vector<std::string> names = {
      "CCD_EXPOSURE", "STREAMING_EXPOSURE", "CCD_GAIN",        "CCD_OFFSET",
      "CCD_CONTROLS", "CCD_COOLER",         "CCD_TEMPERATURE", "CCD_COOLER_POWER"};
  return names;
}
inline const std::vector<std::string>& IndiFormatProperties() {
  static const std::vector<std::string> names = {"CAPTURE_MODE",       "CCD_BINNING",
                                                 "CCD_FRAME",          "CCD_STREAM_ENCODER",
                                                 "CCD_CAPTURE_FORMAT", "CCD_TRANSFER_FORMAT"};
  return names;
}

}  // namespace orvista
