// What the capture branch calls for every sample: the sample grabber's callback.
//
// Threads: BufferCB runs on a GStreamer streaming thread, one call at a time per graph. It must
// not block (no waiting for the main thread) and must not call back into the graph.
#pragma once

#include "platform/gstgraph/gst_frame_packing.h"

namespace orvista::gstgraph {

class TGraphSampleCallback {
 public:
  virtual ~TGraphSampleCallback() = default;
  // sampleTime: the sample's presentation time in seconds, or -1 when it has none. sample is
  // valid only during the call.
  virtual void BufferCB(double sampleTime, const TGraphSample& sample) = 0;
};

}  // namespace orvista::gstgraph
