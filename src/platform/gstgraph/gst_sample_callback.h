// What the capture branch calls for every sample: the sample grabber's callback.
//
// Threads: BufferCB runs on a GStreamer streaming thread, one call at a time per graph. It must
// not block (no waiting for the main thread) and must not call back into the graph.
#pragma once

#include <cstdint>

#include "platform/gstgraph/gst_frame_packing.h"

namespace orvista::gstgraph {

class TGraphSampleCallback {
 public:
  virtual ~TGraphSampleCallback() = default;
  // sampleTime: the sample's presentation time in seconds, or -1 when it has none. sample is
  // valid only during the call.
  virtual void BufferCB(double sampleTime, const TGraphSample& sample) = 0;
  // count samples were lost before BufferCB while the graph counts drops (SetCountDrops): a full
  // capture queue, a sample that could not be mapped. May run on another streaming thread than
  // BufferCB (the device's), at the same time.
  virtual void SamplesDropped(uint64_t /*count*/) {}
};

}  // namespace orvista::gstgraph
