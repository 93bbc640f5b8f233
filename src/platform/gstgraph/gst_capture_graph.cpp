/*
 * Assembles a pipeline around one device element, splits its stream with a tee into a grabber
 * branch and an optional preview, and reports errors as events. Opening steps build on each other:
 * device, capture filter, pipeline, filter added, grabber chain, preview, run; a step returns
 * false while what it needs is absent. The chosen caps text ties the format choice to both
 * branches. Taking down stops the streaming threads before it frees what they use, and keeps the
 * capture filter so that the chain can be built again with another format.
 */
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

// CapsFilter, Tee and CaptureQueue are borrowed from the pipeline: BuildGrabberChain sets them and
// RemoveFromPipeline clears them, so null means the piece is absent.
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
  // 0 means no handler is connected, as signal handler ids are never 0.
  gulong PadAddedHandler = 0;
  std::unique_ptr<TGstPreviewBranch> Preview;
  // Atomic because the main thread sets and clears it while the relay may read it on a posting
  // thread.
  std::atomic<TGstPreviewBranch*> PreviewForBus{nullptr};  // read by the bus relay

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
  // pads) to the capsfilter.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer capsFilter) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(capsFilter), "sink");
    // The first source pad to appear gets the link; later ones find the sink taken and stay
    // unlinked.
    if (!gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    gst_object_unref(sink);
  }

  // Clears the pointer it is given, so a second call with it does nothing. Callers that must keep
  // their pointer pass a local copy.
  void RemoveFromPipeline(GstElement*& element) {
    if (element == nullptr) return;
    // The bin may hold the last reference, and an element has to be in the NULL state before it is
    // freed.
    gst_element_set_state(element, GST_STATE_NULL);
    if (Pipeline) gst_bin_remove(GST_BIN(Pipeline.get()), element);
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
  if (!P->Pipeline || !P->CaptureFilter || P->Grabber) return false;
  GstBin* bin = GST_BIN(P->Pipeline.get());
  P->CapsFilter = gst_element_factory_make("capsfilter", "Capture Pin");
  P->Tee = gst_element_factory_make("tee", nullptr);
  // Each branch of a tee needs its own thread, or a sink waiting for the pipeline to play would
  // hold the other branch: the capture branch's queue keeps only the newest samples.
  P->CaptureQueue = gst_element_factory_make("queue", nullptr);
  auto grabber = std::make_unique<TGstSampleGrabber>(callback);
  if (P->CapsFilter == nullptr || P->Tee == nullptr || P->CaptureQueue == nullptr ||
      grabber->Element() == nullptr) {
    // These elements are in no bin yet and still have floating references, which are sunk first so
    // that the release frees them.
    for (GstElement* e : {P->CapsFilter, P->Tee, P->CaptureQueue})
      if (e != nullptr) gst_object_unref(gst_object_ref_sink(e));
    P->CapsFilter = P->Tee = P->CaptureQueue = nullptr;
    return false;
  }
  // A limit of 0 means no limit, so only the count applies: when a third sample arrives while two
  // wait, the oldest is dropped and the tee is not held up.
  g_object_set(P->CaptureQueue, "leaky", 2 /* downstream: drop the older sample */,
               "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", G_GUINT64_CONSTANT(0),
               nullptr);
  TCapsRef caps(P->ChosenCaps.empty() ? gst_caps_new_any()
                                      : gst_caps_from_string(P->ChosenCaps.c_str()));
  g_object_set(P->CapsFilter, "caps", caps.get(), nullptr);
  g_object_set(P->Tee, "allow-not-linked", TRUE, nullptr);
  gst_bin_add_many(bin, P->CapsFilter, P->Tee, P->CaptureQueue, grabber->Element(), nullptr);
  // From here on a false return leaves the pieces in the pipeline, and the stored grabber makes
  // another call fail until TearDown has removed them.
  P->Grabber = std::move(grabber);
  // A device that cannot deliver the chosen format ends the chain here.
  GstPad* out = gst_element_get_static_pad(P->CaptureFilter.get(), "src");
  if (out != nullptr) {
    // The chosen caps act as the filter of the query, so the answer is what the device and the
    // choice have in common; empty means no match.
    TCapsRef offered(gst_pad_query_caps(out, caps.get()));
    gst_object_unref(out);
    if (!offered || gst_caps_is_empty(offered.get())) return false;
    if (!gst_element_link(P->CaptureFilter.get(), P->CapsFilter)) return false;
  } else {
    // No source pad exists yet, so linking waits for the signal. The handler gets a bare
    // CapsFilter pointer and must be disconnected before that element goes.
    P->PadAddedHandler = g_signal_connect(P->CaptureFilter.get(), "pad-added",
                                          G_CALLBACK(&TImpl::OnPadAdded), P->CapsFilter);
  }
  return gst_element_link(P->CapsFilter, P->Tee) && gst_element_link(P->Tee, P->CaptureQueue) &&
         gst_element_link(P->CaptureQueue, P->Grabber->Element());
}

bool TGstCaptureGraph::BuildPreview(TNativeWindow window) {
  if (!P->Pipeline || P->Tee == nullptr || P->Preview) return false;
  TCapsRef caps(P->ChosenCaps.empty() ? nullptr : gst_caps_from_string(P->ChosenCaps.c_str()));
  auto preview = TGstPreviewBranch::Create(caps.get(), window, PreviewFailAfter);
  if (!preview) return false;
  // Elements can be linked only inside a common parent, so the bin is added first and taken out
  // again if the link fails.
  gst_bin_add(GST_BIN(P->Pipeline.get()), preview->Bin());
  if (!gst_element_link(P->Tee, preview->Bin())) {
    GstElement* bin = preview->Bin();
    P->RemoveFromPipeline(bin);
    return false;
  }
  // Stored once the branch is linked. Moving the owning pointer on the next line does not move the
  // branch, so this address stays valid.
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
  // The connection would outlive the chain, because the capture filter is kept; a pad added later
  // would then be linked to a freed capsfilter.
  if (P->PadAddedHandler != 0 && P->CaptureFilter) {
    g_signal_handler_disconnect(P->CaptureFilter.get(), P->PadAddedHandler);
    P->PadAddedHandler = 0;
  }
  if (P->Preview) {
    // Cleared before the branch is destroyed, so that a later bus message cannot reach it.
    P->PreviewForBus.store(nullptr);
    GstElement* bin = P->Preview->Bin();
    P->RemoveFromPipeline(bin);
    P->Preview.reset();
  }
  if (P->Grabber) {
    GstElement* sink = P->Grabber->Element();
    P->RemoveFromPipeline(sink);
  }
  P->RemoveFromPipeline(P->CaptureQueue);
  P->RemoveFromPipeline(P->Tee);
  P->RemoveFromPipeline(P->CapsFilter);
  // The streaming threads are gone (Stop), so the grabber can go.
  P->Grabber.reset();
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
