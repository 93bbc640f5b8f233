// The rounding rule shared by the stages that scale a channel by a 32-bit float factor (stacking
// combination, flat correction): the product in double, rounded to nearest with ties to even,
// clamped to 0..255.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvista {

// value * f for a channel value or channel sum below 2^29: the product is exact in double.
inline uint32_t ScaleChannelRounded(int64_t value, float f) {
  const double v = std::nearbyint(static_cast<double>(value) * static_cast<double>(f));
  return v <= 0.0 ? 0u : (v >= 255.0 ? 255u : static_cast<uint32_t>(v));
}

}  // namespace orvista
