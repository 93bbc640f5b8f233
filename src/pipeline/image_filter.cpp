/*
 * Keeps a filter's texture bindings and times its processing routine. The pin getters and setters
 * all go through Position, which turns a number or a name into a checked index. Descriptors and
 * bindings are separate lists: a name resolves to its place among the descriptors, and the binding
 * array must already be sized to have an entry there.
 */
#include "pipeline/image_filter.h"

#include <cmath>

#include "image/ascii_text.h"

namespace orvista {
namespace {

// The result is the place in the list; the descriptor's own Index is not consulted.
int32_t FindPin(const std::vector<TPinDescriptor>& pins, const std::string& name) {
  const std::string wanted = AsciiUpper(name);
  for (size_t i = 0; i < pins.size(); ++i)
    if (AsciiUpper(pins[i].Name) == wanted) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

void TzelImageBaseFilter::SetInputCount(int32_t n) {
  // A negative n gives an empty array, after which every selector is rejected.
  Inputs.assign(n > 0 ? static_cast<size_t>(n) : 0, nullptr);
}
void TzelImageBaseFilter::SetOutputCount(int32_t n) {
  Outputs.assign(n > 0 ? static_cast<size_t>(n) : 0, nullptr);
}

int32_t TzelImageBaseFilter::FindInputPin(const std::string& name) const {
  return FindPin(InputPins, name);
}
int32_t TzelImageBaseFilter::FindOutputPin(const std::string& name) const {
  return FindPin(OutputPins, name);
}

int32_t TzelImageBaseFilter::Position(const TPinSelector& pin,
                                      const std::vector<TPinDescriptor>& pins, size_t bindings) {
  int64_t pos = -1;
  if (const int32_t* i = std::get_if<int32_t>(&pin)) {
    pos = *i;
  } else if (const double* d = std::get_if<double>(&pin)) {
    // Tested before the cast, because converting NaN or a far too large double to an integer is
    // undefined. In the default rounding mode halves go to the even neighbour: 0.5 selects 0 and
    // 2.5 selects 2.
    if (std::isfinite(*d) && std::fabs(*d) < 2147483647.0)
      pos = static_cast<int64_t>(std::nearbyint(*d));
  } else if (const std::string* s = std::get_if<std::string>(&pin)) {
    pos = FindPin(pins, *s);
  }
  // The limit is the number of bindings, so a known name without an entry behind it is rejected
  // too.
  if (pos < 0 || static_cast<size_t>(pos) >= bindings) return -1;
  return static_cast<int32_t>(pos);
}

TRGBTexture* TzelImageBaseFilter::GetInput(const TPinSelector& pin) const {
  const int32_t p = Position(pin, InputPins, Inputs.size());
  return p < 0 ? nullptr : Inputs[static_cast<size_t>(p)];
}

TRGBTexture* TzelImageBaseFilter::GetOutput(const TPinSelector& pin) const {
  const int32_t p = Position(pin, OutputPins, Outputs.size());
  return p < 0 ? nullptr : Outputs[static_cast<size_t>(p)];
}

void TzelImageBaseFilter::SetInput(const TPinSelector& pin, TRGBTexture* texture) {
  const int32_t p = Position(pin, InputPins, Inputs.size());
  if (p >= 0) Inputs[static_cast<size_t>(p)] = texture;
}

void TzelImageBaseFilter::SetOutput(const TPinSelector& pin, TRGBTexture* texture) {
  const int32_t p = Position(pin, OutputPins, Outputs.size());
  if (p >= 0) Outputs[static_cast<size_t>(p)] = texture;
}

void TzelImageBaseFilter::SetUseMMX(bool b) {
  UseMMX = b;
  SelectImplementation();
}
void TzelImageBaseFilter::SetUseSSE(bool b) {
  UseSSE = b;
  SelectImplementation();
}
void TzelImageBaseFilter::SetUseSSE2(bool b) {
  UseSSE2 = b;
  SelectImplementation();
}
void TzelImageBaseFilter::SetUseSSE3(bool b) {
  UseSSE3 = b;
  SelectImplementation();
}

// Runs after a setter has stored its flag, so here SetUseSSE2(true) still ends with UseSSE2 false;
// a filter that wants to keep flags must override this.
void TzelImageBaseFilter::SelectImplementation() {
  UseMMX = Reserved = UseSSE = UseSSE2 = UseSSE3 = false;
}

void TzelImageBaseFilter::Run() {
  const TMonotonicMs t0 = Clock();
  if (Enabled && OnProcess != nullptr) OnProcess(*this);
  const TMonotonicMs t1 = Clock();
  RunTime.Update(static_cast<float>(t1 - t0));
}

void TzelImageBaseFilter::RecordRunTime(TMonotonicMs elapsed) {
  RunTime.Update(static_cast<float>(elapsed));
}

}  // namespace orvista
