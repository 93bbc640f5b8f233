// Controls and formats of a connected device: enumeration, applying, refusals, re-negotiation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "avicap_test_fixture.h"
#include "platform/avicap/v4l2_device.h"
#include "platform/avicap/v4l2_format_map.h"

namespace orvista::test {
namespace {

using namespace avicap;

// Checks how a connected capture device lists and applies its controls and formats, using a
// scripted camera in place of a real one. Tests on this fixture start with a webcam on node 3
// already connected; they act through the device and then read the camera to see what really
// arrived. The format-change test instead goes through a capture window, whose dialog hook hands
// out the shared device, so that frames can be checked on both sides of a change. The range and
// format-map tests call plain functions and need no camera.
class DeviceSettingsTest : public AvicapTest {
 protected:
  // A failed connect is fatal here, so the test body is skipped, but TearDown still runs and
  // disconnects a device that never connected.
  void SetUp() override {
    AvicapTest::SetUp();
    Cam.AddNode(3, FakeV4L2Camera::Webcam());
    ASSERT_TRUE(Device.Connect(3));
  }
  // The device is a member and would outlive this call, so it is disconnected by hand before the
  // base fixture is taken down.
  void TearDown() override {
    Device.Disconnect();
    AvicapTest::TearDown();
  }
  // Returns a reference into the caller's list, which must outlive it and must not be empty. An
  // unknown id marks the test as failed but lets it run on with the first entry.
  const TV4L2Control& Find(const std::vector<TV4L2Control>& list, uint32_t id) {
    for (const TV4L2Control& c : list)
      if (c.Id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return list.front();
  }
  TV4L2Device Device;
};

TEST_F(DeviceSettingsTest, ControlsAreListedWithValuesMenusAndClasses) {
  const std::vector<TV4L2Control> list = Device.QueryControls();
  std::vector<std::string> names;
  for (const TV4L2Control& c : list) names.push_back(c.Name);
  // Class headings are entries of the list themselves, each ahead of its controls, so code that
  // walks the list has to tell them apart with IsClass().
  EXPECT_EQ(names,
            (std::vector<std::string>{"User Controls", "Brightness", "Do White Balance", "Gain",
                                      "Horizontal Flip", "Camera Controls", "Auto Exposure",
                                      "Exposure Time, Absolute", "Zoom, Absolute"}));
  EXPECT_TRUE(list[0].IsClass());
  const TV4L2Control& gain = Find(list, V4L2_CID_GAIN);
  EXPECT_EQ(gain.Value, 32);
  EXPECT_EQ(gain.Maximum, 100);
  const TV4L2Control& autoExposure = Find(list, V4L2_CID_EXPOSURE_AUTO);
  ASSERT_EQ(autoExposure.Menu.size(), 3u);  // index 2 is a gap in the device's menu
  // Position and value part ways after the gap: the entry at position 2 carries value 3. A caller
  // must therefore set an entry's Value, not its position.
  EXPECT_EQ(autoExposure.Menu[2].Value, 3);
  EXPECT_EQ(autoExposure.Menu[2].Name, "Aperture Priority Mode");
  EXPECT_EQ(autoExposure.Value, 3);
  // Auto exposure stands at 3, an automatic mode, so the exposure time it governs is reported
  // inactive.
  EXPECT_TRUE(Find(list, V4L2_CID_EXPOSURE_ABSOLUTE).Inactive());
}

TEST_F(DeviceSettingsTest, SettingAnAutoControlChangesWhatItGoverns) {
  std::vector<TV4L2Control> list = Device.QueryControls();
  EXPECT_EQ(Device.SetControl(Find(list, V4L2_CID_EXPOSURE_AUTO), 1), "");  // manual mode
  // The list is a snapshot taken before the mode changed, so this copy still says inactive until
  // RefreshControl reads the device again.
  TV4L2Control exposure = Find(list, V4L2_CID_EXPOSURE_ABSOLUTE);
  ASSERT_TRUE(Device.RefreshControl(exposure));
  EXPECT_FALSE(exposure.Inactive());
  EXPECT_EQ(Device.SetControl(exposure, 1000), "");
  EXPECT_EQ(Cam.Control(3, V4L2_CID_EXPOSURE_ABSOLUTE)->Value, 1000);
  EXPECT_EQ(Device.SetControl(Find(list, V4L2_CID_DO_WHITE_BALANCE), 0), "");  // a button
}

TEST_F(DeviceSettingsTest, RefusedControlGivesTheDevicesReasonAndChangesNothing) {
  const std::vector<TV4L2Control> list = Device.QueryControls();
  EXPECT_EQ(Device.SetControl(Find(list, V4L2_CID_ZOOM_ABSOLUTE), 5), std::strerror(EBUSY));
  EXPECT_EQ(Cam.Control(3, V4L2_CID_ZOOM_ABSOLUTE)->Value, 0);
  // Gain ends at 100, so 101 is refused outright and not clamped; the camera keeps 32.
  EXPECT_EQ(Device.SetControl(Find(list, V4L2_CID_GAIN), 101), std::strerror(ERANGE));
  EXPECT_EQ(Cam.Control(3, V4L2_CID_GAIN)->Value, 32);
  // A refused control must not cost the user the running stream.
  EXPECT_TRUE(Device.Streaming());
}

TEST_F(DeviceSettingsTest, FormatsListUncompressedFirstWithSizesAndRates) {
  const std::vector<TV4L2PixelFormat> formats = Device.EnumerateFormats();
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0].PixelFormat, kPixYUYV);
  EXPECT_EQ(formats[1].PixelFormat, kPixYU12);
  EXPECT_EQ(formats[2].PixelFormat, kPixBGR3);
  EXPECT_EQ(formats[3].PixelFormat, MakeFourCC('M', 'J', 'P', 'G'));
  EXPECT_TRUE(formats[3].Compressed);
  ASSERT_EQ(formats[0].Sizes.size(), 2u);
  EXPECT_EQ(formats[0].Sizes[1].Width, 320u);
  // Intervals are seconds per frame, so 1/30 comes before 1/15: the fastest rate leads.
  EXPECT_EQ(formats[0].Sizes[1].Intervals, (std::vector<TV4L2Fraction>{{1, 30}, {1, 15}}));
}

TEST_F(DeviceSettingsTest, StepwiseAndContinuousRangesAreExpanded) {
  // The fixture has already connected to node 3, so the device lets go before that node is set up
  // anew.
  Device.Disconnect();
  FakeNode node = FakeV4L2Camera::Webcam();
  FakeFormat& f = node.Formats[0];
  f.Stepwise = true;
  // Minimum, maximum and step of the width, then of the height. Common sizes that fall on both
  // steps are offered: 800 x 600 fits, as 160 + 40 * 16 and 120 + 60 * 8.
  f.Range = {160, 1280, 16, 120, 960, 8};
  f.IntervalRange = true;
  f.Interval = {{1, 60}, {1, 5}, {1, 1}};  // continuous between 1/60 s and 1/5 s
  Cam.AddNode(3, node);
  ASSERT_TRUE(Device.Connect(3));
  const TV4L2PixelFormat yuyv = Device.EnumerateFormats()[0];
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (const TV4L2FrameSize& s : yuyv.Sizes) sizes.emplace_back(s.Width, s.Height);
  EXPECT_EQ(sizes, (std::vector<std::pair<uint32_t, uint32_t>>{{160, 120},
                                                               {176, 144},
                                                               {320, 240},
                                                               {352, 288},
                                                               {640, 480},
                                                               {800, 600},
                                                               {1024, 768},
                                                               {1280, 720},
                                                               {1280, 960}}));
  EXPECT_EQ(yuyv.Sizes[0].Intervals,
            (std::vector<TV4L2Fraction>{
                {1, 60}, {1, 50}, {1, 30}, {1, 25}, {1, 20}, {1, 15}, {1, 10}, {1, 5}}));
}

TEST(FormatRanges, StepsAndOddEndsAreKept) {
  // 176 x 144 lies off the 64-pixel step; the ends are always offered.
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  // 640 x 480 is on the steps, as 64 + 9 * 64 and 48 + 9 * 48, while 352 is not, lying 4.5 steps
  // above 64.
  for (const TV4L2FrameSize& s : ExpandSizeRange(64, 704, 64, 48, 528, 48))
    sizes.emplace_back(s.Width, s.Height);
  EXPECT_EQ(sizes, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {64, 48}, {320, 240}, {640, 480}, {704, 528}}));
  // Steps of 1/30 s from 1/30 s: 1/15 is on a step, 1/25 is not.
  EXPECT_EQ(ExpandIntervalRange({1, 30}, {1, 10}, {1, 30}),
            (std::vector<TV4L2Fraction>{{1, 30}, {1, 15}, {1, 10}}));
  // The ends are not offered when the range starts at zero; the whole list is empty.
  EXPECT_TRUE(ExpandSizeRange(0, 10, 1, 0, 10, 1).empty());
  EXPECT_TRUE(ExpandIntervalRange({1, 5}, {1, 30}, {0, 0}).empty());  // max below min
}

TEST_F(AvicapTest, FormatChangeGivesTheNextFrameTheNewSizeAndCode) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  std::shared_ptr<TV4L2Device> device;
  // Stands in for the format dialog: it keeps the shared device it is given, so the test can
  // change the format as a dialog would while the window previews.
  struct Grab : TCapDriverDialogs {
    std::shared_ptr<TV4L2Device>* Out;
    void ShowVideoSource(const std::shared_ptr<TV4L2Device>&) override {}
    void ShowVideoFormat(const std::shared_ptr<TV4L2Device>& d) override { *Out = d; }
  };
  auto dialogs = std::make_shared<Grab>();
  dialogs->Out = &device;
  TCapWindowServices services = Services();
  services.Dialogs = dialogs;
  Window = capCreateCaptureWindow("Video Window", WS_CHILD, 0, 0, 16, 16, 42, 0, services);
  ASSERT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_CONNECT, 3, 0), 1);
  SendCaptureMessage(Window, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<TCapLParam>(&Record));
  SendCaptureMessage(Window, WM_CAP_SET_PREVIEW, 1, 0);
  // Each firing of the timer delivers one preview frame; this first one is still 640 wide and
  // becomes Frames()[0].
  Timers.Fire();
  ASSERT_EQ(SendCaptureMessage(Window, WM_CAP_DLG_VIDEOFORMAT, 0, 0), 1);
  ASSERT_TRUE(device);

  EXPECT_EQ(device->SetFormat({kPixBGR3, 320, 240, {1, 15}}), "");
  EXPECT_EQ(Cam.Interval(3).numerator, 1u);
  EXPECT_EQ(Cam.Interval(3).denominator, 15u);
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_EQ(Frames()[0].Format.biWidth, 640);
  EXPECT_EQ(Frames()[1].Format.biWidth, 320);
  EXPECT_EQ(Frames()[1].Format.biHeight, 240);
  EXPECT_EQ(Frames()[1].Format.biCompression, 0u);
  // Three bytes per pixel: 320 * 240 * 3 = 230400. A row of 960 bytes is already a multiple of
  // four, so no padding enters the count.
  EXPECT_EQ(Frames()[1].Size, 320u * 240u * 3u);

  // Refused: the reason comes back and the stream runs on in the previous format.
  Cam.FailIoctl(VIDIOC_S_FMT, EBUSY);
  // The injected error hits a single VIDIOC_S_FMT call, so later calls succeed again.
  EXPECT_EQ(device->SetFormat({kPixYUYV, 640, 480, {}}), std::strerror(EBUSY));
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 3u);
  EXPECT_EQ(Frames()[2].Format.biWidth, 320);
  EXPECT_EQ(Frames()[2].Format.biCompression, 0u);
  // Only one set of four buffers is mapped after two format attempts, so earlier sets were
  // unmapped.
  EXPECT_EQ(Cam.LiveMappings(), 4u);

  // The device outlives its window while a dialog holds it; it is disconnected then.
  DestroyCaptureWindow(Window);
  Window = 0;
  EXPECT_FALSE(device->Connected());
  EXPECT_EQ(device->SetFormat({kPixYUYV, 640, 480, {}}), std::strerror(ENODEV));
}

TEST(FormatMap, CodesAndRowPlans) {
  EXPECT_EQ(FrameCodeForPixelFormat(kPixYUYV), MakeFourCC('Y', 'U', 'Y', '2'));
  EXPECT_EQ(FrameCodeForPixelFormat(kPixYU12), MakeFourCC('I', '4', '2', '0'));
  EXPECT_EQ(FrameCodeForPixelFormat(kPixBGR3), 0u);
  EXPECT_EQ(FrameCodeForPixelFormat(kPixBYR2), kFourCC_BGGR16);
  EXPECT_EQ(FrameCodeForPixelFormat(kPixJPEG), kFourCC_MJPG);
  // A code that is already a frame code maps to itself.
  EXPECT_EQ(FrameCodeForPixelFormat(kFourCC_GBRG16), kFourCC_GBRG16);
  EXPECT_EQ(FrameCodeForPixelFormat(MakeFourCC('G', 'R', 'E', 'Y')),
            MakeFourCC('G', 'R', 'E', 'Y'));
  char text[5];
  // Four characters and a terminator fill the array; the unprintable byte 1 is shown as a question
  // mark.
  FourCCText(MakeFourCC('Y', 'U', 1, 'V'), text);
  EXPECT_STREQ(text, "YU?V");
  // Sample depths: the 16-bit-word formats say how many bits are significant.
  const std::pair<const char*, int32_t> depths[] = {
      {"YUYV", 8},  {"GREY", 8},  {"BA81", 8},  {"Y10 ", 10}, {"Y12 ", 12}, {"Y16 ", 16},
      {"BG10", 10}, {"BA12", 12}, {"GR14", 14}, {"BYR2", 16}, {"RG16", 16}, {"MJPG", 8},
  };
  for (const auto& [code, bits] : depths)
    EXPECT_EQ(BitsPerSampleForPixelFormat(MakeFourCC(code[0], code[1], code[2], code[3])), bits)
        << code;

  struct Case {
    uint32_t Format;
    int32_t W, H;
    uint32_t Bpl;
    bool Repack;
    size_t Source, Packed;
  };
  // A Bpl of 0 means tightly packed rows. For single-plane formats the last row needs no padding:
  // YUYV 4 x 2 with 12 bytes per row takes 12 + 8 = 20 source bytes and packs to 16. YU12 counts
  // whole rows and halves the stride for chroma: 8 * 4 + 2 * (4 * 2) = 48. BGR3 is repacked even
  // when its rows are tight, and a compressed format has no rows, so its sizes are 0.
  const Case cases[] = {
      {kPixYUYV, 4, 2, 0, false, 16, 16},
      {kPixYUYV, 4, 2, 12, true, 20, 16},
      {kPixYUYV, 5, 2, 0, true, 20, 16},  // an odd width loses its last pixel
      {kPixBGR3, 2, 2, 0, true, 12, 12},
      {kPixBGR3, 2, 2, 1, true, 12, 12},  // bpl below a row
      {kPixYU12, 4, 4, 0, false, 24, 24},
      {kPixYU12, 4, 4, 8, true, 48, 24},
      {MakeFourCC('M', 'J', 'P', 'G'), 4, 4, 0, false, 0, 0},
      {kFourCC_NV12, 4, 4, 0, false, 24, 24},
      {kFourCC_NV21, 4, 4, 6, true, 6 * 4 + 6 + 4, 24},  // chroma rows with the luma stride
      {kFourCC_NV12, 3, 3, 0, false, 9 + 8, 9 + 8},      // odd: pairs of their own
      {kFourCC_GREY, 5, 2, 0, false, 10, 10},
      {kFourCC_Y16, 5, 2, 12, true, 22, 20},
      {kPixBYR2, 2, 2, 0, false, 8, 8},
      {kFourCC_RGGB8, 3, 2, 4, true, 7, 6},
  };
  for (const Case& c : cases) {
    const TRowPlan p = PlanRows(c.Format, c.W, c.H, c.Bpl);
    EXPECT_EQ(p.Repack, c.Repack) << c.Format << " " << c.Bpl;
    EXPECT_EQ(p.SourceBytes, c.Source) << c.Format << " " << c.Bpl;
    EXPECT_EQ(p.PackedBytes, c.Packed) << c.Format << " " << c.Bpl;
  }
}

}  // namespace
}  // namespace orvista::test
