/*
 * Builds a GStreamer pipeline from a source element, a caps filter and an appsink, and hands out
 * its frames one at a time as tightly packed bytes. Both constructors initialise GStreamer and
 * then share Build; the pipeline stays idle until Start. Pull then takes one sample, maps it and
 * copies its rows into the caller's frame, choosing planes and row order by the format in the
 * sample's caps. The pipeline owns its elements, so the destructor releases only the pipeline.
 */
#include "sky_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

#include "image/fourcc.h"
#include "platform/gstgraph/gst_frame_packing.h"
#include "platform/skysim/sky_plugin.h"

namespace orvista::test {

void InitSkyGStreamer() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    skysim::RegisterSkySimulator();
  });
}

TSkyPipeline::TSkyPipeline(const std::string& format, int width, int height, int fps) {
  // Must come before the factory call: the element type can be made only once the simulator is
  // registered.
  InitSkyGStreamer();
  SourceElement = gst_element_factory_make("orvistaskysrc", "sky");
  Build(format, width, height, fps);
}

TSkyPipeline::TSkyPipeline(GstElement* source, const std::string& format, int width, int height,
                           int fps) {
  InitSkyGStreamer();
  SourceElement = source;
  Build(format, width, height, fps);
}

void TSkyPipeline::Build(const std::string& format, int width, int height, int fps) {
  Pipeline = gst_pipeline_new("sky-test");
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  Sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.c_str(),
                                      "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                      "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Every frame in order: the source waits while the test is busy instead of losing frames.
  g_object_set(Sink, "sync", FALSE, "max-buffers", 2u, "drop", FALSE, nullptr);
  // The bin takes over the elements' floating references, so nothing here releases them one by
  // one. Elements need a common parent before they can be linked, so adding comes first.
  gst_bin_add_many(GST_BIN(Pipeline), SourceElement, filter, Sink, nullptr);
  gst_element_link_many(SourceElement, filter, Sink, nullptr);
}

TSkyPipeline::~TSkyPipeline() {
  // Elements must be in the NULL state before their last reference goes; this also stops the
  // streaming thread.
  gst_element_set_state(Pipeline, GST_STATE_NULL);
  gst_object_unref(Pipeline);
}

bool TSkyPipeline::Start() {
  return gst_element_set_state(Pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool TSkyPipeline::Pull(TEventFrame& out) {
  // Null means end of stream as well as 30 seconds without a frame, so the caller gets false for
  // both.
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(Sink), 30 * GST_SECOND);
  if (sample == nullptr) return false;
  GstVideoInfo info;
  GstVideoFrame frame;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
      !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    gst_sample_unref(sample);
    return false;
  }
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  out.Width = w;
  out.Height = h;
  out.FrameNumber = GST_BUFFER_OFFSET(buffer);
  out.Bytes.clear();
  auto append = [&](guint plane, int rowBytes, int rows, bool bottomUp) {
    const uint8_t* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
    for (int r = 0; r < rows; ++r) {
      // Bottom-up starts at the last row: with 480 rows, r = 0 copies row 479 and r = 479 copies
      // row 0. Stepping by stride but copying only rowBytes leaves the padding out.
      const uint8_t* row = data + static_cast<ptrdiff_t>(bottomUp ? rows - 1 - r : r) * stride;
      out.Bytes.insert(out.Bytes.end(), row, row + rowBytes);
    }
  };
  switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_YUY2:
      out.FourCC = kFourCC_YUY2;
      append(0, 2 * w, h, false);
      break;
    case GST_VIDEO_FORMAT_I420:
      out.FourCC = kFourCC_I420;
      append(0, w, h, false);
      // Chroma planes have half the width and height: 640 x 480 gives 307200 luma bytes plus 2 x
      // 76800, 460800 in all.
      append(1, w / 2, h / 2, false);
      append(2, w / 2, h / 2, false);
      break;
    case GST_VIDEO_FORMAT_GRAY8:
    case GST_VIDEO_FORMAT_GRAY16_LE:
      // Formats the queue does not decode arrive as the device made them, under the code the
      // camera-graph source gives them ("GREY", "Y16 ").
      out.FourCC = gstgraph::FourCCForStream(
          "video/x-raw", gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)));
      // The pixel stride is 1 byte for GRAY8 and 2 for GRAY16_LE, so a row 640 pixels wide takes
      // 640 or 1280 bytes.
      append(0, GST_VIDEO_INFO_COMP_PSTRIDE(&info, 0) * w, h, false);
      break;
    default:
      out.FourCC = kFourCC_RGB;
      append(0, 3 * w, h, true);
      break;
  }
  gst_video_frame_unmap(&frame);
  gst_sample_unref(sample);
  return true;
}

std::string TSkyPipeline::BusError() const {
  GstBus* bus = gst_element_get_bus(Pipeline);
  std::string text;
  // Popping removes the error and discards other messages ahead of it, so a second call gives the
  // next error or an empty text.
  GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  if (msg != nullptr) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    text = err != nullptr ? err->message : "error";
    g_clear_error(&err);
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  return text;
}

}  // namespace orvista::test
