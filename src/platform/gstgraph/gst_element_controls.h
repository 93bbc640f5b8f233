// The controls of a capture element, as the "Video Capture Filter" dialog shows them: the
// element's colour balance channels (for a V4L2 camera these are its V4L2 controls: brightness,
// contrast, saturation, hue, gain...) and those of its properties a user can change while it
// streams (writable integer, floating-point, boolean and enumeration properties marked
// controllable or mutable while playing). Values are applied to the running element at once.
//
// Threads: main thread. The element may be streaming; GStreamer takes the element's own locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvista::gstgraph {

struct TGstControl {
  enum class TKind { Range, Toggle, Choice };
  std::string Id;     // "balance:<channel label>" or "property:<property name>"
  std::string Label;  // for the user
  TKind Kind = TKind::Range;
  int64_t Min = 0;
  int64_t Max = 0;
  int64_t Default = 0;
  int64_t Value = 0;
  // A floating-point property is a Range in fixed steps: Min, Max, Default and Value count
  // steps of 10^-Decimals (a gain of 1.5 with Decimals 2 is 150). 0 for every other control.
  int Decimals = 0;
  std::vector<std::pair<int64_t, std::string>> Choices;  // Choice: value and its name
};

class TGstElementControls {
 public:
  // Keeps a reference to element (a GstElement*; the caller keeps its own).
  explicit TGstElementControls(void* element);
  ~TGstElementControls();
  TGstElementControls(const TGstElementControls&) = delete;
  TGstElementControls& operator=(const TGstElementControls&) = delete;

  // The controls with their current values, colour balance channels first.
  std::vector<TGstControl> Read() const;
  bool Empty() const { return Read().empty(); }
  // Sets control id to value (clamped to its range; a Choice value must be one of its choices).
  // False for an unknown id or a value the element refused.
  bool Set(const std::string& id, int64_t value);
  // The current value of control id; false when unknown.
  bool Get(const std::string& id, int64_t& value) const;

 private:
  void* Element;
};

}  // namespace orvista::gstgraph
