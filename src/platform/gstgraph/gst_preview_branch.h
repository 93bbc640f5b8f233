// The preview branch: [jpegdec !] videoconvert ! videoscale ! ximagesink in a bin behind a leaky
// one-buffer queue, drawing into a window of ours through GstVideoOverlay. The bin's entry pad
// keeps the branch from ever hurting the capture branch: it answers caps queries with whatever is
// offered (the preview never narrows the capture format), and it reports every failure of the
// branch (an error, a format it cannot show) to the tee as success, dropping every later buffer.
// Internal to the layer (includes GStreamer).
//
// Threads: made and destroyed on the main thread; the entry pad runs on the streaming thread;
// Contains, MarkFailed and Failed from any thread. Destroy it only after the pipeline went to
// NULL.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvista::gstgraph {

class TGstPreviewBranch {
 public:
  // The branch for streams of caps (null: raw video assumed), drawing into window, READY. Null
  // when the stream cannot be shown (no decoder for it) or the sink cannot start (no X display).
  // failAfter > 0 makes the branch fail after that many buffers (tests of the isolation).
  static std::unique_ptr<TGstPreviewBranch> Create(GstCaps* caps, uintptr_t window,
                                                   int32_t failAfter);
  ~TGstPreviewBranch();
  TGstPreviewBranch(const TGstPreviewBranch&) = delete;
  TGstPreviewBranch& operator=(const TGstPreviewBranch&) = delete;

  GstElement* Bin() const { return BinElement; }
  // True when object is the bin or inside it.
  bool Contains(GstObject* object) const;
  void MarkFailed() { FailedFlag.store(true); }
  bool Failed() const { return FailedFlag.load(); }

 private:
  TGstPreviewBranch() = default;
  static GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer);
  static GstFlowReturn ChainList(GstPad* pad, GstObject* parent, GstBufferList* list);
  static gboolean Query(GstPad* pad, GstObject* parent, GstQuery* query);
  GstFlowReturn Absorb(GstFlowReturn result);

  GstElement* BinElement = nullptr;  // our own reference
  GstPadChainFunction ForwardChain = nullptr;
  GstPadChainListFunction ForwardChainList = nullptr;
  GstPadQueryFunction ForwardQuery = nullptr;
  std::atomic<bool> FailedFlag{false};
};

}  // namespace orvista::gstgraph
