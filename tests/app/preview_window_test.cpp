// The program's window with its real sources: picking a device in the list starts it, frames
// flow through the queue onto the screen image, and picking another device stops the first.
#include "app/preview_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "capture/desktop_source.h"
#include "capture/pattern_source.h"
#include "output/orvista_settings.h"
#include "output_test_support.h"
#include "platform/folders/folder_resolver.h"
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
  sources.push_back(std::make_unique<test::TScriptedVideoSource>(
      std::vector<std::string>{"XTerm: bash", "XTerm: bash"}));
  auto* scripted = static_cast<test::TScriptedVideoSource*>(sources[0].get());
  TPreviewWindow window(std::move(sources));
  auto* devices = window.findChild<QComboBox*>();
  ASSERT_NE(devices, nullptr);
  devices->setCurrentIndex(1);
  EXPECT_EQ(scripted->CurrentDevice(), 1);
  EXPECT_EQ(scripted->OpenCalls, (std::vector<int32_t>{0, 1}));
}

std::unique_ptr<TPreviewWindow> WindowOverAScriptedSource(test::TScriptedVideoSource*& source) {
  std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources;
  sources.push_back(std::make_unique<test::TScriptedVideoSource>());
  source = static_cast<test::TScriptedVideoSource*>(sources[0].get());
  return std::make_unique<TPreviewWindow>(std::move(sources));
}

QString StatusText(const TPreviewWindow& window) {
  const auto* status = window.findChild<QLabel*>(QStringLiteral("lbl_Status"));
  return status ? status->text() : QStringLiteral("(no lbl_Status)");
}

// A settings file that cannot be loaded is not lost to the save at close, and the window says at
// start-up where it went.
TEST(PreviewWindow, UnreadableSettingsFileIsKeptAndTheUserToldWhere) {
  test::TTempFolder temp;
  const TFolderResolver folders({{{"HOME", temp / "home"}}, temp / "bin/orvista"});
  const std::string folder = temp / "home/.local/share/zelnora/Orvista";
  std::filesystem::create_directories(folder);
  const std::string broken = "<Orvista><CapturePath>/data/sky</CapturePath";  // cut short
  test::WriteBytes(folder + "/Orvista.xml", broken);

  test::TScriptedVideoSource* source = nullptr;
  auto window = WindowOverAScriptedSource(source);
  window->UseSettingsFolder(folders);
  window->show();
  const std::string aside = folder + "/Orvista.xml.unreadable";
  EXPECT_TRUE(StatusText(*window).contains(QString::fromStdString(aside)))
      << StatusText(*window).toStdString();
  EXPECT_EQ(window->Settings(), DefaultSettings(folders));

  window->close();  // saves the settings
  EXPECT_EQ(test::ReadBytes(aside), broken);
  EXPECT_EQ(LoadSettings(folder + "/Orvista.xml"), DefaultSettings(folders));
}

// Stage errors are shown in the window's status line, never printed on the terminal.
TEST(PreviewWindow, StageErrorsAreShownInTheWindowNotOnTheTerminal) {
  test::TScriptedVideoSource* source = nullptr;
  auto window = WindowOverAScriptedSource(source);
  window->Processor().Clock = []() -> TMonotonicMs { throw std::runtime_error("stage failed"); };
  ::testing::internal::CaptureStderr();
  source->Deliver(test::MakeYUY2Frame(64, 48, 16, 128, 128));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(StatusText(*window).contains(QStringLiteral("stage failed")))
      << StatusText(*window).toStdString();
}

}  // namespace
}  // namespace orvista
