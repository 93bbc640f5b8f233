/*
 * Checks the rules of the source base class through a scripted source that records its open and
 * close calls. A source holds a current and a previous device, with -1 for none: Stop() moves the
 * current one to previous, and Start() takes it back. Other tests cover lookup by name, the empty
 * entries given for bad indexes, and frames, which need both an open device and a handler. The
 * last test covers the kind codes of named variant values.
 */
#include "capture/video_source.h"

#include <gtest/gtest.h>

#include "scripted_source.h"

namespace orvista {
namespace {

using test::TScriptedVideoSource;

TEST(VideoSource, SelectDeviceIgnoresIndexesOutsideTheList) {
  TScriptedVideoSource s({"A", "B"});
  s.SelectDevice(-1);
  // The count is 2 and the last valid index is 1, so this is the first index past the end.
  s.SelectDevice(s.DeviceCount());
  EXPECT_TRUE(s.OpenCalls.empty());
  EXPECT_EQ(s.CurrentDevice(), -1);
  EXPECT_EQ(s.PreviousDevice(), -1);
}

TEST(VideoSource, SelectStopStartFollowTheProtocol) {
  TScriptedVideoSource s({"A", "B"});
  s.Start();  // new source: nothing
  s.Stop();
  EXPECT_TRUE(s.OpenCalls.empty());
  EXPECT_TRUE(s.CloseCalls.empty());

  s.SelectDevice(0);
  // Device 0 is still open, so it is closed and becomes the previous device.
  s.SelectDevice(1);
  EXPECT_EQ(s.OpenCalls, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(s.CloseCalls, (std::vector<int32_t>{0}));
  EXPECT_EQ(s.CurrentDevice(), 1);
  EXPECT_EQ(s.PreviousDevice(), 0);

  s.SelectDevice(1);  // reselecting closes and reopens it
  EXPECT_EQ(s.CloseCalls.back(), 1);
  EXPECT_EQ(s.OpenCalls.back(), 1);
  EXPECT_EQ(s.PreviousDevice(), 1);

  s.Stop();
  EXPECT_EQ(s.CurrentDevice(), -1);
  EXPECT_EQ(s.PreviousDevice(), 1);
  s.Start();
  EXPECT_EQ(s.CurrentDevice(), 1);
  // Start() uses up the remembered device, so previous is -1 again while device 1 is open.
  EXPECT_EQ(s.PreviousDevice(), -1);
  const size_t opens = s.OpenCalls.size();
  s.Start();  // already open: nothing
  EXPECT_EQ(s.OpenCalls.size(), opens);
}

TEST(VideoSource, FindDeviceTrimsAndIgnoresAsciiCase) {
  TScriptedVideoSource s({"Desktop Window", "xterm: Shell", "XTERM: shell"});
  EXPECT_EQ(s.FindDevice("  desktop WINDOW\t"), 0);
  // Entries 1 and 2 are equal once case is ignored, and the lower index wins.
  EXPECT_EQ(s.FindDevice("xterm: shell"), 1);  // first of two equal names
  EXPECT_EQ(s.FindDevice("nothing"), -1);
  s.SelectDeviceByName("nothing");
  EXPECT_TRUE(s.OpenCalls.empty());
  s.SelectDeviceByName(" XTERM: SHELL ");
  EXPECT_EQ(s.CurrentDevice(), 1);
}

TEST(VideoSource, GettersAnswerEmptyEntriesOutsideTheLists) {
  TScriptedVideoSource s({"A"});
  EXPECT_EQ(s.GetDevice(5).Name, "");
  EXPECT_EQ(s.GetDevice(5).Data, nullptr);
  EXPECT_EQ(s.GetSettingsDialog(0).Name, "");
  EXPECT_EQ(s.GetSettingsDialog(0).Kind, 0);
}

TEST(VideoSource, ShowSettingsDialogByNameIgnoresCaseOnly) {
  TScriptedVideoSource s;
  s.AddSettingsDialog("Video Source", 1);
  s.AddSettingsDialog("Video Format", 2);
  s.ShowSettingsDialogByName("video format");
  s.ShowSettingsDialogByName("");
  s.ShowSettingsDialogByName(" Video Format");  // no trimming here
  // The recorded value is the position in the dialog list, 1, not the Kind of "Video Format",
  // which is 2.
  EXPECT_EQ(s.ShownDialogs, (std::vector<int32_t>{1}));
}

TEST(VideoSource, FramesFlowOnlyWhileOpenWithAHandler) {
  TScriptedVideoSource s;
  int frames = 0;
  const auto frame = test::MakeYUY2Frame(2, 2, 16, 128, 128);
  s.SelectDevice(0);
  s.Deliver(frame);  // no handler yet
  s.SetOnFrame([&](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data, uint32_t size) {
    ++frames;
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(fourcc, kFourCC_YUY2);
    // A 2 x 2 YUY2 frame has 4 pixels of 2 bytes. Its first byte is the luma of the first pixel,
    // 16.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(data[0], 16);
  });
  s.Deliver(frame);
  s.Stop();
  s.Deliver(frame);
  // Of three deliveries only the middle one counts: the first had no handler and the last no open
  // device.
  EXPECT_EQ(frames, 1);
}

TEST(ZelVariant, KindsFollowTheSetters) {
  TzelVariantList list;
  TzelVariant& v = list.AddNew("Scale Captured Frame");
  EXPECT_EQ(v.Kind, TzelVariant::kUnknown);
  EXPECT_STREQ(TzelVariant::KindName(v.Kind), "Unknown");
  v.SetAsBoolean(true);
  EXPECT_EQ(v.Kind, 1);
  EXPECT_EQ(v.AsInteger(), 1);
  v.SetAsCardinal(0xFFFFFFFFu);
  EXPECT_EQ(v.Kind, 9);
  EXPECT_STREQ(TzelVariant::KindName(v.Kind), "Cardinal");
  // With all 32 bits set, the unsigned value reads as -1 when taken as a signed integer.
  EXPECT_EQ(v.AsInteger(), -1);
  TzelVariant handle("Handle", 0x2A00007u);
  EXPECT_EQ(handle.Kind, 9);
  EXPECT_EQ(handle.AsInteger(), 0x2A00007);
  // Find returns the stored item itself, so its address equals that of the reference from AddNew.
  EXPECT_EQ(list.Find("Scale Captured Frame"), &v);
  EXPECT_EQ(list.Item(1), nullptr);
}

}  // namespace
}  // namespace orvista
