/*
 * Reads the steady clock as milliseconds in double, which keeps fractions.
 */
#include "pipeline/monotonic_clock.h"

#include <chrono>

namespace orvista {

TMonotonicMs MonotonicNowMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(now).count();
}

}  // namespace orvista
