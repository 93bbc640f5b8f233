// The capture driver's "Video Source" and "Video Format" dialogs on the fake camera, driven with
// real key and mouse events; the format dialog also through the source's settings-dialog call.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

#include "capture/vfw_source.h"
#include "capture_test_support.h"
#include "controls/v4l2_driver_dialogs.h"
#include "controls/v4l2_format_dialog.h"
#include "controls/v4l2_source_dialog.h"
#include "fake_v4l2_camera.h"
#include "image/fourcc.h"
#include "night_check.h"
#include "readability.h"

namespace orvista::test {
namespace {

using namespace avicap;

// A dialog's picture has more than one colour (something was drawn) and every text of it is
// readable (readability.h); saved for a look when ORVISTA_SCREENSHOTS names a folder.
void CheckPicture(QWidget& dialog, const char* name) {
  const QImage picture = dialog.grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_NE(picture.pixel(0, 0), picture.pixel(picture.width() / 2, picture.height() / 2));
  if (const char* dir = std::getenv("ORVISTA_SCREENSHOTS"))
    picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
  // Focused fields are drawn in focus colours their palette does not carry.
  if (QWidget* focused = dialog.focusWidget()) focused->clearFocus();
  // Gives the event loop time to repaint without the focus colours before the texts are checked.
  // The focus is not restored, so a test that sends keys afterwards has to set it again.
  QTest::qWait(30);
  std::ostringstream unreadable;
  for (const TTextCheck& check : UnreadableTexts(&dialog)) unreadable << check << "\n";
  EXPECT_EQ(unreadable.str(), "") << name;
}

// Runs action on the modal dialog as soon as it is shown (from inside its exec()).
void WhenModal(std::function<void(QWidget*)> action) {
  // Must be called before the code that opens the dialog, because exec() blocks its caller. The
  // timer then fires inside the dialog's own event loop. It lives on the heap since it outlasts
  // this function.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopping comes before the action, which may itself process events; another timeout would
      // otherwise run the action a second time. The timer is deleted later because this lambda,
      // which it keeps alive, is still running.
      poll->stop();
      poll->deleteLater();
      action(w);
    }
  });
  poll->start(5);
}

// The fixture plugs in one fake webcam as node 3 and connects Device to it. The dialogs under test
// share that connection, and the tests compare what the widgets show with what the fake camera
// holds.
class V4L2DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Cam.AddNode(3, FakeV4L2Camera::Webcam("Fake Planetary Camera"));
    ASSERT_TRUE(Device->Connect(3));
  }
  template <class T>
  T* Widget(QWidget& dialog, const QString& name) {
    T* w = dialog.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // Widgets are found by their control id in plain lower-case hex: V4L2_CID_GAIN, 0x00980913,
  // gives "ctl_980913".
  static QString Ctl(uint32_t id) { return QStringLiteral("ctl_%1").arg(id, 0, 16); }

  // The order of these members matters. Scope is built on Cam, and destruction runs backwards, so
  // Device goes first and Scope next while Cam still exists.
  FakeV4L2Camera Cam;
  TV4L2SyscallsScope Scope{Cam};
  std::shared_ptr<TV4L2Device> Device = std::make_shared<TV4L2Device>();
};

TEST_F(V4L2DialogsTest, SourceDialogShowsEveryControlWithItsValueAndState) {
  Tfrm_VideoSourceDLG dialog(Device);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Video Source");
  // A control class is only a heading in V4L2, so it appears as a label with no input widget.
  EXPECT_EQ(Widget<QLabel>(dialog, Ctl(V4L2_CID_CAMERA_CLASS))->text(), "Camera Controls");
  EXPECT_EQ(Widget<QSlider>(dialog, Ctl(V4L2_CID_GAIN))->value(), 32);
  EXPECT_EQ(Widget<QSlider>(dialog, Ctl(V4L2_CID_BRIGHTNESS))->minimum(), -64);
  auto* autoExposure = Widget<QComboBox>(dialog, Ctl(V4L2_CID_EXPOSURE_AUTO));
  EXPECT_EQ(autoExposure->count(), 3);
  EXPECT_EQ(autoExposure->currentText(), "Aperture Priority Mode");
  // The device flags the manual exposure inactive while the automatic mode is on.
  EXPECT_FALSE(Widget<QSlider>(dialog, Ctl(V4L2_CID_EXPOSURE_ABSOLUTE))->isEnabled());
  // Gain is checked as the counterpart: the inactive flag disables its own control and not the
  // whole dialog.
  EXPECT_TRUE(Widget<QSlider>(dialog, Ctl(V4L2_CID_GAIN))->isEnabled());
  CheckPicture(dialog, "v4l2_source_dialog.png");
}

TEST_F(V4L2DialogsTest, SourceDialogAppliesChangesLive) {
  Tfrm_VideoSourceDLG dialog(Device);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* gain = Widget<QSlider>(dialog, Ctl(V4L2_CID_GAIN));
  gain->setFocus();
  // Each key press is one step of 1, from 32 to 34. The camera and the number field beside the
  // slider must both have followed, with no OK pressed.
  QTest::keyClick(gain, Qt::Key_Right);
  QTest::keyClick(gain, Qt::Key_Right);
  EXPECT_EQ(Cam.Control(3, V4L2_CID_GAIN)->Value, 34);
  EXPECT_EQ(Widget<QSpinBox>(dialog, Ctl(V4L2_CID_GAIN) + "_value")->value(), 34);

  QTest::mouseClick(Widget<QCheckBox>(dialog, Ctl(V4L2_CID_HFLIP)), Qt::LeftButton);
  EXPECT_EQ(Cam.Control(3, V4L2_CID_HFLIP)->Value, 1);
  QTest::mouseClick(Widget<QAbstractButton>(dialog, Ctl(V4L2_CID_DO_WHITE_BALANCE)),
                    Qt::LeftButton);
  // A button control has no value to read back, so the evidence is the camera's log, whose last
  // entry must be the write of 1.
  EXPECT_EQ(Cam.Log().back(), "set Do White Balance 1");

  // Manual exposure mode: the exposure time becomes available and takes keys.
  auto* autoExposure = Widget<QComboBox>(dialog, Ctl(V4L2_CID_EXPOSURE_AUTO));
  autoExposure->setFocus();
  // One step up leads from aperture priority, 3 in V4L2's numbering, to manual, which is 1.
  // Positions in the box are therefore not the menu values, and the dialog has to translate
  // between them.
  QTest::keyClick(autoExposure, Qt::Key_Up);
  EXPECT_EQ(Cam.Control(3, V4L2_CID_EXPOSURE_AUTO)->Value, 1);
  auto* exposure = Widget<QSlider>(dialog, Ctl(V4L2_CID_EXPOSURE_ABSOLUTE));
  // A disabled slider ignores keys, so going on would only produce a misleading failure below.
  ASSERT_TRUE(exposure->isEnabled());
  exposure->setFocus();
  QTest::keyClick(exposure, Qt::Key_End);
  EXPECT_EQ(Cam.Control(3, V4L2_CID_EXPOSURE_ABSOLUTE)->Value, 2047);
  // The status line carries the reason for a refused write, so an empty one means that none of the
  // changes above left an error.
  EXPECT_TRUE(dialog.lbl_Status->text().isEmpty());
}

TEST_F(V4L2DialogsTest, RefusedControlShowsTheReasonAndChangesNothing) {
  Tfrm_VideoSourceDLG dialog(Device);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* zoom = Widget<QSlider>(dialog, Ctl(V4L2_CID_ZOOM_ABSOLUTE));
  zoom->setFocus();
  // The key asks for a zoom above 0 and the camera answers EBUSY. The slider has to end at 0
  // again, so that it shows the device's value and not the wish.
  QTest::keyClick(zoom, Qt::Key_Right);
  EXPECT_EQ(dialog.lbl_Status->text(),
            QStringLiteral("Zoom, Absolute: ") + QString::fromLocal8Bit(std::strerror(EBUSY)));
  EXPECT_EQ(zoom->value(), 0);
  EXPECT_EQ(Cam.Control(3, V4L2_CID_ZOOM_ABSOLUTE)->Value, 0);
  EXPECT_EQ(Cam.Control(3, V4L2_CID_GAIN)->Value, 32);
  CheckPicture(dialog, "v4l2_source_dialog_refused.png");
}

TEST_F(V4L2DialogsTest, FormatDialogListsUncompressedFirstAndFollowsTheChoice) {
  Tfrm_VideoFormatDLG dialog(Device);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStringList formats;
  for (int i = 0; i < dialog.cb_PixelFormat->count(); ++i)
    formats << dialog.cb_PixelFormat->itemText(i);
  // The compressed format stands last and is marked as such, and the index steps in the later
  // tests rely on this order.
  EXPECT_EQ(formats, QStringList({"YUYV - YUYV 4:2:2", "YU12 - Planar YUV 4:2:0",
                                  "BGR3 - 24-bit BGR 8-8-8", "MJPG - Motion-JPEG (compressed)"}));
  EXPECT_EQ(dialog.cb_FrameSize->currentText(), "640 x 480");  // the running format
  EXPECT_EQ(dialog.cb_FrameRate->itemText(0), "30 fps");
  EXPECT_EQ(dialog.cb_FrameRate->itemText(1), "15 fps");
  CheckPicture(dialog, "v4l2_format_dialog.png");
  // The pair is the time per frame in seconds, as V4L2 gives it, so the rate is its inverse: 2/15
  // s is 15 / 2 = 7.5 fps. At 2/1 the rate would be below one, and the text gives the duration
  // instead.
  EXPECT_EQ(FrameRateText({2, 15}), "7.5 fps");
  EXPECT_EQ(FrameRateText({2, 1}), "2 s per frame");
}

// The queue's 16-bit shift and debayering sit in the format dialog, show the current choice and
// are handed on only with a format the device accepted; without a binding they are not shown.
TEST_F(V4L2DialogsTest, FormatDialogHandsTheRawChoiceOnWithAnAcceptedFormatOnly) {
  {
    Tfrm_VideoFormatDLG unbound(Device);
    EXPECT_EQ(unbound.pnl_RawDecode, nullptr);
  }
  TRawDecodeOptions stored;
  stored.Shift16 = 4;
  int applied = 0;
  // The first function reads the current choice, the second stores a new one and counts the call.
  // Both hold references to stored and applied, which are declared before the dialog and so
  // outlive it.
  const TRawDecodeChoice raw{[&] { return stored; },
                             [&](const TRawDecodeOptions& o) {
                               stored = o;
                               ++applied;
                             }};
  Tfrm_VideoFormatDLG dialog(Device, nullptr, raw);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_NE(dialog.pnl_RawDecode, nullptr);
  QComboBox* shift = dialog.pnl_RawDecode->cb_Shift16;
  QComboBox* debayer = dialog.pnl_RawDecode->cb_Debayer;
  EXPECT_EQ(shift->count(), 9);
  // Eight bits are kept, starting at the shift: shift 4 gives bits 4 to 4 + 7 = 11. Each step down
  // the list lowers the shift by one, so two steps lead to shift 2, bits 9 to 2.
  EXPECT_EQ(shift->currentText(), "Bits 11..4 (shift 4)");
  EXPECT_EQ(debayer->currentText(), "Bilinear");
  shift->setFocus();
  QTest::keyClick(shift, Qt::Key_Down);
  QTest::keyClick(shift, Qt::Key_Down);
  debayer->setFocus();
  QTest::keyClick(debayer, Qt::Key_Down);
  EXPECT_EQ(shift->currentText(), "Bits 9..2 (shift 2)");
  EXPECT_EQ(debayer->currentText(), "Edge-aware");
  CheckPicture(dialog, "v4l2_format_dialog_raw.png");

  // The prepared failure is used up by the first OK. The second click sends the same choices again
  // and is accepted, which also shows that a refusal keeps what the user had chosen.
  Cam.FailIoctl(VIDIOC_S_FMT, EBUSY);
  QTest::mouseClick(dialog.btn_OK, Qt::LeftButton);
  EXPECT_EQ(applied, 0);  // refused: nothing changes
  EXPECT_EQ(dialog.lbl_Status->text().toStdString(), std::strerror(EBUSY));
  QTest::mouseClick(dialog.btn_OK, Qt::LeftButton);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(stored.Shift16, 2);
  EXPECT_EQ(stored.Debayer, TDebayerMethod::EdgeAware);
}

TEST_F(V4L2DialogsTest, FormatChosenThroughTheSourceReachesTheNextFrame) {
  // The fixture's connection is closed so that the source opens the camera itself, and so that the
  // descriptor count at the end covers the source alone.
  Device->Disconnect();
  ManualTimers timers;
  TzelVFWVideoAquisitionLayer source;
  // Preview runs by hand here: each Fire() brings one frame, which keeps the frame count below
  // exact.
  source.SetPreviewTimerFactory(timers.Factory());
  source.SetDriverDialogs(std::make_shared<TV4L2DriverDialogs>());
  struct Seen {
    int32_t W, H;
    uint32_t Code, Size;
  };
  std::vector<Seen> frames;
  source.SetOnFrame([&](int32_t w, int32_t h, uint32_t code, const uint8_t*, uint32_t size) {
    // Only the format and the size are kept; the pixel pointer is not stored beyond the call.
    frames.push_back({w, h, code, size});
  });
  source.RefreshDevices();
  source.SelectDevice(0);
  timers.Fire();

  // First a choice the device refuses: the reason shows, the dialog stays; then BGR3 320 x 240.
  bool checked = false;
  // Only prepared here. It runs while ShowSettingsDialogByName below is blocked in the modal
  // dialog.
  WhenModal([&](QWidget* w) {
    auto* dialog = dynamic_cast<Tfrm_VideoFormatDLG*>(w);
    ASSERT_NE(dialog, nullptr);
    Cam.FailIoctl(VIDIOC_S_FMT, EBUSY);
    QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
    EXPECT_EQ(dialog->lbl_Status->text(), QString::fromLocal8Bit(std::strerror(EBUSY)));
    EXPECT_TRUE(dialog->isVisible());
    dialog->cb_PixelFormat->setFocus();
    // Two steps down pass YU12 and reach BGR3. Format, size and rate are chosen in this order
    // because V4L2 lists sizes per format, and rates per format and size.
    QTest::keyClick(dialog->cb_PixelFormat, Qt::Key_Down);
    QTest::keyClick(dialog->cb_PixelFormat, Qt::Key_Down);
    dialog->cb_FrameSize->setFocus();
    QTest::keyClick(dialog->cb_FrameSize, Qt::Key_Down);
    dialog->cb_FrameRate->setFocus();
    QTest::keyClick(dialog->cb_FrameRate, Qt::Key_Down);
    EXPECT_EQ(dialog->cb_FrameRate->currentText(), "15 fps");
    checked = true;
    QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);
  });
  source.ShowSettingsDialogByName("Video Format");
  // A failed ASSERT inside the lambda leaves only the lambda, so this flag is what tells the test
  // that the steps ran up to the final OK.
  ASSERT_TRUE(checked);
  EXPECT_EQ(Cam.Interval(3).denominator, 15u);

  timers.Fire();
  ASSERT_EQ(frames.size(), 2u);
  // The first frame was taken before the dialog opened and still has the camera's starting format.
  EXPECT_EQ(frames[0].W, 640);
  EXPECT_EQ(frames[0].Code, kFourCC_YUY2);
  EXPECT_EQ(frames[1].W, 320);
  EXPECT_EQ(frames[1].H, 240);
  EXPECT_EQ(frames[1].Code, kFourCC_RGB);
  // Three bytes per pixel without padding: 320 * 240 * 3 = 230400.
  EXPECT_EQ(frames[1].Size, 320u * 240u * 3u);

  // Cancel changes nothing.
  WhenModal([](QWidget* w) {
    QTest::mouseClick(dynamic_cast<Tfrm_VideoFormatDLG*>(w)->btn_Cancel, Qt::LeftButton);
  });
  source.ShowSettingsDialogByName("Video Format");
  timers.Fire();
  // The frame after Cancel must still have the width accepted earlier, not the 640 of the start.
  EXPECT_EQ(frames.back().W, 320);
  // The source has to stop first, since it holds the camera open while previewing.
  source.Stop();
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
}

// Night mode reaches both dialogs of the capture driver: red and black only, switched on while
// they are open.
TEST_F(V4L2DialogsTest, BothDialogsAreRedAndBlackAtNight) {
  Tfrm_VideoSourceDLG source(Device);
  Tfrm_VideoFormatDLG format(Device);
  for (const auto& [name, dialog] :
       {std::pair<const char*, QWidget*>{"v4l2-source", &source}, {"v4l2-format", &format}}) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // As in CheckPicture, a focused field would be drawn in focus colours.
    if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
    test::DayShot(dialog, name);
    // The result is a text of findings, empty when there are none. EXPECT rather than ASSERT lets
    // the loop go on to switch night mode off again.
    EXPECT_EQ(test::ColouredAtNight(dialog, name), "");
    // Night mode belongs to the theme and not to one dialog. Left on, it would spoil the second
    // dialog's day picture and carry over into later tests.
    TzelTheme::SetNightMode(false);
    dialog->hide();
  }
}

}  // namespace
}  // namespace orvista::test
