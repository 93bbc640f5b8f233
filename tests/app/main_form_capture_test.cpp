// The tool column, the reference-frame buttons and target selection on the main window: capture
// dialogs through their buttons, still capture and sequence recording into real folders, the
// references taken from the displayed frame, and the tracking marks following the mouse.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <filesystem>

#include "app/screen_widgets.h"
#include "main_form_test_support.h"
#include "theme/image_button.h"

namespace orvista {
namespace {

using namespace test;

// Picks "Camera A" with the keys.
void OpenCameraA(TScriptedWindow& w) {
  QWidget* box = Child(*w.Window, "cb_Devices");
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down);
  QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(w.Cameras->CurrentDevice(), 0);
}

TEST(MainFormCapture, CaptureSettingsDialogValidatesCancelsAndWritesBack) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  const TOrvistaSettings start = window.Settings();
  auto* path = Child<QLabel>(window, "lbl_CapturePath");

  // Clearing the path disables OK; Cancel leaves everything as it was.
  bool okEnabled = true;
  WhenDialogShows([&](QWidget* dialog) {
    auto* edit = Child<QLineEdit>(*dialog, "ed_CapturePath");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    okEnabled = Child(*dialog, "btn_OK")->isEnabled();
    Click(Child(*dialog, "btn_Cancel"));
  });
  Click(Child(window, "btn_CaptureSettings"));
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(window.Settings(), start);

  // OK writes back and the status strip shows the new folder.
  const std::string folder = w.Home.Temp / "night one";
  WhenDialogShows([&](QWidget* dialog) {
    auto* edit = Child<QLineEdit>(*dialog, "ed_CapturePath");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(folder));
    Click(Child(*dialog, "btn_OK"));
  });
  Click(Child(window, "btn_CaptureSettings"));
  EXPECT_EQ(window.Settings().CapturePath, folder);
  EXPECT_EQ(path->text(), QString::fromStdString(folder));
}

TEST(MainFormCapture, AnIntervalOfZeroFromTheFileIsShownAndStoredAsTheSmallest) {
  TTestHome home;
  WriteBytes(home.SettingsFolder + "/Orvista.xml",
             "<Orvista><CapturePath>/data</CapturePath><StillImagePrefix>m42_</StillImagePrefix>"
             "<MotionFolderPrefix>seq_</MotionFolderPrefix></Orvista>");
  TzelSourceSet none;
  Tfrm_MainForm window(std::move(none), home.Folders);
  ShowAndWait(window);
  ASSERT_EQ(window.Settings().SnapshotInterval, 0.0f);
  double shown = -1;
  WhenDialogShows([&](QWidget* dialog) {
    shown = Child<QDoubleSpinBox>(*dialog, "ed_SnapshotInterval")->value();
    Click(Child(*dialog, "btn_OK"));
  });
  Click(Child(window, "btn_CaptureSettings"));
  EXPECT_DOUBLE_EQ(shown, 0.01);
  EXPECT_FLOAT_EQ(window.Settings().SnapshotInterval, 0.01f);
}

TEST(MainFormCapture, StillCaptureAndSequenceRecordingWriteFrames) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  const std::string folder = w.Home.Temp / "captures";
  WhenDialogShows([&](QWidget* dialog) {
    auto* edit = Child<QLineEdit>(*dialog, "ed_CapturePath");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(folder));
    Click(Child(*dialog, "btn_OK"));
  });
  Click(Child(window, "btn_CaptureSettings"));
  OpenCameraA(w);
  auto* record = Child<TRecordIndicator>(window, "shp_Record");

  // A still: red while pending, written by the next frame, grey again.
  Click(Child(window, "btn_Capture"));
  EXPECT_EQ(record->Fill(), TRecordIndicator::kRecording);
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 120, 128, 128));
  EXPECT_EQ(record->Fill(), TRecordIndicator::kIdle);
  EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"capture_0001.jpg"}));

  // A sequence: the stop button replaces the start button; the first frame is written at once.
  Click(Child(window, "btn_MotionCapturePlay"));
  EXPECT_FALSE(Child(window, "btn_MotionCapturePlay")->isVisible());
  EXPECT_TRUE(Child(window, "btn_MotionCaptureStop")->isVisible());
  EXPECT_EQ(record->Fill(), TRecordIndicator::kRecording);
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 120, 128, 128));
  EXPECT_EQ(ListFolder(folder + "/seq_0001"), (std::vector<std::string>{"capture_0001.jpg"}));
  Click(Child(window, "btn_MotionCaptureStop"));
  EXPECT_TRUE(Child(window, "btn_MotionCapturePlay")->isVisible());
  EXPECT_FALSE(Child(window, "btn_MotionCaptureStop")->isVisible());
  EXPECT_EQ(record->Fill(), TRecordIndicator::kIdle);
}

TEST(MainFormCapture, AnEmptyCaptureFolderIsRefusedWithTheReason) {
  TTestHome home;
  WriteBytes(home.SettingsFolder + "/Orvista.xml",
             "<Orvista><SnapshotInterval>500</SnapshotInterval></Orvista>");
  TzelSourceSet none;
  Tfrm_MainForm window(std::move(none), home.Folders);
  ShowAndWait(window);
  ASSERT_EQ(window.Settings().CapturePath, "");
  Click(Child(window, "btn_Capture"));
  EXPECT_EQ(Child<QLabel>(window, "lbl_Status")->text(),
            QStringLiteral("Cannot create empty directory"));
  EXPECT_EQ(Child<TRecordIndicator>(window, "shp_Record")->Fill(), TRecordIndicator::kIdle);
  EXPECT_FALSE(window.Capture().StillCaptureRequested);
}

// The capture texts box stamps the texts onto the displayed frame.
TEST(MainFormCapture, CaptureTextsAreStampedWhileTheBoxIsChecked) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  const auto frame = MakeYUY2Frame(320, 240, 16, 128, 128);  // black
  w.Cameras->Deliver(frame);
  const QImage plain = window.Processor().Screen().copy();
  Click(Child(window, "ckb_CaptureTexts"));
  EXPECT_TRUE(window.Processor().Options().CaptureTexts);  // the queue is told, it never asks
  w.Cameras->Deliver(frame);
  EXPECT_NE(window.Processor().Screen(), plain);
  Click(Child(window, "ckb_CaptureTexts"));
  EXPECT_FALSE(window.Processor().Options().CaptureTexts);
  w.Cameras->Deliver(frame);
  EXPECT_EQ(window.Processor().Screen(), plain);
}

TEST(MainFormCapture, ReferenceButtonsCopyTheDisplayedFrameAndLightTheirDot) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 120, 128, 128));
  TFrameProcessor& queue = window.Processor();
  const char* names[4] = {"btn_CaptureDarkFrame", "btn_CaptureBiasFrame", "btn_CaptureFlatFrame",
                          "btn_CaptureSecondaryDarkFrame"};
  const TRGBTexture* references[4] = {&queue.DarkFrame(), &queue.BiasFrame(), &queue.FlatFrame(),
                                      &queue.SecondaryDarkFrame()};
  for (int i = 0; i < 4; ++i) {
    auto* button = Child<TzelImageButton>(window, names[i]);
    const QImage before = button->grab().toImage();
    ASSERT_NE(references[i]->Data()[0] & 0xFFFFFFu, queue.DisplayFrame().Data()[0] & 0xFFFFFFu);
    Click(button);
    EXPECT_TRUE(std::equal(queue.DisplayFrame().Data(), queue.DisplayFrame().Data() + 64 * 48,
                           references[i]->Data()))
        << names[i];
    EXPECT_NE(button->grab().toImage(), before) << names[i];
  }
  // The flat button also computes the factors that make the flat frame white.
  const uint32_t p = queue.DisplayFrame().Data()[0];
  const float mean = static_cast<float>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3.0f;
  EXPECT_FLOAT_EQ(queue.FlatFactors()[0], 255.0f / mean);
}

TEST(MainFormCapture, ClickingThePictureSelectsTheTargetUnderTheMark) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  w.Cameras->Deliver(MakeYUY2Frame(640, 480, 120, 128, 128));
  auto* screen = Child(window, "img_screen");
  auto* marker = Child<TMarkerPicture>(window, "img_marker");

  // The mark is centred on the pointer; a click on it selects the window under it.
  QTest::mouseMove(screen, QPoint(200, 150));
  ASSERT_TRUE(WaitFor([&] { return marker->pos() == screen->pos() + QPoint(168, 118); }, 2000));
  QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(32, 32));
  EXPECT_EQ(window.Processor().Tracker().TargetX, 168);
  EXPECT_EQ(window.Processor().Tracker().TargetY, 118);
  EXPECT_TRUE(Child(window, "img_target")->isVisible());
  EXPECT_TRUE(Child(window, "img_tracker")->isVisible());
  EXPECT_EQ(Child(window, "img_target")->pos(), marker->pos());
  EXPECT_TRUE(Child(window, "lbl_TargetView")->isVisible());
  EXPECT_EQ(Child<TTemplateView>(window, "img_targetview")->Picture().size(), QSize(64, 64));

  // Near the top left corner the mark's corner sits at the pointer.
  QTest::mouseMove(screen, QPoint(10, 10));
  ASSERT_TRUE(WaitFor([&] { return marker->pos() == screen->pos() + QPoint(10, 10); }, 2000));
  QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(window.Processor().Tracker().TargetX, 10);
  EXPECT_EQ(window.Processor().Tracker().TargetY, 10);
}

// A 1920 x 1080 frame: black with a textured 20 x 20 patch whose top-left pixel is at (x, y).
ScriptedFrame PatchFrame1080(int x, int y) {
  std::vector<uint32_t> pixels(1920 * 1080, 0u);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) {
      const uint32_t v = 120u + static_cast<uint32_t>((r * 7 + c * 13) % 120);
      pixels[static_cast<size_t>(y + r) * 1920 + static_cast<size_t>(x + c)] = v * 0x010101u;
    }
  return MakeBGR24Frame(1920, 1080, pixels);
}

// The whole 1080p frame is fitted into the 640 x 480 picture (a third of its size, bars above
// and below); the mark stands for the 64 x 64 frame window at a third of its size, a click
// selects the window under it in frame pixels, and the tracker is drawn where the target is found.
TEST(MainFormCapture, ATargetClickedOnAFitted1080pFrameIsTrackedWhereItWasClicked) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  w.Cameras->Deliver(PatchFrame1080(600, 300));
  auto* screen = Child(window, "img_screen");
  auto* marker = Child<TMarkerPicture>(window, "img_marker");
  EXPECT_EQ(screen->size(), QSize(640, 480));
  EXPECT_EQ(window.Processor().Screen().size(), QSize(1920, 1080));
  EXPECT_EQ(Child<QLabel>(window, "lbl_Zoom")->text(), QStringLiteral("Fit 33%"));
  // The picture shows the whole frame: the patch's middle lies at view (203.3, 163.3) (clear of
  // the preview panel over the lower right corner).
  const QImage shown = screen->grab().toImage();
  EXPECT_EQ(shown.pixel(320, 30), qRgb(0, 0, 0));  // the bar above the frame
  EXPECT_GT(qGray(shown.pixel(203, 163)), 100);
  EXPECT_EQ(shown.pixel(250, 163), qRgb(0, 0, 0));

  // The pointer over the patch's middle: frame pixel (610, 310), the mark centred on it.
  QTest::mouseMove(screen, QPoint(203, 163));
  const QRect markRect =
      window.ViewMapping().FrameToView(QRect(578, 278, 64, 64)).toRect().translated(screen->pos());
  ASSERT_TRUE(WaitFor([&] { return marker->geometry() == markRect; }, 2000))
      << marker->geometry().x() << "," << marker->geometry().y();
  EXPECT_EQ(marker->size(), QSize(21, 21));
  QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(window.Processor().Tracker().TargetX, 578);
  EXPECT_EQ(window.Processor().Tracker().TargetY, 278);

  // Tracking on: the patch moves 6 right and 4 up, the target follows in frame pixels and the
  // tracker mark is drawn over it in the view.
  bool accept = true;
  window.Processor().SetProcessingSwitch(kSwitchTrackTarget, 1, accept);
  w.Cameras->Deliver(PatchFrame1080(606, 296));
  EXPECT_EQ(window.Processor().Tracker().TargetX, 584);
  EXPECT_EQ(window.Processor().Tracker().TargetY, 274);
  EXPECT_EQ(
      Child(window, "img_tracker")->geometry(),
      window.ViewMapping().FrameToView(QRect(584, 274, 64, 64)).toRect().translated(screen->pos()));

  // Zoomed in 2x at the pointer: the patch stays under it, the marks follow the mapping.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Plus);  // Fit -> 1:1
  QTest::keyClick(&window, Qt::Key_Plus);  // 1:1 -> 2x
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::Two);
  EXPECT_EQ(
      Child(window, "img_tracker")->geometry(),
      window.ViewMapping().FrameToView(QRect(584, 274, 64, 64)).toRect().translated(screen->pos()));
  EXPECT_EQ(Child(window, "img_tracker")->size(), QSize(128, 128));
}

// Frames of vertical stripes 0 / 90 have a focus factor of 90; smoothed from 0 that shows 45.00.
TEST(MainFormCapture, FocusFactorIsShownOverThePicture) {
  TScriptedWindow w;
  OpenCameraA(w);
  std::vector<uint32_t> stripes(64 * 48);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 0x5A5A5Au : 0u;
  w.Cameras->Deliver(MakeBGR24Frame(64, 48, stripes));
  EXPECT_EQ(Child<QLabel>(*w.Window, "lbl_FocusFactor")->text(), QStringLiteral("45.00"));
}

}  // namespace
}  // namespace orvista
