// The filter framework of the subtraction stages: a filter has named input and output pins to
// which textures are bound (never owned), an on/off flag, a processing routine chosen by the
// SIMD features the user allows, and a running average of its own run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "image/rgb_texture.h"
#include "pipeline/monotonic_clock.h"
#include "pipeline/timing_average.h"

namespace orvista {

// How a pin is addressed: by position (an integer, or a floating value converted to one), or by
// name. Any other value (monostate) selects no pin.
using TPinSelector = std::variant<std::monostate, int32_t, double, std::string>;

struct TPinDescriptor {
  int32_t Index = 0;
  std::string Name;
};

class TzelImageBaseFilter;
// A processing routine; the filter it belongs to is its object.
using TProcessRoutine = void (*)(TzelImageBaseFilter& filter);

class TzelImageBaseFilter {
 public:
  TzelImageBaseFilter() = default;
  virtual ~TzelImageBaseFilter() = default;
  TzelImageBaseFilter(const TzelImageBaseFilter&) = delete;
  TzelImageBaseFilter& operator=(const TzelImageBaseFilter&) = delete;

  void SetName(const std::string& text) { Name = text; }
  // Resize the binding arrays to n entries and unbind every entry.
  void SetInputCount(int32_t n);
  void SetOutputCount(int32_t n);
  void AddInputPin(int32_t index, const std::string& name) { InputPins.push_back({index, name}); }
  void AddOutputPin(int32_t index, const std::string& name) { OutputPins.push_back({index, name}); }
  // Position of the first descriptor whose ASCII-upper-cased name matches; -1 when none.
  int32_t FindInputPin(const std::string& name) const;
  int32_t FindOutputPin(const std::string& name) const;

  // Bound texture or nullptr; setters ignore selectors that select no pin.
  TRGBTexture* GetInput(const TPinSelector& pin) const;
  TRGBTexture* GetOutput(const TPinSelector& pin) const;
  void SetInput(const TPinSelector& pin, TRGBTexture* texture);
  void SetOutput(const TPinSelector& pin, TRGBTexture* texture);

  // Store the flag, then choose the routine again.
  void SetUseMMX(bool b);
  void SetUseSSE(bool b);
  void SetUseSSE2(bool b);
  void SetUseSSE3(bool b);
  // Base: a filter without SIMD routines keeps no feature flag.
  virtual void SelectImplementation();

  // Calls the routine when Enabled and bound, and records the elapsed time in RunTime either way.
  void Run();
  // Records one sample in RunTime: the queue runs a filter band by band and records the frame's
  // total.
  void RecordRunTime(TMonotonicMs elapsed);

  std::string Name = "zelImgFilterGeneric";
  std::string Caption = "zelImgFilterGeneric";
  int32_t Id = 0;
  bool Enabled = false;
  std::vector<TRGBTexture*> Inputs;
  std::vector<TRGBTexture*> Outputs;
  std::vector<TPinDescriptor> InputPins;
  std::vector<TPinDescriptor> OutputPins;
  TimingAverage RunTime;
  // The clock Run times itself with; tests replace it.
  TMonotonicClock Clock = MonotonicNowMs;
  TProcessRoutine OnProcess = nullptr;
  bool UseMMX = false;
  bool Reserved = false;  // a fifth feature flag no setter writes
  bool UseSSE = false;
  bool UseSSE2 = false;
  bool UseSSE3 = false;

 private:
  static int32_t Position(const TPinSelector& pin, const std::vector<TPinDescriptor>& pins,
                          size_t bindings);
};

}  // namespace orvista
