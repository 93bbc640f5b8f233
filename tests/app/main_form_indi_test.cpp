// The main window over the program's own sources with an INDI server in the settings: the
// server's camera is listed at start-up under the fourth header, picking it runs frames and
// shows its two settings buttons, and the server the settings name is kept at close. And a new
// user's way from the default server to a camera's frames, its preview and its settings, all with
// real mouse and key events.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "app/device_list_box.h"
#include "app/program_sources.h"
#include "capture/indi_video_source.h"
#include "controls/indi_dialogs.h"
#include "indi_test_server.h"
#include "main_form_test_support.h"
#include "output/orvista_settings.h"
#include "platform/indi/indi_client.h"
#include "theme/flat_button.h"

namespace orvista {
namespace {

using namespace test;
using indi::test::kSimulatorCamera;

// Runs act on the modal dialog of type D as soon as it is up (inside its modal loop).
template <class D>
void WhenModal(std::function<void(D&)> act) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
    if (d == nullptr || !d->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*d);
  });
  timer->start();
}

// Without a star catalogue (none is packaged) the simulator's light frames hold a few units of
// noise, black at any 8-bit rule. Its flat frames through a telescope of some aperture are lit by
// exposure time and gain, with vignetting: the camera is set up for those, as another program on
// the same server would, before the window meets it.
bool LightTheSimulator(int port) {
  indi::TIndiClient client;
  std::string error;
  if (!client.Connect("localhost", port, 3000, error)) return false;
  if (!client.WaitForProperty(kSimulatorCamera, "CONNECTION", 3000)) return false;
  client.ConnectDevice(kSimulatorCamera);
  if (!client.WaitForProperty(kSimulatorCamera, "SCOPE_INFO", 10000) ||
      !client.WaitForProperty(kSimulatorCamera, "CCD_FRAME_TYPE", 10000))
    return false;
  client.WaitForDefinitions(100, 3000);
  return client.SendNumbers(kSimulatorCamera, "SCOPE_INFO",
                            {{"FOCAL_LENGTH", 900}, {"APERTURE", 120}}) &&
         client.SendSwitch(kSimulatorCamera, "CCD_FRAME_TYPE", "FRAME_FLAT");
}

// The mean level of the processed picture (every 16th pixel, green).
double Brightness(const QImage& screen) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < screen.height(); y += 16)
    for (int x = 0; x < screen.width(); x += 16, ++n) sum += qGreen(screen.pixel(x, y));
  return n ? sum / n : 0;
}

// The window as the screen shows it, native children (the source's preview) included.
QImage ScreenShot(QWidget& window) {
  return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

TEST(MainFormIndi, TheSettingsServersCameraListsAtStartUpAndRuns) {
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
    const int desktop = box->findText(QStringLiteral("\tDesktop Video Acquisition"));
    const int header = box->findText(QStringLiteral("\tINDI Camera Acquisition"));
    const int camera = box->findText(QStringLiteral("CCD Simulator"));
    ASSERT_GT(desktop, 0);
    ASSERT_GT(header, desktop);
    ASSERT_EQ(camera, header + 1);
    EXPECT_EQ(box->itemText(camera + 1).toStdString(),
              "INDI server localhost:" + std::to_string(server.Port()) + "...");

    PickDeviceWithMouse(window, camera);
    ASSERT_NE(window.Sources().OpenSource(), nullptr);
    EXPECT_EQ(window.Sources().OpenSource()->Name(), "INDI Camera Acquisition");
    EXPECT_TRUE(Child<QWidget>(window, "btn_CaptureSource")->isVisible());
    EXPECT_TRUE(Child<QWidget>(window, "btn_CaptureFormat")->isVisible());
    ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 2; }, 20000));
  }
  // Closing saved the settings with the server in them.
  TOrvistaSettings saved = LoadStartupSettings(home.Folders).Settings;
  EXPECT_EQ(saved.IndiServerPort, server.Port());
}

TEST(MainFormIndi, ANewUserSetsTheServerPicksTheSimulatorSeesItsFramesAndTunesThem) {
  indi::test::TIndiTestServer server;
  ASSERT_TRUE(server.Running()) << server.Failure();
  ASSERT_TRUE(LightTheSimulator(server.Port()));
  const std::string port = std::to_string(server.Port());
  TTestHome home;  // no settings file: the default server, where nothing runs
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int entry = box->findText(QStringLiteral("INDI server localhost:7624..."));
  ASSERT_GT(entry, 0);

  // The server dialog, typed into.
  bool typed = false;
  WhenModal<Tfrm_IndiServerDLG>([&](Tfrm_IndiServerDLG& d) {
    typed = true;
    d.grab().save(QStringLiteral("/tmp/orvista_indi_server_dialog.png"));
    d.ed_Host->setFocus();
    d.ed_Host->selectAll();
    QTest::keyClicks(d.ed_Host, "localhost");
    d.sp_Port->setFocus();
    d.sp_Port->selectAll();
    QTest::keyClicks(d.sp_Port, QString::fromStdString(port));
    QTest::mouseClick(d.btn_OK, Qt::LeftButton);
  });
  PickDeviceWithMouse(window, entry);
  ASSERT_TRUE(WaitFor([&] { return typed; }, 20000));
  const std::string said = Child<QLabel>(window, "lbl_Status")->text().toStdString();
  EXPECT_NE(said.find("the INDI server is now localhost:" + port +
                      ": press the refresh button to list its cameras"),
            std::string::npos)
      << said;

  Click(Child<QWidget>(window, "btn_RefreshDevices"));
  ASSERT_GT(box->findText(QString::fromLatin1(kSimulatorCamera)), 0);  // the refresh lists it
  EXPECT_GT(box->findText(QString::fromStdString("INDI server localhost:" + port + "...")), 0);
  // QTest makes a second click on the list within the double-click time of the button's a double
  // click, which the list takes as a click that closes its pop-up.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  PickDeviceWithMouse(window, box->findText(QString::fromLatin1(kSimulatorCamera)));
  auto* source = dynamic_cast<TzelIndiVideoAquisitionLayer*>(window.Sources().OpenSource());
  ASSERT_NE(source, nullptr) << Child<QLabel>(window, "lbl_Status")->text().toStdString() << " "
                             << box->currentText().toStdString();
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 3; }, 20000));

  // The processed picture is the camera's flat field (its 8-bit stream saturates a flat), not
  // black and not refused.
  const QImage& screen = window.Processor().Screen();
  EXPECT_EQ(screen.width(), 1280);
  EXPECT_EQ(screen.height(), 1024);
  EXPECT_GT(Brightness(screen), 4.0);
  auto* error = Child<QLabel>(window, "lbl_CaptureError");
  EXPECT_FALSE(error->isVisible()) << error->text().toStdString();
  // The preview in the captured-frame panel shows it too, over "No Device Initialized".
  ASSERT_TRUE(WaitFor([&] { return source->PreviewsDrawn() >= 2; }, 20000));
  EXPECT_EQ(source->CaptureMode(), TzelIndiVideoAquisitionLayer::TCaptureMode::Stream);

  // Exposures instead, from the format button.
  bool formatted = false;
  WhenModal<Tfrm_IndiPropertiesDLG>([&](Tfrm_IndiPropertiesDLG& d) {
    formatted = true;
    auto* mode = d.findChild<QComboBox*>("cb_CAPTURE_MODE");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->currentText(), "Video stream");
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    EXPECT_EQ(mode->currentText(), "Exposures");
    d.grab().save(QStringLiteral("/tmp/orvista_indi_frame_format_window.png"));
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
  });
  Click(Child<QWidget>(window, "btn_CaptureFormat"));
  EXPECT_TRUE(formatted);
  EXPECT_EQ(source->CaptureMode(), TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures);

  // Exposure and gain from the settings button; each change reaches the next frames.
  auto level = [&] { return Brightness(window.Processor().Screen()); };
  bool tuned = false;
  WhenModal<Tfrm_IndiPropertiesDLG>([&](Tfrm_IndiPropertiesDLG& d) {
    tuned = true;
    auto* exposure = d.findChild<QDoubleSpinBox*>("spn_CCD_EXPOSURE_CCD_EXPOSURE_VALUE");
    ASSERT_NE(exposure, nullptr);
    auto type = [&](const char* seconds) {
      exposure->setFocus();
      exposure->selectAll();
      QTest::keyClicks(exposure, seconds);
      QTest::keyClick(exposure, Qt::Key_Return);
    };
    type("0.02");
    EXPECT_TRUE(WaitFor([&] { return level() > 4 && level() < 60; }, 20000)) << level();
    const double dim = level();
    type("0.06");
    EXPECT_TRUE(WaitFor([&] { return level() > 1.8 * dim; }, 20000)) << dim << " -> " << level();
    auto* gain = d.findChild<QSlider*>("trk_CCD_GAIN_GAIN");
    ASSERT_NE(gain, nullptr);
    const double brighter = level();
    gain->setFocus();
    QTest::keyClick(gain, Qt::Key_PageDown);
    QTest::keyClick(gain, Qt::Key_PageDown);
    EXPECT_TRUE(WaitFor([&] { return level() < 0.9 * brighter; }, 20000))
        << brighter << " -> " << level();
    d.grab().save(QStringLiteral("/tmp/orvista_indi_camera_settings_window.png"));
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
  });
  Click(Child<QWidget>(window, "btn_CaptureSource"));
  EXPECT_TRUE(tuned);
  // The preview comes back where the dialog covered it.
  const uint64_t drawn = source->PreviewsDrawn();
  EXPECT_TRUE(WaitFor([&] { return source->PreviewsDrawn() >= drawn + 2; }, 20000));
  ScreenShot(window).save(QStringLiteral("/tmp/orvista_indi_main_window.png"));
  // The bottom bar has room for what the camera delivers, beside the rates.
  EXPECT_EQ(source->DeviceInfo(), "CCD Simulator: 1280 x 1024, 16-bit mono, exposures of 0.06 s");
  auto* status = Child<QLabel>(window, "lbl_Status");
  EXPECT_NE(status->text().indexOf(QStringLiteral("CCD Simulator")), -1);
  EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width())
      << status->text().toStdString();
  EXPECT_FALSE(error->isVisible()) << error->text().toStdString();
  window.close();
}

}  // namespace
}  // namespace orvista
