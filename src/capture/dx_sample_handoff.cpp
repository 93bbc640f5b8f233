#include "capture/dx_sample_handoff.h"

#include <new>

namespace orvista {

bool TzelSampleHandOff::OnSample(const gstgraph::TGraphSample& sample) noexcept {
  Received.fetch_add(1, std::memory_order_relaxed);
  if (Busy.test_and_set(std::memory_order_acquire)) {
    Dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  THold hold{Busy};
  const uint32_t size = sample.PackedSize();
  if (size == 0) return false;
  // The sample waiting for the main thread is overwritten (or lost with a buffer that grows).
  if (!Consumed) Replaced.fetch_add(1, std::memory_order_relaxed);
  if (size > Capacity) {
    Buffer.reset();
    Capacity = 0;
    Size = 0;
    Consumed = true;
    Buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!Buffer) return false;  // no memory: this sample is lost, the next one tries again
    Capacity = size;
    Allocations.fetch_add(1, std::memory_order_relaxed);
  }
  sample.CopyPacked(Buffer.get());
  Size = size;
  Width = sample.Width;
  Height = sample.Height;
  FourCC = sample.FourCC;
  Consumed = false;
  Stored.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void TzelSampleHandOff::Discard() noexcept {
  // With no streaming thread left the flag is free, unless this thread holds it (a frame
  // handler that closed the device): either way nobody else touches the fields now.
  const bool took = !Busy.test_and_set(std::memory_order_acquire);
  if (!Consumed) Replaced.fetch_add(1, std::memory_order_relaxed);
  Consumed = true;
  if (took) Busy.clear(std::memory_order_release);
}

}  // namespace orvista
