// The sky simulator as GStreamer sees it: listed by a device monitor, negotiating every format
// and size through caps, delivering the renderer's frames through a real pipeline, taking
// property changes while playing, and usable from gst-launch-1.0 through its loadable module.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/fourcc.h"
#include "platform/skysim/sky_device_provider.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_renderer.h"
#include "sky_pipeline.h"

extern char** environ;

namespace orvista::test {
namespace {

using skysim::TSkyFrame;
using skysim::TSkyRenderer;
using skysim::TSkySettings;

class SkyGstTest : public ::testing::Test {
 protected:
  SkyGstTest() { InitSkyGStreamer(); }
};

TEST_F(SkyGstTest, MonitorListsTheSimulatorAsAVideoSource) {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  ASSERT_TRUE(gst_device_monitor_start(monitor));
  GList* devices = gst_device_monitor_get_devices(monitor);
  int found = 0;
  for (GList* d = devices; d != nullptr; d = d->next) {
    GstDevice* device = GST_DEVICE(d->data);
    gchar* name = gst_device_get_display_name(device);
    if (std::string(name) == skysim::kSkyDeviceName) {
      ++found;
      EXPECT_TRUE(gst_device_has_classes(device, "Video/Source"));
      GstElement* element = gst_device_create_element(device, nullptr);
      ASSERT_NE(element, nullptr);
      EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(element)), "orvistaskysrc");
      // The device's element streams like any camera.
      TSkyPipeline pipeline(element, "YUY2", 640, 480, 30);
      ASSERT_TRUE(pipeline.Start());
      TEventFrame f;
      ASSERT_TRUE(pipeline.Pull(f)) << pipeline.BusError();
      EXPECT_EQ(f.FourCC, kFourCC_YUY2);
      EXPECT_EQ(f.Bytes.size(), 640u * 480u * 2u);
    }
    g_free(name);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_device_monitor_stop(monitor);
  gst_object_unref(monitor);
  EXPECT_EQ(found, 1);
}

// Every format at the smallest size, and BGR at every size: the frame that arrives is the
// renderer's frame 0, byte for byte, in the frame event's layout.
TEST_F(SkyGstTest, EveryFormatAndSizeDeliversTheRenderedFrame) {
  struct Case {
    const char* format;
    int width, height;
  };
  for (const Case c : {Case{"YUY2", 640, 480}, Case{"I420", 640, 480}, Case{"BGR", 640, 480},
                       Case{"BGR", 1280, 720}, Case{"BGR", 1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
    TSkyPipeline pipeline(c.format, c.width, c.height, 60);
    g_object_set(pipeline.Source(), "seed", 5u, "seeing", 1.0, nullptr);
    ASSERT_TRUE(pipeline.Start());
    TEventFrame f;
    ASSERT_TRUE(pipeline.Pull(f)) << pipeline.BusError();
    EXPECT_EQ(f.FrameNumber, 0u);
    ASSERT_EQ(f.Width, c.width);
    ASSERT_EQ(f.Height, c.height);

    TSkySettings s;
    s.Seed = 5;
    s.Seeing = 1.0;
    s.Width = c.width;
    s.Height = c.height;
    s.FramesPerSecond = 60.0;
    TSkyRenderer renderer;
    TSkyFrame truth;
    renderer.Render(s, 0, truth);
    const size_t w = static_cast<size_t>(c.width), h = static_cast<size_t>(c.height);
    std::vector<uint8_t> expected;
    if (std::strcmp(c.format, "BGR") == 0) {
      EXPECT_EQ(f.FourCC, kFourCC_RGB);
      for (size_t r = 0; r < h; ++r) {  // bottom-up
        const uint8_t* row = truth.Bgr.data() + (h - 1 - r) * w * 3;
        expected.insert(expected.end(), row, row + w * 3);
      }
    } else if (std::strcmp(c.format, "YUY2") == 0) {
      EXPECT_EQ(f.FourCC, kFourCC_YUY2);
      expected.resize(w * h * 2);
      skysim::PackYUY2(truth, {expected.data(), static_cast<int32_t>(w * 2)});
    } else {
      EXPECT_EQ(f.FourCC, kFourCC_I420);
      expected.resize(w * h * 3 / 2);
      skysim::PackI420(truth, {expected.data(), static_cast<int32_t>(w)},
                       {expected.data() + w * h, static_cast<int32_t>(w / 2)},
                       {expected.data() + w * h * 5 / 4, static_cast<int32_t>(w / 2)});
    }
    EXPECT_TRUE(f.Bytes == expected);
  }
}

// Putting the cap on while playing turns the stream dark within a few frames (those already
// queued in the pipeline were exposed before).
TEST_F(SkyGstTest, PropertyChangesApplyWhilePlaying) {
  TSkyPipeline pipeline("BGR", 640, 480, 60);
  g_object_set(pipeline.Source(), "scene", 2, "gain", 8.0, nullptr);  // the lunar terminator
  ASSERT_TRUE(pipeline.Start());
  auto mean = [](const TEventFrame& f) {
    double sum = 0;
    for (uint8_t b : f.Bytes) sum += b;
    return sum / f.Bytes.size();
  };
  TEventFrame f;
  ASSERT_TRUE(pipeline.Pull(f)) << pipeline.BusError();
  EXPECT_GT(mean(f), 25.0);
  gboolean cap = FALSE;
  g_object_set(pipeline.Source(), "cap", TRUE, nullptr);
  g_object_get(pipeline.Source(), "cap", &cap, nullptr);
  EXPECT_TRUE(cap);
  for (int k = 0; k < 6; ++k) ASSERT_TRUE(pipeline.Pull(f));
  EXPECT_LT(mean(f), 12.0);  // black level 10 and a few hot pixels
}

// gst-launch-1.0 finds the element through the loadable module and streams every format; a size
// the camera does not offer fails to negotiate.
TEST_F(SkyGstTest, CommandLineToolsUseTheModule) {
  auto launch = [](const std::string& caps) {
    std::vector<std::string> args{"gst-launch-1.0",
                                  "-q",
                                  "orvistaskysrc",
                                  "num-buffers=3",
                                  "scene=double-star",
                                  "!",
                                  caps,
                                  "!",
                                  "fakesink"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"GST_PLUGIN_PATH=" ORVISTA_SKYSIM_PLUGIN_DIR,
                                 "GST_REGISTRY=" ORVISTA_SKYSIM_PLUGIN_DIR "/registry.bin"};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "GST_PLUGIN_PATH=", 16) && std::strncmp(*e, "GST_REGISTRY=", 13) &&
          std::strncmp(*e, "LD_PRELOAD=", 11)) {
        env.emplace_back(*e);
      }
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gst-launch-1.0", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (const char* format : {"YUY2", "I420", "BGR"}) {
    EXPECT_EQ(launch(std::string("video/x-raw,format=") + format + ",width=640,height=480"), 0)
        << format;
  }
  EXPECT_NE(launch("video/x-raw,format=I420,width=800,height=600"), 0);
}

}  // namespace
}  // namespace orvista::test
