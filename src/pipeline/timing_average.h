// A running average of frame or stage times in milliseconds, smoothed over about five samples.
#pragma once

namespace orvista {

struct TimingAverage {
  float History = 0.0f;
  float Average = 0.0f;  // the value shown to the user
  float Last = 0.0f;

  // Adds one sample s (ms), in 32-bit floats:
  // H := (5A - H - L) / 3;  A := (3H + L + s) * 0.2 with the new H and old L;  L := s.
  // From zeros, a constant 40 gives A = 8, 16, 24, 29.33, 32.89, ... approaching 40.
  void Update(float sample);
};

}  // namespace orvista
