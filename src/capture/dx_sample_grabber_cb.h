// The sample grabber callback of the camera-graph source: the object the capture branch calls for
// every sample. Owned by the source for its whole life; the source destroys it only after its
// graph has stopped.
//
// Threads: BufferCB on the streaming thread, SamplesDropped on any streaming thread; SetEnabled and
// Enabled on any thread.
#pragma once

#include <atomic>
#include <functional>

#include "platform/gstgraph/gst_sample_callback.h"

namespace orvista {

class TSampleGrabberCB : public gstgraph::TGraphSampleCallback {
 public:
  using TOnBuffer = std::function<void(const gstgraph::TGraphSample& sample)>;
  using TOnDropped = std::function<void(uint64_t count)>;

  // onBuffer and onDropped are fixed for the object's life (bound to the source's OnSample and
  // OnSamplesDropped).
  explicit TSampleGrabberCB(TOnBuffer onBuffer, TOnDropped onDropped = nullptr)
      : OnBuffer(std::move(onBuffer)), OnDropped(std::move(onDropped)) {}

  // False until the graph runs: samples that arrive while disabled are ignored.
  void SetEnabled(bool enabled) { EnabledFlag.store(enabled, std::memory_order_release); }
  bool Enabled() const { return EnabledFlag.load(std::memory_order_acquire); }

  // When enabled and not already inside a call, passes the sample to OnBuffer.
  void BufferCB(double sampleTime, const gstgraph::TGraphSample& sample) override;
  // When enabled, passes the count to OnDropped (any streaming thread).
  void SamplesDropped(uint64_t count) override;

 private:
  const TOnBuffer OnBuffer;
  const TOnDropped OnDropped;
  std::atomic<bool> EnabledFlag{false};
  std::atomic_flag Busy = ATOMIC_FLAG_INIT;
};

}  // namespace orvista
