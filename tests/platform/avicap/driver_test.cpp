// Driver descriptions, connecting and disconnecting against the fake camera.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "avicap_test_fixture.h"
#include "platform/avicap/v4l2_device.h"

namespace orvista::test {
namespace {

using namespace avicap;

// Four nodes are plugged in and two are expected. The metadata node fails on its DeviceCaps even
// though Capabilities, which speaks for the whole card, includes video capture; the read-only node
// captures video but cannot stream.
TEST_F(AvicapTest, OnlyStreamingVideoCaptureNodesAreDrivers) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam("Cam Three"));
  Cam.AddNode(7, FakeV4L2Camera::Webcam("Cam Seven"));
  FakeNode metadata = FakeV4L2Camera::Webcam("Cam Three");  // the same card's metadata node
  metadata.DeviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  metadata.Capabilities |= V4L2_CAP_VIDEO_CAPTURE;  // the card captures video, this node does not
  Cam.AddNode(4, metadata);
  FakeNode readOnly = FakeV4L2Camera::Webcam("Read Only");
  readOnly.DeviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
  Cam.AddNode(5, readOnly);

  std::vector<uint32_t> found;
  // Numbers without a node are asked for too, so a description made up for an absent device would
  // land in found.
  for (uint32_t n = 0; n < 12; ++n) {
    char name[41], version[41];
    if (capGetDriverDescription(n, name, sizeof name, version, sizeof version)) found.push_back(n);
  }
  EXPECT_EQ(found, (std::vector<uint32_t>{3, 7}));
}

TEST_F(AvicapTest, DescriptionIsCutToTheBufferAndLeavesTheRestAlone) {
  FakeNode node = FakeV4L2Camera::Webcam("A Camera Name Of Thirty-One Char");
  // The version packs major, minor and patch as the kernel does, 16 and 8 bits apart. "5.15.3"
  // takes six characters and its terminator sits at index 6, so index 7 is the first byte that
  // must stay untouched.
  node.Version = (5 << 16) | (15 << 8) | 3;
  Cam.AddNode(0, node);
  char name[41], version[41];
  // Spaces mark the bytes nobody has written, so padding with zeros behind the terminator would be
  // noticed.
  std::memset(name, ' ', 40);
  std::memset(version, ' ', 40);
  name[40] = version[40] = 0;
  ASSERT_TRUE(capGetDriverDescription(0, name, sizeof name, version, sizeof version));
  EXPECT_STREQ(name, "A Camera Name Of Thirty-One Cha");  // the kernel's 31 characters
  EXPECT_STREQ(version, "5.15.3");
  EXPECT_EQ(version[7], ' ');  // behind the terminator the buffer is as it was
  EXPECT_EQ(version[40], 0);

  // Nine bytes hold eight characters and the terminator, which cuts the name right after "A
  // Camera".
  char small[9];
  ASSERT_TRUE(capGetDriverDescription(0, small, sizeof small, version, sizeof version));
  EXPECT_STREQ(small, "A Camera");
}

TEST_F(AvicapTest, CardNameWithoutTerminatorIsReadToItsEndOnly) {
  // The card field has 32 bytes. With CardUnterminated the fake fills all of them instead of 31,
  // so the reader has to stop at the field's size and not at a zero byte.
  FakeNode node = FakeV4L2Camera::Webcam(std::string(32, 'X') + "beyond the field");
  node.CardUnterminated = true;
  Cam.AddNode(2, node);
  char name[41], version[41];
  ASSERT_TRUE(capGetDriverDescription(2, name, sizeof name, version, sizeof version));
  EXPECT_EQ(std::string(name), std::string(32, 'X'));
}

TEST_F(AvicapTest, ConnectStreamsAndDisconnectReleasesEverything) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  Open(3);
  EXPECT_EQ(Cam.OpenDescriptors(), 1);
  EXPECT_EQ(Cam.LiveMappings(), static_cast<size_t>(TV4L2Device::kBufferCount));
  // The log records opens, closes, stream switches and control writes, so "streamon" at its end
  // also shows that nothing was stopped or closed afterwards.
  EXPECT_EQ(Cam.Log().back(), "streamon");
  EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_DISCONNECT, 0, 0), 1);
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
  EXPECT_EQ(Cam.LiveMappings(), 0u);
  EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_DISCONNECT, 0, 0), 1);  // twice is fine
  EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_CONNECT, 10, 0), 0);    // numbers 0..9 only
}

TEST_F(AvicapTest, ConnectFailingAtAnyStepLeavesNothingBehind) {
  struct Step {
    const char* Name;
    std::function<void(FakeV4L2Camera&)> Break;
  };
  // The last argument of FailIoctl is the number of calls let through first: 1 fails the second
  // QUERYBUF, 3 the fourth QBUF. The connection then breaks with part of its buffers already set
  // up, and those have to be released as well.
  const Step steps[] = {
      {"no such node", [](FakeV4L2Camera& c) { c.Unplug(3); }},
      {"QUERYCAP", [](FakeV4L2Camera& c) { c.FailIoctl(VIDIOC_QUERYCAP, EIO); }},
      {"G_FMT", [](FakeV4L2Camera& c) { c.FailIoctl(VIDIOC_G_FMT, EINVAL); }},
      {"REQBUFS", [](FakeV4L2Camera& c) { c.FailIoctl(VIDIOC_REQBUFS, EBUSY); }},
      {"QUERYBUF #2", [](FakeV4L2Camera& c) { c.FailIoctl(VIDIOC_QUERYBUF, EINVAL, 1); }},
      {"mmap #3", [](FakeV4L2Camera& c) { c.FailMmap(2); }},
      {"QBUF #4", [](FakeV4L2Camera& c) { c.FailIoctl(VIDIOC_QBUF, EINVAL, 3); }},
      {"STREAMON", [](FakeV4L2Camera& c) { c.FailIoctl(VIDIOC_STREAMON, ENOSPC); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    // Adding the node anew resets its state, which also undoes the Unplug of the first step. It
    // has to come before Break, because Unplug requires the node to exist.
    Cam.AddNode(3, FakeV4L2Camera::Webcam());
    step.Break(Cam);
    const TCapWindow w = capCreateCaptureWindow("Video Window", 0, 0, 0, 16, 16, 0, 0, Services());
    EXPECT_EQ(SendCaptureMessage(w, WM_CAP_DRIVER_CONNECT, 3, 0), 0);
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
    // A driver that failed to connect offers no format and no preview.
    EXPECT_EQ(SendCaptureMessage(w, WM_CAP_GET_VIDEOFORMAT, 0, 0), 0);
    EXPECT_EQ(SendCaptureMessage(w, WM_CAP_SET_PREVIEW, 1, 0), 0);
    EXPECT_TRUE(DestroyCaptureWindow(w));
  }
}

TEST_F(AvicapTest, TwoHundredConnectCyclesLeaveNoDescriptorOrMapping) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  for (int i = 0; i < 200; ++i) {
    const TCapWindow w = capCreateCaptureWindow("Video Window", 0, 0, 0, 16, 16, 42, 0, Services());
    ASSERT_EQ(SendCaptureMessage(w, WM_CAP_DRIVER_CONNECT, 3, 0), 1);
    SendCaptureMessage(w, WM_CAP_SET_PREVIEW, 1, 0);
    if (i % 2) SendCaptureMessage(w, WM_CAP_DRIVER_DISCONNECT, 0, 0);  // else destroying does it
    ASSERT_TRUE(DestroyCaptureWindow(w));
    // Checked inside the loop, so the first cycle that leaks ends the test and is not hidden among
    // later ones.
    ASSERT_EQ(Cam.OpenDescriptors(), 0);
    ASSERT_EQ(Cam.LiveMappings(), 0u);
  }
  EXPECT_EQ(Surfaces->Created, 200);
}

TEST_F(AvicapTest, MessagesToADestroyedWindowDoNothing) {
  Cam.AddNode(3, FakeV4L2Camera::Webcam());
  const TCapWindow w = Open(3);
  ASSERT_TRUE(DestroyCaptureWindow(w));
  Window = 0;
  EXPECT_FALSE(IsCaptureWindow(w));
  // Node 3 is still plugged in, so a connect that got through on the old handle would succeed and
  // leave a descriptor open.
  EXPECT_EQ(SendCaptureMessage(w, WM_CAP_DRIVER_CONNECT, 3, 0), 0);
  EXPECT_FALSE(DestroyCaptureWindow(w));
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
}

TEST_F(AvicapTest, WindowInAVanishedParentIsNotCreated) {
  Surfaces->ParentGone = true;
  EXPECT_EQ(capCreateCaptureWindow("Video Window", WS_CHILD, 0, 0, 16, 16, 42, 0, Services()), 0u);
  // The surface had already been created when the parent turned out to be gone; its destruction
  // must be the last thing that happened to it.
  EXPECT_EQ(Surfaces->Events.back(), "destroy 1");
}

}  // namespace
}  // namespace orvista::test
