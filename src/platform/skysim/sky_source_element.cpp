/*
 * A live GStreamer push source that turns rendered sky frames into timestamped video buffers. Caps
 * negotiation stores the format, properties change the settings, and for each buffer Fill copies
 * both under the object lock, renders without it, packs the picture into the negotiated pixel
 * format and stamps the time. The renderer and the counters are used without a lock, so they must
 * stay with the streaming thread, apart from the reset in Start. Format and rate must be known
 * before Fill or the latency query can succeed.
 */
#include "platform/skysim/sky_source_element.h"

#include <gst/video/video.h>


#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_renderer.h"

using orvista::skysim::TSkyFormat;
using orvista::skysim::TSkyFrame;
using orvista::skysim::TSkyRenderer;
using orvista::skysim::TSkyScene;
using orvista::skysim::TSkySettings;

namespace {

// What the streaming thread owns (renderer, frame, counters) and what the lock guards (settings,
// negotiated format). Allocated in init, freed in finalize.
struct TSkySourceState {
  // The size and rate in here keep their defaults; Fill sets them from Info in its own copy.
  TSkySettings Settings;  // guarded by the object lock
  GstVideoInfo Info;      // negotiated format; guarded by the object lock
  bool HasInfo = false;
  bool Announced = false;  // the negotiated format was logged; guarded by the object lock
  // Streaming thread only:
  TSkyRenderer Renderer;
  // Kept between calls so that its pixel storage is reused while the frame size stays the same.
  TSkyFrame Frame;
  uint64_t FrameNumber = 0;
  GstClockTime RunningTime = 0;
};

// The order matters: Fixate keeps the first structure left after negotiation, so with a peer that
// accepts everything the result is YUY2 at 640 x 480. The pad template and SkySourceCaps share
// this string and so cannot disagree.
constexpr const char* kCapsString =
    "video/x-raw, format=(string){ YUY2, I420, BGR }, width=(int)640, height=(int)480, "
    "framerate=(fraction)[ 5/1, 60/1 ]; "
    "video/x-raw, format=(string){ YUY2, I420, BGR }, width=(int)1280, height=(int)720, "
    "framerate=(fraction)[ 5/1, 60/1 ]; "
    "video/x-raw, format=(string){ YUY2, I420, BGR }, width=(int)1920, height=(int)1080, "
    "framerate=(fraction)[ 5/1, 60/1 ]";

GstStaticPadTemplate gSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(kCapsString));

enum {
  // GObject reserves property id 0, so the real ones start at 1.
  PROP_0,
  PROP_SCENE,
  PROP_EXPOSURE,
  PROP_GAIN,
  PROP_SEEING,
  PROP_DRIFT,
  PROP_CAP,
  PROP_FLAT_PANEL,
  PROP_SEED,
};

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

// Changes only the stored settings; Fill picks them up with its next copy, so a frame being
// rendered is not affected. Ranges are not checked here because GObject checks values against the
// param specs of class_init first.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  TSkySourceState& st = State(object);
  GST_OBJECT_LOCK(object);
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
  GST_OBJECT_UNLOCK(object);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  TSkySourceState& st = State(object);
  GST_OBJECT_LOCK(object);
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
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(object);
}

// The state goes first and the parent's finalize last, since the chain ends by freeing the
// instance itself.
void Finalize(GObject* object) {
  delete ORVISTA_SKY_SOURCE(object)->state;
  ORVISTA_SKY_SOURCE(object)->state = nullptr;
  G_OBJECT_CLASS(orvista_sky_source_parent_class)->finalize(object);
}

// Accepts only the formats Fill can pack, and needs a positive rate because Query and Fill divide
// by it. Refused caps leave the earlier format in place. Frame number and running time carry on
// across a format change, so timestamps do not jump back.
gboolean SetCaps(GstBaseSrc* src, GstCaps* caps) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps)) return FALSE;
  const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&info);
  if (f != GST_VIDEO_FORMAT_YUY2 && f != GST_VIDEO_FORMAT_I420 && f != GST_VIDEO_FORMAT_BGR) {
    return FALSE;
  }
  if (GST_VIDEO_INFO_FPS_N(&info) <= 0 || GST_VIDEO_INFO_FPS_D(&info) <= 0) return FALSE;
  TSkySourceState& st = State(src);
  GST_OBJECT_LOCK(src);
  st.Info = info;
  st.HasInfo = true;
  // Makes Fill log the new format with its next frame.
  st.Announced = false;
  GST_OBJECT_UNLOCK(src);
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
  if (caps == nullptr || !gst_video_info_from_caps(&info, caps)) return FALSE;
  GstBufferPool* pool = nullptr;
  guint size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), min = 0, max = 0;
  // With a pool entry already in the query, that entry is replaced at the end; otherwise one is
  // added.
  const bool update = gst_query_get_n_allocation_pools(query) > 0;
  if (update) {
    gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
    // A proposed size may be larger, for instance for padding, but never smaller than one whole
    // frame.
    size = MAX(size, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)));
  }
  // Covers both an empty query and an entry that proposes sizes without a pool.
  if (pool == nullptr) pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, max);
  if (gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr)) {
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  }
  // Takes ownership of config, so it must not be used or freed after this.
  gst_buffer_pool_set_config(pool, config);
  if (update) {
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
  } else {
    gst_query_add_allocation_pool(query, pool, size, min, max);
  }
  // The query holds its own reference to the pool; this drops ours, whether the pool was parsed or
  // newly made. The parent then works from the updated query.
  gst_object_unref(pool);
  return GST_BASE_SRC_CLASS(orvista_sky_source_parent_class)->decide_allocation(src, query);
}

// Restarts numbering and time at zero, so a stopped and restarted source repeats its frames for
// the same settings. The renderer stays, and with it the layers it has already built.
gboolean Start(GstBaseSrc* src) {
  TSkySourceState& st = State(src);
  st.FrameNumber = 0;
  st.RunningTime = 0;
  return TRUE;
}

// A live source is synchronised to the clock on its buffers' timestamps.
void GetTimes(GstBaseSrc*, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
  const GstClockTime ts = GST_BUFFER_PTS(buffer);
  if (GST_CLOCK_TIME_IS_VALID(ts)) {
    *start = ts;
    // Without a valid timestamp or duration the outputs keep the values the base class passed in.
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) *end = ts + GST_BUFFER_DURATION(buffer);
  }
}

// Latency of a camera: one frame interval.
gboolean Query(GstBaseSrc* src, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
    TSkySourceState& st = State(src);
    GST_OBJECT_LOCK(src);
    const bool known = st.HasInfo;
    // A rate of 30/1 gives 33 333 333 ns. The integer scaling works on the fraction itself, so
    // 30000/1001 needs no floating point.
    const GstClockTime frame =
        known ? gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&st.Info),
                                          GST_VIDEO_INFO_FPS_N(&st.Info))
              : GST_CLOCK_TIME_NONE;
    GST_OBJECT_UNLOCK(src);
    // Before negotiation there is no frame interval to report, so the query fails rather than
    // giving a made-up latency.
    if (!known) return FALSE;
    // The source reports itself as live, with the same value as minimum and maximum latency.
    gst_query_set_latency(query, TRUE, frame, frame);
    return TRUE;
  }
  return GST_BASE_SRC_CLASS(orvista_sky_source_parent_class)->query(src, query);
}

// Produces one buffer: copy the shared state, render, pack, stamp. The counters advance only at
// the very end, so a call that fails uses up neither a frame number nor any time.
GstFlowReturn Fill(GstPushSrc* push, GstBuffer* buffer) {
  TSkySourceState& st = State(push);
  GST_OBJECT_LOCK(push);
  // Copies are taken so that the lock is not held during rendering, which would make property
  // changes wait for a whole frame. Settings and format come from the same moment.
  TSkySettings settings = st.Settings;
  GstVideoInfo info = st.Info;
  const bool known = st.HasInfo;
  const bool announce = known && !st.Announced;
  st.Announced = st.Announced || known;
  GST_OBJECT_UNLOCK(push);
  if (!known) return GST_FLOW_NOT_NEGOTIATED;

  // The negotiated caps decide size and rate. The rate turns frame numbers into seconds for the
  // sky's motion: at 30 frames/s, frame 60 is 2 s.
  settings.Width = GST_VIDEO_INFO_WIDTH(&info);
  settings.Height = GST_VIDEO_INFO_HEIGHT(&info);
  settings.FramesPerSecond =
      static_cast<double>(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info);
  if (announce) {
    GST_INFO_OBJECT(push, "%s %dx%d at %d/%d frames/s",
                 gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)), settings.Width,
                 settings.Height, GST_VIDEO_INFO_FPS_N(&info), GST_VIDEO_INFO_FPS_D(&info));
  }
  // A C++ exception must not pass through GStreamer's C code, so running out of memory becomes an
  // element error and a flow error. Nothing is mapped yet at this point, so there is nothing to
  // undo.
  try {
    st.Renderer.Render(settings, st.FrameNumber, st.Frame);
  } catch (const std::bad_alloc&) {
    GST_ELEMENT_ERROR(push, RESOURCE, FAILED, ("Not enough memory to render the sky."), (nullptr));
    return GST_FLOW_ERROR;
  }

  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
    GST_ELEMENT_ERROR(push, RESOURCE, WRITE, ("Could not map the frame buffer."), (nullptr));
    return GST_FLOW_ERROR;
  }
  // Data pointer and stride come from the mapped frame, not from the width, because rows may be
  // padded. The pointers hold only until the unmap below.
  auto plane = [&](guint i) {
    return orvista::skysim::TPlane{static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i)),
                                   GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i)};
  };
  switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_YUY2:
      orvista::skysim::PackYUY2(st.Frame, plane(0));
      break;
    case GST_VIDEO_FORMAT_I420:
      orvista::skysim::PackI420(st.Frame, plane(0), plane(1), plane(2));
      break;
    // This is BGR: SetCaps lets no fourth format through.
    default:
      orvista::skysim::PackBGR(st.Frame, plane(0));
      break;
  }
  // Ends the write access before the buffer goes downstream.
  gst_video_frame_unmap(&frame);

  const GstClockTime duration = gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&info),
                                                          GST_VIDEO_INFO_FPS_N(&info));
  // Each timestamp is the previous one plus one duration, so buffers join without gaps: at 30/1
  // they start at 0, 33 333 333 and 66 666 666 ns. GetTimes hands these values to the base class,
  // which waits on the clock for them.
  GST_BUFFER_PTS(buffer) = st.RunningTime;
  // Raw video has no decoding order of its own, so there is no decode time to give.
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(buffer) = duration;
  // For video, offsets count frames; the end is exclusive.
  GST_BUFFER_OFFSET(buffer) = st.FrameNumber;
  GST_BUFFER_OFFSET_END(buffer) = st.FrameNumber + 1;
  st.RunningTime += duration;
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

  // The defaults shown to applications come from the same initialisers that fill a new element's
  // settings, so the two cannot drift apart.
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

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(element, "Orvista Sky Simulator", "Source/Video",
                                        "A simulated astronomy camera with known ground truth",
                                        "Orvista");
  // The base source creates its pad from this template, so it must be there before an instance is
  // made.
  gst_element_class_add_static_pad_template(element, &gSrcTemplate);

  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->set_caps = SetCaps;
  base->fixate = Fixate;
  base->decide_allocation = DecideAllocation;
  base->start = Start;
  base->get_times = GetTimes;
  base->query = Query;
  // With fill, rather than create, the base class obtains each buffer, from the pool settled in
  // DecideAllocation, and Fill only writes into it.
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
