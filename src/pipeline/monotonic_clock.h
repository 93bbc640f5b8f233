// The one clock of every duration the program measures and the performance window shows: the
// decode, render and total time of a frame and each filter's run time. It is the monotonic clock,
// so a time-zone, summer-time or manual clock change never shows up as a frame that took an hour
// or a negative time. Date-times meant for people (the capture texts, file times) are wall time
// and come from SystemNow in date_time.h instead.
//
// Readings are milliseconds from an arbitrary fixed origin; only differences mean anything.
// Any thread may read it.
#pragma once

#include <functional>

namespace orvista {

using TMonotonicMs = double;

// std::chrono::steady_clock, in milliseconds.
TMonotonicMs MonotonicNowMs();

// A clock that the timings read; tests replace it with a settable one.
using TMonotonicClock = std::function<TMonotonicMs()>;

}  // namespace orvista
