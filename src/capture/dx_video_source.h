// The camera-graph source: every video input device GStreamer lists ("Video/Source": V4L2,
// PipeWire and libcamera cameras, network cameras through their providers, the sky simulator)
// becomes a device of the program. For the device chosen it builds a capture graph (see
// platform/gstgraph/gst_capture_graph.h): the capture branch ends in a sample grabber, the
// preview branch draws into a preview surface of ours inside the preview parent (only when Qt
// runs on X11). The grabber copies each sample on the streaming thread into the hand-off buffer
// (dx_sample_handoff.h); a 20 ms main-thread timer delivers the newest one to the frame event.
//
// Frames: YUY2, I420 and BGR (code 0, bottom-up) are repacked to the frame contract's packed
// layout; every other stream passes with its four-character code ("MJPG" for JPEG) and its bytes
// as the device produced them. Width, height and code are those of the delivered sample itself.
//
// Opening: a device that is not listed any more or makes no graph is reported as an open failure
// (see video_source.h) and offers no settings dialogs.
//
// Settings dialogs (rebuilt at every open): "Video Capture Filter" (kind 1) when the device's
// element has controls; "Video Capture Pin" (kind 2) when the device states its formats. The
// dialogs themselves are widgets and are installed from outside (SetFilterDialog, SetPinDialog);
// without them the settings dialogs do nothing. The pin dialog runs on the graph as it is: a
// streaming device streams on while it is open and after a cancel or the same format; only a
// confirmed new format (or any confirmed format on a graph that is not streaming) stops the
// graph, rebuilds its chain and starts it again.
//
// Graph events: an error of the stream and the device leaving the system stop the source (and
// are reported through the error event); they are handled on the main thread. A capture branch
// that cannot be built (the device cannot deliver the chosen format) is not run: Start reports
// "<device> not started: <reason>" and leaves the device open, so "Video Capture Pin" can pick
// another format.
//
// The frame tap (see video_source.h): while a tap is set, every sample the appsink receives is
// packed on the streaming thread into a buffer of the source's own (grown only when a frame is
// larger than any before) in the frame event's layout and handed to the tap, before the
// hand-off. The capture queue then holds up to gstgraph::kTapQueueBuffers samples and a sample
// that finds it full is dropped and counted (TapDroppedCount), instead of being pushed out
// uncounted as without a tap.
//
// Threads: every operation on the Qt main thread, which must run an event loop. The only other
// thread is the streaming thread, confined to OnSample, OnSamplesDropped and OfferToTap (the
// tap buffer is its own). Stop, CloseDevice and the destructor
// join the streaming thread before they return: afterwards no callback runs or reaches the
// source.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "capture/dx_sample_grabber_cb.h"
#include "capture/dx_sample_handoff.h"
#include "capture/video_source.h"
#include "platform/gstgraph/gst_capture_graph.h"

namespace orvista {

// Shows the device element's controls, applying every change at once; returns when closed.
using TzelGstFilterDialog = std::function<void(gstgraph::TGstElementControls& controls)>;
// Offers formats with chosen preselected (-1: none); true with chosen set to the format the user
// took, false when cancelled.
using TzelGstPinDialog =
    std::function<bool(const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen)>;

class TzelDXVideoAquisitionLayer : public TzelAbstractVideoAquisitionLayer {
 public:
  static constexpr int32_t kDeliveryIntervalMs = 20;

  TzelDXVideoAquisitionLayer();
  ~TzelDXVideoAquisitionLayer() override;

  void RefreshDevices() override;
  void OpenDevice(int32_t index) override;
  void CloseDevice(int32_t index) override;
  void ShowSettingsDialog(int32_t index) override;
  // Base Start, then, when a graph with its capture branch is built: preview, run, callback and
  // delivery timer on; a graph without its capture branch is reported and not run.
  void Start() override;
  // Delivery timer and callback off; the graph stopped when one exists; then base Stop (which
  // closes the device, also one whose open failed).
  void Stop() override;

  void SetFilterDialog(TzelGstFilterDialog dialog) { FilterDialog = std::move(dialog); }
  void SetPinDialog(TzelGstPinDialog dialog) { PinDialog = std::move(dialog); }

  // The delivery timer's tick (main thread): hands the newest waiting sample to the frame event.
  void DeliverFrame();
  // Drains the graph's events (main thread); an error or a lost device stops the source.
  void HandleGraphEvents();

  // The open graph's format, as read when the device was opened or its format changed.
  int32_t FrameWidth() const { return FrameWidthPx; }
  int32_t FrameHeight() const { return FrameHeightPx; }
  uint32_t FrameFourCC() const { return FrameCode; }
  bool Running() const { return DeliveryTimer.isActive(); }
  const TzelSampleHandOff& HandOff() const { return SampleHandOff; }
  // Every sample the grabber got arrived; the hand-off discards those the main thread's busy
  // buffer refused and those a newer sample overwrote before the 20 ms tick took them.
  TzelFrameCounts FrameCounts() const override {
    return {SampleHandOff.ReceivedCount(),
            SampleHandOff.DroppedCount() + SampleHandOff.ReplacedCount()};
  }
  // The graph, for tests and diagnostics.
  gstgraph::TGstCaptureGraph& Graph() { return CaptureGraph; }

 private:
  // Streaming thread: the grabber callback's targets.
  void OnSample(const gstgraph::TGraphSample& sample);
  void OnSamplesDropped(uint64_t count);
  void OfferToTap(const gstgraph::TGraphSample& sample) noexcept;
  void FrameTapChanged(bool armed) override;
  bool FindDeviceMoniker(int32_t index);
  void ReadCaptureFormat();
  void BuildSettingsDialogs();
  void BuildGrabberChain();
  void TearDownGraph();
  void SetupPreview();
  void HidePreview();
  void ShowPinDialog();

  // Declared before the graph: the graph (and its streaming thread) goes first.
  TSampleGrabberCB GrabberCallback;
  TzelSampleHandOff SampleHandOff;
  gstgraph::TGraphEvents Events;
  // The streaming thread's packed copy for the tap (see OfferToTap).
  std::unique_ptr<uint8_t[]> TapBuffer;
  uint32_t TapCapacity = 0;
  std::unique_ptr<TPreviewSurface> Surface;
  gstgraph::TGstCaptureGraph CaptureGraph;
  QObject EventTarget;  // receives the posted "graph event" calls on the main thread
  QTimer DeliveryTimer;
  TzelGstFilterDialog FilterDialog;
  TzelGstPinDialog PinDialog;
  int32_t FrameWidthPx = 0;
  int32_t FrameHeightPx = 0;
  uint32_t FrameCode = 0;
};

}  // namespace orvista
