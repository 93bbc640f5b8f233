// The desktop source without an X server, and its options dialog (offscreen widgets).
#include "capture/desktop_source.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "controls/desktop_options_dialog.h"
#include "readability.h"

namespace orvista {
namespace {

using Options = TzelDesktopVideoAquisitionOptions;

// Keeps handling events for at least ms milliseconds, so timers fire as they would in the running
// program. A plain sleep would block the event loop, and the source's grab timer could not tick.
void ProcessEventsFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs action on the modal options dialog as soon as it is shown.
void OnModalDialog(std::function<void(Tfrm_zelDesktopVideoAquisitionSRCDLG&)> action) {
  // On the heap because the timer must outlive this call: the caller starts the dialog afterwards,
  // and the dialog's own event loop delivers the ticks. Call this before the dialog is run, once
  // per run. An unused poll would go on ticking and act on the next such dialog.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    auto* dialog =
        dynamic_cast<Tfrm_zelDesktopVideoAquisitionSRCDLG*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before action runs, so a tick during the action cannot run it a second time. The
    // timer is inside its own signal here, hence deleteLater instead of delete.
    poll->stop();
    poll->deleteLater();
    action(*dialog);
  });
  poll->start();
}

// Scoped change of an environment variable.
class ScopedEnv {
 public:
  // A null value removes the variable for the lifetime of the object, which differs from setting
  // it to an empty string.
  ScopedEnv(const char* name, const char* value) : Name(name) {
    // Copied into a string, since the pointer from getenv may no longer be valid once setenv or
    // unsetenv has run.
    if (const char* old = std::getenv(name)) Old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty Old means the variable did not exist before, so it is removed again rather than set
    // to "".
    if (Old)
      setenv(Name, Old->c_str(), 1);
    else
      unsetenv(Name);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* Name;
  std::optional<std::string> Old;
};

TEST(DesktopSource, StartsWithItsNamePropertiesDialogAndDefaults) {
  TzelDesktopVideoAquisitionLayer s;
  EXPECT_EQ(s.Name(), "Desktop Video Acquisition");
  ASSERT_EQ(s.Properties().Count(), 2);
  EXPECT_EQ(s.Properties().Item(0)->Name, "Scale Captured Frame");
  EXPECT_EQ(s.Properties().Item(0)->Kind, TzelVariant::kBoolean);
  EXPECT_TRUE(s.Properties().Item(0)->AsBoolean());
  EXPECT_EQ(s.Properties().Item(1)->Name, "Capture Mouse Cursor");
  // The property and the option are separate values and start out different: this one is false
  // while Options().CaptureMouseCursor below is true.
  EXPECT_FALSE(s.Properties().Item(1)->AsBoolean());
  ASSERT_EQ(s.SettingsDialogCount(), 1);
  EXPECT_EQ(s.GetSettingsDialog(0).Name, "Video Format");
  EXPECT_EQ(s.GetSettingsDialog(0).Kind, 2);
  EXPECT_EQ(s.Options().OutputWidth, 640);
  EXPECT_EQ(s.Options().OutputHeight, 480);
  EXPECT_TRUE(s.Options().ScaleCapturedFrame);
  EXPECT_TRUE(s.Options().CaptureMouseCursor);
  EXPECT_EQ(s.OutputImageWidth(), 640);
  EXPECT_EQ(s.OutputImageHeight(), 480);
  // -1 stands for no selected device; the grab timer stays off until one is selected.
  EXPECT_EQ(s.CurrentDevice(), -1);
  EXPECT_FALSE(s.GrabTimerActive());
}

TEST(DesktopSource, WithoutAnXServerListsOnlyTheDesktopAndDeliversNothing) {
  // No DISPLAY at all (a Wayland-only session), and a display that nobody serves.
  for (const char* display : {static_cast<const char*>(nullptr), ":4097"}) {
    // Declared before the source, so the source is both built and destroyed under the changed
    // DISPLAY. The old value returns at the end of each pass.
    ScopedEnv env("DISPLAY", display);
    TzelDesktopVideoAquisitionLayer s;
    EXPECT_FALSE(s.HasDisplay());
    s.RefreshDevices();
    ASSERT_EQ(s.DeviceCount(), 1);
    EXPECT_EQ(s.GetDevice(0).Name, "Desktop Window");
    ASSERT_NE(s.GetDevice(0).Data, nullptr);
    EXPECT_EQ(s.GetDevice(0).Data->Name, "Handle");
    EXPECT_EQ(s.GetDevice(0).Data->Kind, TzelVariant::kCardinal);

    int frames = 0;
    s.SetOnFrame([&](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) { ++frames; });
    s.SetPreviewWindow(12345, 1, 16, 320, 240);
    // Lower case on purpose: the lookup by name ignores case and finds "Desktop Window" at index
    // 0.
    s.SelectDeviceByName("desktop window");
    EXPECT_EQ(s.CurrentDevice(), 0);
    EXPECT_TRUE(s.GrabTimerActive());
    // Gives the timer a chance to tick by itself; the loop after it calls Grab directly. Neither
    // path may deliver a frame.
    ProcessEventsFor(250);
    for (int i = 0; i < 20; ++i) s.Grab();
    EXPECT_EQ(frames, 0);
    s.Stop();
    EXPECT_FALSE(s.GrabTimerActive());
  }
}

TEST(DesktopOptionsDialog, HasItsCaptionSizeAndItems) {
  Tfrm_zelDesktopVideoAquisitionSRCDLG dialog;
  EXPECT_EQ(dialog.windowTitle(), "Desktop Image Acquisition Options");
  EXPECT_EQ(dialog.size(), QSize(371, 150));
  ASSERT_EQ(dialog.cb_CaptureResolution->count(), 2);
  EXPECT_EQ(dialog.cb_CaptureResolution->itemText(0), "320x240");
  EXPECT_EQ(dialog.cb_CaptureResolution->itemText(1), "640x480");
  EXPECT_EQ(dialog.rb_Crop->text(), "Crop / Center Capture on Black Background");
  EXPECT_EQ(dialog.rb_Scale->text(), "Stretch Proportional with Black Background");
  EXPECT_EQ(dialog.ckb_CaptureMouse->text(), "Capture Mouse Cursor");
  EXPECT_EQ(dialog.btn_OK->text(), "&OK");
  EXPECT_TRUE(dialog.btn_OK->isDefault());
  EXPECT_EQ(dialog.btn_Cancel->text(), "Cancel");
  for (const char* name : {"cb_CaptureResolution", "rb_Crop", "rb_Scale", "ckb_CaptureMouse"})
    EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
}

// The dialog wears the theme's frame (caption bar with its caption and close button) and every
// control sits inside the 365 x 110 client area, each text readable on what is drawn under it.
TEST(DesktopOptionsDialog, IsDrawnInTheThemedFrameAndReadable) {
  Tfrm_zelDesktopVideoAquisitionSRCDLG dialog;
  // The fields are width, height, scale and cursor. 640 x 480 is one of the list's items, so the
  // list has a text to check.
  dialog.LoadOptions({640, 480, true, true});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.btn_OK->setFocus();
  // Lets the focus change be handled and painted before the texts are examined.
  QTest::qWait(30);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  auto* caption = dialog.findChild<QLabel*>("lbl_theme_caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Desktop Image Acquisition Options");
  ASSERT_NE(dialog.findChild<QWidget*>("btn_theme_close"), nullptr);
  EXPECT_EQ(dialog.findChild<QWidget*>("pnl_theme_top")->geometry(), QRect(0, 0, 371, 20));
  QWidget* client = dialog.Client();
  // The client starts right below the 20-pixel caption bar. Across, 3 + 365 leaves 3 of the 371
  // columns at the right; down, 20 + 110 leaves 20 of the 150 rows.
  EXPECT_EQ(client->geometry(), QRect(3, 20, 365, 110));
  struct Place {
    const char* name;
    QRect geometry;
  };
  // Positions are relative to the client area, not the dialog. For example, OK ends at 201 + 75 =
  // 276, 6 pixels before Cancel, which ends at 357, 8 short of the client's width.
  for (const Place& p :
       {Place{"lbl_CaptureResolution", {8, 9, 142, 14}},
        Place{"cb_CaptureResolution", {152, 6, 100, 20}},
        Place{"lbl_ScalingMethod", {8, 32, 142, 14}}, Place{"rb_Crop", {20, 48, 330, 16}},
        Place{"rb_Scale", {20, 66, 330, 16}}, Place{"ckb_CaptureMouse", {8, 88, 180, 16}},
        Place{"btn_OK", {201, 84, 75, 22}}, Place{"btn_Cancel", {282, 84, 75, 22}}}) {
    SCOPED_TRACE(p.name);
    auto* w = dialog.findChild<QWidget*>(p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), client);
    EXPECT_EQ(w->geometry(), p.geometry);
    // The whole text fits: nothing is cut.
    EXPECT_GE(w->width(), w->sizeHint().width());
  }
  std::ostringstream bad;
  for (const auto& c : test::UnreadableTexts(&dialog)) bad << c << "\n";
  EXPECT_EQ(bad.str(), "");
  // Without a minimum count, the empty report above could also mean that no text was examined.
  EXPECT_GE(test::CheckTexts(&dialog).size(), 7u);  // two labels, the list, three boxes, buttons
}

TEST(DesktopOptionsDialog, LoadsAndStoresTheOptions) {
  struct Case {
    Options in;
    int expectedItem;
  };
  // 800 x 600 is not in the list, so loading it selects no item (-1).
  for (const Case& c : std::vector<Case>{{{320, 240, false, true}, 0},
                                         {{640, 480, true, false}, 1},
                                         {{800, 600, true, true}, -1}}) {
    Tfrm_zelDesktopVideoAquisitionSRCDLG dialog;
    dialog.LoadOptions(c.in);
    EXPECT_EQ(dialog.cb_CaptureResolution->currentIndex(), c.expectedItem);
    EXPECT_EQ(dialog.rb_Scale->isChecked(), c.in.ScaleCapturedFrame);
    EXPECT_EQ(dialog.rb_Crop->isChecked(), !c.in.ScaleCapturedFrame);
    EXPECT_EQ(dialog.ckb_CaptureMouse->isChecked(), c.in.CaptureMouseCursor);
    // Starts with a size no item has and both flags reversed, so a field that StoreOptions skips
    // shows up. The first case starts as {1, 2, true, false} and must end as {320, 240, false,
    // true}.
    Options out{1, 2, !c.in.ScaleCapturedFrame, !c.in.CaptureMouseCursor};
    dialog.StoreOptions(out);
    // Without a selected item the size stays as it was.
    EXPECT_EQ(out.OutputWidth, c.expectedItem < 0 ? 1 : c.in.OutputWidth);
    EXPECT_EQ(out.OutputHeight, c.expectedItem < 0 ? 2 : c.in.OutputHeight);
    EXPECT_EQ(out.ScaleCapturedFrame, c.in.ScaleCapturedFrame);
    EXPECT_EQ(out.CaptureMouseCursor, c.in.CaptureMouseCursor);
  }
}

TEST(DesktopOptionsDialog, OkAppliesTheChoiceAndCancelChangesNothing) {
  Options options;
  OnModalDialog([](Tfrm_zelDesktopVideoAquisitionSRCDLG& d) {
    d.cb_CaptureResolution->setCurrentIndex(0);
    d.rb_Crop->click();
    // A click toggles the box, so the false expected below relies on the option starting as true.
    d.ckb_CaptureMouse->click();
    d.btn_OK->click();
  });
  EXPECT_TRUE(RunDesktopOptionsDialog(options));
  EXPECT_EQ(options.OutputWidth, 320);
  EXPECT_EQ(options.OutputHeight, 240);
  EXPECT_FALSE(options.ScaleCapturedFrame);
  EXPECT_FALSE(options.CaptureMouseCursor);

  // The state OK left behind: 320 x 240, cropped, no cursor. The next action changes each of these
  // before it cancels, so a value that leaked through would differ.
  const Options before = options;
  OnModalDialog([](Tfrm_zelDesktopVideoAquisitionSRCDLG& d) {
    d.cb_CaptureResolution->setCurrentIndex(1);
    d.rb_Scale->click();
    d.ckb_CaptureMouse->click();
    d.btn_Cancel->click();
  });
  EXPECT_FALSE(RunDesktopOptionsDialog(options));
  EXPECT_EQ(options.OutputWidth, before.OutputWidth);
  EXPECT_EQ(options.OutputHeight, before.OutputHeight);
  EXPECT_EQ(options.ScaleCapturedFrame, before.ScaleCapturedFrame);
  EXPECT_EQ(options.CaptureMouseCursor, before.CaptureMouseCursor);
}

TEST(DesktopOptionsDialog, SourceRunsItForTheFormatDialogAndResizesItsOutput) {
  // The format dialog and the output size must work without any X display.
  ScopedEnv env("DISPLAY", nullptr);
  TzelDesktopVideoAquisitionLayer s;
  s.ShowSettingsDialogByName("video format");  // no dialog installed yet: nothing happens
  // The callback edits the options in place and returns true only when OK closed the dialog.
  s.SetOptionsDialog([](Options& o) { return RunDesktopOptionsDialog(o); });
  OnModalDialog([](Tfrm_zelDesktopVideoAquisitionSRCDLG& d) {
    d.cb_CaptureResolution->setCurrentIndex(0);
    d.btn_Cancel->click();
  });
  s.ShowSettingsDialogByName("Video Format");
  // Both are checked because the output image has a size of its own besides the option; Cancel
  // must leave the two at 640.
  EXPECT_EQ(s.OutputImageWidth(), 640);
  EXPECT_EQ(s.Options().OutputWidth, 640);

  OnModalDialog([](Tfrm_zelDesktopVideoAquisitionSRCDLG& d) {
    d.cb_CaptureResolution->setCurrentIndex(0);
    d.btn_OK->click();
  });
  s.ShowSettingsDialogByName("Video Format");
  EXPECT_EQ(s.Options().OutputWidth, 320);
  EXPECT_EQ(s.OutputImageWidth(), 320);  // at once, not only at the next grab
  EXPECT_EQ(s.OutputImageHeight(), 240);
}

}  // namespace
}  // namespace orvista
