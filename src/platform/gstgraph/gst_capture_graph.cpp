#include "platform/gstgraph/gst_capture_graph.h"

#include <gst/gst.h>

#include <atomic>

#include "platform/gstgraph/gst_bus_relay.h"
#include "platform/gstgraph/gst_caps_util.h"
#include "platform/gstgraph/gst_device_watch.h"
#include "platform/gstgraph/gst_preview_branch.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/gstgraph/gst_sample_grabber.h"

namespace orvista::gstgraph {

struct TGstCaptureGraph::TImpl {
  explicit TImpl(TGraphEvents& events) : Events(events), Watch(events) {}

  TGraphEvents& Events;
  TGstDeviceWatch Watch;
  std::string DeviceName;
  TGstRef<GstElement> CaptureFilter;  // our own reference, kept across tear-downs
  TGstRef<GstElement> Pipeline;
  std::shared_ptr<TBusRelay> Relay;
  std::vector<TGstCaptureFormat> Formats;
  std::string ChosenCaps;  // empty: whatever the device delivers
  // The grabber chain (elements owned by the pipeline while added; the grabber by us).
  GstElement* CapsFilter = nullptr;
  GstElement* Tee = nullptr;
  GstElement* CaptureQueue = nullptr;
  std::unique_ptr<TGstSampleGrabber> Grabber;
  gulong PadAddedHandler = 0;
  // What the pad-added handler needs (it runs on a streaming thread): set before the handler is
  // connected, freed after it is disconnected.
  struct TPadLink {
    GstElement* CapsFilter = nullptr;
    std::string CannotDeliver;
    TGraphEvents* Events = nullptr;
  };
  std::unique_ptr<TPadLink> PadLink;
  std::string ChainFailure;  // why the last BuildGrabberChain failed
  std::unique_ptr<TGstPreviewBranch> Preview;
  std::atomic<TGstPreviewBranch*> PreviewForBus{nullptr};  // read by the bus relay
  // Drop counting (SetCountDrops), read by the capture queue's probe on the device's thread.
  std::atomic<bool> CountDrops{false};
  std::atomic<TGraphSampleCallback*> DropSink{nullptr};  // the chain's callback while it exists
  gulong QueueProbe = 0;

  // The capture queue's sink pad, before every sample enters: while drops are counted, a sample
  // that finds the queue full is dropped here and told to the callback. Only this thread fills
  // the queue, so a queue found below its limit cannot be full when the sample goes in: the queue
  // itself never pushes a sample out uncounted.
  static GstPadProbeReturn OnQueueInput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* impl = static_cast<TImpl*>(data);
    if (!impl->CountDrops.load(std::memory_order_acquire)) return GST_PAD_PROBE_OK;
    GstObject* queue = gst_pad_get_parent(pad);
    if (queue == nullptr) return GST_PAD_PROBE_OK;
    guint buffers = 0;
    guint bytes = 0;
    g_object_get(queue, "current-level-buffers", &buffers, "current-level-bytes", &bytes, nullptr);
    gst_object_unref(queue);
    const bool full = buffers >= kTapQueueBuffers || (buffers >= 2 && bytes >= kTapQueueBytes);
    if (!full) return GST_PAD_PROBE_OK;
    uint64_t samples = 1;
    if ((info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0)
      samples = gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    if (TGraphSampleCallback* sink = impl->DropSink.load(std::memory_order_acquire))
      sink->SamplesDropped(samples);
    return GST_PAD_PROBE_DROP;
  }

  // The capture queue's limits: the two newest samples without drop counting, deeper with it.
  void ApplyQueueLimit(bool deep) {
    if (CaptureQueue != nullptr)
      g_object_set(CaptureQueue, "max-size-buffers", deep ? kTapQueueBuffers : kPreviewQueueBuffers,
                   nullptr);
  }

  // Runs on the posting thread with the relay's lock held. It must not call Detach, which takes
  // the same mutex, so it leaves the graph alone and only marks the preview or queues an event.
  void OnBusMessage(GstMessage* m) {
    if (GST_MESSAGE_TYPE(m) != GST_MESSAGE_ERROR) return;
    TGstPreviewBranch* preview = PreviewForBus.load();
    if (preview != nullptr && preview->Contains(GST_MESSAGE_SRC(m))) {
      preview->MarkFailed();
      return;
    }
    GError* error = nullptr;
    gchar* debug = nullptr;
    // The parsed error and debug text are copies that belong to the caller, hence the two frees
    // below.
    gst_message_parse_error(m, &error, &debug);
    std::string text = error != nullptr ? error->message : "stream error";
    g_clear_error(&error);
    g_free(debug);
    Events.Post({kGraphEventErrorAbort, std::move(text)});
  }

  // Links a pad the capture filter adds later (devices whose element is a bin with dynamic
  // pads) to the capsfilter. A video pad that cannot be linked ends the stream with the reason;
  // other pads (audio of a network camera) are left alone.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    const auto* link = static_cast<const TPadLink*>(data);
    GstPad* sink = gst_element_get_static_pad(link->CapsFilter, "sink");
    if (sink == nullptr) return;
    const GstPadLinkReturn result =
        gst_pad_is_linked(sink) ? GST_PAD_LINK_OK : gst_pad_link(pad, sink);
    gst_object_unref(sink);
    if (result == GST_PAD_LINK_OK || !IsVideoPad(pad)) return;
    link->Events->Post(
        {kGraphEventErrorAbort, result == GST_PAD_LINK_NOFORMAT
                                    ? link->CannotDeliver
                                    : std::string("the device's stream could not be linked (") +
                                          gst_pad_link_get_name(result) + ")"});
  }

  // True when the pad carries video or images (by its caps, or what it could carry).
  static bool IsVideoPad(GstPad* pad) {
    TCapsRef caps(gst_pad_get_current_caps(pad));
    if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_any(caps.get())) return true;
    for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
      const std::string name = gst_structure_get_name(gst_caps_get_structure(caps.get(), i));
      if (name.rfind("video/", 0) == 0 || name.rfind("image/", 0) == 0) return true;
    }
    return false;
  }

  // "the device cannot deliver YUY2  640 x 480  30 fps": the chosen format as the pin dialog
  // names it.
  std::string CannotDeliverText() const {
    if (ChosenCaps.empty()) return "the device delivers no video";
    const auto parsed = CaptureFormatsFromCaps(ChosenCaps);
    return "the device cannot deliver " + (parsed.empty() ? ChosenCaps : parsed.front().Label());
  }

  // Ends a BuildGrabberChain that failed: the reason kept, the pieces gone.
  bool FailChain(std::string reason) {
    ChainFailure = std::move(reason);
    RemoveGrabberChain();
    return false;
  }

  // Takes the grabber chain out of the stopped pipeline (whatever of it was built).
  void RemoveGrabberChain() {
    if (PadAddedHandler != 0 && CaptureFilter) {
      g_signal_handler_disconnect(CaptureFilter.get(), PadAddedHandler);
      PadAddedHandler = 0;
    }
    PadLink.reset();
    if (QueueProbe != 0 && CaptureQueue != nullptr) {
      if (GstPad* in = gst_element_get_static_pad(CaptureQueue, "sink")) {
        gst_pad_remove_probe(in, QueueProbe);
        gst_object_unref(in);
      }
    }
    QueueProbe = 0;
    DropSink.store(nullptr);
    if (Grabber) {
      GstElement* sink = Grabber->Element();
      RemoveFromPipeline(sink);
    }
    RemoveFromPipeline(CaptureQueue);
    RemoveFromPipeline(Tee);
    RemoveFromPipeline(CapsFilter);
    // No streaming thread runs (the pipeline is stopped), so the grabber can go.
    Grabber.reset();
  }

  void RemoveFromPipeline(GstElement*& element) {
    if (element == nullptr) return;
    gst_element_set_state(element, GST_STATE_NULL);
    if (Pipeline && GST_OBJECT_PARENT(element) == GST_OBJECT(Pipeline.get()))
      gst_bin_remove(GST_BIN(Pipeline.get()), element);
    element = nullptr;
  }
};

TGstCaptureGraph::TGstCaptureGraph(TGraphEvents& events) : P(std::make_unique<TImpl>(events)) {}

TGstCaptureGraph::~TGstCaptureGraph() { Release(); }

bool TGstCaptureGraph::BindDevice(const std::string& name) {
  P->CaptureFilter.reset();
  P->DeviceName = name;
  return EnsureGstRuntime() && P->Watch.Bind(name);
}

bool TGstCaptureGraph::CreateCaptureFilter() {
  // The watch hands over a reference of its own, so this handle owns one and the pipeline adds
  // another; removing the filter from the pipeline does not free it.
  P->CaptureFilter.reset(P->Watch.CreateElement());
  if (!P->CaptureFilter) return false;
  P->Formats.clear();
  TCapsRef caps = P->Watch.DeviceCaps();
  // A device without usable caps leaves the list empty, which is no failure: ChosenCaps then stays
  // empty and the device's own format is used.
  P->Formats = CaptureFormatsFromCaps(TakeString(gst_caps_to_string(caps.get())));
  return true;
}

bool TGstCaptureGraph::CreateGraph() {
  // A new pipeline comes with a floating reference; sinking it makes the handle a real owner.
  P->Pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("Capture Graph"))));
  if (!P->Pipeline) return false;
  GstBus* bus = gst_element_get_bus(P->Pipeline.get());
  TImpl* impl = P.get();
  // The handler holds a bare pointer to the implementation, so the relay has to be detached before
  // the implementation is destroyed; Release does this.
  P->Relay = TBusRelay::Install(bus, [impl](GstMessage* m) { impl->OnBusMessage(m); });
  gst_object_unref(bus);
  return true;
}

bool TGstCaptureGraph::AddCaptureFilter() {
  if (!P->Pipeline || !P->CaptureFilter) return false;
  // A bin refuses an element that already has a parent, so a second call returns false and keeps
  // the format chosen earlier.
  if (!gst_bin_add(GST_BIN(P->Pipeline.get()), P->CaptureFilter.get())) return false;
  const int32_t chosen = DefaultCaptureFormat(P->Formats);
  P->ChosenCaps = chosen >= 0 ? P->Formats[static_cast<size_t>(chosen)].Caps : std::string();
  return true;
}

bool TGstCaptureGraph::HasGraph() const { return static_cast<bool>(P->Pipeline); }
bool TGstCaptureGraph::HasCaptureFilter() const { return static_cast<bool>(P->CaptureFilter); }
bool TGstCaptureGraph::HasGrabberChain() const { return P->Grabber != nullptr; }

std::vector<TGstCaptureFormat> TGstCaptureGraph::CaptureFormats() const { return P->Formats; }

bool TGstCaptureGraph::ReadCaptureFormat(TGstCaptureFormat& format) const {
  if (P->ChosenCaps.empty()) return false;
  for (const TGstCaptureFormat& f : P->Formats) {
    if (f.Caps == P->ChosenCaps) {
      format = f;
      return true;
    }
  }
  // Reached when SetCaptureFormat was given caps that are not in the device's list; the format is
  // then read from the caps text itself.
  auto parsed = CaptureFormatsFromCaps(P->ChosenCaps);
  if (parsed.empty()) return false;
  format = parsed.front();
  return true;
}

bool TGstCaptureGraph::SetCaptureFormat(const TGstCaptureFormat& format) {
  // Checks only that the text describes a format. Whether the device can deliver it is found out
  // in BuildGrabberChain, and a chain already built keeps its old format.
  if (CaptureFormatsFromCaps(format.Caps).empty()) return false;
  P->ChosenCaps = format.Caps;
  return true;
}

std::unique_ptr<TGstElementControls> TGstCaptureGraph::CaptureFilterControls() const {
  if (!P->CaptureFilter) return nullptr;
  return std::make_unique<TGstElementControls>(P->CaptureFilter.get());
}

bool TGstCaptureGraph::BuildGrabberChain(TGraphSampleCallback& callback) {
  if (P->Grabber) return false;  // built already
  P->ChainFailure.clear();
  if (!P->Pipeline || !P->CaptureFilter) {
    P->ChainFailure = "the device is not open";
    return false;
  }
  GstBin* bin = GST_BIN(P->Pipeline.get());
  GstElement* capsFilter = gst_element_factory_make("capsfilter", "Capture Pin");
  GstElement* tee = gst_element_factory_make("tee", nullptr);
  // Each branch of a tee needs its own thread, or a sink waiting for the pipeline to play would
  // hold the other branch: the capture branch's queue keeps only the newest samples.
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  auto grabber = std::make_unique<TGstSampleGrabber>(callback);
  if (capsFilter == nullptr || tee == nullptr || queue == nullptr ||
      grabber->Element() == nullptr) {
    for (GstElement* e : {capsFilter, tee, queue})
      if (e != nullptr) gst_object_unref(gst_object_ref_sink(e));
    P->ChainFailure = "GStreamer lacks capsfilter, tee, queue or appsink";
    return false;
  }
  g_object_set(queue, "leaky", 2 /* downstream: drop the older sample */, "max-size-buffers",
               P->CountDrops.load() ? kTapQueueBuffers : kPreviewQueueBuffers, "max-size-bytes", 0u,
               "max-size-time", G_GUINT64_CONSTANT(0), nullptr);
  TCapsRef caps(P->ChosenCaps.empty() ? gst_caps_new_any()
                                      : gst_caps_from_string(P->ChosenCaps.c_str()));
  g_object_set(capsFilter, "caps", caps.get(), nullptr);
  g_object_set(tee, "allow-not-linked", TRUE, nullptr);
  // Into the pipeline one by one: each member is set once the pipeline holds it, so a failure
  // removes exactly what was added and frees the rest.
  P->Grabber = std::move(grabber);
  GstElement* pieces[] = {capsFilter, tee, queue};
  GstElement** members[] = {&P->CapsFilter, &P->Tee, &P->CaptureQueue};
  for (size_t i = 0; i < 3; ++i) {
    if (!gst_bin_add(bin, pieces[i])) {
      for (size_t j = i; j < 3; ++j) gst_object_unref(gst_object_ref_sink(pieces[j]));
      return P->FailChain("the capture branch could not be assembled");
    }
    *members[i] = pieces[i];
  }
  if (!gst_bin_add(bin, P->Grabber->Element()))
    return P->FailChain("the capture branch could not be assembled");

  GstPad* out = gst_element_get_static_pad(P->CaptureFilter.get(), "src");
  if (out != nullptr) {
    // A device that cannot deliver the chosen format ends the chain here, before anything runs
    // into GStreamer's generic stream error.
    TCapsRef offered(gst_pad_query_caps(out, caps.get()));
    GstPad* in = gst_element_get_static_pad(P->CapsFilter, "sink");
    const GstPadLinkReturn linked = !offered || gst_caps_is_empty(offered.get())
                                        ? GST_PAD_LINK_NOFORMAT
                                        : gst_pad_link(out, in);
    gst_object_unref(in);
    gst_object_unref(out);
    if (linked == GST_PAD_LINK_NOFORMAT) return P->FailChain(P->CannotDeliverText());
    if (linked != GST_PAD_LINK_OK)
      return P->FailChain(std::string("the device could not be linked (") +
                          gst_pad_link_get_name(linked) + ")");
  } else {
    // The device adds its pad when it starts: linked (or reported) then, on a streaming thread.
    P->PadLink = std::make_unique<TImpl::TPadLink>(
        TImpl::TPadLink{P->CapsFilter, P->CannotDeliverText(), &P->Events});
    P->PadAddedHandler = g_signal_connect(P->CaptureFilter.get(), "pad-added",
                                          G_CALLBACK(&TImpl::OnPadAdded), P->PadLink.get());
  }
  if (!gst_element_link(P->CapsFilter, P->Tee) || !gst_element_link(P->Tee, P->CaptureQueue) ||
      !gst_element_link(P->CaptureQueue, P->Grabber->Element()))
    return P->FailChain("the capture branch could not be linked");
  P->DropSink.store(&callback);
  if (GstPad* in = gst_element_get_static_pad(P->CaptureQueue, "sink")) {
    P->QueueProbe = gst_pad_add_probe(
        in,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        &TImpl::OnQueueInput, P.get(), nullptr);
    gst_object_unref(in);
  }
  return true;
}

const std::string& TGstCaptureGraph::ChainFailure() const { return P->ChainFailure; }

void TGstCaptureGraph::SetCountDrops(bool on) {
  if (on == P->CountDrops.load()) return;
  // Deeper first, then count: the queue is never at its old limit of two while the probe lets a
  // third sample in. Back: stop counting first, then the queue may push old samples out again.
  if (on) {
    P->ApplyQueueLimit(true);
    P->CountDrops.store(true);
  } else {
    P->CountDrops.store(false);
    P->ApplyQueueLimit(false);
  }
}

bool TGstCaptureGraph::CountsDrops() const { return P->CountDrops.load(); }

bool TGstCaptureGraph::BuildPreview(TNativeWindow window) {
  if (!P->Pipeline || P->Tee == nullptr || P->Preview) return false;
  TCapsRef caps(P->ChosenCaps.empty() ? nullptr : gst_caps_from_string(P->ChosenCaps.c_str()));
  auto preview = TGstPreviewBranch::Create(caps.get(), window, PreviewFailAfter);
  if (!preview) return false;
  if (!gst_bin_add(GST_BIN(P->Pipeline.get()), preview->Bin())) return false;
  if (!gst_element_link(P->Tee, preview->Bin())) {
    GstElement* bin = preview->Bin();
    P->RemoveFromPipeline(bin);
    return false;
  }
  P->PreviewForBus.store(preview.get());
  P->Preview = std::move(preview);
  return true;
}

bool TGstCaptureGraph::PreviewActive() const { return P->Preview && !P->Preview->Failed(); }

bool TGstCaptureGraph::Run() {
  if (!P->Pipeline) return false;
  GST_INFO("%s: capturing %s", P->DeviceName.c_str(),
           P->ChosenCaps.empty() ? "the device's own format" : P->ChosenCaps.c_str());
  // Only an immediate refusal counts as failure. A start that completes later returns true here,
  // and its errors arrive through the bus.
  if (gst_element_set_state(P->Pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    P->Events.Post({kGraphEventErrorAbort, "the device could not start"});
    return false;
  }
  return true;
}

void TGstCaptureGraph::Stop() {
  if (P->Pipeline) gst_element_set_state(P->Pipeline.get(), GST_STATE_NULL);
}

void TGstCaptureGraph::TearDown() {
  if (!P->Pipeline) return;
  Stop();
  if (P->Preview) {
    P->PreviewForBus.store(nullptr);
    GstElement* bin = P->Preview->Bin();
    P->RemoveFromPipeline(bin);
    P->Preview.reset();
  }
  P->RemoveGrabberChain();  // the streaming threads are gone (Stop)
}

void TGstCaptureGraph::Release() {
  TearDown();
  // Waits for a running handler call, after which nothing uses the implementation from another
  // thread through this relay.
  if (P->Relay) P->Relay->Detach();
  P->Relay.reset();
  // The filter may have been created without being added, so its parent is checked before it is
  // removed.
  if (P->Pipeline && P->CaptureFilter &&
      GST_OBJECT_PARENT(P->CaptureFilter.get()) == GST_OBJECT(P->Pipeline.get()))
    gst_bin_remove(GST_BIN(P->Pipeline.get()), P->CaptureFilter.get());
  // Outside the pipeline the filter no longer follows the pipeline's state and has to be set to
  // NULL itself before its last reference goes.
  if (P->CaptureFilter) gst_element_set_state(P->CaptureFilter.get(), GST_STATE_NULL);
  P->Pipeline.reset();
  P->CaptureFilter.reset();
  // The watch stops before the queue is cleared, or a removal noticed in between would leave an
  // event behind.
  P->Watch.Stop();
  P->Formats.clear();
  P->ChosenCaps.clear();
  P->Events.Clear();
}

}  // namespace orvista::gstgraph
