/*
 * Passes samples and drop counts on only while enabled.
 */
#include "capture/dx_sample_grabber_cb.h"

namespace orvista {

void TSampleGrabberCB::BufferCB(double, const gstgraph::TGraphSample& sample) {
  // Enabled() comes first, so a disabled call never leaves Busy set.
  if (!Enabled() || Busy.test_and_set(std::memory_order_acquire)) return;
  OnBuffer(sample);
  Busy.clear(std::memory_order_release);
}

void TSampleGrabberCB::SamplesDropped(uint64_t count) {
  // OnDropped may be empty; calling it then would throw.
  if (Enabled() && OnDropped) OnDropped(count);
}

}  // namespace orvista
