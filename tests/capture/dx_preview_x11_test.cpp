// The camera-graph source's preview on a real X server: drawn by the video sink into a child
// window of ours inside the preview parent, and a failing preview never stops the capture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <memory>

#include "capture/dx_video_source.h"
#include "dx_test_support.h"
#include "platform/x11/x11_preview_surface.h"
#include "test_cameras.h"

namespace orvista {
namespace {

using dxtest::RunFor;
using dxtest::RunUntil;

// Puts a real parent window on the screen, points a fresh source at a rectangle inside it and
// judges the preview by pixels read back from the screen and by the graph's own state. The source
// reports through handlers that write into Log and Errors, which the tests read after running the
// event loop. The window has to be visible before its id is handed over. Selecting and starting
// are left to Start, so a test can arm a preview failure first.
class DxPreview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testcams::RegisterTestCameraProvider(); }
  void SetUp() override {
    testcams::AddTestCamera(
        {"Dx Preview Camera", "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1"});
    Window.setObjectName(QStringLiteral("PreviewParent"));
    Window.setStyleSheet(QStringLiteral("background: rgb(0, 0, 255);"));
    Window.setGeometry(20, 20, 400, 300);
    Window.show();
    ASSERT_TRUE(RunUntil([&] { return Window.isVisible(); }));
    RunFor(100);
    Source = std::make_unique<TzelDXVideoAquisitionLayer>();
    Source->SetPreviewSurfaceFactory(x11::MakeX11PreviewSurfaceFactory());
    Source->SetPreviewWindow(Window.winId(), 20, 10, 320, 240);
    Source->SetOnFrame(Log.Handler());
    Source->SetOnError([this](const std::string& m) { Errors.push_back(m); });
    Source->RefreshDevices();
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so Log and Errors would go before Source while its
    // handlers still point at them. Resetting it here avoids that.
    Source.reset();
    testcams::ClearTestCameras();
  }
  void Start() {
    Source->SelectDeviceByName("Dx Preview Camera");
    Source->Start();
    ASSERT_TRUE(RunUntil([&] { return Log.Count() > 0; }));
  }

  QWidget Window;
  std::unique_ptr<TzelDXVideoAquisitionLayer> Source;
  dxtest::TFrameLog Log;
  std::vector<std::string> Errors;
};

TEST_F(DxPreview, TheSinkDrawsIntoOurChildWindowInsideThePreviewRectangle) {
  Start();
  EXPECT_TRUE(Source->Graph().PreviewActive());
  RunFor(400);
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(Window.winId()).toImage();
  shot.save(QStringLiteral("/tmp/dx_preview.png"));
  // Inside the rectangle: the test picture's colour bars; outside it: the parent's own blue.
  QSet<QRgb> colours;
  // The preview covers x 20 to 339 and y 10 to 249, so this grid of 660 points stays 10 pixels
  // clear of its edges. The mask drops the alpha byte.
  for (int y = 20; y < 240; y += 10)
    for (int x = 30; x < 330; x += 10) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
  EXPECT_GE(colours.size(), 6);
  EXPECT_EQ(shot.pixel(380, 280) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  Source->Stop();
  EXPECT_EQ(Source->CurrentDevice(), -1);
}

TEST_F(DxPreview, AFailingPreviewLeavesTheCaptureRunning) {
  Source->Graph().SetPreviewFailAfter(3);
  Start();
  ASSERT_TRUE(RunUntil([&] { return !Source->Graph().PreviewActive(); }));
  // Counted once the preview is down, so the ten further frames must come from a graph without
  // one.
  const size_t frames = Log.Count();
  EXPECT_TRUE(RunUntil([&] { return Log.Count() >= frames + 10; }));
  EXPECT_NE(Source->CurrentDevice(), -1);
  EXPECT_TRUE(Source->Running());
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace orvista
