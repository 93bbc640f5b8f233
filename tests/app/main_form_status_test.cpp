// lbl_Status and its one owner: the ranking of its kinds of messages, and on the main window the
// events that raise and end each one (a failed open, the arriving format, a refused recording, a
// stage error, an unreadable settings file).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolTip>
#include <filesystem>
#include <stdexcept>

#include "app/status_line.h"
#include "main_form_test_support.h"
#include "night_check.h"
#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {
namespace {

using namespace test;

// One script over every kind: a lower-ranked message never hides a higher one, clearing one
// shows the next raised one, an empty text clears, and failures are drawn in the error colour.
TEST(StatusLine, ShowsTheHighestRankedRaisedMessage) {
  QWidget bar;
  TzelTheme::Apply(&bar);
  TStatusLine line(&bar);
  QLabel* label = line.Label();
  ASSERT_EQ(label->objectName(), QStringLiteral("lbl_Status"));
  using K = TStatusKind;
  enum Op { Raise, Clear };
  const struct {
    Op Do;
    K Kind;
    const char* Text;
    const char* Shown;
    bool Failure;
  } steps[] = {
      {Raise, K::DeviceInfo, "cam: YUY2 640 x 480", "cam: YUY2 640 x 480", false},
      {Raise, K::SettingsFile, "settings moved", "settings moved", true},
      {Raise, K::DeviceInfo, "cam: I420 320 x 240", "settings moved", true},
      {Raise, K::Notice, "no browser", "no browser", false},
      {Raise, K::SourceError, "cam failed", "cam failed", true},
      {Raise, K::StageError, "stage failed", "cam failed", true},
      {Raise, K::CaptureRefusal, "refused", "cam failed", true},
      {Clear, K::SourceError, "", "stage failed", true},
      {Clear, K::StageError, "", "refused", true},
      {Raise, K::CaptureRefusal, "", "no browser", false},  // a start that succeeded
      {Clear, K::Notice, "", "settings moved", true},
      {Clear, K::SettingsFile, "", "cam: I420 320 x 240", false},
      {Clear, K::SettingsFile, "", "cam: I420 320 x 240", false},  // twice: no change
      {Clear, K::DeviceInfo, "", "", false},
  };
  int n = 0;
  for (const auto& step : steps) {
    if (step.Do == Raise)
      line.Raise(step.Kind, step.Text);
    else
      line.Clear(step.Kind);
    label->ensurePolished();
    EXPECT_EQ(label->text(), QString::fromLatin1(step.Shown)) << "step " << n;
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              step.Failure ? theme::kErrorText : theme::kText)
        << "step " << n;
    ++n;
  }
  EXPECT_FALSE(line.ShownKind().has_value());
}

// A pick whose open fails shows the reason and no settings button, and the next pick's device
// takes over the status line.
TEST(MainFormStatus, AFailedOpenShowsWhyAndNoSettingsButton) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  w.Cameras->AddSettingsDialog("Video Source", TzelVideoSettingsDialog::kImageSettings);
  w.Cameras->AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);
  w.Cameras->Unopenable = {1};
  auto* status = Child<QLabel>(window, "lbl_Status");
  PickDeviceWithMouse(window, 1);  // "Camera A"
  ASSERT_TRUE(Child(window, "btn_CaptureSource")->isVisible());

  PickDeviceWithMouse(window, 2);  // "Camera B"
  EXPECT_EQ(status->text(), QStringLiteral("Cameras: Camera B cannot be opened"));
  EXPECT_FALSE(Child(window, "btn_CaptureSource")->isVisible());
  EXPECT_FALSE(Child(window, "btn_CaptureFormat")->isVisible());
  EXPECT_EQ(window.Sources().OpenSource(), nullptr);
  EXPECT_EQ(w.Cameras->CurrentDevice(), -1);  // what it opened was closed again
  EXPECT_EQ(w.Cameras->CloseCalls.back(), 1);

  PickDeviceWithMouse(window, 5);  // "Screen 1"
  w.Screens->SetDeviceInfo("Screen 1, 640 x 480");
  w.Screens->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_EQ(status->text(), QStringLiteral("Screen 1: YUY2 64x48"));
  EXPECT_EQ(window.Sources().OpenSource(), w.Screens);
}

// The bottom bar names what arrives: a new format or size shows at once, whatever the source's
// own description says (here the format it was asked for, not the one arriving).
TEST(MainFormStatus, DeviceInformationFollowsTheArrivingFormat) {
  TScriptedWindow w;
  auto* status = Child<QLabel>(*w.Window, "lbl_Status");
  PickDeviceWithMouse(*w.Window, 1);
  w.Cameras->SetDeviceInfo("Camera A: YUY2 640 x 480, 30 fps");
  const struct {
    const char* Shown;
    ScriptedFrame Frame;
  } formats[] = {
      {"Camera A: YUY2 64x48", MakeYUY2Frame(64, 48, 100, 128, 128)},
      {"Camera A: I420 32x24", {32, 24, kFourCC_I420, std::vector<uint8_t>(32 * 24 * 3 / 2)}},
      {"Camera A: YUY2 320x240", MakeYUY2Frame(320, 240, 100, 128, 128)},
  };
  for (const auto& f : formats) {
    w.Cameras->Deliver(f.Frame);
    EXPECT_EQ(status->text(), QString::fromLatin1(f.Shown));
  }
}

// A refused recording is told until a capture starts; the device's description comes back.
TEST(MainFormStatus, ARefusedRecordingEndsWithTheNextSuccessfulCapture) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  const std::string blocker = w.Home.Temp / "not a folder";
  WriteBytes(blocker, "x");
  const auto setPath = [&](const std::string& path) {
    WhenDialogShows([path](QWidget* dialog) {
      auto* edit = Child<QLineEdit>(*dialog, "ed_CapturePath");
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromStdString(path));
      Click(Child(*dialog, "btn_OK"));
    });
    Click(Child(window, "btn_CaptureSettings"));
  };
  auto* status = Child<QLabel>(window, "lbl_Status");
  PickDeviceWithMouse(window, 1);
  w.Cameras->SetDeviceInfo("Camera A: YUY2 64 x 48");
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));

  setPath(blocker + "/captures");
  Click(Child(window, "btn_MotionCapturePlay"));
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("Cannot create the folder")))
      << status->text().toStdString();
  EXPECT_FALSE(window.Capture().SequenceRecording);

  setPath(w.Home.Temp / "captures");
  Click(Child(window, "btn_Capture"));
  EXPECT_EQ(status->text(), QStringLiteral("Camera A: YUY2 64x48"));
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_EQ(ListFolder(w.Home.Temp / "captures"), (std::vector<std::string>{"capture_0001.jpg"}));
}

// A stage error hides the device's description until the queue completes a frame again.
TEST(MainFormStatus, AStageErrorEndsWhenAFrameCompletes) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* status = Child<QLabel>(window, "lbl_Status");
  PickDeviceWithMouse(window, 1);
  w.Cameras->SetDeviceInfo("Camera A: YUY2 64 x 48");
  window.Processor().SetClock([]() -> TMonotonicMs { throw std::runtime_error("stage failed"); });
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
  EXPECT_TRUE(status->text().contains(QStringLiteral("stage failed")))
      << status->text().toStdString();
  window.Processor().SetClock(MonotonicNowMs);
  // The queue clears its error itself once a frame completes.
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
  EXPECT_EQ(status->text(), QStringLiteral("Camera A: YUY2 64x48"));
}

// The settings file's message is not replaced by the device's description.
TEST(MainFormStatus, TheUnreadableSettingsMessageStaysWhileADeviceRuns) {
  TTestHome home;
  WriteBytes(home.SettingsFolder + "/Orvista.xml", "<Orvista><CapturePath>");
  auto camera = std::make_unique<TNamedSource>("Cameras", std::vector<std::string>{"Camera A"});
  TNamedSource* cameras = camera.get();
  TzelSourceSet sources;
  sources.Add(std::move(camera));
  Tfrm_MainForm window(std::move(sources), home.Folders);
  ShowAndWait(window);
  auto* status = Child<QLabel>(window, "lbl_Status");
  const QString message = status->text();
  ASSERT_TRUE(message.contains(QStringLiteral("Orvista.xml.unreadable"))) << message.toStdString();
  PickDeviceWithMouse(window, 1);
  cameras->SetDeviceInfo("Camera A: YUY2 64 x 48");
  cameras->Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
  EXPECT_EQ(status->text(), message);
  EXPECT_TRUE(window.Status().IsRaised(TStatusKind::DeviceInfo));
}

// A message longer than the line is drawn cut with "…" at the line's width (beside a readout,
// and across the whole bar for a failure), and the pointer over it shows it whole.
TEST(StatusLine, ALongMessageEndsWithAnEllipsisAndShowsWholeInItsToolTip) {
  QWidget bar;
  TzelTheme::Apply(&bar);
  bar.resize(TStatusLine::kWideWidth + 16, 20);
  TStatusLine line(&bar);
  QLabel readout(QStringLiteral("cam 30 fps"), &bar);
  readout.setGeometry(TStatusLine::kSharedWidth + 16, 3, 400, 14);
  line.ShareBarWith(&readout);
  ShowAndWait(bar);
  bar.activateWindow();  // tool tips show over the active window
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
  QLabel* status = line.Label();
  const std::string info =
      "CCD Simulator: 1280 x 1024, 16-bit mono, exposures of 0.2 s, INDI server localhost:7624, "
      "frames of 2.5 MB";
  const struct {
    TStatusKind Kind;
    std::string Text;
    int Width;
  } cases[] = {{TStatusKind::DeviceInfo, info, TStatusLine::kSharedWidth},
               {TStatusKind::SourceError, "the camera failed: " + info + "; " + info,
                TStatusLine::kWideWidth}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    line.Raise(c.Kind, c.Text);
    const QString whole = QString::fromStdString(c.Text);
    ASSERT_EQ(status->width(), c.Width);
    EXPECT_EQ(status->text(), whole);
    EXPECT_EQ(status->toolTip(), whole);
    if (c.Kind == TStatusKind::DeviceInfo) {
      DayShot(&bar, "status-line");
      EXPECT_EQ(ColouredAtNight(&bar, "status-line"), "");
      TzelTheme::SetNightMode(false);
    }
    const QString shown = TStatusLine::ShownText(*status);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->width());
    // What the line draws is that text, as a label holding only it draws it.
    QLabel plain(shown, status->parentWidget());
    plain.setGeometry(status->geometry());
    TzelTheme::SetErrorLabel(&plain, TStatusLine::IsFailure(c.Kind));
    plain.show();
    EXPECT_EQ(Shot(status), Shot(&plain));
    plain.hide();
    // The pointer resting on the line shows the whole message.
    QTest::mouseMove(&bar, QPoint(bar.width() - 2, 1));
    QTest::mouseMove(status, QPoint(40, status->height() / 2));
    EXPECT_TRUE(WaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == whole; }));
    QToolTip::hideText();
    line.Clear(c.Kind);
  }
}

}  // namespace
}  // namespace orvista
