// Date-times as the program stores them: 64-bit floats counting days since 1899-12-30 00:00
// local time (x 86 400 for seconds, x 86 400 000 for milliseconds). This is wall time, for what
// people read (the capture texts) and for the sequence interval; durations that the performance
// window shows are measured on the monotonic clock (monotonic_clock.h).
#pragma once

#include <functional>

namespace orvista {

using TDateTime = double;

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kMillisecondsPerDay = 86400000.0;

// The current local date-time.
TDateTime SystemNow();

// A wall clock the capture steps read; tests replace it with a settable one.
using TClock = std::function<TDateTime()>;

}  // namespace orvista
