/*
 * Presents a table of described cameras to GStreamer as devices, and builds a source element
 * whenever one of them is opened. The provider turns table entries into devices in Probe; each
 * device carries its own copy of the entry, and CreateElement picks the element from that copy's
 * Kind. Adding or removing a camera changes the table first and then tells the live providers.
 * Pattern cameras fill their frames through PatternByte, and PatternFrameNumber reads the frame
 * number back out of the received bytes.
 */
#include "test_cameras.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orvista::testcams {
namespace {

// Guards Table and Providers. It is not recursive, and Probe and the provider's init and finalize
// take it, so release it before any GStreamer call that may list devices or drop the last
// reference to a provider.
std::mutex TableLock;
std::vector<TTestCamera> Table;
std::set<GstDeviceProvider*> Providers;  // live provider objects (not owned)

// ---- the device ----

struct TTestDevice {
  GstDevice Parent;
  // Owned copy, set by NewDevice and deleted in TestDeviceFinalize. A device that is still held
  // keeps working after its entry has left Table.
  TTestCamera* Camera;
};
struct TTestDeviceClass {
  GstDeviceClass Parent;
};

GType TestDeviceType();

// TRUE gives the bin a ghost pad for the pad left unlinked in the description, so callers can link
// it like a plain source. The error text is dropped; a failed parse shows only in the returned
// pointer.
GstElement* MakeBin(const char* description) {
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
  g_clear_error(&error);
  return bin;
}

// Pattern cameras: one appsrc, frames made on its streaming thread, paced by the frame rate.
struct TPatternState {
  GstVideoInfo Info;
  // Index of the next frame; due time, timestamp and content all derive from it.
  uint32_t Frame = 0;
  std::chrono::steady_clock::time_point Start;
  std::chrono::nanoseconds Interval{0};
  uint32_t Limit = 0;  // frames before the end of the stream; 0 = endless
};

void PatternNeedData(GstAppSrc* src, guint, gpointer data) {
  auto* state = static_cast<TPatternState*>(data);
  if (state->Limit != 0 && state->Frame >= state->Limit) {
    gst_app_src_end_of_stream(src);
    return;
  }
  if (state->Frame == 0) state->Start = std::chrono::steady_clock::now();
  // The due time is counted from Start, not from the previous frame, so delays do not add up. At
  // 15 fps Interval is 66,666,666 ns and frame 3 is due 199,999,998 ns after Start.
  std::this_thread::sleep_until(state->Start + state->Interval * state->Frame);
  const GstVideoInfo& info = state->Info;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  std::fill(map.data, map.data + map.size, uint8_t{0xEE});  // padding shows up if copied
  for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
    // Bytes of one row of plane p: component width times bytes per pixel of that plane.
    const int32_t comp = static_cast<int32_t>(p);
    // Component p stands for plane p here. YUY2 at width 64 has one plane, whose component 0 is 64
    // wide with a pixel stride of 2: 128 bytes. I420 at width 5 gives 3 bytes per chroma row in a
    // stride of 4, leaving one 0xEE byte.
    const int32_t rowBytes =
        GST_VIDEO_INFO_COMP_WIDTH(&info, comp) * GST_VIDEO_INFO_COMP_PSTRIDE(&info, comp);
    const int32_t rows = GST_VIDEO_INFO_COMP_HEIGHT(&info, comp);
    for (int32_t y = 0; y < rows; ++y) {
      uint8_t* row = map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, p) +
                     static_cast<size_t>(y) * GST_VIDEO_INFO_PLANE_STRIDE(&info, p);
      for (int32_t x = 0; x < rowBytes; ++x) row[x] = PatternByte(comp, x, y, state->Frame);
    }
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(state->Interval.count()) * state->Frame;
  GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(state->Interval.count());
  ++state->Frame;
  // The push takes over the buffer's reference, so there is no unref here.
  gst_app_src_push_buffer(src, buffer);
}

// Returns null when the caps do not parse or do not describe one fixed video format; state is
// freed here in that case.
GstElement* MakePattern(const TTestCamera& camera) {
  GstCaps* caps = gst_caps_from_string(camera.Caps.c_str());
  auto* state = new TPatternState();
  if (caps == nullptr || !gst_video_info_from_caps(&state->Info, caps)) {
    if (caps != nullptr) gst_caps_unref(caps);
    delete state;
    return nullptr;
  }
  // A missing or zero frame rate becomes 1, which avoids dividing by zero and gives one frame per
  // second. For 30000/1001 the interval is 33,366,666 ns; the LL constant keeps the product in 64
  // bits.
  const int num = std::max(1, GST_VIDEO_INFO_FPS_N(&state->Info));
  const int den = std::max(1, GST_VIDEO_INFO_FPS_D(&state->Info));
  state->Interval = std::chrono::nanoseconds(1'000'000'000LL * den / num);
  state->Limit = camera.Frames > 0 ? static_cast<uint32_t>(camera.Frames) : 0;
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = &PatternNeedData;
  // From here appsrc owns state and deletes it through the lambda when it lets go of the
  // callbacks.
  gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, state,
                            [](gpointer p) { delete static_cast<TPatternState*>(p); });
  return src;
}

// Dynamic cameras: the decoder's pad, once it appears, becomes the bin's own source pad.
void ExposeDecodedPad(GstElement*, GstPad* pad, gpointer bin) {
  GstPad* ghost = gst_ghost_pad_new("src", pad);
  // The bin is already running when decodebin adds its pad, so the ghost pad must be activated by
  // hand before data can pass.
  gst_pad_set_active(ghost, TRUE);
  gst_element_add_pad(GST_ELEMENT(bin), ghost);
}

GstElement* MakeDynamic(const TTestCamera& camera) {
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* decode = gst_element_factory_make("decodebin", nullptr);
  GstCaps* caps =
      gst_caps_from_string((camera.Delivers.empty() ? camera.Caps : camera.Delivers).c_str());
  g_object_set(src, "is-live", TRUE, nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // The bin takes ownership of the three elements. Linking stops at decodebin's input, as its
  // output pad does not exist yet.
  gst_bin_add_many(GST_BIN(bin), src, filter, decode, nullptr);
  gst_element_link_many(src, filter, decode, nullptr);
  g_signal_connect(decode, "pad-added", G_CALLBACK(&ExposeDecodedPad), bin);
  return bin;
}

// Only TestSource passes name on to its element. A null from a helper is returned as it is.
GstElement* CreateElement(GstDevice* device, const gchar* name) {
  const TTestCamera& camera = *reinterpret_cast<TTestDevice*>(device)->Camera;
  GstElement* element = nullptr;
  switch (camera.Kind) {
    case TCamKind::TestSource:
      element = gst_element_factory_make("videotestsrc", name);
      if (element != nullptr) g_object_set(element, "is-live", TRUE, nullptr);
      break;
    case TCamKind::NoControls:
      element = MakeBin("videotestsrc is-live=true");
      break;
    case TCamKind::Failing: {
      const std::string d =
          "videotestsrc is-live=true ! identity error-after=" + std::to_string(camera.FailAfter);
      element = MakeBin(d.c_str());
      break;
    }
    case TCamKind::Jpeg:
      element = MakeBin("videotestsrc is-live=true ! videoconvert ! jpegenc");
      break;
    case TCamKind::Pattern:
      element = MakePattern(camera);
      break;
    case TCamKind::Dynamic:
      element = MakeDynamic(camera);
      break;
  }
  return element;
}

void TestDeviceFinalize(GObject* object) {
  delete reinterpret_cast<TTestDevice*>(object)->Camera;
  // The parent is looked up from the object's own class, which relies on no type deriving from
  // this one. It runs last because it ends the instance.
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

GType TestDeviceType() {
  static GType type = 0;
  // A type name can be registered only once per process; call_once also makes other threads wait
  // until type is set.
  static std::once_flag once;
  std::call_once(once, [] {
    GTypeInfo info{};
    info.class_size = sizeof(TTestDeviceClass);
    info.class_init = [](gpointer klass, gpointer) {
      GST_DEVICE_CLASS(klass)->create_element = &CreateElement;
      G_OBJECT_CLASS(klass)->finalize = &TestDeviceFinalize;
    };
    info.instance_size = sizeof(TTestDevice);
    type = g_type_register_static(GST_TYPE_DEVICE, "OrvistaTestCameraDevice", &info,
                                  static_cast<GTypeFlags>(0));
  });
  return type;
}

// The returned reference is floating: Probe sinks it, and in AddTestCamera the provider does so
// when it takes the device.
GstDevice* NewDevice(const TTestCamera& camera) {
  GstCaps* caps = gst_caps_from_string(camera.Caps.c_str());
  auto* device =
      static_cast<GstDevice*>(g_object_new(TestDeviceType(), "display-name", camera.Name.c_str(),
                                           "device-class", "Video/Source", "caps", caps, nullptr));
  if (caps != nullptr) gst_caps_unref(caps);
  reinterpret_cast<TTestDevice*>(device)->Camera = new TTestCamera(camera);
  return device;
}

// ---- the provider ----

struct TTestProvider {
  GstDeviceProvider Parent;
};
struct TTestProviderClass {
  GstDeviceProviderClass Parent;
};

// Makes new devices on every call; the caller owns the list and one reference to each device.
GList* Probe(GstDeviceProvider*) {
  std::lock_guard<std::mutex> hold(TableLock);
  GList* devices = nullptr;
  for (const TTestCamera& camera : Table)
    devices = g_list_append(devices, gst_object_ref_sink(NewDevice(camera)));
  return devices;
}

void ProviderFinalize(GObject* object) {
  {
    std::lock_guard<std::mutex> hold(TableLock);
    Providers.erase(GST_DEVICE_PROVIDER(object));
  }
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

GType TestProviderType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    GTypeInfo info{};
    info.class_size = sizeof(TTestProviderClass);
    info.class_init = [](gpointer klass, gpointer) {
      GST_DEVICE_PROVIDER_CLASS(klass)->probe = &Probe;
      G_OBJECT_CLASS(klass)->finalize = &ProviderFinalize;
      gst_device_provider_class_set_static_metadata(GST_DEVICE_PROVIDER_CLASS(klass),
                                                    "Orvista test cameras", "Video/Source",
                                                    "Cameras for tests", "Orvista");
    };
    info.instance_size = sizeof(TTestProvider);
    info.instance_init = [](GTypeInstance* instance, gpointer) {
      std::lock_guard<std::mutex> hold(TableLock);
      Providers.insert(reinterpret_cast<GstDeviceProvider*>(instance));
    };
    type = g_type_register_static(GST_TYPE_DEVICE_PROVIDER, "OrvistaTestCameraProvider", &info,
                                  static_cast<GTypeFlags>(0));
  });
  return type;
}

}  // namespace

void RegisterTestCameraProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Must come first, since TestProviderType builds on GStreamer's own types.
    gst_init(nullptr, nullptr);
    gst_device_provider_register(nullptr, "orvistatestcameras", GST_RANK_PRIMARY,
                                 TestProviderType());
  });
}

void AddTestCamera(const TTestCamera& camera) {
  // Started providers are collected under the lock with a reference each, then told after it is
  // released. An idle provider needs no notice: its next Probe reads the new entry. Each provider
  // gets its own device, because a device belongs to one parent.
  std::vector<GstDeviceProvider*> started;
  {
    std::lock_guard<std::mutex> hold(TableLock);
    Table.push_back(camera);
    for (GstDeviceProvider* p : Providers)
      if (gst_device_provider_is_started(p))
        started.push_back(GST_DEVICE_PROVIDER(gst_object_ref(p)));
  }
  for (GstDeviceProvider* p : started) {
    gst_device_provider_device_add(p, NewDevice(camera));
    gst_object_unref(p);
  }
}

void RemoveTestCamera(const std::string& name) {
  std::vector<GstDeviceProvider*> live;
  {
    std::lock_guard<std::mutex> hold(TableLock);
    Table.erase(std::remove_if(Table.begin(), Table.end(),
                               [&](const TTestCamera& c) { return c.Name == name; }),
                Table.end());
    for (GstDeviceProvider* p : Providers) live.push_back(GST_DEVICE_PROVIDER(gst_object_ref(p)));
  }
  for (GstDeviceProvider* p : live) {
    // A started provider returns the devices it has announced, an idle one runs Probe, which would
    // deadlock if TableLock were still held. The list holds its own references, so removing a
    // device while walking it is fine.
    GList* devices = gst_device_provider_get_devices(p);
    for (GList* d = devices; d != nullptr; d = d->next) {
      gchar* display = gst_device_get_display_name(GST_DEVICE(d->data));
      if (name == display) gst_device_provider_device_remove(p, GST_DEVICE(d->data));
      g_free(display);
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(p);
  }
}

void ClearTestCameras() {
  // Names are copied because RemoveTestCamera locks the table and erases from it. With duplicate
  // names the first call removes them all and later ones find nothing.
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> hold(TableLock);
    for (const TTestCamera& c : Table) names.push_back(c.Name);
  }
  for (const std::string& n : names) RemoveTestCamera(n);
}

uint8_t PatternByte(int32_t plane, int32_t x, int32_t y, uint32_t frame) {
  // Frame 258 starts with the bytes 2, 1, 0, 0. Elsewhere the sum wraps at 256: plane 0, x 40, y
  // 0, frame 0 gives 280, stored as 24.
  if (plane == 0 && y == 0 && x < 4) return static_cast<uint8_t>(frame >> (8 * x));
  return static_cast<uint8_t>(x * 7 + y * 13 + plane * 50 + static_cast<int32_t>(frame));
}

uint32_t PatternFrameNumber(const uint8_t* row) {
  // Needs four readable bytes at row. Widening before the shift keeps a high fourth byte out of a
  // sign bit; 2, 1, 0, 0 gives 2 + 256 = 258.
  return static_cast<uint32_t>(row[0]) | (static_cast<uint32_t>(row[1]) << 8) |
         (static_cast<uint32_t>(row[2]) << 16) | (static_cast<uint32_t>(row[3]) << 24);
}

}  // namespace orvista::testcams
