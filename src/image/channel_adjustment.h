// Tone parameters of one colour channel for the colour overlay.
#pragma once

namespace orvista {

struct ChannelAdjustment {
  float Contrast = 0.0f;    // -1..1; 0 leaves the channel unchanged
  float Brightness = 0.0f;  // -1..1; one unit is an offset of 128 levels
  float Gamma = 1.0f;       // > 0; 1 leaves the channel unchanged

  friend bool operator==(const ChannelAdjustment&, const ChannelAdjustment&) = default;
};

}  // namespace orvista
