// A convolution kernel with its scaling: the unit in which kernels travel between the filter
// dialog, the queue and the filter canvas, and in which the built-in presets are stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvista {

// A name of at most 255 characters, stored in place (a length and 255 bytes) so the record stays
// plain data. Longer text is cut at 255 characters.
class TFilterName {
 public:
  static constexpr size_t kMaxLength = 255;

  TFilterName() = default;
  TFilterName(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  TFilterName& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  void Assign(std::string_view text);
  std::string_view View() const { return std::string_view(Chars.data(), Length); }
  std::string Str() const { return std::string(View()); }
  size_t Size() const { return Length; }

  friend bool operator==(const TFilterName& a, const TFilterName& b) {
    return a.View() == b.View();
  }

 private:
  uint8_t Length = 0;
  std::array<char, kMaxLength> Chars{};
};

struct ConvolutionFilter {
  TFilterName Name;      // not used by the canvas
  float Divisor = 0.0f;  // the weighted sum is divided by it; 0 (or NaN) disables filtering
  float Bias = 0.0f;     // added after the division
  int32_t Size = 0;      // 3 or 5; any other value disables filtering
  std::array<float, 25> Matrix{};  // row by row; a 3x3 kernel uses entries 0..8, the rest are 0

  friend bool operator==(const ConvolutionFilter&, const ConvolutionFilter&) = default;
};

// The default kernel of the queue: "NULL", divisor 1, bias 0, size 3, the 3x3 identity.
ConvolutionFilter NullConvolutionFilter();

// The eleven built-in presets of the filter dialog, in tool-bar order.
std::span<const ConvolutionFilter> ConvolutionPresets();
std::optional<ConvolutionFilter> FindConvolutionPreset(std::string_view name);

}  // namespace orvista
