// The program's window with its real sources: picking a device in the list starts it, frames
// flow through the queue onto the screen image, and picking another device stops the first.
#include "app/preview_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include "capture/desktop_source.h"
#include "capture/pattern_source.h"
#include "scripted_source.h"

namespace orvista {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

TEST(PreviewWindow, DeviceListDrivesTheSourcesAndFramesReachTheScreen) {
  std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources;
  sources.push_back(std::make_unique<TzelPatternVideoAquisitionLayer>());
  sources.push_back(std::make_unique<TzelDesktopVideoAquisitionLayer>());
  TzelAbstractVideoAquisitionLayer* pattern = sources[0].get();
  TzelAbstractVideoAquisitionLayer* desktop = sources[1].get();
  TPreviewWindow window(std::move(sources));
  window.show();

  auto* devices = window.findChild<QComboBox*>();
  ASSERT_NE(devices, nullptr);
  ASSERT_GE(devices->count(), 2);
  EXPECT_EQ(devices->itemText(0), QStringLiteral("Synthetic Planet"));
  EXPECT_EQ(devices->itemText(1), QStringLiteral("Desktop Window"));

  // The first device starts at once: the synthetic planet's frames fill the screen image.
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount >= 3; }));
  EXPECT_EQ(window.Processor().Screen().size(), QSize(640, 480));

  devices->setCurrentIndex(1);
  EXPECT_EQ(pattern->CurrentDevice(), -1);
  EXPECT_EQ(desktop->CurrentDevice(), 0);
  // The desktop is grabbed and fitted to 640 x 480 every 100 ms.
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount >= 2; }));
  EXPECT_EQ(window.Processor().FrameWidth, 640);
  EXPECT_EQ(window.Processor().FrameHeight, 480);
}

TEST(PreviewWindow, TwoDevicesOfTheSameNameOpenTheOneChosen) {
  std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources;
  sources.push_back(
      std::make_unique<test::TScriptedVideoSource>(std::vector<std::string>{"XTerm: bash", "XTerm: bash"}));
  auto* scripted = static_cast<test::TScriptedVideoSource*>(sources[0].get());
  TPreviewWindow window(std::move(sources));
  auto* devices = window.findChild<QComboBox*>();
  ASSERT_NE(devices, nullptr);
  devices->setCurrentIndex(1);
  EXPECT_EQ(scripted->CurrentDevice(), 1);
  EXPECT_EQ(scripted->OpenCalls, (std::vector<int32_t>{0, 1}));
}

}  // namespace
}  // namespace orvista
