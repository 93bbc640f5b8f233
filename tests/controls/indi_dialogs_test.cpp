// The INDI camera source's dialogs as a user meets them: the server dialog, and the camera's
// property dialogs opened through the source on the camera simulator of a real INDI server,
// driven with real key events inside their modal runs.
#include "controls/indi_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <sstream>

#include "capture/indi_video_source.h"
#include "indi_test_server.h"
#include "night_check.h"
#include "readability.h"
#include "theme/flat_button.h"

namespace orvista {
namespace {

// Keeps Qt events flowing while it waits, so timers and queued calls still run in the test's
// thread. The condition is tested before the clock, so one that already holds returns true at
// once, and a timeout returns false for the caller to assert on. The time is checked only between
// passes, so a slow pass can run past ms.
bool RunUntil(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    // Returns early when nothing is pending; the short sleep after it then keeps the loop from
    // spinning.
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Runs act on the modal dialog of type D as soon as it is up (inside its modal loop).
template <class D>
void WhenModal(std::function<void(D&)> act) {
  // Has to be armed before the call that opens the dialog, because that call blocks until the
  // dialog closes. The timer has no parent and outlives this function, so it deletes itself once
  // it has found its dialog.
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    // The cast gives null both when no modal widget is up and when it is of another type; either
    // way the next tick, 10 ms later, looks again.
    auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
    if (d == nullptr || !d->isVisible()) return;
    // Stopped before act runs, since act may process events itself and a live timer would then
    // start it a second time on the same dialog.
    timer->stop();
    timer->deleteLater();
    act(*d);
  });
  timer->start();
}

TEST(IndiServerDialog, TakesAHostAndPortAndOnlyTheCharactersOfAnAddress) {
  std::string host = "localhost";
  int port = 7624;
  WhenModal<Tfrm_IndiServerDLG>([](Tfrm_IndiServerDLG& d) {
    EXPECT_EQ(d.ed_Host->text(), "localhost");
    EXPECT_EQ(d.sp_Port->value(), 7624);
    d.ed_Host->selectAll();
    // The spaces, the semicolon, the dollar sign and the brackets are dropped while letters and
    // the dot stay, so the x from inside the brackets survives and the result is
    // observatory.localx.
    QTest::keyClicks(d.ed_Host, " obs;ervatory.local$(x) ");
    // Selecting the old number first makes the typed digits replace 7624 instead of being inserted
    // into it.
    d.sp_Port->selectAll();
    QTest::keyClicks(d.sp_Port, "7625");
    QTest::mouseClick(d.btn_OK, Qt::LeftButton);
  });
  // host and port go in as the initial field contents and come back changed only when the dialog
  // returns true.
  ASSERT_TRUE(RunIndiServerDialog(host, port));
  EXPECT_EQ(host, "observatory.localx");
  EXPECT_EQ(port, 7625);
  // Cancel keeps both.
  WhenModal<Tfrm_IndiServerDLG>(
      [](Tfrm_IndiServerDLG& d) { QTest::mouseClick(d.btn_Cancel, Qt::LeftButton); });
  EXPECT_FALSE(RunIndiServerDialog(host, port));
  EXPECT_EQ(host, "observatory.localx");
}

class IndiDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server.Running()) << Server.Failure();
    Source.SetServer("localhost", Server.Port());
    Source.SetOnFrame([this](int32_t w, int32_t, uint32_t, const uint8_t*, uint32_t) {
      ++Frames;
      LastWidth = w;
    });
    Source.SetOnError([this](const std::string& m) { Errors.push_back(m); });
    Source.SetPropertiesDialog(
        [](TzelIndiControls& c, const std::vector<std::string>& names, const std::string& title) {
          RunIndiPropertiesDialog(c, names, title);
        });
    Source.RefreshDevices();
    Source.SelectDeviceByName(indi::test::kSimulatorCamera);
    ASSERT_TRUE(Source.IsOpen()) << Errors.front();
    Source.SetCaptureMode(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures);
    Source.SetExposureSeconds(0.02);
    Source.Start();
    // Each test starts with capture already delivering, so a dialog always meets a running camera.
    ASSERT_TRUE(RunUntil([&] { return Frames > 0; }));
  }

  // Gives -1 when the property or the element is not found, which cannot be mistaken for the gain
  // values of 0 and above compared here.
  double Value(const std::string& property, const std::string& element) {
    for (const auto& p : Source.ControlProperties({property}))
      if (const auto* e = p.Find(element)) return e->Value;
    return -1;
  }

  // Declared before Source, so it is destroyed after it and the server outlives its client.
  indi::test::TIndiTestServer Server;
  TzelIndiVideoAquisitionLayer Source;
  int Frames = 0;
  int LastWidth = 0;
  std::vector<std::string> Errors;
};

TEST_F(IndiDialogs, TheCameraSettingsApplyWhileMovedAndARefusedValueShowsTheDriversWords) {
  ASSERT_EQ(Source.SettingsDialogCount(), 2);
  EXPECT_EQ(Source.GetSettingsDialog(0).Name, "INDI Camera Settings");
  EXPECT_EQ(Source.GetSettingsDialog(1).Name, "INDI Frame Format");
  bool ran = false;
  // Capturing locals by reference is sound because ShowSettingsDialogByName returns only after the
  // dialog has closed.
  WhenModal<Tfrm_IndiPropertiesDLG>([&](Tfrm_IndiPropertiesDLG& d) {
    ran = true;
    EXPECT_EQ(d.windowTitle(), "CCD Simulator - INDI Camera Settings");
    auto* gain = d.findChild<QSlider*>("trk_CCD_GAIN_GAIN");
    ASSERT_NE(gain, nullptr);
    EXPECT_NE(d.findChild<QDoubleSpinBox*>("spn_CCD_TEMPERATURE_CCD_TEMPERATURE_VALUE"), nullptr);
    EXPECT_NE(d.findChild<QLabel*>("lbl_state_CCD_GAIN"), nullptr);
    // Each key press moves the track bar and goes to the driver at once.
    gain->setFocus();
    QTest::keyClick(gain, Qt::Key_Home);
    EXPECT_TRUE(RunUntil([&] { return Value("CCD_GAIN", "GAIN") == 0; }));
    QTest::keyClick(gain, Qt::Key_PageUp);
    // Read without waiting, unlike the value after Home: the step must show in the source as soon
    // as the key press has been handled.
    const double up = Value("CCD_GAIN", "GAIN");
    EXPECT_GT(up, 0);
    EXPECT_TRUE(
        RunUntil([&] { return d.findChild<QLabel*>("lbl_state_CCD_GAIN")->text() == "Ok"; }));
    // The exposure time reaches the next exposures.
    auto* exposure = d.findChild<QDoubleSpinBox*>("spn_CCD_EXPOSURE_CCD_EXPOSURE_VALUE");
    ASSERT_NE(exposure, nullptr);
    exposure->setFocus();
    exposure->selectAll();
    QTest::keyClicks(exposure, "0.04");
    // Return commits the typed text, so the exposure time goes from the 0.02 of SetUp to 0.04 and
    // is read back straight away.
    QTest::keyClick(exposure, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Source.ExposureSeconds(), 0.04);

    {
      std::ostringstream bad;
      // Takes the focus off the edited field, so the texts are judged in their normal colours.
      d.btn_Close->setFocus();
      for (const auto& c : test::UnreadableTexts(&d)) bad << c << "\n";
      EXPECT_TRUE(bad.str().empty()) << bad.str();
      d.grab().save("/tmp/orvista_indi_camera_settings.png");
    }
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
  });
  Source.ShowSettingsDialogByName("INDI Camera Settings");
  EXPECT_TRUE(ran);

  // A frame the driver refuses: the dialog shows the driver's message.
  ran = false;
  WhenModal<Tfrm_IndiPropertiesDLG>([&](Tfrm_IndiPropertiesDLG& d) {
    ran = true;
    auto* binning = d.findChild<QDoubleSpinBox*>("spn_CCD_BINNING_HOR_BIN");
    ASSERT_NE(binning, nullptr);
    binning->setFocus();
    binning->selectAll();
    QTest::keyClicks(binning, "3");  // the simulator bins by 1, 2 and 4 only
    // Only the horizontal factor was changed and the vertical one is still 1, hence the 3x1 in the
    // driver's message.
    QTest::keyClick(binning, Qt::Key_Return);
    EXPECT_TRUE(RunUntil([&] { return !d.lbl_DriverMessage->text().isEmpty(); }, 5000));
    EXPECT_EQ(d.lbl_DriverMessage->text().toStdString(), "Binning: 3x1 binning is not supported.");
    d.btn_Close->setFocus();
    d.grab().save("/tmp/orvista_indi_frame_format.png");
    // The capture mode: exposures now, a stream on the camera's own choice.
    auto* mode = d.findChild<QComboBox*>("cb_CAPTURE_MODE");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->currentText(), "Exposures");
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
  });
  Source.ShowSettingsDialogByName("INDI Frame Format");
  EXPECT_TRUE(ran);
}

// Night mode reaches the INDI windows: the server dialog and both property dialogs, red and
// black only.
TEST_F(IndiDialogs, EveryWindowIsRedAndBlackAtNight) {
  // The day picture is taken before the night check, and night mode is switched off at the end
  // because the theme is shared: the next window has to start in day colours. The short wait lets
  // the focus change be painted first.
  const auto check = [](QDialog& d, QWidget* button, const char* name) {
    button->setFocus();
    QTest::qWait(30);
    test::DayShot(&d, name);
    EXPECT_EQ(test::ColouredAtNight(&d, name), "");
    TzelTheme::SetNightMode(false);
  };
  std::string host = "localhost";
  int port = 7624;
  bool ran = false;
  WhenModal<Tfrm_IndiServerDLG>([&](Tfrm_IndiServerDLG& d) {
    check(d, d.btn_Cancel, "indi-server");
    QTest::mouseClick(d.btn_Cancel, Qt::LeftButton);
    ran = true;
  });
  RunIndiServerDialog(host, port);
  EXPECT_TRUE(ran);
  for (const char* page : {"INDI Camera Settings", "INDI Frame Format"}) {
    // Reset for each page, so the first dialog's run cannot stand in for a second one that never
    // opened.
    ran = false;
    WhenModal<Tfrm_IndiPropertiesDLG>([&](Tfrm_IndiPropertiesDLG& d) {
      // Index 5 is the first letter after "INDI ": C for the camera settings, F for the frame
      // format.
      check(d, d.btn_Close, page[5] == 'C' ? "indi-camera-settings" : "indi-frame-format");
      QTest::mouseClick(d.btn_Close, Qt::LeftButton);
      ran = true;
    });
    Source.ShowSettingsDialogByName(page);
    EXPECT_TRUE(ran) << page;
  }
}

}  // namespace
}  // namespace orvista
