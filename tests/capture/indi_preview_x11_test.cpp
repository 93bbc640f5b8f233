// The INDI source's preview on a private X server, with frames from the camera simulator of a real
// INDI server: drawn into a child window of ours inside the preview rectangle while the camera
// runs, hidden when it closes, and the same X resources after many opens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <set>

#include "capture/indi_video_source.h"
#include "indi_test_server.h"
#include "platform/x11/x11_preview_surface.h"
#include "x_test_windows.h"

// Last: Xlib's macros (Bool, Status, None) break Qt's and GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvista {
namespace {

using indi::test::kSimulatorCamera;
using indi::test::TIndiTestServer;
using test::SolidWindow;
using test::TPrivateXServer;
using test::TTestWindow;
using test::TXConnection;

constexpr uint32_t kWhite = 0xFFFFFF;

bool RunUntil(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The 320 x 240 preview rectangle at (1, 16) of window, as 0x00RRGGBB pixels.
std::vector<uint32_t> PreviewPixels(const TXConnection& x, uint32_t window) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(x.Dpy(), window, 1, 16, 320, 240, AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < 240; ++y)
    for (int px = 0; px < 320; ++px)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, px, y)) & 0xFFFFFFu);
  XDestroyImage(image);
  return pixels;
}

// The mean of the blue samples.
double Mean(const std::vector<uint32_t>& pixels) {
  double sum = 0;
  for (uint32_t p : pixels) sum += p & 0xFF;
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

class IndiPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server.Running()) << Server.Failure();
    ASSERT_FALSE(XServer.Name().empty());
    X = std::make_unique<TXConnection>(XServer.Name());
    Parent = std::make_unique<TTestWindow>(*X, SolidWindow(20, 20, 322, 257, kWhite));
    Source.SetServer("localhost", Server.Port());
    Source.SetPreviewSurfaceFactory(x11::MakeX11PreviewSurfaceFactory(XServer.Name()));
    Source.SetPreviewWindow(Parent->Id(), 1, 16, 320, 240);
    Source.SetOnFrame([this](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) { ++Frames; });
    Source.SetOnError([this](const std::string& m) { Errors.push_back(m); });
    Source.RefreshDevices();
    Camera = Source.FindDevice(kSimulatorCamera);
    ASSERT_GE(Camera, 0);
  }

  // Exposures of 0.02 s. Without a star catalogue the simulator's light frames hold only a few
  // units of noise (black in 8 bits); its flat frames, through a telescope of some aperture, are
  // lit by exposure time and gain, with vignetting.
  bool Run() {
    Source.SelectDevice(Camera);
    if (!Source.IsOpen()) return false;
    Source.SetSwitch("CCD_FRAME_TYPE", "FRAME_FLAT", true);
    Source.SetNumber("SCOPE_INFO", "FOCAL_LENGTH", 900);
    Source.SetNumber("SCOPE_INFO", "APERTURE", 120);
    Source.SetCaptureMode(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures);
    Source.SetExposureSeconds(0.02);
    Source.Start();
    const uint64_t drawn = Source.PreviewsDrawn();
    return RunUntil([&] { return Source.PreviewsDrawn() >= drawn + 2; });
  }

  TIndiTestServer Server;
  TPrivateXServer XServer{640, 480};
  std::unique_ptr<TXConnection> X;
  std::unique_ptr<TTestWindow> Parent;
  TzelIndiVideoAquisitionLayer Source;
  int32_t Camera = -1;
  uint64_t Frames = 0;
  std::vector<std::string> Errors;
};

TEST_F(IndiPreview, TheRunningCameraIsDrawnInThePreviewRectangleAndHiddenWhenItCloses) {
  EXPECT_EQ(X->WindowPixel(Parent->Id(), 160, 130), kWhite);
  ASSERT_TRUE(Run()) << (Errors.empty() ? "" : Errors.front());
  X->Sync();
  // The flat field: grey levels falling off towards the corners, nothing of the parent's white.
  const std::vector<uint32_t> first = PreviewPixels(*X, Parent->Id());
  ASSERT_EQ(first.size(), 320u * 240u);
  const std::set<uint32_t> levels(first.begin(), first.end());
  EXPECT_GE(levels.size(), 4u);
  EXPECT_EQ(levels.count(kWhite), 0u);
  EXPECT_GT(Mean(first), 8.0);
  // Outside the rectangle the parent is untouched.
  EXPECT_EQ(X->WindowPixel(Parent->Id(), 0, 0), kWhite);
  EXPECT_EQ(X->WindowPixel(Parent->Id(), 321, 256), kWhite);
  // Longer exposures: the next previews are brighter.
  Source.SetExposureSeconds(0.06);
  ASSERT_TRUE(RunUntil([&] {
    X->Sync();
    return Mean(PreviewPixels(*X, Parent->Id())) > 2 * Mean(first);
  })) << Mean(first)
      << " " << Mean(PreviewPixels(*X, Parent->Id()));

  Source.Stop();
  X->Sync();
  EXPECT_EQ(X->WindowPixel(Parent->Id(), 160, 130), kWhite);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(IndiPreview, APreviewUncoveredDuringALongExposureIsDrawnAgain) {
  ASSERT_TRUE(Run());
  // The next exposure takes a minute: the frames already asked for arrive (each within 5 s) and
  // are drawn, then none comes while the preview is covered and uncovered.
  Source.SetExposureSeconds(60);
  uint64_t frames = Frames;
  while (RunUntil([&] { return Frames > frames; }, 5000)) frames = Frames;
  const uint64_t drawn = Source.PreviewsDrawn();
  ASSERT_TRUE(RunUntil([&] { return Source.PreviewsDrawn() > drawn; }));
  X->Sync();
  const std::vector<uint32_t> shown = PreviewPixels(*X, Parent->Id());
  ASSERT_GT(Mean(shown), 8.0);
  {
    TTestWindow cover(*X, SolidWindow(0, 0, 640, 480, 0x00FF00));
    X->Sync();
    EXPECT_EQ(X->ScreenPixel(20 + 160, 20 + 130), 0x00FF00u);
  }
  X->Sync();
  EXPECT_TRUE(RunUntil([&] { return PreviewPixels(*X, Parent->Id()) == shown; }, 10000))
      << Mean(PreviewPixels(*X, Parent->Id()));
  EXPECT_EQ(Frames, frames);  // drawn again, not by a new frame
}

TEST_F(IndiPreview, OpensAndClosesLeaveTheXResourcesFlat) {
  ASSERT_TRUE(Run());
  Source.Stop();
  X->Sync();
  const long resources = X->ServerResourceCount();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Run()) << i;
    Source.Stop();
  }
  X->Sync();
  EXPECT_EQ(X->ServerResourceCount(), resources);
  EXPECT_EQ(X->WindowPixel(Parent->Id(), 160, 130), kWhite);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
}  // namespace orvista
