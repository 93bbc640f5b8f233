// The hand-off of samples from the camera graph's streaming thread to the main thread: one
// buffer, reused from sample to sample, guarded by a try-lock that neither side ever waits for.
//
//   OnSample (streaming thread): when the main thread holds the buffer, the sample is dropped.
//     Otherwise the sample is copied into the buffer (repacked to the frame contract's layout in
//     the same pass), replacing a sample not yet delivered, and marked not consumed.
//   Deliver (main thread, the 20 ms tick): when no sample is waiting or the streaming thread
//     holds the buffer, nothing happens. Otherwise the waiting sample is handed out, holding the
//     buffer, and marked consumed.
// So each tick delivers at most one frame, only the newest sample is ever delivered, and each
// sample at most once. The buffer grows when a sample is larger than any before and is never
// reallocated otherwise: a stream of one size allocates once.
//
// Threads: OnSample on one streaming thread at a time; Deliver and Discard on the main thread;
// the counters from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/gstgraph/gst_frame_packing.h"

namespace orvista {

class TzelSampleHandOff {
 public:
  // Copies sample unless the main thread holds the buffer. False when the sample was dropped
  // (buffer busy, or no memory for it).
  bool OnSample(const gstgraph::TGraphSample& sample) noexcept;

  // Calls deliver(width, height, fourcc, data, size) with the waiting sample while holding the
  // buffer, then marks it consumed (also when deliver throws; the exception goes on to the
  // caller). Returns true when a sample was handed out.
  template <class F>
  bool Deliver(F&& deliver);

  // Forgets the waiting sample (a closed device's last sample is never delivered later); a
  // sample not yet delivered counts as replaced.
  void Discard() noexcept;

  // Samples offered (every OnSample call), samples copied, samples dropped because the buffer
  // was busy, samples copied over one not yet delivered (the newest-frame rule discarded the
  // older one) or forgotten by Discard, buffer allocations. Once the streaming thread has
  // stopped and Discard ran, every sample received was dropped, replaced or delivered.
  uint64_t ReceivedCount() const { return Received.load(std::memory_order_relaxed); }
  uint64_t StoredCount() const { return Stored.load(std::memory_order_relaxed); }
  uint64_t DroppedCount() const { return Dropped.load(std::memory_order_relaxed); }
  uint64_t ReplacedCount() const { return Replaced.load(std::memory_order_relaxed); }
  uint64_t AllocationCount() const { return Allocations.load(std::memory_order_relaxed); }

 private:
  // Releases the try-lock when it leaves scope.
  struct THold {
    std::atomic_flag& Flag;
    ~THold() { Flag.clear(std::memory_order_release); }
  };

  std::atomic_flag Busy = ATOMIC_FLAG_INIT;
  // Guarded by Busy:
  std::unique_ptr<uint8_t[]> Buffer;
  uint32_t Capacity = 0;
  uint32_t Size = 0;
  bool Consumed = true;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;

  std::atomic<uint64_t> Received{0};
  std::atomic<uint64_t> Stored{0};
  std::atomic<uint64_t> Dropped{0};
  std::atomic<uint64_t> Replaced{0};
  std::atomic<uint64_t> Allocations{0};
};

template <class F>
bool TzelSampleHandOff::Deliver(F&& deliver) {
  if (Busy.test_and_set(std::memory_order_acquire)) return false;
  THold hold{Busy};
  if (Consumed || Size == 0) return false;
  Consumed = true;  // before the call: a handler that throws does not get the same frame again
  deliver(Width, Height, FourCC, static_cast<const uint8_t*>(Buffer.get()), Size);
  return true;
}

}  // namespace orvista
