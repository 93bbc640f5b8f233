// The sample grabber and null renderer of the capture branch: an appsink that keeps at most one
// sample and drops older ones (max-buffers=1, drop=true), does not wait for the clock and hands
// each sample, mapped and described in the frame contract's terms, to a TGraphSampleCallback.
// Internal to the layer (includes GStreamer).
//
// Threads: created, armed and destroyed on the main thread; OnNewSample runs on the streaming
// thread. Destroy it only after the pipeline went to NULL (no streaming thread left).
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <mutex>

#include "platform/gstgraph/gst_sample_callback.h"

namespace orvista::gstgraph {

class TGstSampleGrabber {
 public:
  explicit TGstSampleGrabber(TGraphSampleCallback& callback);
  ~TGstSampleGrabber();
  TGstSampleGrabber(const TGstSampleGrabber&) = delete;
  TGstSampleGrabber& operator=(const TGstSampleGrabber&) = delete;

  // The appsink (the grabber holds its own reference); null when it could not be made.
  GstElement* Element() const { return Sink; }

 private:
  static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);
  void Handle(GstSample* sample);
  // Reads a new stream description from caps (streaming thread, under StreamLock).
  void Describe(GstCaps* caps);

  TGraphSampleCallback& Callback;
  GstElement* Sink = nullptr;
  // Streaming-thread state, guarded so the hand-over to the destructor is explicit.
  std::mutex StreamLock;
  GstCaps* LastCaps = nullptr;
  bool IsVideo = false;  // video/x-raw that GstVideoInfo understands
  GstVideoInfo Info{};
  uint32_t FourCC = 0;
  int32_t BitsPerSample = 8;
  bool IsBayer = false;         // video/x-bayer: rows of Width samples
  size_t BayerSampleBytes = 1;  // 2 for the 10..16-bit forms
};

}  // namespace orvista::gstgraph
