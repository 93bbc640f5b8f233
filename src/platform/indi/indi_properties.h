// The INDI client layer's copy of a device's properties, as the driver describes them: plain
// values that the network thread writes under the client's lock and the main thread reads as
// copies, so no thread ever reads the library's own property objects while another updates them.
//
// Threads: plain data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::indi {

enum class TIndiType : uint8_t { Number, Switch, Text, Light, Blob };
// The driver's state of a property: Alert is a refused or failed request.
enum class TIndiState : uint8_t { Idle, Ok, Busy, Alert };
// How a switch property's elements go together.
enum class TIndiRule : uint8_t { OneOfMany, AtMostOne, AnyOfMany };

struct TIndiElement {
  std::string Name;
  std::string Label;
  // Numbers
  double Value = 0;
  double Min = 0;
  double Max = 0;
  double Step = 0;
  std::string Format;  // the driver's printf format ("%.3f", "%g"; "%m" is sexagesimal)
  // Switches
  bool On = false;
  // Texts
  std::string Text;
};

struct TIndiProperty {
  std::string Device;
  std::string Name;
  std::string Label;
  std::string Group;
  TIndiType Type = TIndiType::Number;
  TIndiState State = TIndiState::Idle;
  bool Writable = false;
  TIndiRule Rule = TIndiRule::OneOfMany;
  std::vector<TIndiElement> Elements;
  // How many times the driver sent this property in the Alert state: a reader that polls still
  // sees an alert the driver cleared again before it looked.
  uint64_t Alerts = 0;
  // The driver's message that came with the last update in the Alert state (the message of that
  // update itself, or one the driver sent right before it with nothing else from the device in
  // between), or empty when that update came alone. A later message never replaces it.
  std::string AlertMessage;

  // The element of that name, or null.
  const TIndiElement* Find(const std::string& element) const {
    for (const TIndiElement& e : Elements)
      if (e.Name == element) return &e;
    return nullptr;
  }
};

}  // namespace orvista::indi
