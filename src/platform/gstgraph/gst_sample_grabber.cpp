/*
 * Pulls samples from an appsink on the streaming thread and hands each one to the callback as
 * pointers into the mapped buffer, without copying pixels. Handle compares a sample's caps with
 * LastCaps and has Describe rebuild the cached format only when they differ. The sample then takes
 * one of two paths: raw video formats listed in Describe are split into planes through
 * GstVideoInfo, other data goes out as one plane over the mapped bytes. Those pointers end with
 * the mapping, so the buffer is unmapped only after BufferCB returns.
 */
#include "platform/gstgraph/gst_sample_grabber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/fourcc.h"

namespace orvista::gstgraph {

TGstSampleGrabber::TGstSampleGrabber(TGraphSampleCallback& callback) : Callback(callback) {
  std::lock_guard<std::mutex> hold(StreamLock);
  Sink = gst_element_factory_make("appsink", "Frame Grabber");
  if (Sink == nullptr) return;
  // The factory returns a floating reference. Sinking it makes it the grabber's own, so a bin that
  // adds the element takes a second one and the destructor's unref stays balanced.
  gst_object_ref_sink(Sink);
  // With sync off a sample is delivered on arrival instead of at its clock time; with
  // enable-last-sample off the sink does not keep a buffer that the source's pool may need back.
  g_object_set(Sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "enable-last-sample", FALSE,
               "emit-signals", FALSE, "qos", FALSE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &TGstSampleGrabber::OnNewSample;
  // The raw this pointer is registered without a destroy notification, so the destructor has to
  // clear the callbacks itself.
  gst_app_sink_set_callbacks(GST_APP_SINK(Sink), &callbacks, this, nullptr);
}

TGstSampleGrabber::~TGstSampleGrabber() {
  std::lock_guard<std::mutex> hold(StreamLock);
  if (Sink != nullptr) {
    // A pipeline may still hold the element after the unref below; the empty table makes sure it
    // no longer carries a pointer to this object.
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(Sink), &none, nullptr, nullptr);
    gst_object_unref(Sink);
  }
  if (LastCaps != nullptr) gst_caps_unref(LastCaps);
}

GstFlowReturn TGstSampleGrabber::OnNewSample(GstAppSink* sink, gpointer self) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  // A pull gives null at end of stream or once the sink has stopped. That is no error, and neither
  // is a sample Handle gives up on: the flow stays OK so that streaming continues.
  if (sample == nullptr) return GST_FLOW_OK;
  static_cast<TGstSampleGrabber*>(self)->Handle(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void TGstSampleGrabber::Describe(GstCaps* caps) {
  // Takes a reference to the new caps and releases the old one; null is accepted. It comes before
  // the early return so that a change to null caps is remembered too.
  gst_caps_replace(&LastCaps, caps);
  IsVideo = false;
  FourCC = 0;
  BitsPerSample = 8;
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const char* format = gst_structure_get_string(s, "format");
  FourCC = FourCCForStream(gst_structure_get_name(s), format != nullptr ? format : "");
  if (gst_structure_has_name(s, "video/x-bayer") && format != nullptr) {
    // "bggr" is 8 bits; "bggr10le" .. "bggr16le" carry their depth after the layout.
    const int bits = std::atoi(format + std::min<size_t>(4, std::strlen(format)));
    if (bits > 8 && bits <= 16) BitsPerSample = bits;
  }
  if (gst_structure_has_name(s, "video/x-raw") && gst_video_info_from_caps(&Info, caps)) {
    const int depth = static_cast<int>(GST_VIDEO_INFO_COMP_DEPTH(&Info, 0));
    if (depth > 8 && depth <= 16 && GST_VIDEO_INFO_N_COMPONENTS(&Info) == 1) BitsPerSample = depth;
    const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&Info);
    // Keep this list in step with the branches in Handle: its last else takes any remaining format
    // as 3-byte BGR.
    IsVideo = f == GST_VIDEO_FORMAT_YUY2 || f == GST_VIDEO_FORMAT_I420 ||
              f == GST_VIDEO_FORMAT_BGR || f == GST_VIDEO_FORMAT_NV12 ||
              f == GST_VIDEO_FORMAT_NV21 || f == GST_VIDEO_FORMAT_GRAY8 ||
              f == GST_VIDEO_FORMAT_GRAY16_LE;
  }
  IsBayer = gst_structure_has_name(s, "video/x-bayer");
  BayerSampleBytes = BitsPerSample > 8 ? 2 : 1;
}

void TGstSampleGrabber::Handle(GstSample* sample) {
  std::lock_guard<std::mutex> hold(StreamLock);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer == nullptr) return;
  GstCaps* caps = gst_sample_get_caps(sample);
  // The pointer comparison settles the usual case cheaply; the full comparison runs only for two
  // different, non-null caps.
  if (caps != LastCaps &&
      (caps == nullptr || LastCaps == nullptr || !gst_caps_is_equal(caps, LastCaps)))
    Describe(caps);
  // Timestamps are in nanoseconds, so 40000000 becomes 0.04 seconds.
  const double time = GST_BUFFER_PTS_IS_VALID(buffer)
                          ? static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND
                          : -1.0;
  TGraphSample out;
  out.FourCC = FourCC;
  out.BitsPerSample = BitsPerSample;
  if (IsVideo) {
    // Honours a video meta's strides and offsets when the buffer carries one.
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &Info, buffer, GST_MAP_READ)) {
      Callback.SamplesDropped(1);
      return;
    }
    out.Width = GST_VIDEO_FRAME_WIDTH(&frame);
    out.Height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const GstVideoFormat f = GST_VIDEO_FRAME_FORMAT(&frame);
    // The stride is the distance between row starts in the buffer and may exceed rowBytes, which
    // counts only the pixels' bytes.
    auto plane = [&frame](int i, int32_t rowBytes, int32_t rows) {
      return TPlaneCopy{static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i)),
                        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i), rowBytes, rows};
    };
    if (f == GST_VIDEO_FORMAT_YUY2) {
      // The frame's YUY2 is one unbroken run of pixel pairs, while GStreamer ends every row of
      // an odd width with a whole pair: such a frame loses its last column, so that no row is
      // shifted against the one above it.
      out.Width &= ~1;
      if (out.Width == 0) {
        gst_video_frame_unmap(&frame);
        Callback.SamplesDropped(1);
        return;
      }
      out.PlaneCount = 1;
      out.Planes[0] = plane(0, out.Width * 2, out.Height);
    } else if (f == GST_VIDEO_FORMAT_I420) {
      // GStreamer rounds chroma sizes up: a 5 x 5 frame has 3 x 3 chroma samples, which halving in
      // integers would miss.
      const int32_t cw = GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1);
      const int32_t ch = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1);
      out.PlaneCount = 3;
      out.Planes[0] = plane(0, out.Width, out.Height);
      out.Planes[1] = plane(1, cw, ch);
      out.Planes[2] = plane(2, cw, ch);
    } else if (f == GST_VIDEO_FORMAT_NV12 || f == GST_VIDEO_FORMAT_NV21) {
      out.PlaneCount = 2;
      out.Planes[0] = plane(0, out.Width, out.Height);
      // Both chroma components share this plane in turn, two bytes per chroma column: width 5
      // gives 3 columns and 6 bytes.
      out.Planes[1] = plane(1, 2 * GST_VIDEO_FRAME_COMP_WIDTH(&frame, 1),
                            GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 1));
    } else if (f == GST_VIDEO_FORMAT_GRAY8 || f == GST_VIDEO_FORMAT_GRAY16_LE) {
      out.PlaneCount = 1;
      out.Planes[0] = plane(0, out.Width * (f == GST_VIDEO_FORMAT_GRAY8 ? 1 : 2), out.Height);
    } else {  // BGR
      out.PlaneCount = 1;
      out.BottomUp = true;
      out.Planes[0] = plane(0, out.Width * 3, out.Height);
    }
    Callback.BufferCB(time, out);
    gst_video_frame_unmap(&frame);
    return;
  }
  // Everything else arrives exactly as the device produced it.
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    Callback.SamplesDropped(1);
    return;
  }
  if (LastCaps != nullptr && gst_caps_get_size(LastCaps) > 0) {
    const GstStructure* s = gst_caps_get_structure(LastCaps, 0);
    // A field missing from the caps leaves the member as it was constructed.
    gst_structure_get_int(s, "width", &out.Width);
    gst_structure_get_int(s, "height", &out.Height);
  }
  // The max keeps a negative size from turning into a huge size_t.
  const size_t row = static_cast<size_t>(std::max(out.Width, 0)) * BayerSampleBytes;
  const size_t rows = static_cast<size_t>(std::max(out.Height, 0));
  // Dividing the buffer size by the rows avoids a product that could overflow, and the limit on
  // row leaves room for the padding in an int32_t stride.
  if (IsBayer && row > 0 && rows > 0 && row <= INT32_MAX / 4 && map.size / rows >= row) {
    // Bayer rows as GStreamer lays them out, padded to 4 bytes, or tight when the buffer holds
    // no more than that; the packed copy drops the padding. A shorter buffer passes as it is
    // (the queue skips it).
    const size_t padded = (row + 3) & ~size_t{3};
    // For 642 x 480 at 8 bits, padded is 644. A buffer of 309120 bytes holds 644 per row and gets
    // stride 644; one of 308160 holds only 642 and is read as tight.
    const size_t stride = map.size / rows >= padded ? padded : row;
    out.PlaneCount = 1;
    out.Planes[0] = TPlaneCopy{map.data, static_cast<int32_t>(stride), static_cast<int32_t>(row),
                               static_cast<int32_t>(rows)};
    Callback.BufferCB(time, out);
  } else if (map.size <= INT32_MAX) {
    out.PlaneCount = 1;
    // The whole buffer passes as a single row, since no row layout is known for it here; an empty
    // buffer has zero rows.
    out.Planes[0] = TPlaneCopy{map.data, static_cast<int32_t>(map.size),
                               static_cast<int32_t>(map.size), map.size > 0 ? 1 : 0};
    Callback.BufferCB(time, out);
  }
  gst_buffer_unmap(buffer, &map);
}

}  // namespace orvista::gstgraph
