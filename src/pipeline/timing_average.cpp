/*
 * Blends each sample into a running average, updating history before the average.
 */
#include "pipeline/timing_average.h"

namespace orvista {

void TimingAverage::Update(float sample) {
  History = (5.0f * Average - History - Last) / 3.0f;
  Average = (3.0f * History + Last + sample) * 0.2f;
  Last = sample;
}

}  // namespace orvista
