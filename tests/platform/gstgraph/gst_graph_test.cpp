// The capture graph's preview branch when a link inside it fails: the branch is given up, every
// element made for it is freed, and the capture branch stays as it was.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <mutex>

#include "platform/gstgraph/gst_capture_graph.h"
#include "test_cameras.h"

namespace orvista::gstgraph {
namespace {

// Counts the elements made while it is watching that are not finalized yet, through GStreamer's
// element-new tracing hook (a hook cannot be removed again: it is installed once and idles).
class TElementCensus {
 public:
  static TElementCensus& Get() {
    static TElementCensus census;
    return census;
  }
  void Watch() {
    std::lock_guard<std::mutex> hold(Lock);
    Watching = true;
    Made = 0;
    Live = 0;
  }
  // Stops watching; the elements made meanwhile and how many of them are still alive.
  std::pair<int, int> Stop() {
    std::lock_guard<std::mutex> hold(Lock);
    Watching = false;
    return {Made, Live};
  }

 private:
  TElementCensus() {
    const GType type = g_type_register_static_simple(
        GST_TYPE_TRACER, "OrvistaTestElementCensus", sizeof(GstTracerClass), nullptr,
        sizeof(GstTracer), nullptr, static_cast<GTypeFlags>(0));
    Tracer = GST_TRACER(g_object_new(type, nullptr));
    gst_tracing_register_hook(Tracer, "element-new", G_CALLBACK(&OnElementNew));
  }
  static void OnElementNew(GstTracer*, guint64, GstElement* element) {
    TElementCensus& self = Get();
    std::lock_guard<std::mutex> hold(self.Lock);
    if (!self.Watching) return;
    ++self.Made;
    ++self.Live;
    g_object_weak_ref(G_OBJECT(element), &OnFinalized, &self);
  }
  static void OnFinalized(gpointer data, GObject*) {
    auto* self = static_cast<TElementCensus*>(data);
    std::lock_guard<std::mutex> hold(self->Lock);
    --self->Live;
  }

  GstTracer* Tracer = nullptr;
  std::mutex Lock;
  bool Watching = false;
  int Made = 0;
  int Live = 0;
};

// An element with audio pads only: standing in for a video element, nothing video links to it.
GType AudioOnlyType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    type = g_type_register_static_simple(
        GST_TYPE_ELEMENT, "OrvistaTestAudioOnly", sizeof(GstElementClass),
        [](gpointer klass, gpointer) {
          static GstStaticPadTemplate sink = GST_STATIC_PAD_TEMPLATE(
              "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
          static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE(
              "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
          auto* element = GST_ELEMENT_CLASS(klass);
          gst_element_class_add_static_pad_template(element, &sink);
          gst_element_class_add_static_pad_template(element, &src);
          gst_element_class_set_static_metadata(element, "Audio only", "Filter/Audio",
                                                "Audio pads only", "Orvista");
        },
        sizeof(GstElement),
        [](GTypeInstance* instance, gpointer klass) {
          auto* element = reinterpret_cast<GstElement*>(instance);
          for (const char* name : {"sink", "src"})
            gst_element_add_pad(
                element, gst_pad_new_from_template(gst_element_class_get_pad_template(
                                                       static_cast<GstElementClass*>(klass), name),
                                                   name));
        },
        static_cast<GTypeFlags>(0));
  });
  return type;
}

// While it lives, the factory of name makes elements of type instead (a broken or foreign plugin
// installed under that name); the original factory's type and rank come back afterwards.
class TFactoryStandIn {
 public:
  TFactoryStandIn(const char* name, GType type) : Name(name) {
    GstPluginFeature* found = GST_PLUGIN_FEATURE(gst_element_factory_find(name));
    GstPluginFeature* loaded = found != nullptr ? gst_plugin_feature_load(found) : nullptr;
    if (found != nullptr) gst_object_unref(found);
    if (loaded != nullptr) {
      Original = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(loaded));
      Rank = gst_plugin_feature_get_rank(loaded);
      gst_object_unref(loaded);
    }
    EXPECT_NE(Original, G_TYPE_INVALID) << name;
    EXPECT_TRUE(gst_element_register(nullptr, name, GST_RANK_NONE, type));
  }
  ~TFactoryStandIn() {
    if (Original != G_TYPE_INVALID) gst_element_register(nullptr, Name, Rank, Original);
  }

 private:
  const char* Name;
  GType Original = G_TYPE_INVALID;
  guint Rank = GST_RANK_NONE;
};

struct TNoSamples : TGraphSampleCallback {
  void BufferCB(double, const TGraphSample&) override {}
};

TEST(GstCaptureGraph, APreviewWhoseLinkFailsFreesAllItsElementsAndLeavesCaptureAlone) {
  testcams::RegisterTestCameraProvider();
  testcams::AddTestCamera({"Graph Camera", "video/x-raw,format=YUY2,width=64,height=48"});
  TGraphEvents events;
  TNoSamples samples;
  {
    TGstCaptureGraph graph(events);
    ASSERT_TRUE(graph.BindDevice("Graph Camera"));
    ASSERT_TRUE(graph.CreateCaptureFilter());
    ASSERT_TRUE(graph.CreateGraph());
    ASSERT_TRUE(graph.AddCaptureFilter());
    ASSERT_TRUE(graph.BuildGrabberChain(samples));

    // A link in the middle of the branch fails: what comes after it (the scaler and the sink,
    // or the sink) was not linked yet.
    for (const char* brokenPiece : {"videoconvert", "videoscale"}) {
      SCOPED_TRACE(brokenPiece);
      TFactoryStandIn standIn(brokenPiece, AudioOnlyType());
      TElementCensus::Get().Watch();
      EXPECT_FALSE(graph.BuildPreview(1));  // the window is never reached
      const auto [made, live] = TElementCensus::Get().Stop();
      EXPECT_GE(made, 4);  // the branch's elements were made before the link failed
      EXPECT_EQ(live, 0) << "elements of the failed preview branch were not freed";
      EXPECT_FALSE(graph.PreviewActive());
      EXPECT_TRUE(graph.HasGrabberChain());
    }
    graph.Release();
  }
  testcams::ClearTestCameras();
}

}  // namespace
}  // namespace orvista::gstgraph
