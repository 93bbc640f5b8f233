/*
 * Builds a bin that draws the stream into a given window, and shields the rest of the pipeline
 * from whatever goes wrong inside it. Create assembles and links the elements, then replaces the
 * chain, chain-list and query functions of the bin's entry pad with the static methods here,
 * keeping the pad's own functions to forward to. Buffers pass through Chain or ChainList, and
 * Absorb turns a failure into success and sets FailedFlag. From then on buffers are dropped at the
 * entry pad. The flag is atomic because it is shared between threads.
 */
#include "platform/gstgraph/gst_preview_branch.h"

#include <gst/video/videooverlay.h>

namespace orvista::gstgraph {
namespace {

GstElement* Make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

}  // namespace

std::unique_ptr<TGstPreviewBranch> TGstPreviewBranch::Create(GstCaps* caps, uintptr_t window,
                                                             int32_t failAfter) {
  if (window == 0) return nullptr;
  bool jpeg = false;
  // Null, ANY and empty caps have no structure to look at and are treated as raw video. Otherwise
  // only the first structure decides whether a JPEG decoder is put in.
  if (caps != nullptr && !gst_caps_is_any(caps) && gst_caps_get_size(caps) > 0) {
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    if (gst_structure_has_name(s, "image/jpeg"))
      jpeg = true;
    else if (!gst_structure_has_name(s, "video/x-raw"))
      return nullptr;  // compressed video: no preview
  }
  std::unique_ptr<TGstPreviewBranch> branch(new TGstPreviewBranch());
  GstElement* bin = gst_bin_new("Preview");
  // The new bin's floating reference becomes the branch's own here, so each later return of null
  // frees the bin through the destructor.
  branch->BinElement = GST_ELEMENT(gst_object_ref_sink(bin));

  GstElement* queue = Make("queue");
  GstElement* fail = failAfter > 0 ? Make("identity") : nullptr;
  GstElement* decode = jpeg ? Make("jpegdec") : nullptr;
  GstElement* convert = Make("videoconvert");
  GstElement* scale = Make("videoscale");
  GstElement* sink = Make("ximagesink");
  GstElement* chain[] = {queue, fail, decode, convert, scale, sink};
  if (queue == nullptr || convert == nullptr || scale == nullptr || sink == nullptr ||
      (jpeg && decode == nullptr) || (failAfter > 0 && fail == nullptr)) {
    // The elements are still floating and belong to no bin yet. Sinking the reference first makes
    // it an ordinary one, which the unref then releases.
    for (GstElement* e : chain)
      if (e != nullptr) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
  }
  // Setting the byte and time limits to 0 switches them off, so one buffer is the only limit. The
  // queue also hands buffers to a thread of its own, so slow drawing costs preview frames and does
  // not hold up the tee.
  g_object_set(queue, "leaky", 2 /* downstream: drop the older buffer */, "max-size-buffers", 1u,
               "max-size-bytes", 0u, "max-size-time", G_GUINT64_CONSTANT(0), nullptr);
  if (fail != nullptr) g_object_set(fail, "error-after", failAfter, nullptr);
  // Without sync, frames are drawn as they arrive instead of waiting for the clock. Without qos,
  // the sink sends no lateness reports upstream, where they could make other elements drop frames.
  g_object_set(sink, "sync", FALSE, "handle-events", FALSE, "force-aspect-ratio", TRUE, "qos",
               FALSE, nullptr);
  // Every element goes into the bin before any is linked: the bin then owns them all, and a
  // link that fails frees the whole branch with it.
  for (GstElement* e : chain)
    if (e != nullptr && !gst_bin_add(GST_BIN(bin), e)) {
      // Elements without a parent are not freed with the bin and must be released here; the ones
      // already added go with it.
      for (GstElement* rest : chain)
        if (rest != nullptr && GST_OBJECT_PARENT(rest) == nullptr)
          gst_object_unref(gst_object_ref_sink(rest));
      return nullptr;
    }
  GstElement* previous = nullptr;
  for (GstElement* e : chain) {
    // fail and decode are null when not wanted, so for plain raw video the queue is linked
    // straight to videoconvert.
    if (e == nullptr) continue;
    if (previous != nullptr && !gst_element_link(previous, e)) return nullptr;
    previous = e;
  }
  // The sink opens its display connection on READY; without one there is no preview. The
  // window is then handed over, so the sink never makes a top-level window of its own.
  if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    // An element has to be back in NULL before its last reference goes, even when its change to
    // READY failed.
    gst_element_set_state(sink, GST_STATE_NULL);
    return nullptr;
  }
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), static_cast<guintptr>(window));

  GstPad* target = gst_element_get_static_pad(queue, "sink");
  GstPad* entry = gst_ghost_pad_new("sink", target);
  gst_object_unref(target);
  // The pad's own functions have to be saved before they are replaced below; Chain, ChainList and
  // Query call them to do the actual work.
  branch->ForwardChain = GST_PAD_CHAINFUNC(entry);
  branch->ForwardChainList = GST_PAD_CHAINLISTFUNC(entry);
  branch->ForwardQuery = GST_PAD_QUERYFUNC(entry);
  // The pad holds a plain pointer, not a reference, so the branch must outlive all streaming
  // through this pad.
  gst_pad_set_element_private(entry, branch.get());
  gst_pad_set_chain_function(entry, &TGstPreviewBranch::Chain);
  gst_pad_set_chain_list_function(entry, &TGstPreviewBranch::ChainList);
  gst_pad_set_query_function(entry, &TGstPreviewBranch::Query);
  gst_pad_set_active(entry, TRUE);
  gst_element_add_pad(bin, entry);
  return branch;
}

// The elements are shut down before our reference is dropped, which also takes the sink out of the
// READY state that Create gave it.
TGstPreviewBranch::~TGstPreviewBranch() {
  if (BinElement != nullptr) {
    gst_element_set_state(BinElement, GST_STATE_NULL);
    gst_object_unref(BinElement);
  }
}

bool TGstPreviewBranch::Contains(GstObject* object) const {
  if (object == nullptr || BinElement == nullptr) return false;
  return object == GST_OBJECT(BinElement) ||
         gst_object_has_as_ancestor(object, GST_OBJECT(BinElement));
}

GstFlowReturn TGstPreviewBranch::Absorb(GstFlowReturn result) {
  // Flushing is how a stopping pipeline unwinds: pass it on. Anything else that is not a
  // success is the preview's own trouble.
  if (result == GST_FLOW_OK || result == GST_FLOW_FLUSHING) return result;
  // exchange returns the previous value, so the message is logged for the first failure only, and
  // not at all if MarkFailed came first.
  if (!FailedFlag.exchange(true))
    GST_INFO("the preview stopped (%s); capture goes on", gst_flow_get_name(result));
  return GST_FLOW_OK;
}

// A chain function owns the buffer it is given: a dropped one must be released here, while a
// forwarded one passes to ForwardChain and must not be touched afterwards.
GstFlowReturn TGstPreviewBranch::Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  auto* self = static_cast<TGstPreviewBranch*>(gst_pad_get_element_private(pad));
  if (self->Failed()) {
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
  }
  return self->Absorb(self->ForwardChain(pad, parent, buffer));
}

// Buffer lists arrive through a separate pad function, so they need the same guard as Chain;
// otherwise a failure on a list would reach the tee.
GstFlowReturn TGstPreviewBranch::ChainList(GstPad* pad, GstObject* parent, GstBufferList* list) {
  auto* self = static_cast<TGstPreviewBranch*>(gst_pad_get_element_private(pad));
  if (self->Failed()) {
    gst_buffer_list_unref(list);
    return GST_FLOW_OK;
  }
  return self->Absorb(self->ForwardChainList(pad, parent, list));
}

gboolean TGstPreviewBranch::Query(GstPad* pad, GstObject* parent, GstQuery* query) {
  auto* self = static_cast<TGstPreviewBranch*>(gst_pad_get_element_private(pad));
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS: {
      GstCaps* filter = nullptr;
      gst_query_parse_caps(query, &filter);
      // The answer may not go beyond the filter, so returning the filter itself is the widest one
      // possible; without a filter it is ANY.
      GstCaps* all = filter != nullptr ? gst_caps_ref(filter) : gst_caps_new_any();
      gst_query_set_caps_result(query, all);
      gst_caps_unref(all);
      return TRUE;
    }
    // Every format is accepted here, even one the branch cannot show. That one fails later inside
    // the branch, where Absorb keeps the failure from the tee.
    case GST_QUERY_ACCEPT_CAPS:
      gst_query_set_accept_caps_result(query, TRUE);
      return TRUE;
    case GST_QUERY_ALLOCATION:
      return FALSE;  // the capture branch decides how buffers are allocated
    default:
      return self->ForwardQuery(pad, parent, query);
  }
}

}  // namespace orvista::gstgraph
