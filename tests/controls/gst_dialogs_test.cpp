// The camera-graph source's two settings dialogs as a user meets them: opened through the
// source on a running test camera, driven with real key and mouse events inside their modal runs.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include "../capture/dx_test_support.h"
#include "capture/dx_video_source.h"
#include "controls/gst_filter_dialog.h"
#include "controls/gst_pin_dialog.h"
#include "image/fourcc.h"
#include "night_check.h"
#include "platform/gstgraph/gst_runtime.h"
#include "readability.h"
#include "test_cameras.h"
#include "theme/flat_button.h"

namespace orvista {
namespace {

using dxtest::RunUntil;

// Runs act on the modal dialog of type D as soon as it is up (inside its modal loop).
template <class D>
void WhenModal(std::function<void(D&)> act) {
  // Must be called before the dialog is opened, since the modal loop blocks the test until the
  // dialog closes. The timer keeps firing inside that loop and finds the dialog there. The action
  // has to close it, or the test never continues.
  auto* timer = new QTimer();
  timer->setInterval(10);
  // The action is captured by copy, because this function has returned long before the timer
  // fires.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
    if (d == nullptr || !d->isVisible()) return;
    // Stopped before the action runs: the action may process events itself, and a further tick
    // would then start it a second time.
    timer->stop();
    // Deleted later because the timer is still emitting the signal that brought us here.
    timer->deleteLater();
    act(*d);
  });
  timer->start();
}

class GstDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testcams::RegisterTestCameraProvider(); }
  void TearDown() override {
    // The source goes first, as it may still be running on one of the cameras removed next.
    Source.reset();
    testcams::ClearTestCameras();
  }
  // The order counts: the camera must exist before the devices are refreshed, and be listed before
  // it is selected by name. The wait for a first frame makes sure the graph is really running when
  // a dialog opens.
  void Open(const testcams::TTestCamera& camera) {
    testcams::AddTestCamera(camera);
    Source = std::make_unique<TzelDXVideoAquisitionLayer>();
    Source->SetOnFrame(Log.Handler());
    Source->SetFilterDialog([](auto& controls) { RunGstFilterDialog(controls); });
    Source->SetPinDialog(
        [](const auto& formats, int32_t& chosen) { return RunGstPinDialog(formats, chosen); });
    Source->RefreshDevices();
    Source->SelectDeviceByName(camera.Name);
    Source->Start();
    ASSERT_TRUE(RunUntil([&] { return Log.Count() > 0; }));
  }
  int64_t Value(const std::string& id) {
    // Stays -1 if the lookup does not write a value, which none of the expected values equals.
    int64_t v = -1;
    Source->Graph().CaptureFilterControls()->Get(id, v);
    return v;
  }

  std::unique_ptr<TzelDXVideoAquisitionLayer> Source;
  dxtest::TFrameLog Log;
};

TEST_F(GstDialogs, FilterDialogAppliesEveryChangeToTheRunningDevice) {
  Open({"Gst Dlg Camera", "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1"});
  const std::string id = "property:foreground-color";
  bool ran = false;
  WhenModal<Tfrm_VideoCaptureFilterDLG>([&](Tfrm_VideoCaptureFilterDLG& d) {
    d.grab().save(QStringLiteral("/tmp/gst_filter_dialog.png"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Video Capture Filter"));
    // The slider's object name is the control's id with the colon and the hyphen turned into
    // underscores.
    auto* slider = d.findChild<QSlider*>(QStringLiteral("trk_property_foreground_color"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(Value(id), 0);  // applied at once, while the dialog is open
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_GT(Value(id), 0);
    const size_t frames = Log.Count();
    EXPECT_TRUE(RunUntil([&] { return Log.Count() > frames; }));  // the graph keeps running
    QTest::mouseClick(d.btn_Default, Qt::LeftButton);
    // All 32 bits are set, which needs the 64-bit type to stay a positive number.
    EXPECT_EQ(Value(id), 0xFFFFFFFFll);  // the property's default
    EXPECT_EQ(slider->value(), slider->maximum());
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
    // Set as the last step, so the check after the dialog fails if the action never ran or was
    // left early by an ASSERT.
    ran = true;
  });
  Source->ShowSettingsDialogByName("Video Capture Filter");
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Source->Running());
}

// Both dialogs draw their rows on the themed background: every field label, value, check box,
// list and button is readable against what is drawn under it.
TEST_F(GstDialogs, BothDialogsAreReadable) {
  Open({"Gst Dlg Look",
        "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1;"
        "video/x-raw,format=I420,width=176,height=144,framerate=15/1"});
  const auto check = [](QDialog& d, QWidget* button, size_t atLeast) {
    button->setFocus();
    QTest::qWait(30);
    std::ostringstream bad;
    for (const auto& c : test::UnreadableTexts(&d)) bad << c << "\n";
    EXPECT_EQ(bad.str(), "");
    EXPECT_GE(test::CheckTexts(&d).size(), atLeast);
  };
  bool ran = false;
  WhenModal<Tfrm_VideoCaptureFilterDLG>([&](Tfrm_VideoCaptureFilterDLG& d) {
    // A label and a value per track bar, a label per box and choice.
    ASSERT_NE(d.findChild<QSlider*>(QStringLiteral("trk_property_foreground_color")), nullptr);
    check(d, d.btn_Close, 6);
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
    ran = true;
  });
  Source->ShowSettingsDialogByName("Video Capture Filter");
  EXPECT_TRUE(ran);
  ran = false;
  WhenModal<Tfrm_VideoCapturePinDLG>([&](Tfrm_VideoCapturePinDLG& d) {
    check(d, d.btn_OK, 3);  // the list and two buttons
    QTest::keyClick(&d, Qt::Key_Escape);
    ran = true;
  });
  Source->ShowSettingsDialogByName("Video Capture Pin");
  EXPECT_TRUE(ran);
}

TEST_F(GstDialogs, PinDialogRestartsTheDeviceWithTheChosenFormatAndCancelKeepsIt) {
  Open({"Gst Dlg Sizes",
        "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1;"
        "video/x-raw,format=I420,width=176,height=144,framerate=15/1;"
        "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1"});
  // The first of the three listed formats is the one in use at the start.
  ASSERT_EQ(Log.Frames.back().Width, 320);
  WhenModal<Tfrm_VideoCapturePinDLG>([](Tfrm_VideoCapturePinDLG& d) {
    d.grab().save(QStringLiteral("/tmp/gst_pin_dialog.png"));
    ASSERT_EQ(d.lst_Formats->count(), 3);
    EXPECT_EQ(d.lst_Formats->currentRow(), 0);  // the current format
    EXPECT_EQ(d.lst_Formats->item(1)->text(), QStringLiteral("I420  176 x 144  15 fps"));
    QListWidgetItem* item = d.lst_Formats->item(1);
    QTest::mouseClick(d.lst_Formats->viewport(), Qt::LeftButton, {},
                      d.lst_Formats->visualItemRect(item).center());
    EXPECT_EQ(d.Chosen(), 1);
    QTest::mouseClick(d.btn_OK, Qt::LeftButton);
  });
  Source->ShowSettingsDialogByName("Video Capture Pin");
  // Counted after the dialog has closed, so index before is the first frame to arrive from then on
  // and should have the new format.
  size_t before = Log.Count();
  ASSERT_TRUE(RunUntil([&] { return Log.Count() > before; }));
  EXPECT_EQ(Log.Frames[before].Width, 176);
  EXPECT_EQ(Log.Frames[before].Height, 144);
  EXPECT_EQ(Log.Frames[before].FourCC, kFourCC_I420);

  // Escape keeps the format, even with another row selected.
  WhenModal<Tfrm_VideoCapturePinDLG>([](Tfrm_VideoCapturePinDLG& d) {
    EXPECT_EQ(d.lst_Formats->currentRow(), 1);
    d.lst_Formats->setFocus();
    QTest::keyClick(d.lst_Formats, Qt::Key_Down);
    // The selection has moved to the third row, so Escape has a real change to discard.
    EXPECT_EQ(d.Chosen(), 2);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  Source->ShowSettingsDialogByName("Video Capture Pin");
  before = Log.Count();
  ASSERT_TRUE(RunUntil([&] { return Log.Count() > before; }));
  // Still the width of row 1; the row selected before Escape would have given 160.
  EXPECT_EQ(Log.Frames[before].Width, 176);
}

// With the queue's raw-format choice bound, the pin dialog shows it under the list (readable) and
// OK hands the new choice on with the format; Escape hands nothing on.
TEST(GstPinDialog, ShowsTheRawChoiceAndOkHandsItOn) {
  gstgraph::TGstCaptureFormat bayer;
  bayer.Width = 640;
  bayer.Height = 480;
  bayer.FourCC = kFourCC_BGGR16;
  bayer.Caps = "video/x-bayer,format=bggr16le,width=640,height=480";
  const std::vector<gstgraph::TGstCaptureFormat> formats = {bayer};
  TRawDecodeOptions stored;
  int applied = 0;
  const TRawDecodeChoice raw{[&] { return stored; },
                             [&](const TRawDecodeOptions& o) {
                               stored = o;
                               ++applied;
                             }};
  for (const bool confirm : {false, true}) {
    WhenModal<Tfrm_VideoCapturePinDLG>([&](Tfrm_VideoCapturePinDLG& d) {
      ASSERT_NE(d.pnl_RawDecode, nullptr);
      EXPECT_EQ(d.height(), 360);
      EXPECT_EQ(d.pnl_RawDecode->cb_Shift16->currentText(), "Bits 15..8 (shift 8)");
      d.pnl_RawDecode->cb_Shift16->setFocus();
      QTest::keyClick(d.pnl_RawDecode->cb_Shift16, Qt::Key_Down);
      d.pnl_RawDecode->cb_Debayer->setFocus();
      QTest::keyClick(d.pnl_RawDecode->cb_Debayer, Qt::Key_Down);
      // Focused fields are drawn in focus colours their palette does not carry.
      d.pnl_RawDecode->cb_Debayer->clearFocus();
      QTest::qWait(30);
      std::ostringstream bad;
      for (const auto& c : test::UnreadableTexts(&d)) bad << c << "\n";
      EXPECT_EQ(bad.str(), "");
      if (const char* dir = std::getenv("ORVISTA_SCREENSHOTS"))
        d.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/gst_pin_dialog_raw.png"));
      if (confirm) {
        QTest::mouseClick(d.btn_OK, Qt::LeftButton);
      } else {
        QTest::keyClick(&d, Qt::Key_Escape);
      }
    });
    int32_t chosen = 0;
    EXPECT_EQ(RunGstPinDialog(formats, chosen, nullptr, std::nullopt, raw), confirm);
    EXPECT_EQ(applied, confirm ? 1 : 0);
  }
  EXPECT_EQ(stored.Shift16, 7);
  EXPECT_EQ(stored.Debayer, TDebayerMethod::EdgeAware);
}

// Night mode reaches both property pages of the camera graph: red and black only.
TEST_F(GstDialogs, BothDialogsAreRedAndBlackAtNight) {
  Open({"Gst Dlg Night",
        "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1;"
        "video/x-raw,format=I420,width=176,height=144,framerate=15/1"});
  const auto check = [](QDialog& d, QWidget* button, const char* name) {
    button->setFocus();
    QTest::qWait(30);
    test::DayShot(&d, name);
    EXPECT_EQ(test::ColouredAtNight(&d, name), "");
    TzelTheme::SetNightMode(false);
  };
  bool ran = false;
  WhenModal<Tfrm_VideoCaptureFilterDLG>([&](Tfrm_VideoCaptureFilterDLG& d) {
    check(d, d.btn_Close, "gst-filter");
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
    ran = true;
  });
  Source->ShowSettingsDialogByName("Video Capture Filter");
  EXPECT_TRUE(ran);
  ran = false;
  WhenModal<Tfrm_VideoCapturePinDLG>([&](Tfrm_VideoCapturePinDLG& d) {
    check(d, d.btn_OK, "gst-pin");
    QTest::keyClick(&d, Qt::Key_Escape);
    ran = true;
  });
  Source->ShowSettingsDialogByName("Video Capture Pin");
  EXPECT_TRUE(ran);
}

// A floating-point property is a track bar in fixed steps whose value shows its decimals; moving
// it sets the element's property at once.
TEST(GstFilterDialog, AFloatingPointPropertyMovesInStepsAndReachesTheElement) {
  ASSERT_TRUE(gstgraph::EnsureGstRuntime());
  GstElement* volume = gst_element_factory_make("volume", nullptr);
  ASSERT_NE(volume, nullptr);
  gst_object_ref_sink(volume);
  gstgraph::TGstElementControls controls(volume);
  bool ran = false;
  WhenModal<Tfrm_VideoCaptureFilterDLG>([&](Tfrm_VideoCaptureFilterDLG& d) {
    auto* slider = d.findChild<QSlider*>(QStringLiteral("trk_property_volume"));
    auto* value = d.findChild<QLabel*>(QStringLiteral("lbl_value_property_volume"));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), QStringLiteral("1.00"));  // 0..10 in steps of 0.01
    EXPECT_EQ(slider->maximum(), 1000);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    gdouble held = 0;
    g_object_get(volume, "volume", &held, nullptr);
    EXPECT_NEAR(held, 1.01, 1e-6);  // the element keeps it as a float
    EXPECT_EQ(value->text(), QStringLiteral("1.01"));
    QTest::keyClick(slider, Qt::Key_End);
    g_object_get(volume, "volume", &held, nullptr);
    EXPECT_DOUBLE_EQ(held, 10.0);
    EXPECT_EQ(value->text(), QStringLiteral("10.00"));
    QTest::mouseClick(d.btn_Close, Qt::LeftButton);
    ran = true;
  });
  RunGstFilterDialog(controls);
  EXPECT_TRUE(ran);
  gst_object_unref(volume);
}

// Both property pages open at (30, 30) of the preview panel when they fit there, and are moved
// inside the screen's available area when the panel sits near its bottom right corner.
TEST(GstPropertyPages, OpenAtTheirPlaceOrInsideTheScreen) {
  gstgraph::TGstCaptureFormat yuy2;
  yuy2.Width = 640;
  yuy2.Height = 480;
  yuy2.FourCC = kFourCC_YUY2;
  yuy2.Caps = "video/x-raw,format=YUY2,width=640,height=480";
  const std::vector<gstgraph::TGstCaptureFormat> formats = {yuy2};
  const TRawDecodeChoice raw{[] { return TRawDecodeOptions{}; }, [](const TRawDecodeOptions&) {}};
  ASSERT_TRUE(gstgraph::EnsureGstRuntime());
  GstElement* balance = gst_element_factory_make("videobalance", nullptr);
  ASSERT_NE(balance, nullptr);
  gst_object_ref_sink(balance);
  gstgraph::TGstElementControls controls(balance);

  QWidget panel;
  panel.setWindowFlags(Qt::FramelessWindowHint);
  panel.resize(322, 258);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QRect screen = panel.screen()->availableGeometry();
  const QPoint at(30, 30);
  struct TCase {
    QPoint Panel;  // where the panel's window is
    bool Fits;     // whether (30, 30) of it keeps a dialog on the screen
  };
  for (const TCase& t : {TCase{screen.topLeft() + QPoint(100, 100), true},
                         TCase{screen.bottomRight() - QPoint(290, 20), false}}) {
    panel.move(t.Panel);
    ASSERT_TRUE(RunUntil([&] { return panel.mapToGlobal(QPoint()) == t.Panel; }));
    const auto placed = [&](QDialog& d) {
      const QRect r = d.frameGeometry();
      EXPECT_TRUE(screen.contains(r))
          << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      if (t.Fits) EXPECT_EQ(r.topLeft(), panel.mapToGlobal(at));
      QTest::keyClick(&d, Qt::Key_Escape);
    };
    WhenModal<Tfrm_VideoCapturePinDLG>([&](Tfrm_VideoCapturePinDLG& d) { placed(d); });
    int32_t chosen = 0;
    RunGstPinDialog(formats, chosen, &panel, at, raw);
    WhenModal<Tfrm_VideoCaptureFilterDLG>([&](Tfrm_VideoCaptureFilterDLG& d) { placed(d); });
    RunGstFilterDialog(controls, &panel, at);
  }
  gst_object_unref(balance);
}

}  // namespace
}  // namespace orvista
