#include "platform/skysim/sky_source_element.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_loop.h"
#include "platform/skysim/sky_renderer.h"

using orvista::skysim::TSkyFormat;
using orvista::skysim::TSkyFrame;
using orvista::skysim::TSkyLoop;
using orvista::skysim::TSkyRenderer;
using orvista::skysim::TSkyScene;
using orvista::skysim::TSkySettings;

namespace {

// What the streaming thread owns (renderer, frame, counters) and what Lock guards (settings,
// negotiated format). Allocated in init, freed in finalize. Lock is a std::mutex rather than the
// object lock so that ThreadSanitizer sees it (GLib's mutexes are futexes it cannot follow).
struct TSkySourceState {
  std::mutex Lock;
  TSkySettings Settings;  // guarded by Lock
  GstVideoInfo Info;      // negotiated size and rate (and layout of raw video); guarded by Lock
  TSkyFormat Format = TSkyFormat::YUY2;  // negotiated format; guarded by Lock
  bool HasInfo = false;
  bool Announced = false;  // the negotiated format was logged; guarded by Lock
  guint64 Skipped = 0;     // frames skipped to keep up with the clock; guarded by Lock
  // Streaming thread only:
  TSkyRenderer Renderer;
  TSkyFrame Frame;
  TSkyLoop Loop;
  std::vector<uint8_t> Packed;  // the live-rendered frame in the output format
  uint64_t FrameNumber = 0;     // the next frame's number, from 0 at the first frame
  bool Started = false;         // the first frame was made and Origin is set
  GstClockTime Origin = 0;      // running time of frame 0 (live: when it was made; else 0)
};

// Every size offers every format; the rate range shrinks with the size. Colour formats first:
// unfixed caps fixate to the first (YUY2 640 x 480, at 30 frames/s). JPEG frames come at 4:2:2
// (the default) or 4:2:0 chroma sampling; the Bayer mosaics in the four layouts at 8 bits or in
// 16-bit little-endian words.
#define ORVISTA_SKY_SIZE(w, h, fps) \
  "width=(int)" #w ", height=(int)" #h ", framerate=(fraction)[ 5/1, " #fps "/1 ]"
#define ORVISTA_SKY_ALL(w, h, fps)                                               \
  "video/x-raw, format=(string){ YUY2, I420, BGR, NV12, NV21, GRAY8, GRAY16_LE " \
  "}, "      \
  ORVISTA_SKY_SIZE(w, h, fps) "; "                                                       \
  "image/jpeg, sampling=(string){ YCbCr-4:2:2, YCbCr-4:2:0 }, " ORVISTA_SKY_SIZE(w, h, fps) "; " \
  "video/x-bayer, format=(string){ bggr, gbrg, grbg, rggb, bggr16le, gbrg16le, grbg16le, "  \
  "rggb16le }, " ORVISTA_SKY_SIZE(w, h, fps)
constexpr const char* kCapsString =
    "video/x-raw, format=(string){ YUY2, I420, BGR, NV12, NV21, GRAY8, GRAY16_LE }, "
    ORVISTA_SKY_SIZE(640, 480, 1000) "; "
    ORVISTA_SKY_ALL(1280, 720, 500) "; "
    ORVISTA_SKY_ALL(1920, 1080, 200) "; "
    ORVISTA_SKY_ALL(3840, 2160, 60) "; "
    "image/jpeg, sampling=(string){ YCbCr-4:2:2, YCbCr-4:2:0 }, "
    ORVISTA_SKY_SIZE(640, 480, 1000) "; "
    "video/x-bayer, format=(string){ bggr, gbrg, grbg, rggb, bggr16le, gbrg16le, grbg16le, "
    "rggb16le }, " ORVISTA_SKY_SIZE(640, 480, 1000);
#undef ORVISTA_SKY_ALL
#undef ORVISTA_SKY_SIZE

GstStaticPadTemplate gSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(kCapsString));

enum {
  PROP_0,
  PROP_SCENE,
  PROP_EXPOSURE,
  PROP_GAIN,
  PROP_SEEING,
  PROP_DRIFT,
  PROP_CAP,
  PROP_FLAT_PANEL,
  PROP_SEED,
  PROP_IS_LIVE,
  PROP_SKIPPED,
};

// The output format of negotiated caps; false for one the camera does not make.
bool FormatOf(const GstVideoInfo& info, TSkyFormat& out) {
  switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_YUY2:
      out = TSkyFormat::YUY2;
      return true;
    case GST_VIDEO_FORMAT_I420:
      out = TSkyFormat::I420;
      return true;
    case GST_VIDEO_FORMAT_BGR:
      out = TSkyFormat::BGR;
      return true;
    case GST_VIDEO_FORMAT_GRAY8:
      out = TSkyFormat::GRAY8;
      return true;
    case GST_VIDEO_FORMAT_GRAY16_LE:
      out = TSkyFormat::GRAY16;
      return true;
    case GST_VIDEO_FORMAT_NV12:
      out = TSkyFormat::NV12;
      return true;
    case GST_VIDEO_FORMAT_NV21:
      out = TSkyFormat::NV21;
      return true;
    default:
      return false;
  }
}

// The output format, size and rate of negotiated caps: raw video through GstVideoInfo; JPEG and
// Bayer from the structure (info then carries only the size and the rate). False for caps the
// camera does not make.
bool StreamOf(GstCaps* caps, GstVideoInfo& info, TSkyFormat& out) {
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return false;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, "video/x-raw"))
    return gst_video_info_from_caps(&info, caps) && FormatOf(info, out);
  int width = 0, height = 0, num = 0, den = 0;
  if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) ||
      !gst_structure_get_fraction(s, "framerate", &num, &den) || width <= 0 || height <= 0)
    return false;
  if (gst_structure_has_name(s, "image/jpeg")) {
    const char* sampling = gst_structure_get_string(s, "sampling");
    out = sampling != nullptr && std::strcmp(sampling, "YCbCr-4:2:0") == 0 ? TSkyFormat::MJPG420
                                                                           : TSkyFormat::MJPG422;
  } else if (gst_structure_has_name(s, "video/x-bayer")) {
    static constexpr std::pair<const char*, TSkyFormat> kBayer[] = {
        {"bggr", TSkyFormat::BGGR8},      {"gbrg", TSkyFormat::GBRG8},
        {"grbg", TSkyFormat::GRBG8},      {"rggb", TSkyFormat::RGGB8},
        {"bggr16le", TSkyFormat::BGGR16}, {"gbrg16le", TSkyFormat::GBRG16},
        {"grbg16le", TSkyFormat::GRBG16}, {"rggb16le", TSkyFormat::RGGB16}};
    const char* format = gst_structure_get_string(s, "format");
    bool found = false;
    for (const auto& [name, f] : kBayer) {
      if (format != nullptr && std::strcmp(format, name) == 0) {
        out = f;
        found = true;
      }
    }
    if (!found) return false;
  } else {
    return false;
  }
  gst_video_info_init(&info);
  GST_VIDEO_INFO_WIDTH(&info) = width;
  GST_VIDEO_INFO_HEIGHT(&info) = height;
  GST_VIDEO_INFO_FPS_N(&info) = num;
  GST_VIDEO_INFO_FPS_D(&info) = den;
  return true;
}

// Bytes from one Bayer row to the next in a buffer: GStreamer's rows of 4-byte multiples.
size_t BayerStride(TSkyFormat format, int32_t width) {
  const size_t row =
      static_cast<size_t>(width) * (orvista::skysim::IsBayer16SkyFormat(format) ? 2 : 1);
  return (row + 3) & ~size_t{3};
}

// The bytes of one buffer of a format that is not raw video.
size_t OtherBufferBytes(TSkyFormat format, int32_t width, int32_t height) {
  if (orvista::skysim::IsBayerSkyFormat(format))
    return BayerStride(format, width) * static_cast<size_t>(height);
  return orvista::skysim::PackedLayout(format, width, height).FrameBytes;
}

}  // namespace

struct _OrvistaSkySource {
  GstPushSrc parent;
  TSkySourceState* state;
};

// Also defines orvista_sky_source_parent_class, which the overrides below use to chain up.
G_DEFINE_TYPE(OrvistaSkySource, orvista_sky_source, GST_TYPE_PUSH_SRC)

GType orvista_sky_scene_get_type(void) {
  static gsize type = 0;
  // Static because GObject keeps the pointer to this table after registration instead of copying
  // it; the all-zero entry ends it.
  static const GEnumValue values[] = {
      {static_cast<gint>(TSkyScene::Planet), "Planet with moons", "planet"},
      {static_cast<gint>(TSkyScene::DoubleStar), "Double star", "double-star"},
      {static_cast<gint>(TSkyScene::LunarTerminator), "Lunar terminator", "lunar-terminator"},
      {0, nullptr, nullptr},
  };
  // Lets one thread register the type while others wait; registering the same name twice would
  // fail.
  if (g_once_init_enter(&type)) {
    g_once_init_leave(&type, g_enum_register_static("OrvistaSkyScene", values));
  }
  return type;
}

namespace {

// Takes no lock itself: callers hold the object lock while they touch the settings or the
// negotiated format.
TSkySourceState& State(gpointer object) { return *ORVISTA_SKY_SOURCE(object)->state; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (id == PROP_IS_LIVE) {  // takes the object lock itself
    gst_base_src_set_live(GST_BASE_SRC(object), g_value_get_boolean(value));
    return;
  }
  TSkySourceState& st = State(object);
  st.Lock.lock();
  TSkySettings& s = st.Settings;
  switch (id) {
    case PROP_SCENE:
      s.Scene = static_cast<TSkyScene>(g_value_get_enum(value));
      break;
    case PROP_EXPOSURE:
      s.ExposureMs = g_value_get_double(value);
      break;
    case PROP_GAIN:
      s.Gain = g_value_get_double(value);
      break;
    case PROP_SEEING:
      s.Seeing = g_value_get_double(value);
      break;
    case PROP_DRIFT:
      s.Drift = g_value_get_double(value);
      break;
    case PROP_CAP:
      s.LensCap = g_value_get_boolean(value);
      break;
    case PROP_FLAT_PANEL:
      s.FlatPanel = g_value_get_boolean(value);
      break;
    case PROP_SEED:
      s.Seed = g_value_get_uint(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  st.Lock.unlock();
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == PROP_IS_LIVE) {
    g_value_set_boolean(value, gst_base_src_is_live(GST_BASE_SRC(object)));
    return;
  }
  TSkySourceState& st = State(object);
  st.Lock.lock();
  const TSkySettings& s = st.Settings;
  switch (id) {
    case PROP_SCENE:
      g_value_set_enum(value, static_cast<gint>(s.Scene));
      break;
    case PROP_EXPOSURE:
      g_value_set_double(value, s.ExposureMs);
      break;
    case PROP_GAIN:
      g_value_set_double(value, s.Gain);
      break;
    case PROP_SEEING:
      g_value_set_double(value, s.Seeing);
      break;
    case PROP_DRIFT:
      g_value_set_double(value, s.Drift);
      break;
    case PROP_CAP:
      g_value_set_boolean(value, s.LensCap);
      break;
    case PROP_FLAT_PANEL:
      g_value_set_boolean(value, s.FlatPanel);
      break;
    case PROP_SEED:
      g_value_set_uint(value, s.Seed);
      break;
    case PROP_SKIPPED:
      g_value_set_uint64(value, st.Skipped);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  st.Lock.unlock();
}

// The state goes first and the parent's finalize last, since the chain ends by freeing the
// instance itself.
void Finalize(GObject* object) {
  delete ORVISTA_SKY_SOURCE(object)->state;
  ORVISTA_SKY_SOURCE(object)->state = nullptr;
  G_OBJECT_CLASS(orvista_sky_source_parent_class)->finalize(object);
}

gboolean SetCaps(GstBaseSrc* src, GstCaps* caps) {
  GstVideoInfo info;
  TSkyFormat format;
  if (!StreamOf(caps, info, format)) return FALSE;
  if (GST_VIDEO_INFO_FPS_N(&info) <= 0 || GST_VIDEO_INFO_FPS_D(&info) <= 0) return FALSE;
  TSkySourceState& st = State(src);
  st.Lock.lock();
  st.Info = info;
  st.Format = format;
  st.HasInfo = true;
  st.Announced = false;
  st.Lock.unlock();
  return TRUE;
}

// Unfixed caps become the camera's usual mode: the first size and format offered, 30 frames/s.
GstCaps* Fixate(GstBaseSrc* src, GstCaps* caps) {
  // Truncating edits the caps, so they must be writable first. The rate is set before the parent
  // fixates the remaining fields, as the parent has no preference for 30: a range of 5 to 60 gives
  // 30, while a peer that allows at most 15 gets 15.
  caps = gst_caps_make_writable(caps);
  caps = gst_caps_truncate(caps);
  GstStructure* s = gst_caps_get_structure(caps, 0);
  gst_structure_fixate_field_nearest_fraction(s, "framerate", 30, 1);
  return GST_BASE_SRC_CLASS(orvista_sky_source_parent_class)->fixate(src, caps);
}

// Buffers from a video pool of at least one frame's size, with video metadata when downstream
// understands it (strides then come from the pool, and the frame mapping follows them).
gboolean DecideAllocation(GstBaseSrc* src, GstQuery* query) {
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstVideoInfo info;
  TSkyFormat format;
  if (!StreamOf(caps, info, format)) return FALSE;
  const bool raw = gst_structure_has_name(gst_caps_get_structure(caps, 0), "video/x-raw");
  if (!raw) {
    // JPEG and Bayer: plain buffers of the most a frame takes (a JPEG is cut to its size).
    const size_t bytes =
        OtherBufferBytes(format, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    if (bytes == 0 || bytes > G_MAXUINT) return FALSE;
    GstBufferPool* plain = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(plain);
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(bytes), 0, 0);
    gst_buffer_pool_set_config(plain, config);
    if (gst_query_get_n_allocation_pools(query) > 0) {
      gst_query_set_nth_allocation_pool(query, 0, plain, static_cast<guint>(bytes), 0, 0);
    } else {
      gst_query_add_allocation_pool(query, plain, static_cast<guint>(bytes), 0, 0);
    }
    gst_object_unref(plain);
    return GST_BASE_SRC_CLASS(orvista_sky_source_parent_class)->decide_allocation(src, query);
  }
  GstBufferPool* pool = nullptr;
  guint size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), min = 0, max = 0;
  const bool update = gst_query_get_n_allocation_pools(query) > 0;
  if (update) {
    gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
    size = MAX(size, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)));
  }
  if (pool == nullptr) pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, max);
  if (gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr)) {
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  }
  gst_buffer_pool_set_config(pool, config);
  if (update) {
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
  } else {
    gst_query_add_allocation_pool(query, pool, size, min, max);
  }
  gst_object_unref(pool);
  return GST_BASE_SRC_CLASS(orvista_sky_source_parent_class)->decide_allocation(src, query);
}

gboolean Start(GstBaseSrc* src) {
  TSkySourceState& st = State(src);
  st.FrameNumber = 0;
  st.Started = false;
  st.Origin = 0;
  st.Lock.lock();
  st.Skipped = 0;
  st.Lock.unlock();
  return TRUE;
}

// The loop's memory goes when the camera stops.
gboolean Stop(GstBaseSrc* src) {
  State(src).Loop.Clear();
  return TRUE;
}

// A live source is synchronised to the clock on its buffers' timestamps (a source that is not
// live delivers as fast as downstream takes its buffers).
void GetTimes(GstBaseSrc* src, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
  if (!gst_base_src_is_live(src)) return;
  const GstClockTime ts = GST_BUFFER_PTS(buffer);
  if (GST_CLOCK_TIME_IS_VALID(ts)) {
    *start = ts;
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) *end = ts + GST_BUFFER_DURATION(buffer);
  }
}

// Latency of a camera: one frame interval.
gboolean Query(GstBaseSrc* src, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
    TSkySourceState& st = State(src);
    st.Lock.lock();
    const bool known = st.HasInfo;
    const GstClockTime frame =
        known ? gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&st.Info),
                                          GST_VIDEO_INFO_FPS_N(&st.Info))
              : GST_CLOCK_TIME_NONE;
    st.Lock.unlock();
    if (!known) return FALSE;
    gst_query_set_latency(query, TRUE, frame, frame);
    return TRUE;
  }
  return GST_BASE_SRC_CLASS(orvista_sky_source_parent_class)->query(src, query);
}

// The running time of the element's clock now; GST_CLOCK_TIME_NONE without a clock.
GstClockTime RunningTimeNow(GstElement* element) {
  GstClock* clock = gst_element_get_clock(element);
  if (clock == nullptr) return GST_CLOCK_TIME_NONE;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(element);
  return now > base ? now - base : 0;
}

// Time of frame k from frame 0 at the negotiated rate, without accumulated rounding.
GstClockTime FrameTime(uint64_t k, const GstVideoInfo& info) {
  return gst_util_uint64_scale(k, GST_SECOND * static_cast<guint64>(GST_VIDEO_INFO_FPS_D(&info)),
                               static_cast<guint64>(GST_VIDEO_INFO_FPS_N(&info)));
}

// Copies a frame in the packed layout into the buffer's planes (any row stride).
bool CopyInto(GstPushSrc* push, const GstVideoInfo& info, const orvista::skysim::TPackedLayout& l,
              const uint8_t* bytes, GstBuffer* buffer) {
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
    GST_ELEMENT_ERROR(push, RESOURCE, WRITE, ("Could not map the frame buffer."), (nullptr));
    return false;
  }
  for (int32_t i = 0;
       i < l.PlaneCount && i < static_cast<int32_t>(GST_VIDEO_FRAME_N_PLANES(&frame)); ++i) {
    const orvista::skysim::TPackedPlane& p = l.Planes[i];
    uint8_t* dst = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
    const size_t stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i));
    if (stride == p.RowBytes) {
      std::memcpy(dst, bytes + p.Offset, p.RowBytes * static_cast<size_t>(p.Rows));
    } else {
      for (int32_t r = 0; r < p.Rows; ++r) {
        std::memcpy(dst + static_cast<size_t>(r) * stride,
                    bytes + p.Offset + static_cast<size_t>(r) * p.RowBytes, p.RowBytes);
      }
    }
  }
  gst_video_frame_unmap(&frame);
  return true;
}

// Writes a JPEG frame (its size bytes) or a Bayer mosaic in the packed layout into a plain
// buffer: Bayer rows at GStreamer's 4-byte stride, the buffer cut to what the frame takes.
bool WriteOther(GstPushSrc* push, TSkyFormat format, const orvista::skysim::TPackedLayout& l,
                const uint8_t* bytes, size_t size, GstBuffer* buffer) {
  if (orvista::skysim::IsCompressedSkyFormat(format) && size == 0) {
    GST_ELEMENT_ERROR(push, RESOURCE, FAILED, ("Could not compress the frame."), (nullptr));
    return false;
  }
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    GST_ELEMENT_ERROR(push, RESOURCE, WRITE, ("Could not map the frame buffer."), (nullptr));
    return false;
  }
  size_t used = 0;
  if (orvista::skysim::IsCompressedSkyFormat(format)) {
    used = std::min(size, map.size);
    std::memcpy(map.data, bytes, used);
  } else if (l.PlaneCount == 1) {
    const orvista::skysim::TPackedPlane& p = l.Planes[0];
    const size_t stride = (p.RowBytes + 3) & ~size_t{3};
    if (map.size < stride * static_cast<size_t>(p.Rows)) {
      gst_buffer_unmap(buffer, &map);
      GST_ELEMENT_ERROR(push, RESOURCE, WRITE, ("The frame buffer is too small."), (nullptr));
      return false;
    }
    for (int32_t r = 0; r < p.Rows; ++r) {
      uint8_t* row = map.data + static_cast<size_t>(r) * stride;
      std::memcpy(row, bytes + p.Offset + static_cast<size_t>(r) * p.RowBytes, p.RowBytes);
      std::memset(row + p.RowBytes, 0, stride - p.RowBytes);
    }
    used = stride * static_cast<size_t>(p.Rows);
  }
  gst_buffer_unmap(buffer, &map);
  gst_buffer_set_size(buffer, static_cast<gssize>(used));
  return true;
}

GstFlowReturn Fill(GstPushSrc* push, GstBuffer* buffer) {
  TSkySourceState& st = State(push);
  st.Lock.lock();
  TSkySettings settings = st.Settings;
  GstVideoInfo info = st.Info;
  const TSkyFormat format = st.Format;
  const bool known = st.HasInfo;
  const bool announce = known && !st.Announced;
  st.Announced = st.Announced || known;
  st.Lock.unlock();
  if (!known) return GST_FLOW_NOT_NEGOTIATED;
  const bool raw = GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_UNKNOWN;

  settings.Width = GST_VIDEO_INFO_WIDTH(&info);
  settings.Height = GST_VIDEO_INFO_HEIGHT(&info);
  settings.FramesPerSecond =
      static_cast<double>(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info);
  const bool looped =
      orvista::skysim::SkyLoopNeeded(settings.Width, settings.Height, settings.FramesPerSecond);
  if (announce) {
    GST_INFO_OBJECT(push, "%s %dx%d at %d/%d frames/s%s",
                    raw ? gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info))
                        : (orvista::skysim::IsCompressedSkyFormat(format) ? "JPEG" : "Bayer"),
                    settings.Width, settings.Height, GST_VIDEO_INFO_FPS_N(&info),
                    GST_VIDEO_INFO_FPS_D(&info),
                    looped ? " from a loop of pre-rendered frames" : "");
  }
  try {
    // The loop is (re)built before the clock is read, so the time it takes is skipped below.
    if (looped && !st.Loop.Matches(settings, format)) st.Loop.Build(st.Renderer, settings, format);
    if (!looped) {
      st.Loop.Clear();
      st.Renderer.Prepare(settings);  // a new scene or size: built before the clock is read
    }
  } catch (const std::bad_alloc&) {
    GST_ELEMENT_ERROR(push, RESOURCE, FAILED, ("Not enough memory to render the sky."), (nullptr));
    return GST_FLOW_ERROR;
  }

  // Which frame this is. A live camera starts its frame 0 when it is made, and when it falls a
  // whole frame interval or more behind the clock (a slow machine, a busy consumer, a rebuilt
  // loop) it skips to the frame of the current interval, as a camera drops the frames nobody
  // read: the buffer offsets jump, the buffer is marked DISCONT, and "skipped" counts them.
  bool discont = false;
  const bool live = gst_base_src_is_live(GST_BASE_SRC(push));
  const GstClockTime now = live ? RunningTimeNow(GST_ELEMENT(push)) : GST_CLOCK_TIME_NONE;
  if (!st.Started) {
    st.Started = true;
    st.Origin = GST_CLOCK_TIME_IS_VALID(now) ? now : 0;
  } else if (GST_CLOCK_TIME_IS_VALID(now) &&
             now >= st.Origin + FrameTime(st.FrameNumber + 1, info)) {
    const uint64_t current =
        gst_util_uint64_scale(now - st.Origin, static_cast<guint64>(GST_VIDEO_INFO_FPS_N(&info)),
                              GST_SECOND * static_cast<guint64>(GST_VIDEO_INFO_FPS_D(&info)));
    if (current > st.FrameNumber) {
      st.Lock.lock();
      st.Skipped += current - st.FrameNumber;
      st.Lock.unlock();
      GST_DEBUG_OBJECT(push, "late: skipping frames %" G_GUINT64_FORMAT " to %" G_GUINT64_FORMAT,
                       st.FrameNumber, current - 1);
      st.FrameNumber = current;
      discont = true;
    }
  }

  if (looped) {
    const bool copied =
        raw ? CopyInto(push, info, st.Loop.Layout(), st.Loop.Frame(st.FrameNumber), buffer)
            : WriteOther(push, format, st.Loop.Layout(), st.Loop.Frame(st.FrameNumber),
                         st.Loop.FrameSize(st.FrameNumber), buffer);
    if (!copied) return GST_FLOW_ERROR;
  } else {
    const orvista::skysim::TPackedLayout layout =
        orvista::skysim::PackedLayout(format, settings.Width, settings.Height);
    try {
      st.Renderer.Render(settings, st.FrameNumber, st.Frame);
      st.Packed.resize(layout.FrameBytes);
    } catch (const std::bad_alloc&) {
      GST_ELEMENT_ERROR(push, RESOURCE, FAILED, ("Not enough memory to render the sky."),
                        (nullptr));
      return GST_FLOW_ERROR;
    }
    const size_t size = orvista::skysim::PackFrame(st.Frame, format, st.Packed.data());
    const bool copied = raw ? CopyInto(push, info, layout, st.Packed.data(), buffer)
                            : WriteOther(push, format, layout, st.Packed.data(), size, buffer);
    if (!copied) return GST_FLOW_ERROR;
  }

  const GstClockTime pts = st.Origin + FrameTime(st.FrameNumber, info);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(buffer) = st.Origin + FrameTime(st.FrameNumber + 1, info) - pts;
  GST_BUFFER_OFFSET(buffer) = st.FrameNumber;
  GST_BUFFER_OFFSET_END(buffer) = st.FrameNumber + 1;
  if (discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  ++st.FrameNumber;
  return GST_FLOW_OK;
}

// The static-strings flag is valid only because names and descriptions below are literals. The
// last flag tells applications that a property may change while playing, which holds because Fill
// reads the settings anew for every frame.
constexpr GParamFlags kControl =
    static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_CONTROLLABLE |
                             GST_PARAM_MUTABLE_PLAYING);

}  // namespace

static void orvista_sky_source_class_init(OrvistaSkySourceClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;

  const TSkySettings d;
  g_object_class_install_property(
      object, PROP_SCENE,
      g_param_spec_enum("scene", "Scene", "What the telescope is pointed at",
                        ORVISTA_TYPE_SKY_SCENE, static_cast<gint>(d.Scene), kControl));
  g_object_class_install_property(
      object, PROP_EXPOSURE,
      g_param_spec_double("exposure", "Exposure (ms)",
                          "Exposure time of every frame in milliseconds: longer collects more "
                          "light, dark current and hot-pixel signal",
                          0.1, 1000.0, d.ExposureMs, kControl));
  g_object_class_install_property(
      object, PROP_GAIN,
      g_param_spec_double("gain", "Gain",
                          "Amplification of the sensor signal: brighter, and noisier", 1.0, 40.0,
                          d.Gain, kControl));
  g_object_class_install_property(
      object, PROP_SEEING,
      g_param_spec_double("seeing", "Seeing",
                          "Air turbulence: 0 is perfectly steady, 10 very poor (blur and "
                          "image motion that change from frame to frame)",
                          0.0, 10.0, d.Seeing, kControl));
  g_object_class_install_property(
      object, PROP_DRIFT,
      g_param_spec_double("drift", "Drift (pixels/s)",
                          "How fast a poorly aligned mount lets the target wander across the "
                          "frame, in pixels per second at 640 x 480",
                          0.0, 50.0, d.Drift, kControl));
  g_object_class_install_property(
      object, PROP_CAP,
      g_param_spec_boolean("cap", "Lens cap on",
                           "Cover the telescope: no light, for taking dark frames", d.LensCap,
                           kControl));
  g_object_class_install_property(
      object, PROP_FLAT_PANEL,
      g_param_spec_boolean("flat-panel", "Flat panel",
                           "Put an even light panel over the telescope, for taking flat frames",
                           d.FlatPanel, kControl));
  g_object_class_install_property(
      object, PROP_SEED,
      g_param_spec_uint("seed", "Seed",
                        "Number the seeing and the noise are drawn from: the same seed gives "
                        "the same frames every run",
                        0, G_MAXUINT, d.Seed, kControl));
  g_object_class_install_property(
      object, PROP_IS_LIVE,
      g_param_spec_boolean("is-live", "Live",
                           "Deliver frames in time with the clock like a camera; off delivers "
                           "them as fast as they are taken (for tests and benchmarks)",
                           TRUE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      object, PROP_SKIPPED,
      g_param_spec_uint64("skipped", "Skipped frames",
                          "Frames the live camera skipped since it started because they could "
                          "not be delivered in time",
                          0, G_MAXUINT64, 0,
                          static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(element, "Orvista Sky Simulator", "Source/Video",
                                        "A simulated astronomy camera with known ground truth",
                                        "Orvista");
  gst_element_class_add_static_pad_template(element, &gSrcTemplate);

  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->set_caps = SetCaps;
  base->fixate = Fixate;
  base->decide_allocation = DecideAllocation;
  base->start = Start;
  base->stop = Stop;
  base->get_times = GetTimes;
  base->query = Query;
  GST_PUSH_SRC_CLASS(klass)->fill = Fill;
}

// Runs for each new element, before any property is set, so State can rely on the pointer until
// Finalize.
static void orvista_sky_source_init(OrvistaSkySource* self) {
  self->state = new TSkySourceState();
  gst_video_info_init(&self->state->Info);
  // As a live source it delivers no frames while paused, and the base class paces the buffers by
  // the clock.
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  // Segments are in time rather than bytes, to match the timestamps Fill writes.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

namespace orvista::skysim {

// Builds new caps on every call; the caller owns them and must unref them.
GstCaps* SkySourceCaps() { return gst_caps_from_string(kCapsString); }

}  // namespace orvista::skysim
