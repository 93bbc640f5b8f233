// The main window as the user meets it: its start layout, the option buttons, the alignment
// guides, the control panels on the real queue, dragging, help, and the settings across a close
// and the next start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>

#include "app/alignment_guides.h"
#include "app/screen_widgets.h"
#include "controls/control_panels_view.h"
#include "main_form_test_support.h"
#include "product_info.h"
#include "theme/option_button.h"
#include "theme/titled_panel.h"

namespace orvista {
namespace {

using namespace test;

TEST(MainForm, StartLayout) {
  TScriptedWindow w;
  const Tfrm_MainForm& window = *w.Window;
  EXPECT_EQ(window.geometry(), QRect(252, 127, 943, 644));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);

  struct Region {
    const char* Name;
    QRect Where;
  };
  const Region regions[] = {
      {"pnl_CaptureSettings", {5, 4, 688, 56}},
      {"pnl_Processed", {229, 76, 642, 482}},
      {"img_screen", {1, 1, 640, 480}},
      {"pnl_Capture", {548, 300, 321, 256}},
      {"pnl_sidepnl", {871, 76, 50, 376}},
      {"pnl_status", {229, 558, 642, 20}},
      {"pnl_correctionframes", {8, 556, 213, 40}},
      {"btn_help", {640, 20, 32, 32}},
      {"btn_ShowCaptureWindow", {464, 21, 80, 14}},
      {"btn_FrameInformation", {543, 21, 80, 14}},
      {"btn_PerformanceCounters", {464, 35, 80, 14}},
      {"btn_UseSIMD", {543, 35, 80, 14}},
      {"cb_Devices", {114, 21, 216, 19}},
      {"btn_RefreshDevices", {92, 21, 19, 19}},
      {"shp_Record", {8, 8, 32, 32}},
      {"btn_CaptureSettings", {8, 48, 32, 32}},
      {"btn_Capture", {8, 88, 32, 32}},
      {"btn_MotionCapturePlay", {8, 128, 32, 32}},
      {"btn_CaptureDarkFrame", {8, 4, 32, 32}},
      {"btn_CaptureBiasFrame", {48, 4, 32, 32}},
      {"btn_CaptureFlatFrame", {88, 4, 32, 32}},
      {"btn_CaptureSecondaryDarkFrame", {128, 4, 32, 32}},
      {"lbl_FocusFactor_Caption", {8, 8, 72, 14}},
      {"lbl_CaptureError", {41, 96, 560, 38}},
      {"btn_theme_close", {920, 3, 16, 16}},
      {"lbl_NoDevice", {1, 16, 320, 240}},
  };
  for (const Region& r : regions) EXPECT_EQ(Geometry(window, r.Name), r.Where) << r.Name;
  // The field labels show their whole text, colon included.
  for (const char* name :
       {"lbl_CaptureDevice", "lbl_caption_FrameCount", "lbl_caption_CapturePath"}) {
    auto* label = Child<QLabel>(window, name);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name;
  }
  // The close button and the version label are on the top bar, in window coordinates.
  EXPECT_EQ(Child(window, "lbl_VersionNumber")->pos(), QPoint(760, 5));
  EXPECT_EQ(Child<QLabel>(window, "lbl_VersionNumber")->text(),
            QStringLiteral("build number: ") + QString::fromLatin1(product::kVersion));

  // Option buttons: the first two pressed, the other two up, all enabled.
  const std::pair<const char*, bool> options[] = {{"btn_ShowCaptureWindow", true},
                                                  {"btn_FrameInformation", true},
                                                  {"btn_PerformanceCounters", false},
                                                  {"btn_UseSIMD", false}};
  for (auto [name, down] : options) {
    auto* button = Child<TzelOptionButton>(window, name);
    EXPECT_EQ(button->isChecked(), down) << name;
    EXPECT_TRUE(button->isEnabled()) << name;
  }

  EXPECT_EQ(Child<QLabel>(window, "lbl_FrameCount")->text(), QStringLiteral("0"));
  EXPECT_EQ(Child<QLabel>(window, "lbl_FocusFactor")->text(), QStringLiteral("0"));
  for (const char* peak : {"lbl_Peak_Red", "lbl_Peak_Green", "lbl_Peak_Blue"}) {
    EXPECT_EQ(Child<QLabel>(window, peak)->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(Child(window, peak)->isVisible());
  }
  EXPECT_EQ(Child<QLabel>(window, "lbl_NoDevice")->text(),
            QStringLiteral("Nothing to look at... No Device Initialized"));
  EXPECT_EQ(Child<TzelTitledPanel>(window, "pnl_Capture")->Title(),
            QStringLiteral("Captured Frame"));
  EXPECT_EQ(Child<QLabel>(window, "lbl_CapturePath")->text(),
            QString::fromStdString(window.Settings().CapturePath));
  EXPECT_FALSE(Child(window, "lbl_CaptureError")->isVisible());
  EXPECT_TRUE(Child(window, "btn_MotionCapturePlay")->isVisible());
  EXPECT_FALSE(Child(window, "btn_MotionCaptureStop")->isVisible());
  EXPECT_FALSE(Child(window, "img_overlay")->isVisible());
  EXPECT_TRUE(Child(window, "img_marker")->isVisible());
  EXPECT_FALSE(Child(window, "img_target")->isVisible());
  EXPECT_FALSE(Child(window, "lbl_TargetView")->isVisible());
  // Both settings buttons are shown until a device is chosen.
  EXPECT_TRUE(Child(window, "btn_CaptureSource")->isVisible());
  EXPECT_TRUE(Child(window, "btn_CaptureFormat")->isVisible());

  // The control panels at 76, 404 and 436, the first open; the queue at its defaults.
  EXPECT_EQ(Geometry(window, "pnl_SignalEnhancement").topLeft(), QPoint(6, 76));
  EXPECT_EQ(Geometry(window, "pnl_SignalAlteration").topLeft(), QPoint(6, 404));
  EXPECT_EQ(Geometry(window, "pnl_SignalStacking").topLeft(), QPoint(6, 436));
  EXPECT_EQ(w.Window->Processor().FrameWidth(), 640);
  EXPECT_EQ(w.Window->Processor().FrameHeight(), 480);
  EXPECT_EQ(w.Window->Processor().Options().StackCount, 1);
  // No device is open at start.
  EXPECT_TRUE(w.Cameras->OpenCalls.empty());
  EXPECT_TRUE(w.Screens->OpenCalls.empty());
}

// Every option button click disables the button until the timer ticks 500 ms later.
TEST(MainForm, OptionButtonsIgnoreASecondClickWithinHalfASecond) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* preview = Child<TzelOptionButton>(window, "btn_ShowCaptureWindow");
  auto* simd = Child<TzelOptionButton>(window, "btn_UseSIMD");

  Click(preview);
  EXPECT_FALSE(preview->isChecked());
  EXPECT_FALSE(preview->isEnabled());
  EXPECT_EQ(Geometry(window, "pnl_Capture"), Tfrm_MainForm::kPreviewStrip);
  Click(preview);  // ignored
  EXPECT_FALSE(preview->isChecked());
  EXPECT_EQ(Geometry(window, "pnl_Capture"), Tfrm_MainForm::kPreviewStrip);
  // Another button is not held back by the first one's timer, and does not hold the first one
  // back either: the running timer keeps its tick.
  auto* timer = window.findChild<QTimer*>(QStringLiteral("tmr_optionbuttons"));
  ASSERT_NE(timer, nullptr);
  QTest::qWait(100);
  Click(simd);
  EXPECT_TRUE(simd->isChecked());
  EXPECT_LT(timer->remainingTime(), 460);  // a restarted timer would show about 500 ms

  ASSERT_TRUE(WaitFor([&] { return preview->isEnabled() && simd->isEnabled(); }, 2000));
  Click(preview);
  EXPECT_TRUE(preview->isChecked());
  EXPECT_EQ(Geometry(window, "pnl_Capture"), QRect(548, 300, 321, 256));
}

TEST(MainForm, FrameInfoHidesAndShowsTheFocusFactorOnly) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* info = Child<TzelOptionButton>(window, "btn_FrameInformation");
  Click(info);
  EXPECT_FALSE(Child(window, "lbl_FocusFactor_Caption")->isVisible());
  EXPECT_FALSE(Child(window, "lbl_FocusFactor")->isVisible());
  ASSERT_TRUE(WaitFor([&] { return info->isEnabled(); }, 2000));
  Click(info);
  EXPECT_TRUE(Child(window, "lbl_FocusFactor_Caption")->isVisible());
  EXPECT_TRUE(Child(window, "lbl_FocusFactor")->isVisible());
  EXPECT_FALSE(Child(window, "lbl_Peak_Red")->isVisible());
}

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

TEST(MainForm, AlignmentGuidesFor640x480) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* overlay = Child(window, "img_overlay");
  Click(Child(window, "ckb_Overlay"));
  ASSERT_TRUE(overlay->isVisible());
  const QImage& guides = window.Processor().Overlay();
  ASSERT_EQ(guides.size(), QSize(640, 480));

  // The border, the inner rectangle from (160, 120) to (480, 360), the ticks.
  for (auto [x, y] : {std::pair{0, 0},
                      {639, 0},
                      {639, 479},
                      {0, 240},
                      {160, 120},
                      {480, 120},
                      {480, 360},
                      {160, 360},
                      {320, 120},
                      {160, 240}})
    EXPECT_EQ(Pixel(guides, x, y), kGuideLine) << x << "," << y;
  for (int x = 80; x <= 240; ++x) EXPECT_EQ(Pixel(guides, x, 240), kGuideLine) << x;
  for (int x = 400; x <= 560; ++x) EXPECT_EQ(Pixel(guides, x, 240), kGuideLine) << x;
  for (int y = 60; y <= 180; ++y) EXPECT_EQ(Pixel(guides, 320, y), kGuideLine) << y;
  for (int y = 300; y <= 420; ++y) EXPECT_EQ(Pixel(guides, 320, y), kGuideLine) << y;
  // The shadow one pixel right and down, where no blue line lies; the rest transparent.
  EXPECT_EQ(Pixel(guides, 241, 241), kGuideShadow);
  EXPECT_EQ(Pixel(guides, 481, 200), kGuideShadow);
  EXPECT_EQ(Pixel(guides, 79, 240), 0u);
  EXPECT_EQ(Pixel(guides, 241, 240), 0u);
  EXPECT_EQ(Pixel(guides, 100, 100), 0u);
  EXPECT_EQ(Pixel(guides, 0, 479), 0u);  // kept transparent

  // Toggling the texts box redraws the same guides; the picture beside the box toggles it.
  const QImage before = guides.copy();
  Click(Child(window, "ckb_CaptureTexts"));
  EXPECT_EQ(window.Processor().Overlay(), before);
  EXPECT_TRUE(overlay->isVisible());
  // A new frame size blackens the layer; the guides, still switched on, follow the new size.
  QTest::keyClick(Child(window, "cb_Devices"), Qt::Key_Down);
  QTest::keyClick(Child(window, "cb_Devices"), Qt::Key_Down);
  w.Cameras->Deliver(MakeYUY2Frame(320, 240, 100, 128, 128));
  ASSERT_EQ(window.Processor().Overlay().size(), QSize(320, 240));
  // The layer keeps the picture's size: the 320 x 240 frame is fitted into it.
  EXPECT_EQ(overlay->size(), QSize(640, 480));
  EXPECT_EQ(Pixel(window.Processor().Overlay(), 80, 60), kGuideLine);
  EXPECT_EQ(Pixel(window.Processor().Overlay(), 240, 180), kGuideLine);

  Click(Child(window, "Image12"));
  EXPECT_FALSE(Child<QCheckBox>(window, "ckb_Overlay")->isChecked());
  EXPECT_FALSE(overlay->isVisible());
}

// The control panels drive the window's own queue.
TEST(MainForm, ControlPanelsDriveTheQueue) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  Click(Child(window, "btn_pnl_signalstacking_open"));
  EXPECT_EQ(Geometry(window, "pnl_SignalEnhancement").topLeft(), QPoint(6, 76));
  EXPECT_EQ(Geometry(window, "pnl_SignalAlteration").topLeft(), QPoint(6, 108));
  EXPECT_EQ(Geometry(window, "pnl_SignalStacking").topLeft(), QPoint(6, 140));
  Click(Child(window, "btn_pnl_signalenhancement_open"));

  auto* output = Child<QSlider>(window, "trk_OutputAmplitude");
  output->setFocus();
  for (int i = 0; i < 6; ++i) QTest::keyClick(output, Qt::Key_Right);
  EXPECT_EQ(Child<QLabel>(window, "lbl_OutputAmplitude")->text(), QStringLiteral("7X"));
  EXPECT_EQ(window.Processor().Options().OutputAmplitude, 7);

  // The stack count is refused while a frame is in work and taken when none is.
  auto* count = Child<QSpinBox>(window, "ed_StackCount");
  count->setFocus();
  TFrameProcessor& queue = window.Processor();
  queue.BindCaptureSteps(nullptr, [&](const QImage&) {
    ASSERT_TRUE(queue.FrameBusy());
    QTest::keyClick(count, Qt::Key_Up);
  });
  const std::vector<uint8_t> frame(640 * 480 * 3, 0x40);
  queue.ProcessFrame(640, 480, 0, frame.data(), static_cast<uint32_t>(frame.size()));
  EXPECT_EQ(count->value(), 1);
  EXPECT_EQ(window.Processor().Options().StackCount, 1);
  queue.BindCaptureSteps(nullptr, nullptr);
  QTest::keyClick(count, Qt::Key_Up);
  EXPECT_EQ(count->value(), 2);
  EXPECT_EQ(window.Processor().Options().StackCount, 2);
}

// The "Signal Alteration" buttons open their tool dialogs over this window, and what the dialogs
// report reaches the window's queue.
TEST(MainForm, SignalAlterationButtonsOpenTheToolDialogs) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  Click(Child(window, "btn_pnl_signalalteration_open"));
  const struct {
    const char* Button;
    const char* Dialog;
    const char* Caption;
  } cases[] = {{"btn_ColorOverlay", "frm_OverlayColorDLG", "Overlay Colour Controls"},
               {"btn_Filters", "frm_FiltersDLG", "Filter Settings"},
               {"btn_RedBlueShift", "frm_RedBlueShiftDLG", "Red/Blue Channels Shift"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button);
    Click(Child(window, c.Button));
    auto* dialog = Child(window, c.Dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.Caption));
  }

  Click(Child(window, "btn_red_right"));
  const TRGBFilterCanvas& filter = window.Processor().Canvas().FrameCanvas.FilterCanvas;
  EXPECT_EQ(filter.RedShiftX, 1);
  EXPECT_EQ(filter.RedShiftY, 0);

  Click(Child(window, "btn_Reset"));
  EXPECT_FLOAT_EQ(window.Processor().Options().OverlayAdjustments.Red.Gamma, 1.0f);
  auto* contrast = Child<QSlider>(window, "trk_Contrast");
  contrast->setFocus();
  QTest::keyClick(contrast, Qt::Key_End);
  EXPECT_FLOAT_EQ(window.Processor().Options().OverlayAdjustments.Red.Contrast, 1.0f);
  EXPECT_FLOAT_EQ(window.Processor().Options().OverlayAdjustments.Green.Contrast, 0.0f);

  Click(Child(window, "btn_EdgeDetectFilter"));
  Click(Child(window, "btn_SetFilter"));
  EXPECT_EQ(filter.Filter.Size, 3);
  EXPECT_FLOAT_EQ(filter.Filter.Matrix[4], -4.0f);
}

// Progressive stacking counts the frames in the panel's label.
TEST(MainForm, ProgressiveCountShowsInThePanel) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  Click(Child(window, "btn_pnl_signalstacking_open"));
  Click(Child(window, "ckb_ProgressiveStack"));
  ASSERT_TRUE(window.Processor().Options().ProgressiveStack);
  QTest::keyClick(Child(window, "cb_Devices"), Qt::Key_Down);  // header
  QTest::keyClick(Child(window, "cb_Devices"), Qt::Key_Down);  // "Camera A"
  ASSERT_EQ(w.Cameras->CurrentDevice(), 0);
  for (int i = 0; i < 3; ++i) w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_EQ(Child<QLabel>(window, "lbl_ProgressiveCount")->text(), QStringLiteral("3"));
  EXPECT_EQ(Child<QLabel>(window, "lbl_FrameCount")->text(), QStringLiteral("3"));
}

TEST(MainForm, DraggingTheTopBarMovesTheWindow) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  QWidget* caption = Child(window, "img_theme_top_caption");
  ASSERT_NE(caption, nullptr);
  const QPoint start = window.pos();
  QTest::mousePress(caption, Qt::RightButton, {}, QPoint(300, 10));
  QTest::mouseMove(caption, QPoint(340, 30));
  QTest::mouseRelease(caption, Qt::RightButton, {}, QPoint(340, 30));
  ASSERT_TRUE(WaitFor([&] { return window.pos() == start + QPoint(40, 20); }, 2000))
      << window.pos().x() << "," << window.pos().y();
}

// Without a browser the click says so in the window, naming the manual's path; a later click
// that opens it takes the notice away.
TEST(MainForm, HelpOpensTheManualBesideTheProgramOrSaysWhereItIs) {
  TScriptedWindow w;
  std::vector<QUrl> opened;
  bool browser = false;
  w.Window->OpenDocument = [&](const QUrl& url) {
    opened.push_back(url);
    return browser;
  };
  auto* status = Child<QLabel>(*w.Window, "lbl_Status");
  Click(Child(*w.Window, "btn_help"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/docs/manual.html")));
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->text().contains(opened[0].toLocalFile())) << status->text().toStdString();
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("No web browser")))
      << status->text().toStdString();

  browser = true;
  Click(Child(*w.Window, "btn_help"));
  EXPECT_EQ(status->text(), QString());
}

TEST(MainForm, SettingsAreSavedOnCloseAndLoadedAtTheNextStart) {
  TTestHome home;
  const std::string file = home.SettingsFolder + "/Orvista.xml";
  {
    TzelSourceSet none;
    Tfrm_MainForm window(std::move(none), home.Folders);
    ShowAndWait(window);
    EXPECT_EQ(window.SettingsFile(), file);
    EXPECT_EQ(window.Settings(), DefaultSettings(home.Folders));
    WhenDialogShows([](QWidget* dialog) {
      auto* object = Child<QLineEdit>(*dialog, "ed_ObjectName");
      object->setFocus();
      QTest::keyClicks(object, QStringLiteral("Saturn"));
      Click(Child(*dialog, "btn_OK"));
    });
    Click(Child(window, "btn_CaptureTexts"));
    EXPECT_EQ(window.Settings().ObjectName, "Saturn");
    EXPECT_FALSE(std::filesystem::exists(file));
    Click(Child(window, "btn_theme_close"));  // closes the window, which saves
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  TzelSourceSet none;
  Tfrm_MainForm next(std::move(none), home.Folders);
  EXPECT_EQ(next.Settings().ObjectName, "Saturn");
  EXPECT_EQ(next.Settings().StillImagePrefix, "capture_");
}

// A settings file that cannot be loaded is not lost to the save at close, and the window says at
// start-up where it went.
TEST(MainForm, UnreadableSettingsFileIsKeptAndTheUserToldWhere) {
  TTestHome home;
  const std::string broken = "<Orvista><CapturePath>/data/sky</CapturePath";  // cut short
  WriteBytes(home.SettingsFolder + "/Orvista.xml", broken);
  TzelSourceSet none;
  Tfrm_MainForm window(std::move(none), home.Folders);
  ShowAndWait(window);
  const std::string aside = home.SettingsFolder + "/Orvista.xml.unreadable";
  const QString status = Child<QLabel>(window, "lbl_Status")->text();
  EXPECT_TRUE(status.contains(QString::fromStdString(aside))) << status.toStdString();
  EXPECT_EQ(window.Settings(), DefaultSettings(home.Folders));
  window.close();
  EXPECT_EQ(ReadBytes(aside), broken);
  EXPECT_EQ(LoadSettings(home.SettingsFolder + "/Orvista.xml"), DefaultSettings(home.Folders));
}

// Stage errors are shown in the window's status line, never printed on the terminal.
TEST(MainForm, StageErrorsAreShownInTheWindowNotOnTheTerminal) {
  TScriptedWindow w;
  QTest::keyClick(Child(*w.Window, "cb_Devices"), Qt::Key_Down);
  QTest::keyClick(Child(*w.Window, "cb_Devices"), Qt::Key_Down);
  ASSERT_EQ(w.Cameras->CurrentDevice(), 0);
  w.Window->Processor().SetClock(
      []() -> TMonotonicMs { throw std::runtime_error("stage failed"); });
  ::testing::internal::CaptureStderr();
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const QString status = Child<QLabel>(*w.Window, "lbl_Status")->text();
  EXPECT_TRUE(status.contains(QStringLiteral("stage failed"))) << status.toStdString();
  // The next frame that runs through takes the message down: the device text is back.
  w.Window->Processor().SetClock(MonotonicNowMs);
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
  EXPECT_EQ(Child<QLabel>(*w.Window, "lbl_Status")->text(), QStringLiteral("Camera A: YUY2 64x48"));
}

// Every open device is stopped before the sources are destroyed.
TEST(MainForm, ClosingStopsOpenDevicesBeforeTheSourcesGo) {
  std::vector<std::string> log;
  {
    TScriptedWindow w(&log);
    QTest::keyClick(Child(*w.Window, "cb_Devices"), Qt::Key_End);  // "Screen 1"
    ASSERT_EQ(w.Screens->CurrentDevice(), 0);
    log.clear();
    w.Window->close();
    w.Window.reset();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"Screens closed 0", "Cameras destroyed",
                                           "Graph destroyed", "Screens destroyed"}));
}

}  // namespace
}  // namespace orvista
