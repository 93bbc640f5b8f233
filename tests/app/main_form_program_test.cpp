// The main window over the program's own sources, made and wired as the program makes them: the
// camera drivers, the camera graph with the sky simulator registered, the desktop.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "app/device_list_box.h"
#include "app/program_sources.h"
#include "capture/dx_video_source.h"
#include "controls/gst_pin_dialog.h"
#include "controls/raw_decode_controls.h"
#include "image/fourcc.h"
#include "main_form_test_support.h"
#include "record_test_support.h"
#include "test_cameras.h"
#include "theme/flat_button.h"

namespace orvista {
namespace {

using namespace test;

TEST(MainFormProgram, TheSkySimulatorListsUnderTheCameraGraphAndFramesFlow) {
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int cameras = box->findText(QStringLiteral("\tVideo For Windows"));
  const int graph = box->findText(QStringLiteral("\tDirectX Video Acquisition"));
  const int sky = box->findText(QStringLiteral("Orvista Sky Simulator"));
  const int desktop = box->findText(QStringLiteral("\tDesktop Video Acquisition"));
  EXPECT_EQ(cameras, 0);
  ASSERT_GT(graph, cameras);
  ASSERT_GT(sky, graph);
  ASSERT_GT(desktop, sky);
  EXPECT_EQ(box->itemText(desktop + 1), QStringLiteral("Desktop Window"));

  PickDeviceWithMouse(window, sky);
  const TzelAbstractVideoAquisitionLayer& graphSource = window.Sources().At(box->Source(sky));
  EXPECT_EQ(&graphSource, window.Sources().OpenSource());
  EXPECT_EQ(graphSource.CurrentDevice(), box->Device(sky));
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 3; }, 10000));
  EXPECT_EQ(window.Processor().Screen().size(),
            QSize(window.Processor().FrameWidth(), window.Processor().FrameHeight()));
  // The simulator states its formats: the format button leads to the camera graph's dialog.
  EXPECT_TRUE(Child(window, "btn_CaptureFormat")->isVisible());

  // Picking the desktop stops the camera graph.
  PickDeviceWithMouse(window, desktop + 1);
  EXPECT_EQ(graphSource.CurrentDevice(), -1);
  EXPECT_EQ(window.Sources().OpenSource(), &window.Sources().At(box->Source(desktop + 1)));
}

// A user with a raw colour camera: picks the sky simulator, chooses its 16-bit BGGR mosaic and
// edge-aware debayering in "Video Capture Pin", and sees the planet in colour (no format error);
// the debayering choice is the queue's and the settings'.
TEST(MainFormProgram, TheSkySimulatorsBayerFramesShowInColour) {
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  PickDeviceWithMouse(window, box->findText(QStringLiteral("Orvista Sky Simulator")));
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 1; }, 10000));
  bool chosen = false;
  WhenDialogShows([&](QWidget* dialog) {
    auto* pin = dynamic_cast<Tfrm_VideoCapturePinDLG*>(dialog);
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(pin->pnl_RawDecode, nullptr);
    const auto rows = pin->lst_Formats->findItems(QStringLiteral("BG16 16-bit  640 x 480  30 fps"),
                                                  Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(pin->lst_Formats->viewport(), Qt::LeftButton, {},
                      pin->lst_Formats->visualItemRect(rows.front()).center());
    pin->pnl_RawDecode->cb_Debayer->setFocus();
    QTest::keyClick(pin->pnl_RawDecode->cb_Debayer, Qt::Key_Down);
    chosen = pin->pnl_RawDecode->cb_Debayer->currentText() == QStringLiteral("Edge-aware");
    Click(pin->btn_OK);
  });
  Click(Child(window, "btn_CaptureFormat"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(window.Processor().RawDecodeOptions().Debayer, TDebayerMethod::EdgeAware);
  EXPECT_EQ(window.Settings().DebayerMethod, kDebayerEdgeAware);
  const uint64_t before = window.Processor().FrameCount();
  auto* status = Child<QLabel>(window, "lbl_Status");
  ASSERT_TRUE(WaitFor(
      [&] {
        return window.Processor().FrameCount() >= before + 3 &&
               status->text().contains(QStringLiteral("BG16"));
      },
      20000))
      << status->text().toStdString();
  EXPECT_FALSE(Child<QLabel>(window, "lbl_CaptureError")->isVisible())
      << Child<QLabel>(window, "lbl_CaptureError")->text().toStdString();
  // The planet in the middle is a warm colour: red well above blue, as rendered (a mosaic shown
  // as it is, or grey, would not be).
  const TRGBTexture& shown = window.Processor().DisplayFrame();
  ASSERT_EQ(shown.Width(), 640);
  int warm = 0;
  for (int y = 230; y < 250; ++y) {
    for (int x = 310; x < 330; ++x) {
      const uint32_t p = shown.GetPixel(x, y);
      warm += static_cast<int>((p >> 16) & 0xFF) > static_cast<int>(p & 0xFF) + 12;
    }
  }
  EXPECT_GT(warm, 300) << "of 400";
}

// What a new user does: picks the sky simulator, chooses SER video of camera frames in the
// capture settings with a frame limit, presses record; the recording ends by itself with every
// frame of the camera's stream (the camera graph's streaming thread through the tap), and
// siril-cli opens and stacks the file.
TEST(MainFormProgram, TheSkySimulatorRecordsSerVideoThatSirilStacks) {
  namespace rt = record::test;
  TTestHome home;
  const std::string folder = home.Temp / "captures";
  std::filesystem::create_directories(folder);
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  WhenDialogShows([&](QWidget* dialog) {
    auto* edit = Child<QLineEdit>(*dialog, "ed_CapturePath");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(folder));
    auto* kind = Child<QComboBox>(*dialog, "cb_RecordingKind");
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Home);
    QTest::keyClick(kind, Qt::Key_Down);  // "SER video: camera frames"
    auto* frames = Child<QSpinBox>(*dialog, "ed_RecordFrameLimit");
    frames->setFocus();
    QTest::keyClick(frames, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(frames, QStringLiteral("45"));
    Click(Child(*dialog, "btn_OK"));
  });
  Click(Child(window, "btn_CaptureSettings"));
  ASSERT_EQ(window.Settings().RecordingKind, kRecordingSerCameraFrames);

  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  PickDeviceWithMouse(window, box->findText(QStringLiteral("Orvista Sky Simulator")));
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 2; }, 10000));
  Click(Child(window, "btn_MotionCapturePlay"));
  auto* readout = Child<QLabel>(window, "lbl_RecordingReadout");
  ASSERT_TRUE(readout->isVisible()) << Child<QLabel>(window, "lbl_Status")->text().toStdString();
  // 45 frames at the simulator's 30 a second; the window ends the recording at the limit.
  ASSERT_TRUE(WaitFor([&] { return !readout->isVisible(); }, 20000));
  const QString status = Child<QLabel>(window, "lbl_Status")->text();
  EXPECT_TRUE(status.contains(QStringLiteral("45 frames"))) << status.toStdString();
  EXPECT_TRUE(Child(window, "btn_MotionCapturePlay")->isVisible());

  const std::string path = rt::OnlySerFile(folder);
  EXPECT_NE(path.find("_Orvista-Sky-Simulator.ser"), std::string::npos) << path;
  const rt::TSerFile file = rt::ReadSerFile(path);
  EXPECT_EQ(file.Count, 45);
  EXPECT_EQ(file.ColorId, 101);  // YUY2 is recorded as decoded BGR
  EXPECT_TRUE(file.TrailerExact);
  const rt::TSirilReport siril = rt::RunSiril(path, home.Temp / "siril");
  ASSERT_TRUE(siril.Ran) << siril.Log;
  EXPECT_EQ(siril.FrameCount, 45) << siril.Log;
  EXPECT_EQ(siril.Width, 640);
  EXPECT_EQ(siril.Height, 480);
  EXPECT_TRUE(siril.Stacked) << siril.Log;
}

// The status line's device text names what arrives, as the rate readout does: after every switch
// of the sky simulator's format and size, both name the new format code and size of the frames
// the queue receives (not the source's description of its pin format).
TEST(MainFormProgram, TheDeviceTextAndTheReadoutNameTheFormatArriving) {
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int sky = box->findText(QStringLiteral("Orvista Sky Simulator"));
  ASSERT_GE(sky, 0);
  PickDeviceWithMouse(window, sky);
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 1; }, 10000));
  auto& graph = dynamic_cast<TzelDXVideoAquisitionLayer&>(window.Sources().At(box->Source(sky)));
  auto* status = Child<QLabel>(window, "lbl_Status");
  auto* rates = Child<QLabel>(window, "lbl_Rates");
  const struct {
    uint32_t FourCC;
    int Width, Height;
    const char* Text;
  } cases[] = {
      {MakeFourCC('I', '4', '2', '0'), 1280, 720, "I420 1280x720"},
      {MakeFourCC('Y', 'U', 'Y', '2'), 1920, 1080, "YUY2 1920x1080"},
      {kFourCC_Y16, 640, 480, "Y16 640x480"},
      {kFourCC_NV12, 1280, 720, "NV12 1280x720"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    graph.SetPinDialog(
        [&](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
          chosen = -1;
          for (size_t i = 0; i < formats.size() && chosen < 0; ++i)
            if (formats[i].FourCC == c.FourCC && formats[i].Width == c.Width &&
                formats[i].Height == c.Height)
              chosen = static_cast<int32_t>(i);
          return chosen >= 0;
        });
    graph.ShowSettingsDialogByName("Video Capture Pin");
    ASSERT_TRUE(graph.Running());
    const QString arriving = QStringLiteral("Orvista Sky Simulator: ") + QLatin1String(c.Text);
    ASSERT_TRUE(WaitFor([&] { return status->text() == arriving; }, 10000))
        << status->text().toStdString() << " / source: " << graph.DeviceInfo();
    ASSERT_TRUE(WaitFor([&] { return rates->text().startsWith(QLatin1String(c.Text)); }, 5000))
        << rates->text().toStdString();
    EXPECT_EQ(window.Processor().DisplayFrame().Width(), c.Width);
  }
}

// The sky simulator at 640 x 480 and 1000 frames a second, far faster than the 20 ms delivery to
// the queue: the readout shows the camera's real rate above the processed one, and every frame
// that arrived since the pick is accounted for: processed, dropped while the queue was busy, or
// discarded by the source's hand-off (one more may have waited when the device closed).
TEST(MainFormProgram, RatesAndDropsUnderASourceFasterThanTheQueue) {
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int sky = box->findText(QStringLiteral("Orvista Sky Simulator"));
  PickDeviceWithMouse(window, sky);
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 2; }, 10000));
  auto& graph = dynamic_cast<TzelDXVideoAquisitionLayer&>(window.Sources().At(box->Source(sky)));
  std::vector<std::string> offered;
  graph.SetPinDialog([&](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
    chosen = -1;
    for (size_t i = 0; i < formats.size(); ++i) {
      offered.push_back(formats[i].Label());
      if (formats[i].Width == 640 && formats[i].FourCC == MakeFourCC('Y', 'U', 'Y', '2') &&
          formats[i].FpsNum == 1000 && formats[i].FpsDen == 1)
        chosen = static_cast<int32_t>(i);
    }
    return chosen >= 0;
  });
  graph.ShowSettingsDialogByName("Video Capture Pin");
  ASSERT_TRUE(graph.Running()) << testing::PrintToString(offered);

  const TRateMeter& meter = window.RateMeter();
  ASSERT_TRUE(WaitFor(
      [&] { return meter.ProcessedFps() > 0 && meter.CameraFps() > 3 * meter.ProcessedFps(); },
      15000))
      << meter.CameraFps() << " " << meter.ProcessedFps();
  EXPECT_LE(meter.ProcessedFps(), 1000.0 / TzelDXVideoAquisitionLayer::kDeliveryIntervalMs + 5);
  auto* rates = Child<QLabel>(window, "lbl_Rates");
  EXPECT_TRUE(rates->isVisible());
  EXPECT_TRUE(rates->text().startsWith(QStringLiteral("YUY2 640x480 | cam ")))
      << rates->text().toStdString();

  // Stopped, nothing arrives any more; the next readings see the final counts.
  graph.Stop();
  QTest::qWait(2 * Tfrm_MainForm::kRateReadoutMs);
  const TRateCounters since = meter.SinceReset();
  EXPECT_GT(since.HandOff, 0u);
  EXPECT_EQ(since.Processed, window.Processor().FrameCount());
  EXPECT_EQ(since.QueueBusy, window.Processor().BusyDropCount());
  const uint64_t accounted = since.Processed + since.QueueBusy + since.HandOff;
  EXPECT_GE(since.Arrived, accounted);
  EXPECT_LE(since.Arrived - accounted, 1u);
  EXPECT_TRUE(rates->text().contains(QStringLiteral("hand-off %1,").arg(since.HandOff)))
      << rates->text().toStdString();
}

// The camera graph's test cameras, listed by the program's own camera-graph source.
class MainFormCameraGraph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testcams::RegisterTestCameraProvider(); }
  void TearDown() override { testcams::ClearTestCameras(); }
  static std::string Caps(int w, int h) {
    return "video/x-raw,format=YUY2,width=" + std::to_string(w) + ",height=" + std::to_string(h) +
           ",framerate=30/1";
  }
};

// A camera whose open fails after one that ran: no settings button is left of either, the
// status line says why, and the next device's description is not overwritten by the failed one.
TEST_F(MainFormCameraGraph, AFailedOpenLeavesNoButtonsAndDoesNotStayOpen) {
  testcams::AddTestCamera({"Dx Good", Caps(64, 48)});
  testcams::AddTestCamera({"Dx Gone", Caps(64, 48)});
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  auto* status = Child<QLabel>(window, "lbl_Status");
  const int good = box->findText(QStringLiteral("Dx Good"));
  const int gone = box->findText(QStringLiteral("Dx Gone"));
  const int desktop = box->findText(QStringLiteral("Desktop Window"));
  ASSERT_GE(good, 0);
  ASSERT_GE(gone, 0);
  ASSERT_GE(desktop, 0);
  const TzelAbstractVideoAquisitionLayer& graph = window.Sources().At(box->Source(good));

  PickDeviceWithMouse(window, good);
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 1; }, 10000));
  EXPECT_TRUE(Child(window, "btn_CaptureSource")->isVisible());
  EXPECT_TRUE(Child(window, "btn_CaptureFormat")->isVisible());

  testcams::RemoveTestCamera("Dx Gone");
  PickDeviceWithMouse(window, gone);
  EXPECT_FALSE(Child(window, "btn_CaptureSource")->isVisible());
  EXPECT_FALSE(Child(window, "btn_CaptureFormat")->isVisible());
  EXPECT_EQ(status->text(),
            QStringLiteral("DirectX Video Acquisition: Dx Gone is not connected any more"));
  EXPECT_EQ(graph.CurrentDevice(), -1);

  PickDeviceWithMouse(window, desktop);
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 1; }, 10000));
  EXPECT_EQ(graph.CurrentDevice(), -1);
  ASSERT_NE(window.Sources().OpenSource(), nullptr);
  // The line names the device and what arrives from it, as the rate readout does.
  const QString text = status->text();
  ASSERT_TRUE(text.startsWith(QStringLiteral("Desktop Window: "))) << text.toStdString();
  EXPECT_TRUE(Child<QLabel>(window, "lbl_Rates")->text().startsWith(text.mid(16) + " | "))
      << text.toStdString();
}

// The two property pages open owned by the preview panel, at (30, 30) of it.
TEST_F(MainFormCameraGraph, PropertyPagesOpenOnThePreviewPanel) {
  testcams::AddTestCamera({"Dx Pages", Caps(64, 48) + ";" + Caps(32, 24)});
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int pages = box->findText(QStringLiteral("Dx Pages"));
  ASSERT_GE(pages, 0);
  PickDeviceWithMouse(window, pages);
  QWidget* preview = Child(window, "pnl_Capture");
  for (const char* button : {"btn_CaptureSource", "btn_CaptureFormat"}) {
    QWidget* parent = nullptr;
    QPoint at(-1, -1);
    QString name;
    WhenDialogShows([&](QWidget* dialog) {
      parent = dialog->parentWidget();
      at = dialog->frameGeometry().topLeft();
      name = dialog->windowTitle();
      static_cast<QDialog*>(dialog)->reject();
    });
    Click(Child(window, button));
    EXPECT_EQ(parent, preview) << button;
    EXPECT_EQ(at, preview->mapToGlobal(QPoint(kPropertyPageX, kPropertyPageY)))
        << button << " " << name.toStdString() << " at " << at.x() << "," << at.y();
  }
}

}  // namespace
}  // namespace orvista
