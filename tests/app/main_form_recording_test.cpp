// SER recording from the main window's record buttons over scripted sources: camera frames
// pushed through the frame tap from a thread of the test (as a device thread does), processed
// frames from the queue, the readout while it runs, limits, refused starts, a device that
// changes its frames or goes away, and the repair of a cut file at start-up. Files are read back
// field by field and by siril-cli.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/screen_widgets.h"
#include "main_form_test_support.h"
#include "record/ser_format.h"
#include "record_test_support.h"

namespace orvista {
namespace {

using namespace test;
namespace rt = record::test;
namespace fs = std::filesystem;

// The window with its tap binding in the test's hands: the tap the window sets is what the
// test's "device thread" calls, the lost-frame count what the test says.
struct TRecordingWindow : TScriptedWindow {
  std::atomic<TzelFrameTap*> Tap{nullptr};
  std::atomic<uint64_t> Lost{0};
  std::vector<bool> TapCalls;  // true: set, false: unset
  std::string Folder = Home.Temp / "captures";

  TRecordingWindow() {
    fs::create_directories(Folder);
    Window->SetSourceFrameTap = [this](TzelFrameTap* tap) {
      Tap.store(tap);
      TapCalls.push_back(tap != nullptr);
    };
    Window->SourceLostFrames = [this] { return Lost.load(); };
  }

  // The capture settings dialog with real keys: folder, kind, limits.
  void Choose(int kind, int frames = 0, int seconds = 0, const std::string& folder = "") {
    const std::string path = folder.empty() ? Folder : folder;
    WhenDialogShows([&](QWidget* dialog) {
      auto* edit = Child<QLineEdit>(*dialog, "ed_CapturePath");
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromStdString(path));
      auto* combo = Child<QComboBox>(*dialog, "cb_RecordingKind");
      combo->setFocus();
      QTest::keyClick(combo, Qt::Key_Home);
      for (int i = 0; i < kind; ++i) QTest::keyClick(combo, Qt::Key_Down);
      for (auto [name, value] : {std::pair{"ed_RecordFrameLimit", frames},
                                 std::pair{"ed_RecordSecondsLimit", seconds}}) {
        auto* box = Child<QSpinBox>(*dialog, name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::number(value));
      }
      Click(Child(*dialog, "btn_OK"));
    });
    Click(Child(*Window, "btn_CaptureSettings"));
    ASSERT_EQ(Window->Settings().RecordingKind, kind);
  }

  void OpenCameraA() {
    QWidget* box = Child(*Window, "cb_Devices");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(Cameras->CurrentDevice(), 0);
  }

  QString Status() const { return Child<QLabel>(*Window, "lbl_Status")->text(); }
  QString Readout() const { return Child<QLabel>(*Window, "lbl_RecordingReadout")->text(); }
  bool Recording() const {
    return Child<TRecordIndicator>(*Window, "shp_Record")->Fill() == TRecordIndicator::kRecording &&
           Child(*Window, "btn_MotionCaptureStop")->isVisible() &&
           !Child(*Window, "btn_MotionCapturePlay")->isVisible();
  }
  bool Idle() const {
    return Child<TRecordIndicator>(*Window, "shp_Record")->Fill() == TRecordIndicator::kIdle &&
           !Child(*Window, "btn_MotionCaptureStop")->isVisible() &&
           Child(*Window, "btn_MotionCapturePlay")->isVisible() &&
           !Child(*Window, "lbl_RecordingReadout")->isVisible() && !Window->SerRecording();
  }
};

std::string Yuy2(int32_t w, int32_t h, uint8_t seed) {
  std::string s(static_cast<size_t>(w) * h * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char>(i % 2 ? 128 : 16 + (i + seed) % 200);
  return s;
}

// Calls the tap from a thread of its own, as a device thread does, n frames.
void PushFromThread(TRecordingWindow& w, int32_t width, int32_t height, int n, uint8_t seed = 0) {
  std::thread device([&] {
    const std::string bytes = Yuy2(width, height, seed);
    const int64_t start = TapTicksNowUtc();
    for (int i = 0; i < n; ++i) {
      TzelTapFrame f;
      f.Width = width;
      f.Height = height;
      f.FourCC = MakeFourCC('Y', 'U', 'Y', '2');
      f.Data = reinterpret_cast<const uint8_t*>(bytes.data());
      f.Size = bytes.size();
      f.UtcTicks = start + i * int64_t{100000};  // as a camera at 100 frames a second
      if (TzelFrameTap* tap = w.Tap.load()) tap->TakeFrame(f);
    }
  });
  device.join();
}

TEST(MainFormRecording, CameraFramesFromTheDeviceThreadAreRecordedAndSirilReadsThem) {
  TRecordingWindow w;
  w.Choose(kRecordingSerCameraFrames);
  w.OpenCameraA();
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 120, 128, 128));  // the format the window sees
  Click(Child(*w.Window, "btn_MotionCapturePlay"));
  ASSERT_NE(w.Tap.load(), nullptr) << w.Status().toStdString();
  EXPECT_TRUE(w.Recording());
  EXPECT_TRUE(Child(*w.Window, "lbl_RecordingReadout")->isVisible());

  PushFromThread(w, 64, 48, 40);
  w.Lost = 3;  // the source lost three before its tap
  ASSERT_TRUE(WaitFor([&] { return w.Readout().contains(QStringLiteral(" 40 frames")); }))
      << w.Readout().toStdString();
  ASSERT_TRUE(WaitFor([&] { return w.Readout().contains(QStringLiteral("3 at the source")); }))
      << w.Readout().toStdString();
  EXPECT_TRUE(w.Readout().contains(QStringLiteral("0 ring full")));
  // The camera's rate from the frames' arrival times, not from the readout's clock.
  EXPECT_TRUE(w.Readout().contains(QStringLiteral("100.0 fps"))) << w.Readout().toStdString();
  EXPECT_TRUE(w.Readout().contains(QStringLiteral("GB free")) ||
              w.Readout().contains(QStringLiteral("MB free")));
  // The camera's frames keep going to the queue as before.
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 120, 128, 128));
  if (const QByteArray dir = qgetenv("RECORDING_SCREENSHOT_DIR"); !dir.isEmpty())
    w.Window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/recording_readout.png"));

  Click(Child(*w.Window, "btn_MotionCaptureStop"));
  EXPECT_TRUE(w.Idle());
  EXPECT_EQ(w.TapCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(w.Status(), QStringLiteral("Recording stopped (40 frames written)"));
  const std::string path = rt::OnlySerFile(w.Folder);
  EXPECT_NE(path.find("_Camera-A.ser"), std::string::npos) << path;
  const rt::TSerFile file = rt::ReadSerFile(path);
  EXPECT_EQ(file.Count, 40);
  EXPECT_EQ(file.ColorId, 101);
  EXPECT_EQ(file.Instrument, "Camera A");  // no SER text set: the device's name
  EXPECT_TRUE(file.TrailerExact);
  const rt::TSirilReport siril = rt::RunSiril(path, w.Home.Temp / "siril");
  ASSERT_TRUE(siril.Ran) << siril.Log;
  EXPECT_EQ(siril.FrameCount, 40) << siril.Log;
  EXPECT_EQ(siril.Width, 64);
  EXPECT_EQ(siril.Height, 48);
  EXPECT_TRUE(siril.Stacked) << siril.Log;
}

TEST(MainFormRecording, ProcessedFramesRecordThePictureAsShown) {
  TRecordingWindow w;
  w.Choose(kRecordingSerProcessedFrames);
  w.OpenCameraA();
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 60, 128, 128));
  Click(Child(*w.Window, "btn_MotionCapturePlay"));
  ASSERT_TRUE(w.Recording()) << w.Status().toStdString();
  EXPECT_EQ(w.Tap.load(), nullptr);  // the device's own frames are not wanted
  for (uint8_t y : {40, 120, 200}) w.Cameras->Deliver(MakeYUY2Frame(64, 48, y, 128, 128));
  const QImage last = w.Window->Processor().Screen().copy();
  Click(Child(*w.Window, "btn_MotionCaptureStop"));
  EXPECT_TRUE(w.Idle());
  const rt::TSerFile file = rt::ReadSerFile(rt::OnlySerFile(w.Folder));
  ASSERT_EQ(file.Count, 3);
  EXPECT_EQ(file.Width, last.width());
  EXPECT_EQ(file.Height, last.height());
  std::string expected;
  for (int y = 0; y < last.height(); ++y)
    for (int x = 0; x < last.width(); ++x) {
      const QRgb p = last.pixel(x, y);
      expected +=
          {static_cast<char>(qBlue(p)), static_cast<char>(qGreen(p)), static_cast<char>(qRed(p))};
    }
  EXPECT_EQ(file.Frames[2], expected);
  EXPECT_NE(file.Frames[0], file.Frames[2]);
}

// A limit ends the recording by itself: the buttons and the indicator follow within a readout
// period and a notice says why.
TEST(MainFormRecording, ALimitStopsTheRecordingWithANotice) {
  struct TCase {
    int Frames, Seconds, Pushed, Written;
    const char* Says;
  };
  const TCase cases[] = {{10, 0, 25, 10, "the limit of 10 frames was reached"},
                         {0, 1, 6, 6, "the limit of 1 s was reached"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Says);
    TRecordingWindow w;
    w.Choose(kRecordingSerCameraFrames, c.Frames, c.Seconds);
    w.OpenCameraA();
    w.Cameras->Deliver(MakeYUY2Frame(32, 16, 120, 128, 128));
    Click(Child(*w.Window, "btn_MotionCapturePlay"));
    ASSERT_TRUE(w.Recording()) << w.Status().toStdString();
    PushFromThread(w, 32, 16, c.Pushed);
    ASSERT_TRUE(WaitFor([&] { return w.Idle(); }));
    EXPECT_EQ(w.Tap.load(), nullptr);
    EXPECT_TRUE(w.Status().contains(QString::fromLatin1(c.Says))) << w.Status().toStdString();
    EXPECT_EQ(w.Window->Status().ShownKind(), TStatusKind::Notice);
    EXPECT_EQ(rt::ReadSerFile(rt::OnlySerFile(w.Folder)).Count, c.Written);
  }
}

TEST(MainFormRecording, RefusedStartsSayWhyAndRecordNothing) {
  struct TCase {
    const char* Name;
    int Kind;
    bool Open, Frame, Bound;
    std::string Folder;
    const char* Says;
  };
  TTempFolder scratch;
  const TCase cases[] = {
      {"missing folder", kRecordingSerCameraFrames, true, true, true, scratch / "gone",
       "No such file or directory"},
      {"read-only folder", kRecordingSerProcessedFrames, true, true, true, "/sys",
       "Permission denied"},
      {"no frame yet", kRecordingSerCameraFrames, true, false, true, "", "no frame has arrived"},
      {"no device", kRecordingSerCameraFrames, false, false, true, "", "no device is open"},
      {"source without a tap", kRecordingSerCameraFrames, true, true, false, "",
       "does not hand them on"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingWindow w;
    if (!c.Bound) w.Window->SetSourceFrameTap = nullptr;
    w.Choose(c.Kind, 0, 0, c.Folder);
    if (c.Open) w.OpenCameraA();
    if (c.Frame) w.Cameras->Deliver(MakeYUY2Frame(32, 16, 120, 128, 128));
    Click(Child(*w.Window, "btn_MotionCapturePlay"));
    EXPECT_TRUE(w.Status().contains(QString::fromLatin1(c.Says))) << w.Status().toStdString();
    EXPECT_EQ(w.Window->Status().ShownKind(), TStatusKind::CaptureRefusal);
    EXPECT_TRUE(w.Idle());
    EXPECT_EQ(w.Tap.load(), nullptr);
    EXPECT_TRUE(ListFolder(w.Folder).empty());
  }
}

// The device changes its frame size or goes away while recording: the recording stops, the file
// keeps every frame before, and no new file is started by the frames that follow.
TEST(MainFormRecording, ADeviceThatChangesOrGoesAwayEndsTheRecordingWithAValidFile) {
  struct TCase {
    const char* Name;
    std::function<void(TRecordingWindow&)> Event;
    const char* Says;
  };
  const TCase cases[] = {
      {"size change", [](TRecordingWindow& w) { PushFromThread(w, 48, 16, 5); },
       "changed from 32 x 16 YUY2 to 48 x 16 YUY2"},
      {"device stopped",
       [](TRecordingWindow& w) {
         w.Cameras->RunEntry([] { throw std::runtime_error("unplugged"); });
         w.Cameras->Stop();
       },
       "Recording stopped: "},
      {"another device picked",
       [](TRecordingWindow& w) {
         QWidget* box = Child(*w.Window, "cb_Devices");
         QTest::keyClick(box, Qt::Key_Down);
       },
       "another device was picked"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingWindow w;
    w.Choose(kRecordingSerCameraFrames);
    w.OpenCameraA();
    w.Cameras->Deliver(MakeYUY2Frame(32, 16, 120, 128, 128));
    Click(Child(*w.Window, "btn_MotionCapturePlay"));
    ASSERT_TRUE(w.Recording()) << w.Status().toStdString();
    PushFromThread(w, 32, 16, 7);
    c.Event(w);
    ASSERT_TRUE(WaitFor([&] { return w.Idle(); })) << w.Status().toStdString();
    EXPECT_EQ(w.Tap.load(), nullptr);
    const std::string message = w.Window->Status().ShownKind() == TStatusKind::SourceError
                                    ? "(the source's error is shown above it)"
                                    : w.Status().toStdString();
    if (w.Window->Status().ShownKind() != TStatusKind::SourceError) {
      EXPECT_NE(message.find(c.Says), std::string::npos) << message;
      EXPECT_NE(message.find("(7 frames written)"), std::string::npos) << message;
    }
    EXPECT_TRUE(w.Window->Status().IsRaised(TStatusKind::CaptureRefusal));
    PushFromThread(w, 32, 16, 3);
    const rt::TSerFile file = rt::ReadSerFile(rt::OnlySerFile(w.Folder));
    EXPECT_EQ(file.Count, 7);
    EXPECT_TRUE(file.TrailerExact);
  }
}

// A recording cut short by a crash (count 0, a partial last frame) is mended at start-up and
// the status line says so.
TEST(MainFormRecording, StartUpRepairsRecordingsCutShortInTheCaptureFolder) {
  TTestHome home;
  const std::string folder = home.Temp / "captures";
  fs::create_directories(folder);
  WriteBytes(home.SettingsFolder + "/Orvista.xml",
             "<Orvista><CapturePath>" + folder + "</CapturePath></Orvista>");
  record::TSerHeader h;
  h.Width = 4;
  h.Height = 2;
  const auto header = record::EncodeSerHeader(h);
  rt::WriteBytes(folder + "/cut.ser",
                 std::string(header.begin(), header.end()) + std::string(8 * 2 + 5, 'x'));
  TzelSourceSet none;
  Tfrm_MainForm window(std::move(none), home.Folders);
  ShowAndWait(window);
  EXPECT_EQ(Child<QLabel>(window, "lbl_Status")->text(),
            QStringLiteral("Repaired recordings cut short: cut.ser (2 frames)"));
  const rt::TSerFile file = rt::ReadSerFile(folder + "/cut.ser");
  EXPECT_EQ(file.Count, 2);
  EXPECT_EQ(file.Size, record::kSerHeaderBytes + 16);
}

// The program's --repair command mends one file without a window and says what it did.
TEST(RepairCommand, MendsACutFileAndReportsFailures) {
  rt::TTempFolder dir;
  record::TSerHeader h;
  h.Width = 4;
  h.Height = 2;
  const auto header = record::EncodeSerHeader(h);
  rt::WriteBytes(dir / "cut.ser", std::string(header.begin(), header.end()) + std::string(21, 'x'));
  const auto run = [](const std::string& path) {
    const std::string command = std::string(ORVISTA_PROGRAM) + " --repair '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int status = ::pclose(pipe);
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  };
  struct TCase {
    std::string Path;
    int Exit;
    std::string Says;
  };
  const TCase cases[] = {
      {dir / "cut.ser", 0, "Repaired \"" + dir / "cut.ser" + "\": 2 frames, 5 bytes cut off\n"},
      {dir / "cut.ser", 0, "\"" + dir / "cut.ser" + "\" needs no repair: 2 frames\n"},
      {dir / "missing.ser", 1, "No such file or directory"},
  };
  for (const TCase& c : cases) {
    const auto [exit, out] = run(c.Path);
    EXPECT_EQ(exit, c.Exit) << out;
    EXPECT_NE(out.find(c.Says), std::string::npos) << out;
  }
  EXPECT_EQ(rt::ReadSerFile(dir / "cut.ser").Count, 2);
}

}  // namespace
}  // namespace orvista
