// The live view's windows and keys on the main window: every key with real key events, the
// keys in the hints, the focus on the buttons, the zoom kept across a restart, the histogram
// window with its clipping warning (colour and monochrome), the focus magnifier's point and
// pixels, and night mode over the whole theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>

#include "app/histogram_dlg.h"
#include "app/magnifier.h"
#include "app/screen_widgets.h"
#include "controls/capture_settings_dlg.h"
#include "controls/capture_texts_dlg.h"
#include "controls/control_panels_view.h"
#include "controls/desktop_options_dialog.h"
#include "image/fourcc.h"
#include "main_form_test_support.h"
#include "night_check.h"
#include "theme/image_button.h"
#include "theme/option_button.h"
#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {
namespace {

using namespace test;

void OpenCameraA(TScriptedWindow& w) {
  QWidget* box = Child(*w.Window, "cb_Devices");
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down);
  QTest::keyClick(box, Qt::Key_Down);
  ASSERT_EQ(w.Cameras->CurrentDevice(), 0);
}

// The window active with the focus on no field, as after a click on the picture.
void Activate(Tfrm_MainForm& window) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.setFocus();
}

// A frame whose pixels are value except the first count ones, which are clipped.
ScriptedFrame FrameWithClipped(int w, int h, int count, uint32_t clipped, uint32_t value) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, value);
  for (int i = 0; i < count; ++i) pixels[static_cast<size_t>(i)] = clipped;
  return MakeBGR24Frame(w, h, pixels);
}

TEST(MainFormView, EveryKeyDoesWhatItsButtonDoesAndIsNamedInTheHint) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  std::filesystem::create_directories(window.Settings().CapturePath);
  OpenCameraA(w);
  w.Cameras->Deliver(MakeYUY2Frame(1280, 720, 120, 128, 128));
  Activate(window);

  // The keys in the hints.
  const std::pair<const char*, const char*> hints[] = {
      {"btn_Capture", "(key: C)"},           {"btn_MotionCapturePlay", "(key: R)"},
      {"btn_CaptureDarkFrame", "(key: F5)"}, {"btn_CaptureSecondaryDarkFrame", "(key: F8)"},
      {"btn_Histogram", "(key: H)"},         {"btn_Magnifier", "(key: M)"},
      {"btn_NightMode", "(key: N)"}};
  for (auto [name, key] : hints)
    EXPECT_TRUE(Child(window, name)->toolTip().endsWith(QString::fromLatin1(key))) << name;

  // Zoom steps, fit, and the caption in the picture's corner.
  auto* zoom = Child<QLabel>(window, "lbl_Zoom");
  EXPECT_EQ(zoom->text(), QStringLiteral("Fit 50%"));
  QTest::keyClick(&window, Qt::Key_2);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::Two);
  EXPECT_EQ(zoom->text(), QStringLiteral("2x"));
  QTest::keyClick(&window, Qt::Key_Minus);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::OneToOne);
  QTest::keyClick(&window, Qt::Key_4);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::Four);
  QTest::keyClick(&window, Qt::Key_F);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::Fit);
  QTest::keyClick(&window, Qt::Key_Equal);  // "+" without the shift key
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::OneToOne);
  QTest::keyClick(&window, Qt::Key_1);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::OneToOne);

  // A still capture and a recording's start and stop.
  auto* record = Child<TRecordIndicator>(window, "shp_Record");
  QTest::keyClick(&window, Qt::Key_C);
  EXPECT_EQ(record->Fill(), TRecordIndicator::kRecording);
  w.Cameras->Deliver(MakeYUY2Frame(1280, 720, 120, 128, 128));
  EXPECT_EQ(record->Fill(), TRecordIndicator::kIdle);
  QTest::keyClick(&window, Qt::Key_R);
  EXPECT_TRUE(Child(window, "btn_MotionCaptureStop")->isVisible());
  QTest::keyClick(&window, Qt::Key_R);
  EXPECT_TRUE(Child(window, "btn_MotionCapturePlay")->isVisible());

  // The reference frames: F5..F8 copy the displayed frame, as the buttons do.
  EXPECT_EQ(window.Processor().DarkFrame().Data()[0], 0u);
  QTest::keyClick(&window, Qt::Key_F5);
  EXPECT_EQ(window.Processor().DarkFrame().Data()[0], window.Processor().DisplayFrame().Data()[0]);
  EXPECT_NE(window.Processor().DarkFrame().Data()[0], 0u);
  QTest::keyClick(&window, Qt::Key_F6);
  EXPECT_EQ(window.Processor().BiasFrame().Data()[0], window.Processor().DisplayFrame().Data()[0]);
  QTest::keyClick(&window, Qt::Key_F8);
  EXPECT_EQ(window.Processor().SecondaryDarkFrame().Data()[0],
            window.Processor().DisplayFrame().Data()[0]);

  // The view windows and night mode, on and off again.
  QTest::keyClick(&window, Qt::Key_H);
  ASSERT_NE(window.HistogramDialog(), nullptr);
  EXPECT_TRUE(window.HistogramDialog()->isVisible());
  Activate(window);
  QTest::keyClick(&window, Qt::Key_H);
  EXPECT_FALSE(window.HistogramDialog()->isVisible());
  QTest::keyClick(&window, Qt::Key_M);
  ASSERT_NE(window.MagnifierDialog(), nullptr);
  EXPECT_TRUE(window.MagnifierDialog()->isVisible());
  Activate(window);
  QTest::keyClick(&window, Qt::Key_N);
  EXPECT_TRUE(TzelTheme::NightMode());
  QTest::keyClick(&window, Qt::Key_N);
  EXPECT_FALSE(TzelTheme::NightMode());

  // A key typed into a field stays the field's: "2" into the stacking count (on the first
  // panel, open at start) types the digit and leaves the zoom.
  auto* count = Child<QSpinBox>(window, "ed_StackCount");
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(count->isVisible());
  count->setFocus();
  count->selectAll();
  QTest::keyClick(count, Qt::Key_2);
  EXPECT_EQ(count->text(), QStringLiteral("2"));
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::OneToOne);
}

// The histogram and the magnifier open where they cover none of the main window's controls, on
// the 1280 x 1024 screen the tests run on: with the window at its start position (no room on the
// right, room on the left for the magnifier only, none below) the histogram goes over the
// picture; with room beside the window both go there. A window the user moved stays there.
TEST(MainFormView, TheHistogramAndMagnifierOpenOverNoneOfTheWindowsControls) {
  struct Case {
    QPoint main;     // the main window's place
    bool besideAll;  // whether both tool windows fit beside it
  };
  const Case cases[] = {{{252, 127}, false}, {{0, 0}, true}, {{337, 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "main window at " << c.main.x() << "," << c.main.y());
    TScriptedWindow w;
    Tfrm_MainForm& window = *w.Window;
    const QRect screen = window.screen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1280, 1024)) << "the tests run on a 1280 x 1024 screen";
    ASSERT_EQ(window.pos(), QPoint(252, 127));  // the start position
    window.move(c.main);
    ASSERT_TRUE(WaitFor([&] { return window.frameGeometry().topLeft() == c.main; }));
    Click(Child(window, "btn_Histogram"));
    Click(Child(window, "btn_Magnifier"));
    QWidget* tools[] = {window.HistogramDialog(), window.MagnifierDialog()};
    // Every control of the window, and the tool column and option row as a whole.
    std::vector<std::pair<QString, QRect>> controls;
    const auto global = [](const QWidget* widget) {
      return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    for (const char* panel : {"pnl_sidepnl", "pnl_CaptureSettings"})
      controls.emplace_back(QString::fromLatin1(panel), global(Child(window, panel)));
    for (const QWidget* control : window.findChildren<QWidget*>())
      if (control->isVisible() && control->window() == &window &&
          (qobject_cast<const QAbstractButton*>(control) ||
           qobject_cast<const QComboBox*>(control) || qobject_cast<const QSpinBox*>(control)))
        controls.emplace_back(control->objectName(), global(control));
    ASSERT_GT(controls.size(), 20u);
    const QRect picture = global(Child(window, "pnl_Processed"));
    for (QWidget* tool : tools) {
      ASSERT_NE(tool, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
      const QRect place = tool->frameGeometry();
      SCOPED_TRACE(tool->windowTitle().toStdString());
      EXPECT_TRUE(screen.contains(place));
      for (const auto& [name, rect] : controls)
        EXPECT_FALSE(place.intersects(rect)) << "covers " << name.toStdString();
      const QRect over = place.intersected(window.frameGeometry());
      if (c.besideAll) {
        EXPECT_TRUE(over.isEmpty());
      } else if (!over.isEmpty()) {
        EXPECT_TRUE(picture.contains(over));
      }
    }
    EXPECT_FALSE(tools[0]->frameGeometry().intersects(tools[1]->frameGeometry()));
    if (c.main == QPoint(252, 127)) {  // the screen as the user sees it, when shots are asked for
      QTest::qWait(50);
      SaveShot(window.screen()->grabWindow(0).toImage(), "tool-windows", "day");
      TzelTheme::SetNightMode(true);
      QTest::qWait(50);
      SaveShot(window.screen()->grabWindow(0).toImage(), "tool-windows", "night");
      TzelTheme::SetNightMode(false);
    }
    // Moved by the user, hidden and shown again: where the user put it.
    tools[0]->move(20, 40);
    Click(Child(window, "btn_Histogram"));
    ASSERT_FALSE(tools[0]->isVisible());
    Click(Child(window, "btn_Histogram"));
    ASSERT_TRUE(tools[0]->isVisible());
    EXPECT_EQ(tools[0]->pos(), QPoint(20, 40));
  }
}

// Every option button's caption keeps clear of both sides of its face, up and down, the narrow
// ones beside the four wide ones included, and every button stays where it is.
TEST(MainFormView, OptionButtonCaptionsKeepClearOfTheirBorders) {
  TScriptedWindow w;
  const struct {
    const char* Name;
    QRect Place;
  } buttons[] = {{"btn_Histogram", {408, 21, 55, 14}},
                 {"btn_Magnifier", {408, 35, 55, 14}},
                 {"btn_ShowCaptureWindow", {464, 21, 80, 14}},
                 {"btn_FrameInformation", {543, 21, 80, 14}},
                 {"btn_PerformanceCounters", {464, 35, 80, 14}},
                 {"btn_UseSIMD", {543, 35, 80, 14}},
                 {"btn_NightMode", {4, 244, 42, 14}}};
  for (const auto& b : buttons) {
    auto* button = Child<TzelOptionButton>(*w.Window, b.Name);
    ASSERT_NE(button, nullptr) << b.Name;
    EXPECT_EQ(button->geometry(), b.Place) << b.Name;
    const bool was = button->isChecked();
    for (const bool down : {false, true}) {
      button->setChecked(down);
      // The caption's ink: the columns where the picture differs from the bare face.
      const QImage face = TzelTheme::OptionFace(down, b.Place.width()).toImage();
      const QImage glyph = button->Glyph().toImage().convertToFormat(face.format());
      int first = -1, last = -1;
      for (int x = 0; x < face.width(); ++x)
        for (int y = 0; y < face.height(); ++y)
          if (glyph.pixel(x, y) != face.pixel(x, y)) {
            if (first < 0) first = x;
            last = x;
          }
      SCOPED_TRACE(testing::Message() << b.Name << (down ? " down" : " up"));
      ASSERT_GE(first, 0);
      EXPECT_GE(first, 2);
      EXPECT_LE(last, face.width() - 3);
    }
    button->setChecked(was);
  }
}

// The manual's table of keys lists every key the window has.
TEST(MainFormView, TheManualNamesEveryKey) {
  QFile manual(QStringLiteral(ORVISTA_MANUAL_SOURCE));
  ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(manual.readAll());
  const int table = text.indexOf(QStringLiteral("<h3 id=\"keys\">"));
  ASSERT_GE(table, 0);
  for (const Tfrm_MainForm::TKeyBinding& key : Tfrm_MainForm::KeyBindings())
    EXPECT_TRUE(
        text.indexOf(QStringLiteral("<kbd>%1</kbd>").arg(QString::fromLatin1(key.Key)), table) > 0)
        << key.Key;
}

TEST(MainFormView, ButtonsTakeTheFocusShowItAndSpacePressesThem) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  Activate(window);
  auto* histogram = Child<QAbstractButton>(window, "btn_Histogram");
  histogram->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(histogram->hasFocus());
  // The focus frame: dots of the accent colour along the button's edge, none without the focus.
  const auto accentDots = [histogram] {
    const QImage face = histogram->grab().toImage();
    int dots = 0;
    for (int x = 0; x < face.width(); ++x) dots += QColor(face.pixel(x, 0)) == theme::kAccent;
    return dots;
  };
  EXPECT_GT(accentDots(), 10);
  Child(window, "btn_Capture")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(accentDots(), 0);
  histogram->setFocus(Qt::TabFocusReason);
  QTest::keyClick(histogram, Qt::Key_Space);
  EXPECT_TRUE(histogram->isChecked());
  ASSERT_NE(window.HistogramDialog(), nullptr);
  EXPECT_TRUE(window.HistogramDialog()->isVisible());
  // The tool column's, the reference strip's and the help button take it too.
  for (const char* name : {"btn_Capture", "btn_CaptureDarkFrame", "btn_help"})
    EXPECT_EQ(Child(window, name)->focusPolicy(), Qt::StrongFocus) << name;
}

// The wheel over the picture (here over the selection mark, which follows the pointer) zooms
// with the frame pixel under the pointer staying there; a drag with the left button pans, and a
// press released where it was is still a click that selects the target.
TEST(MainFormView, TheWheelZoomsAtThePointerAndADragPans) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  w.Cameras->Deliver(MakeYUY2Frame(1920, 1080, 120, 128, 128));
  auto* screen = Child(window, "img_screen");
  auto* marker = Child(window, "img_marker");
  const QPoint at(150, 200);
  QTest::mouseMove(screen, at);
  ASSERT_TRUE(WaitFor([&] { return marker->geometry().contains(screen->pos() + at); }, 2000));
  const QPointF centre = QPointF(at) + QPointF(0.5, 0.5);
  const QPoint under = window.ViewMapping().ViewToFramePixel(centre);
  const auto wheel = [&](int steps) {
    const QPoint local = marker->mapFromGlobal(screen->mapToGlobal(at));
    QWheelEvent event(QPointF(local), QPointF(marker->mapToGlobal(local)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(marker, &event);
  };
  wheel(1);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::OneToOne);
  EXPECT_EQ(window.ViewMapping().ViewToFramePixel(centre), under);
  wheel(2);
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::Four);
  EXPECT_LE(std::abs(window.ViewMapping().ViewToFramePixel(centre).x() - under.x()), 1);
  EXPECT_LE(std::abs(window.ViewMapping().ViewToFramePixel(centre).y() - under.y()), 1);
  EXPECT_EQ(window.Settings().ViewZoom, "4x");

  // A drag 40 right and 30 down moves the picture with the pointer.
  const QPointF before = window.ViewMapping().Offset();
  const QPoint global = screen->mapToGlobal(at);
  QTest::mousePress(marker, Qt::LeftButton, {}, marker->mapFromGlobal(global));
  // The pointer moves on the screen; the mark moves along with the picture under it.
  for (int i = 1; i <= 10; ++i) {
    const QPoint now = global + QPoint(4 * i, 3 * i);
    QMouseEvent move(QEvent::MouseMove, QPointF(marker->mapFromGlobal(now)), QPointF(now),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(marker, &move);
  }
  QTest::mouseRelease(marker, Qt::LeftButton, {}, marker->mapFromGlobal(global + QPoint(40, 30)));
  EXPECT_EQ(window.ViewMapping().Offset(), before + QPointF(40, 30));
  // The drag selected nothing.
  EXPECT_FALSE(Child(window, "img_target")->isVisible());
}

TEST(MainFormView, TheZoomIsKeptInTheSettingsAcrossARestart) {
  TTestHome home;
  {
    TzelSourceSet sources;
    Tfrm_MainForm window(std::move(sources), home.Folders);
    ShowAndWait(window);
    window.SetViewZoom(TViewZoom::Four);
    window.close();
  }
  TzelSourceSet sources;
  Tfrm_MainForm window(std::move(sources), home.Folders);
  EXPECT_EQ(window.Settings().ViewZoom, "4x");
  EXPECT_EQ(window.ViewMapping().Zoom(), TViewZoom::Four);
  EXPECT_EQ(Child<QLabel>(window, "lbl_Zoom")->text(), QStringLiteral("4x"));
}

// 3% of a 100 x 100 frame at red 255, 2% at black: above the 1% limit both warn; at a 5% limit
// neither does. The counts are the frame's own.
TEST(MainFormView, TheHistogramShowsTheSharesAtBothEndsAndWarnsOfClipping) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  std::vector<uint32_t> pixels(100 * 100, 0x00606060u);
  for (int i = 0; i < 300; ++i) pixels[i] = 0x00FF6060u;
  for (int i = 300; i < 500; ++i) pixels[i] = 0u;
  w.Cameras->Deliver(MakeBGR24Frame(100, 100, pixels));
  Click(Child(window, "btn_Histogram"));
  Tfrm_HistogramDLG* dialog = window.HistogramDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  // Counted off the main thread, shown when done.
  ASSERT_TRUE(WaitFor([&] { return !dialog->lbl_Channel[0]->text().isEmpty(); }));
  EXPECT_EQ(dialog->lbl_Channel[0]->text(), QStringLiteral("Red:  2.00% at 0,  3.00% at 255"));
  EXPECT_EQ(dialog->lbl_Channel[1]->text(), QStringLiteral("Green:  2.00% at 0,  0.00% at 255"));
  ASSERT_TRUE(dialog->lbl_ClipWarning->isVisible());
  EXPECT_EQ(dialog->lbl_ClipWarning->text(),
            QStringLiteral("Clipping: red 3.00% at 255, red 2.00% at 0, green 2.00% at 0, "
                           "blue 2.00% at 0"));
  dialog->ed_ClipWarn->setValue(5);
  EXPECT_FALSE(dialog->lbl_ClipWarning->isVisible());
  EXPECT_EQ(window.Settings().HistogramClipWarnPercent, 5);
  Click(dialog->ckb_HistogramLog);
  EXPECT_EQ(window.Settings().HistogramLogScale, 1);

  // The histogram follows the frames while shown (at most every kRefreshMs) ...
  QTest::qWait(Tfrm_HistogramDLG::kRefreshMs + 20);
  w.Cameras->Deliver(FrameWithClipped(100, 100, 0, 0, 0x00FFFFFFu));
  EXPECT_TRUE(WaitFor([&] {
    return dialog->lbl_Channel[2]->text() == QStringLiteral("Blue:  0.00% at 0,  100.0% at 255");
  })) << dialog->lbl_Channel[2]->text().toStdString();
  // ... and is not computed while hidden.
  Click(dialog->Frame().CloseButton());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(Child<QAbstractButton>(window, "btn_Histogram")->isChecked());
  QTest::qWait(Tfrm_HistogramDLG::kRefreshMs + 20);
  w.Cameras->Deliver(FrameWithClipped(100, 100, 0, 0, 0x00606060u));
  QTest::qWait(50);
  EXPECT_EQ(dialog->lbl_Channel[2]->text(), QStringLiteral("Blue:  0.00% at 0,  100.0% at 255"));
}

TEST(MainFormView, AMonochromeCameraShowsOneLuminanceLine) {
  TScriptedWindow w;
  OpenCameraA(w);
  ScriptedFrame grey{64, 48, kFourCC_GREY, std::vector<uint8_t>(64 * 48, 255)};
  for (int i = 0; i < 64 * 24; ++i) grey.Bytes[i] = 17;
  w.Cameras->Deliver(grey);
  Click(Child(*w.Window, "btn_Histogram"));
  Tfrm_HistogramDLG* dialog = w.Window->HistogramDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !dialog->lbl_Channel[0]->text().isEmpty(); }));
  // GREY frames are decoded when the queue knows them; either way the window names one line.
  EXPECT_TRUE(dialog->lbl_Channel[0]->text().startsWith(QStringLiteral("Luminance:")))
      << dialog->lbl_Channel[0]->text().toStdString();
  EXPECT_FALSE(dialog->lbl_Channel[1]->isVisible());
  EXPECT_FALSE(dialog->lbl_Channel[2]->isVisible());
}

TEST(MainFormView, TheMagnifierShowsThePixelsAroundTheTargetTheCentreOrAChosenPoint) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  // Every pixel tells its place: red = x / 8, green = y / 8.
  std::vector<uint32_t> pixels(1280 * 720);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x)
      pixels[static_cast<size_t>(y) * 1280 + x] =
          (static_cast<uint32_t>(x / 8) << 16) | (static_cast<uint32_t>(y / 8) << 8) | 0x40u;
  w.Cameras->Deliver(MakeBGR24Frame(1280, 720, pixels));
  Click(Child(window, "btn_Magnifier"));
  Tfrm_MagnifierDLG* loupe = window.MagnifierDialog();
  ASSERT_NE(loupe, nullptr);
  QString where;
  EXPECT_EQ(window.MagnifierCentre(&where), QPoint(640, 360));
  EXPECT_EQ(where, QStringLiteral("centre"));
  // 1:1: 192 x 192 frame pixels around the centre, as the frame has them.
  const QImage& shown = loupe->img_Magnifier->Pixels();
  ASSERT_EQ(shown.size(), QSize(192, 192));
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFFu, window.Processor().Screen().pixel(544, 264) & 0xFFFFFFu);
  Click(loupe->ckb_Magnify2x);
  EXPECT_EQ(loupe->img_Magnifier->Pixels().size(), QSize(96, 96));
  EXPECT_EQ(loupe->img_Magnifier->Pixels().pixel(0, 0) & 0xFFFFFFu,
            window.Processor().Screen().pixel(592, 312) & 0xFFFFFFu);

  // A right click on the fitted picture chooses the frame pixel under it: 1280 x 720 fits at
  // 50% below a 60-pixel bar, so view pixel (100, 100) shows frame pixel (201, 81).
  auto* screen = Child(window, "img_screen");
  QTest::mouseMove(screen, QPoint(100, 100));
  QTest::mouseClick(
      Child(window, "img_marker"), Qt::RightButton, {},
      Child(window, "img_marker")->mapFromGlobal(screen->mapToGlobal(QPoint(100, 100))));
  EXPECT_EQ(window.MagnifierCentre(&where), QPoint(201, 81));
  EXPECT_EQ(where, QStringLiteral("chosen"));
  EXPECT_TRUE(loupe->lbl_MagnifierWhere->text().startsWith(QStringLiteral("at 201, 81")));
  EXPECT_FALSE(loupe->lbl_MagnifierFocus->text().isEmpty());
}

TEST(MainFormView, NightModeTurnsEveryWindowRedAndIsKept) {
  TTestHome home;
  {
    TzelSourceSet sources;
    Tfrm_MainForm window(std::move(sources), home.Folders);
    ShowAndWait(window);
    const QColor dayText = theme::kText;
    Click(Child(window, "btn_NightMode"));
    ASSERT_TRUE(TzelTheme::NightMode());
    EXPECT_EQ(window.Settings().NightMode, 1);
    // The palette's colours are reds, the text the brightest.
    EXPECT_EQ(theme::kText, QColor(255, 0, 0));
    for (const QColor* c : theme::kAllColours) EXPECT_EQ(c->green() + c->blue(), 0);
    // What the window draws: no pixel of the capture strip or the tool column has green or
    // blue beyond a trace (the style's antialiasing of red on black).
    QApplication::processEvents();
    for (const char* name : {"pnl_CaptureSettings", "pnl_sidepnl", "pnl_status"}) {
      const QImage shot = Child(window, name)->grab().toImage();
      int coloured = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          if (c.green() > 16 || c.blue() > 16) {
            if (coloured++ < 3)
              ADD_FAILURE() << name << " " << x << "," << y << ": " << c.red() << " " << c.green()
                            << " " << c.blue();
          }
        }
      EXPECT_EQ(coloured, 0) << name;
    }
    window.close();
    // Day again restores the day palette exactly.
    TzelTheme::SetNightMode(false);
    EXPECT_EQ(theme::kText, dayText);
    TzelTheme::SetNightMode(true);
  }
  // The next start comes up at night.
  TzelTheme::SetNightMode(false);
  TzelSourceSet sources;
  Tfrm_MainForm window(std::move(sources), home.Folders);
  EXPECT_TRUE(Child<QAbstractButton>(window, "btn_NightMode")->isChecked());
  EXPECT_TRUE(TzelTheme::NightMode());
  Click(Child(window, "btn_NightMode"));
  EXPECT_FALSE(TzelTheme::NightMode());
}

// "Camera frame" counts the frame as the source delivered it: a 16-bit frame at its own depth,
// its clipping at 0 and at the top of the bits the queue's shift keeps (12 here: 4095), where
// the processed frame's 8 bits would say otherwise; "Processed frame" goes back to the picture.
TEST(MainFormView, TheHistogramOfTheCameraFrameShowsASixteenBitFrameAtItsDepth) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  TRawDecodeOptions raw = window.Processor().RawDecodeOptions();
  raw.Shift16 = 4;  // a 12-bit camera
  window.Processor().SetRawDecodeOptions(raw);
  // 1000 x 250 Y16 (large enough to be counted in bands on the helpers): 10% at 0, 20% at 4095
  // or above, the rest at 2000.
  const auto frame = [] {
    ScriptedFrame f{1000, 250, kFourCC_Y16, {}};
    for (int i = 0; i < 1000 * 250; ++i) {
      const uint16_t v = i < 25000 ? 0 : i < 50000 ? 4095 : i < 75000 ? 60000 : 2000;
      f.Bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      f.Bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return f;
  };
  Click(Child(window, "btn_Histogram"));
  Tfrm_HistogramDLG* dialog = window.HistogramDialog();
  ASSERT_NE(dialog, nullptr);
  // The processed frame: 8 bits, the highlights (4095 >> 4 and 60000 >> 4 both 255) at 255.
  const QString processed = QStringLiteral("Luminance:  10.0% at 0,  20.0% at 255");
  EXPECT_TRUE(WaitFor([&] {
    w.Cameras->Deliver(frame());
    return dialog->lbl_Channel[0]->text() == processed;
  })) << dialog->lbl_Channel[0]->text().toStdString();

  // Chosen with the keyboard, as a user would.
  dialog->cb_HistogramSource->setFocus();
  QTest::keyClick(dialog->cb_HistogramSource, Qt::Key_Down);
  ASSERT_TRUE(dialog->CameraFrameChosen());
  w.Cameras->Deliver(frame());
  EXPECT_EQ(dialog->lbl_Channel[0]->text(),
            QStringLiteral("Luminance:  10.0% at 0,  20.0% at 4095"));
  EXPECT_TRUE(dialog->lbl_ClipWarning->text().contains(QStringLiteral("20.0% at 4095")))
      << dialog->lbl_ClipWarning->text().toStdString();
  DayShot(dialog, "histogram-camera-frame");
  // A code it does not read says so.
  w.Cameras->Deliver({64, 48, kFourCC_MJPG, std::vector<uint8_t>(100, 0)});
  QTest::qWait(Tfrm_HistogramDLG::kRefreshMs + 20);
  w.Cameras->Deliver({64, 48, kFourCC_MJPG, std::vector<uint8_t>(100, 0)});
  EXPECT_EQ(dialog->lbl_Channel[0]->text(), QStringLiteral("MJPG frames are not counted"));

  QTest::keyClick(dialog->cb_HistogramSource, Qt::Key_Up);
  ASSERT_FALSE(dialog->CameraFrameChosen());
  w.Cameras->Deliver(frame());
  ASSERT_TRUE(WaitFor([&] { return dialog->lbl_Channel[0]->text().endsWith("at 255"); }));
}

// Night mode reaches everything the program's windows draw: the main window with a colour frame,
// its guides, marks, frame information and capture error; the histogram, the magnifier, the
// performance window, the three tool dialogs and the capture dialogs. Each is red and black
// only once night mode is switched on while it is open (the capture dialogs and the desktop's
// options: opened at night).
TEST(MainFormView, NightModeLeavesNoGreenOrBlueInAnyWindow) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  OpenCameraA(w);
  // A frame of every colour: a ramp of blue across, green down, red in blocks.
  std::vector<uint32_t> pixels(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      pixels[y * 320 + x] = (((x / 40) * 36) << 16) | ((y & 255) << 8) | (x * 255 / 319);
  w.Cameras->Deliver(MakeBGR24Frame(320, 240, pixels));
  Click(Child(window, "Image12"));  // the alignment guides
  window.Processor().SelectTarget(100, 80);
  bool accept = true;
  window.Processor().SetProcessingSwitch(kSwitchTrackTarget, 1, accept);
  w.Cameras->Deliver(MakeBGR24Frame(320, 240, pixels));
  window.ShowCaptureError("Stacking: the frame is too small");
  Click(Child(window, "btn_Histogram"));
  Click(Child(window, "btn_Magnifier"));
  Click(Child(window, "btn_PerformanceCounters"));
  window.Panels().OpenPanel(TControlPanel::SignalAlteration);
  for (const char* name : {"btn_ColorOverlay", "btn_Filters", "btn_RedBlueShift"})
    Click(Child(window, name));
  w.Cameras->Deliver(MakeBGR24Frame(320, 240, pixels));
  const std::pair<const char*, QWidget*> windows[] = {
      {"main-window", &window},
      {"histogram", window.HistogramDialog()},
      {"magnifier", window.MagnifierDialog()},
      {"performance", Child(window, "frm_PerfCountersDLG")},
      {"overlay", Child(window, "frm_OverlayColorDLG")},
      {"filters", Child(window, "frm_FiltersDLG")},
      {"red-blue-shift", Child(window, "frm_RedBlueShiftDLG")}};
  for (const auto& [name, shown] : windows) {
    ASSERT_NE(shown, nullptr) << name;
    ASSERT_TRUE(shown->isVisible()) << name;
    DayShot(shown, name);
  }
  // Every one of them drew colours by day (so the check below has something to catch).
  EXPECT_FALSE(ColouredPixels(Shot(&window)).empty());
  for (const auto& [name, shown] : windows) EXPECT_EQ(ColouredAtNight(shown, name), "");
  // The capture dialogs, opened at night. The focus goes to a button: Qt draws a field's text
  // cursor as the inverse of the field (a cyan bar on the red field), which no palette reaches.
  Tfrm_CaptureSettingsDLG settings(&window);
  Tfrm_CaptureTextsDLG texts(&window);
  Tfrm_zelDesktopVideoAquisitionSRCDLG desktop(&window);
  const std::pair<const char*, QWidget*> dialogs[] = {
      {"capture-settings", &settings}, {"capture-texts", &texts}, {"desktop-options", &desktop}};
  for (const auto& [name, dialog] : dialogs) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Child(*dialog, "btn_Cancel")->setFocus();
    EXPECT_EQ(ColouredAtNight(dialog, name), "");
    dialog->hide();
  }
  TzelTheme::SetNightMode(false);
  for (const auto& [name, dialog] : dialogs) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    DayShot(dialog, name);
    dialog->hide();
  }
}

}  // namespace
}  // namespace orvista
