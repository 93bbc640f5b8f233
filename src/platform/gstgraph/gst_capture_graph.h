// The capture graph of one video input device, shaped after a filter graph:
//
//   capture filter (the device's element) ! capsfilter (the capture pin's format) ! tee
//     tee. ! queue ! appsink   the sample grabber and null renderer (see gst_sample_grabber.h);
//                              the queue keeps the two newest samples and drops older ones,
//                              or, while drops are counted, up to kTapQueueBuffers samples,
//                              dropping and counting a sample that finds it full
//     tee. ! preview bin       an X image sink drawing into a window of ours (optional)
//
// The source drives it step by step (bind the device, create the capture filter, the graph, add
// the filter, build the grabber chain, the preview, run, stop, tear down, release); every step
// reports whether it succeeded and keeps what it built (a grabber chain that fails is taken out
// again), so a half-built graph can be torn down and released at any point.
//
// Events: an error message of the pipeline (outside the preview branch) posts
// kGraphEventErrorAbort, the device leaving the system kGraphEventDeviceLost, to the TGraphEvents
// given at construction. A failure inside the preview branch posts nothing and stops only the
// preview.
//
// Threads: every operation on the main thread. The sample callback runs on the streaming thread
// between Run and Stop/TearDown/Release; Stop joins it, so after Stop returns no callback runs
// and none is running, and the callback may be destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gstgraph/gst_capture_formats.h"
#include "platform/gstgraph/gst_element_controls.h"
#include "platform/gstgraph/gst_graph_events.h"
#include "platform/gstgraph/gst_sample_callback.h"
#include "platform/preview/preview_surface.h"

namespace orvista::gstgraph {

// The capture queue's depth: without drop counting (only the newest sample matters), and with it
// (every sample should reach the callback; a byte limit keeps large frames from piling up).
inline constexpr unsigned kPreviewQueueBuffers = 2;
inline constexpr unsigned kTapQueueBuffers = 16;
inline constexpr unsigned kTapQueueBytes = 128u << 20;

class TGstCaptureGraph {
 public:
  explicit TGstCaptureGraph(TGraphEvents& events);
  ~TGstCaptureGraph();
  TGstCaptureGraph(const TGstCaptureGraph&) = delete;
  TGstCaptureGraph& operator=(const TGstCaptureGraph&) = delete;

  // Opening. BindDevice: the first video input device whose display name equals name exactly,
  // watched for removal from now on; false when none has that name.
  bool BindDevice(const std::string& name);
  // The device's element; false when the device could not make one.
  bool CreateCaptureFilter();
  // A new, empty pipeline with its event relay.
  bool CreateGraph();
  // Puts the capture filter into the pipeline and chooses the device's default format.
  bool AddCaptureFilter();

  bool HasGraph() const;
  bool HasCaptureFilter() const;
  bool HasGrabberChain() const;

  // The formats the device offers (empty when unknown).
  std::vector<TGstCaptureFormat> CaptureFormats() const;
  // The format the capture branch is fixed to; false when the device states none.
  bool ReadCaptureFormat(TGstCaptureFormat& format) const;
  // Chooses the format the next BuildGrabberChain fixes the capture branch to; false for a
  // format whose caps do not parse.
  bool SetCaptureFormat(const TGstCaptureFormat& format);
  // The capture filter's controls; null without a capture filter.
  std::unique_ptr<TGstElementControls> CaptureFilterControls() const;

  // capsfilter, tee and the grabber (calling callback) after the capture filter. False, with
  // nothing of the chain left in the graph (HasGrabberChain() false) and the reason in
  // ChainFailure(), when a piece is missing, cannot be linked, or the device cannot deliver the
  // chosen format ("the device cannot deliver YUY2  640 x 480  30 fps"); a graph without its
  // chain must not be run. A device whose element adds its pad only when it starts is linked
  // then: a video pad that cannot be linked posts kGraphEventErrorAbort with the same reason.
  bool BuildGrabberChain(TGraphSampleCallback& callback);
  // While on, the capture queue holds up to kTapQueueBuffers samples (and kTapQueueBytes beyond
  // two) and a sample that finds it full is dropped before it and told to the chain's callback
  // (TGraphSampleCallback::SamplesDropped, on the device's streaming thread); the queue itself
  // then drops nothing. Off (the default): the two newest samples, older ones pushed out
  // uncounted. Main thread, at any state, also while running; kept across chain rebuilds.
  void SetCountDrops(bool on);
  bool CountsDrops() const;
  // Why the last BuildGrabberChain failed; empty after one that succeeded.
  const std::string& ChainFailure() const;
  // The preview branch into window (a native X window of ours). False, and no preview, when it
  // cannot be built; the capture branch is not affected either way.
  bool BuildPreview(TNativeWindow window);
  // True while a preview branch exists and has not failed.
  bool PreviewActive() const;
  // Tests only: the preview branch built next fails after that many buffers (0 = never).
  void SetPreviewFailAfter(int32_t buffers) { PreviewFailAfter = buffers; }

  // Sets the pipeline playing; false when it refused at once (an error event is posted).
  bool Run();
  // Sets the pipeline to NULL, which joins its streaming threads. Safe at any state.
  void Stop();
  // Stop, then removes every element but the capture filter (grabber chain and preview).
  void TearDown();
  // TearDown, then releases the pipeline, the capture filter and the device watch, and forgets
  // queued events. Safe to call twice and on a half-built graph.
  void Release();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> P;
  int32_t PreviewFailAfter = 0;
};

}  // namespace orvista::gstgraph
