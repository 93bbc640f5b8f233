/*
 * Builds filter records from literal kernels and offers them as a fixed list searched by exact
 * name, with a separate pass-through kernel that is not in that list.
 */
#include "image/convolution_filter.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace orvista {

// Chars has no room for a terminator when all 255 bytes are used, so read it through View. The
// text must not point into this same name, because Chars is cleared before the copy.
void TFilterName::Assign(std::string_view text) {
  Length = static_cast<uint8_t>(std::min(text.size(), kMaxLength));
  Chars.fill(0);
  std::memcpy(Chars.data(), text.data(), Length);
}

namespace {

// At most 25 values fit, which std::copy does not check. A 3x3 list leaves entries 9 to 24 at
// zero.
ConvolutionFilter Make(std::string_view name, int32_t size, float divisor, float bias,
                       std::initializer_list<float> values) {
  ConvolutionFilter f;
  f.Name = name;
  f.Size = size;
  f.Divisor = divisor;
  f.Bias = bias;
  std::copy(values.begin(), values.end(), f.Matrix.begin());
  return f;
}

// Blurs and sharpeners divide by the sum of their weights, so flat areas keep their level:
// HighPass5x5 adds up to -7 and divides by -7.
std::vector<ConvolutionFilter> BuildPresets() {
  return {
      Make("Sharpen", 3, 1, 0, {0, -1, 0, -1, 5, -1, 0, -1, 0}),
      Make("SharpenSubtle", 5, 8, 0, {-1, -1, -1, -1, -1, -1, 2,  2,  2,  -1, -1, 2, 8,
                                      2,  -1, -1, 2,  2,  2,  -1, -1, -1, -1, -1, -1}),
      Make("HighPass3x3", 3, 1, 0, {-1, -1, -1, -1, 9, -1, -1, -1, -1}),
      Make("HighPass5x5", 5, -7, 0, {0,  -1, -1, -1, 0,  -1, 2,  -4, 2,  -1, -1, -4, 13,
                                     -4, -1, -1, 2,  -4, 2,  -1, 0,  -1, -1, -1, 0}),
      Make("Mean", 3, 9, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}),
      Make("Gauss3x3", 3, 16, 0, {1, 2, 1, 2, 4, 2, 1, 2, 1}),
      Make("Gauss5x5", 5, 60, 0,
           {1, 1, 1, 1, 1, 1, 4, 4, 4, 1, 1, 4, 12, 4, 1, 1, 4, 4, 4, 1, 1, 1, 1, 1, 1}),
      Make("EdgeEnhance", 3, 1, 0, {0, 0, 0, -1, 1, 0, 0, 0, 0}),
      Make("EdgeDetect", 3, 1, 0, {0, 1, 0, 1, -4, 1, 0, 1, 0}),
      Make("Emboss", 3, 1, 0, {-2, -1, 0, -1, 1, 1, 0, 1, 2}),
      Make("DoubleSidedEmboss", 5, 1, 0,
           {-2, -1, 0, 0, 0, -1, 1, 1, 0, 0, 0, 1, 4, 1, 0, 0, 0, 1, 1, -1, 0, 0, 0, -1, -2}),
  };
}

}  // namespace

ConvolutionFilter NullConvolutionFilter() {
  return Make("NULL", 3, 1, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0});
}

std::span<const ConvolutionFilter> ConvolutionPresets() {
  // Built on the first call and not changed afterwards, so the returned span stays valid.
  static const std::vector<ConvolutionFilter> presets = BuildPresets();
  return presets;
}

std::optional<ConvolutionFilter> FindConvolutionPreset(std::string_view name) {
  for (const ConvolutionFilter& f : ConvolutionPresets())
    if (f.Name.View() == name) return f;
  return std::nullopt;
}

}  // namespace orvista
