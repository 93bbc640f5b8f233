// The device list's "INDI server host:port..." entry over a running INDI camera: it is an action,
// not a device, so the server dialog opens while the camera (and its recording) runs on, and after
// Cancel or OK the list shows the camera again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "app/device_list_box.h"
#include "app/program_sources.h"
#include "app/screen_widgets.h"
#include "indi_test_server.h"
#include "main_form_test_support.h"
#include "output/orvista_settings.h"

namespace orvista {
namespace {

using namespace test;

TEST(MainFormIndiServer, TheServerEntryKeepsTheRunningCameraAndItsRecording) {
  indi::test::TIndiTestServer server;
  ASSERT_TRUE(server.Running()) << server.Failure();
  TTestHome home;
  TOrvistaSettings settings = DefaultSettings(home.Folders);
  settings.IndiServerHost = "localhost";
  settings.IndiServerPort = server.Port();
  SaveSettings(SettingsFilePath(SettingsFolder(home.Folders)), settings);
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int camera = box->findText(QStringLiteral("CCD Simulator"));
  ASSERT_GT(camera, 0);
  PickDeviceWithMouse(window, camera);
  const TzelAbstractVideoAquisitionLayer* open = window.Sources().OpenSource();
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 2; }, 20000));
  Click(Child(window, "btn_MotionCapturePlay"));
  auto recording = [&] {
    return Child<TRecordIndicator>(window, "shp_Record")->Fill() == TRecordIndicator::kRecording;
  };
  ASSERT_TRUE(recording()) << Child<QLabel>(window, "lbl_Status")->text().toStdString();

  // Cancel, then OK with another port: neither touches the camera.
  const struct {
    const char* Button;
    int Port;
    std::string Status;
  } cases[] = {
      {"btn_Cancel", server.Port(),
       "INDI Camera Acquisition: the INDI server stays localhost:" + std::to_string(server.Port())},
      {"btn_OK", server.Port() + 1,
       "INDI Camera Acquisition: the INDI server is now localhost:" +
           std::to_string(server.Port() + 1) + ": press the refresh button to list its cameras"},
  };
  for (const auto& c : cases) {
    const int entry =
        box->findText(QStringLiteral("INDI server localhost:%1...").arg(server.Port()));
    ASSERT_EQ(entry, camera + 1);
    bool shown = false;
    WhenDialogShows([&](QWidget* dialog) {
      shown = true;
      auto* port = Child<QSpinBox>(*dialog, "sp_Port");
      port->setValue(c.Port);
      Click(Child(*dialog, c.Button));
    });
    // The entry below the camera, picked with the keys.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return shown && !QApplication::activeModalWidget(); }))
        << shown << " " << box->currentIndex() << " " << entry << " "
        << Child<QLabel>(window, "lbl_Status")->text().toStdString();
    EXPECT_EQ(window.Sources().OpenSource(), open) << c.Button;
    EXPECT_EQ(box->currentIndex(), camera) << c.Button;
    EXPECT_TRUE(Child<QWidget>(window, "btn_CaptureFormat")->isVisible()) << c.Button;
    EXPECT_TRUE(recording()) << c.Button;
    EXPECT_EQ(Child<QLabel>(window, "lbl_Status")->text().toStdString(), c.Status);
    // A notice, not a failure: the rate readout keeps its half of the bar beside it.
    EXPECT_TRUE(Child<QWidget>(window, "lbl_Rates")->isVisible()) << c.Button;
    const uint64_t frames = window.Processor().FrameCount();
    EXPECT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= frames + 2; }, 20000))
        << c.Button;
  }
  EXPECT_EQ(window.Settings().IndiServerPort, server.Port() + 1);
}

TEST(MainFormIndiServer, TheFrameFormatDialogSetsThe16BitShiftAtOnceAndTheSettingsKeepIt) {
  indi::test::TIndiTestServer server;
  ASSERT_TRUE(server.Running()) << server.Failure();
  TTestHome home;
  TOrvistaSettings settings = DefaultSettings(home.Folders);
  settings.IndiServerHost = "localhost";
  settings.IndiServerPort = server.Port();
  SaveSettings(SettingsFilePath(SettingsFolder(home.Folders)), settings);
  {
    Tfrm_MainForm window(CreateProgramSources(), home.Folders);
    ShowAndWait(window);
    auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
    PickDeviceWithMouse(window, box->findText(QStringLiteral("CCD Simulator")));
    ASSERT_NE(window.Sources().OpenSource(), nullptr);
    ASSERT_EQ(window.Processor().RawDecodeOptions().Shift16, 8);
    bool ran = false;
    WhenDialogShows([&](QWidget* dialog) {
      ran = true;
      EXPECT_NE(dialog->windowTitle().indexOf(QStringLiteral("INDI Frame Format")), -1);
      auto* shift = dialog->findChild<QComboBox*>("cb_Shift16");
      auto* debayer = dialog->findChild<QComboBox*>("cb_Debayer");
      ASSERT_NE(shift, nullptr);
      ASSERT_NE(debayer, nullptr);
      EXPECT_EQ(shift->currentText(), QStringLiteral("Bits 15..8 (shift 8)"));
      // Four steps down: shift 4, taken while the dialog is still open.
      shift->setFocus();
      for (int i = 0; i < 4; ++i) QTest::keyClick(shift, Qt::Key_Down);
      EXPECT_EQ(window.Processor().RawDecodeOptions().Shift16, 4);
      debayer->setFocus();
      QTest::keyClick(debayer, Qt::Key_Down);
      EXPECT_EQ(window.Processor().RawDecodeOptions().Debayer, TDebayerMethod::EdgeAware);
      dialog->grab().save("/tmp/orvista_indi_frame_format_raw.png");
      Click(Child(*dialog, "btn_Close"));
    });
    Click(Child(window, "btn_CaptureFormat"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(window.Settings().RawShift16, 4);
    Click(Child(window, "btn_theme_close"));  // closes the window, which saves
  }
  // Kept at close, as the other format dialogs' choice is.
  const TOrvistaSettings saved = LoadStartupSettings(home.Folders).Settings;
  EXPECT_EQ(saved.RawShift16, 4);
  EXPECT_EQ(saved.DebayerMethod, kDebayerEdgeAware);
}

}  // namespace
}  // namespace orvista
