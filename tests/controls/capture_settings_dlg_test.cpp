// The capture settings dialog under a real X server, driven with real mouse and key events inside
// its own modal run: validation of the three texts, write-back only on OK, the format list, the
// interval range and "Browse..." through a scripted folder chooser.
#include "controls/capture_settings_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <limits>
#include <sstream>

#include "capture_dlg_test_driver.h"
#include "readability.h"
#include "theme/flat_button.h"
#include "theme/theme_labels.h"
#include "theme/theme_palette.h"
#include "theme/titled_panel.h"

namespace orvista {

// Readable failures: the record's fields, not its bytes.
void PrintTo(const TOrvistaSettings& s, std::ostream* os) {
  *os << "{path '" << s.CapturePath << "', format " << s.CaptureFormat << ", still '"
      << s.StillImagePrefix << "', motion '" << s.MotionFolderPrefix << "', interval "
      << s.SnapshotInterval << ", texts '" << s.ObjectName << "' '" << s.ScopeName << "' '"
      << s.KAMName << "' '" << s.AquisitionMethod << "' '" << s.Author << "', recording "
      << s.RecordingKind << " limits " << s.RecordFrameLimit << " " << s.RecordSecondsLimit
      << " ser '" << s.SerObserver << "' '" << s.SerInstrument << "' '" << s.SerTelescope << "'}";
}

namespace {

using test::Child;
using test::Retype;
using Dialog = Tfrm_CaptureSettingsDLG;

TOrvistaSettings SampleSettings() {
  TOrvistaSettings s;
  s.CapturePath = "/home/observer/Pictures";
  s.CaptureFormat = kCaptureFormatJPEG;
  s.StillImagePrefix = "capture_";
  s.MotionFolderPrefix = "seq_";
  s.SnapshotInterval = 5.0f;
  s.ObjectName = "Jupiter";
  s.ScopeName = "C8";
  s.KAMName = "webcam";
  s.AquisitionMethod = "prime focus";
  s.Author = "observer";
  return s;
}

// Picks an item of the format list the way a user does: open the list, click the entry.
void ChooseFormat(QComboBox* combo, int index) {
  QTest::mouseClick(combo, Qt::LeftButton);
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
  // The item is chosen with the keys of the open list: a mouse click on a popup that is still
  // settling on a loaded machine is sometimes taken as the release of the opening click.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
  EXPECT_EQ(combo->currentIndex(), index);
}

TEST(CaptureSettingsDialog, LayoutNamesAndTexts) {
  Dialog dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.size(), QSize(400, 424));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Capture Settings"));
  EXPECT_TRUE(dlg.isModal());

  // Every named control exists, is shown and lies inside the client area.
  const QRect client = dlg.Client()->rect();
  for (const char* name :
       {"ed_CapturePath", "Label6", "cb_ImageFormat", "ed_StillImgPrefix", "ed_MotionFolderPrefix",
        "ed_SnapshotInterval", "btn_OK", "btn_Cancel", "cb_RecordingKind", "ed_RecordFrameLimit",
        "ed_RecordSecondsLimit", "ed_SerObserver", "ed_SerInstrument", "ed_SerTelescope"}) {
    SCOPED_TRACE(name);
    QWidget* w = Child(dlg, name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(client.contains(QRect(w->mapTo(dlg.Client(), QPoint(0, 0)), w->size())));
  }
  // The controls the dialog always had keep their places (client coordinates); the recording
  // controls lie below all of them.
  const struct {
    const char* Name;
    QRect Place;
  } kept[] = {{"pnl_StillImageSettings", {6, 6, 382, 102}},
              {"ed_CapturePath", {130, 28, 192, 20}},
              {"Label6", {328, 31, 54, 14}},
              {"cb_ImageFormat", {130, 54, 252, 20}},
              {"ed_StillImgPrefix", {130, 80, 128, 20}},
              {"pnl_MotionSettings", {6, 114, 382, 76}},
              {"ed_MotionFolderPrefix", {130, 136, 128, 20}},
              {"ed_SnapshotInterval", {130, 162, 96, 20}},
              {"btn_OK", {232, 197, 75, 22}},
              {"btn_Cancel", {313, 197, 75, 22}}};
  for (const auto& k : kept) {
    QWidget* w = Child(dlg, k.Name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(QRect(w->mapTo(dlg.Client(), QPoint(0, 0)), w->size()), k.Place) << k.Name;
  }
  EXPECT_GE(Child(dlg, "pnl_RecordingSettings")->y(), 197 + 22);
  // The three headings and the label texts.
  EXPECT_EQ(dynamic_cast<TzelTitledPanel*>(Child(dlg, "pnl_StillImageSettings"))->Title(),
            QStringLiteral("Still Image Capture Settings"));
  EXPECT_EQ(dynamic_cast<TzelTitledPanel*>(Child(dlg, "pnl_MotionSettings"))->Title(),
            QStringLiteral("Motion Image Series Settings"));
  EXPECT_EQ(dynamic_cast<TzelTitledPanel*>(Child(dlg, "pnl_RecordingSettings"))->Title(),
            QStringLiteral("Recording Settings"));
  QStringList texts;
  for (const QLabel* l : dlg.findChildren<QLabel*>()) texts << l->text();
  for (const char* text :
       {"Capture Path:", "Image Format:", "File Name Prefix:", "Folder Name Prefix: ",
        "Snapshot Interval:", "seconds.", "Browse...", "Record:", "Stop After:", "frames,",
        "seconds", "Observer:", "Instrument:", "Telescope:"})
    EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
  EXPECT_NE(dynamic_cast<TzelFieldLabel*>(Child(dlg, "lbl_SnapshotInterval")), nullptr);
  EXPECT_NE(dynamic_cast<TzelLinkLabel*>(dlg.Label6), nullptr);
  // No two controls or labels cover each other.
  QList<QWidget*> parts;
  for (QWidget* w : dlg.Client()->findChildren<QWidget*>())
    if (w->parentWidget() != dlg.ed_SnapshotInterval && !w->objectName().startsWith("qt_") &&
        w->parentWidget() != dlg.cb_ImageFormat)
      parts << w;
  for (QWidget* a : parts)
    for (QWidget* b : parts)
      if (a != b && a->parentWidget() == b->parentWidget() &&
          a->parentWidget() != dlg.ed_RecordFrameLimit &&
          a->parentWidget() != dlg.ed_RecordSecondsLimit &&
          a->parentWidget() != dlg.cb_RecordingKind) {
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " / " << b->objectName().toStdString();
      }

  QStringList items;
  for (int i = 0; i < dlg.cb_ImageFormat->count(); ++i) items << dlg.cb_ImageFormat->itemText(i);
  EXPECT_EQ(items, QStringList({QStringLiteral("Bitmap Image (*.bmp)"),
                                QStringLiteral("Portable Network Graphics (*.png)"),
                                QStringLiteral("Jpeg Image (*.jpg)")}));
  items.clear();
  for (int i = 0; i < dlg.cb_RecordingKind->count(); ++i)
    items << dlg.cb_RecordingKind->itemText(i);
  EXPECT_EQ(items, QStringList({QStringLiteral("Image sequence"),
                                QStringLiteral("SER video: camera frames"),
                                QStringLiteral("SER video: processed frames")}));
  EXPECT_EQ(dlg.btn_OK->text(), QStringLiteral("OK"));
  EXPECT_EQ(dlg.btn_Cancel->text(), QStringLiteral("Cancel"));

  // Start state: format 0, empty texts (so OK is off), interval 5 in bold.
  EXPECT_EQ(dlg.cb_ImageFormat->currentIndex(), 0);
  EXPECT_TRUE(dlg.ed_CapturePath->text().isEmpty());
  EXPECT_FALSE(dlg.btn_OK->isEnabled());
  EXPECT_TRUE(dlg.btn_Cancel->isEnabled());
  EXPECT_DOUBLE_EQ(dlg.ed_SnapshotInterval->value(), 5.0);
  EXPECT_TRUE(dlg.ed_SnapshotInterval->font().bold());
  EXPECT_EQ(dlg.cb_RecordingKind->currentIndex(), 0);
  EXPECT_EQ(dlg.ed_RecordFrameLimit->text(), QStringLiteral("no limit"));
  EXPECT_EQ(dlg.ed_RecordSecondsLimit->text(), QStringLiteral("no limit"));
  EXPECT_EQ(dlg.ed_SnapshotInterval->minimum(), 0.01);
  EXPECT_EQ(dlg.ed_SnapshotInterval->maximum(), 86400.0);
  EXPECT_EQ(dlg.ed_SnapshotInterval->singleStep(), 1.0);
}

TEST(CaptureSettingsDialog, OkIsEnabledExactlyWhileAllThreeTextsHoldMoreThanBlanks) {
  TOrvistaSettings settings = SampleSettings();
  const TOrvistaSettings before = settings;
  test::WhenShown<Dialog>([](Dialog& dlg) {
    ASSERT_TRUE(dlg.btn_OK->isEnabled());
    for (QLineEdit* edit : {dlg.ed_CapturePath, dlg.ed_StillImgPrefix, dlg.ed_MotionFolderPrefix}) {
      SCOPED_TRACE(edit->objectName().toStdString());
      const QString kept = edit->text();
      Retype(edit, QString());
      EXPECT_FALSE(dlg.btn_OK->isEnabled());
      QTest::keyClicks(edit, QStringLiteral("   "));
      EXPECT_FALSE(dlg.btn_OK->isEnabled());
      // Neither a click on the disabled OK nor the Return key confirms the blank entry.
      QTest::mouseClick(dlg.btn_OK, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_Return);
      EXPECT_TRUE(dlg.isVisible());
      QTest::keyClicks(edit, QStringLiteral("x"));
      EXPECT_TRUE(dlg.btn_OK->isEnabled());
      Retype(edit, kept);
    }
    // Cancel stays available while OK is off.
    Retype(dlg.ed_CapturePath, QString());
    ASSERT_FALSE(dlg.btn_OK->isEnabled());
    QTest::mouseClick(dlg.btn_Cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(ExecuteCaptureSettings(settings));
  EXPECT_EQ(settings, before);
}

TEST(CaptureSettingsDialog, BlankMeansOnlyCharactersUpToCode32) {
  struct Case {
    QString text;
    bool blank;
  };
  const Case cases[] = {
      {QString(), true},
      {QStringLiteral(" \t\r\n"), true},
      {QString::fromLatin1("\x01\x1f "), true},
      {QStringLiteral(" a "), false},
      {QString(QChar(0x00A0)), false},  // a no-break space is above 32: it counts as text
  };
  for (const Case& c : cases) EXPECT_EQ(IsBlankEntry(c.text), c.blank) << c.text.toStdString();

  // The dialog uses the same rule for text that reaches it from the record.
  Dialog dlg;
  TOrvistaSettings s = SampleSettings();
  s.MotionFolderPrefix = "\x01\t";
  dlg.FillFrom(s);
  EXPECT_FALSE(dlg.btn_OK->isEnabled());
  s.MotionFolderPrefix = "\t-\t";
  dlg.FillFrom(s);
  EXPECT_TRUE(dlg.btn_OK->isEnabled());
}

TEST(CaptureSettingsDialog, CancelEscapeAndTheCloseButtonLeaveTheRecordUntouched) {
  struct Case {
    const char* how;
    std::function<void(Dialog&)> close;
  };
  const Case cases[] = {
      {"Cancel", [](Dialog& d) { QTest::mouseClick(d.btn_Cancel, Qt::LeftButton); }},
      {"close button",
       [](Dialog& d) { QTest::mouseClick(Child(d, "btn_theme_close"), Qt::LeftButton); }},
      {"Escape", [](Dialog& d) { QTest::keyClick(d.ed_StillImgPrefix, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TOrvistaSettings settings = SampleSettings();
    const TOrvistaSettings before = settings;
    test::WhenShown<Dialog>([&c](Dialog& dlg) {
      Retype(dlg.ed_CapturePath, QStringLiteral("/elsewhere"));
      ChooseFormat(dlg.cb_ImageFormat, 0);
      Retype(dlg.ed_StillImgPrefix, QStringLiteral("m42_"));
      Retype(dlg.ed_MotionFolderPrefix, QStringLiteral("run_"));
      Retype(dlg.ed_SnapshotInterval, QStringLiteral("12"));
      ChooseFormat(dlg.cb_RecordingKind, 1);
      Retype(dlg.ed_RecordFrameLimit, QStringLiteral("500"));
      Retype(dlg.ed_SerObserver, QStringLiteral("someone"));
      c.close(dlg);
    });
    EXPECT_FALSE(ExecuteCaptureSettings(settings));
    EXPECT_EQ(settings, before);
  }
}

TEST(CaptureSettingsDialog, OkWritesTheEditedValuesBackUntrimmedAndLeavesTheTextsAlone) {
  TOrvistaSettings settings = SampleSettings();
  test::WhenShown<Dialog>([](Dialog& dlg) {
    // The dialog shows the record's values.
    EXPECT_EQ(dlg.ed_CapturePath->text(), QStringLiteral("/home/observer/Pictures"));
    EXPECT_EQ(dlg.cb_ImageFormat->currentIndex(), 2);
    EXPECT_EQ(dlg.ed_StillImgPrefix->text(), QStringLiteral("capture_"));
    EXPECT_EQ(dlg.ed_MotionFolderPrefix->text(), QStringLiteral("seq_"));
    EXPECT_DOUBLE_EQ(dlg.ed_SnapshotInterval->value(), 5.0);

    Retype(dlg.ed_CapturePath, QStringLiteral("  /data/night 1"));
    ChooseFormat(dlg.cb_ImageFormat, 1);
    Retype(dlg.ed_StillImgPrefix, QStringLiteral("m42_ "));
    Retype(dlg.ed_MotionFolderPrefix, QStringLiteral("Jupiter-"));
    Retype(dlg.ed_SnapshotInterval, QStringLiteral("2.5"));
    QTest::mouseClick(dlg.btn_OK, Qt::LeftButton);
  });
  ASSERT_TRUE(ExecuteCaptureSettings(settings));
  TOrvistaSettings expected = SampleSettings();
  expected.CapturePath = "  /data/night 1";
  expected.CaptureFormat = kCaptureFormatPNG;
  expected.StillImagePrefix = "m42_ ";
  expected.MotionFolderPrefix = "Jupiter-";
  expected.SnapshotInterval = 2.5f;
  EXPECT_EQ(settings, expected);
}

// The recording controls show the record's values and write back what the user chose and typed;
// the texts are cut where the SER header's 40 bytes end, the limits within their ranges.
TEST(CaptureSettingsDialog, RecordingKindLimitsAndSerTextsAreEditedAndWrittenBack) {
  struct Case {
    int Kind;
    const char* Frames;
    const char* Seconds;
    int32_t FramesStored, SecondsStored;
  };
  const Case cases[] = {{1, "1000", "10", 1000, 10},
                        {2, "0", "864000", 0, Dialog::kMaxSecondsLimit},
                        {0, "25", "0", 25, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    TOrvistaSettings settings = SampleSettings();
    settings.RecordingKind = (c.Kind + 1) % 3;
    settings.RecordFrameLimit = 7;
    settings.RecordSecondsLimit = 9;
    settings.SerInstrument = "old camera";
    const int shownKind = settings.RecordingKind;
    test::WhenShown<Dialog>([&c, shownKind](Dialog& dlg) {
      EXPECT_EQ(dlg.cb_RecordingKind->currentIndex(), shownKind);
      EXPECT_EQ(dlg.ed_RecordFrameLimit->value(), 7);
      EXPECT_EQ(dlg.ed_RecordSecondsLimit->value(), 9);
      EXPECT_EQ(dlg.ed_SerInstrument->text(), QStringLiteral("old camera"));
      ChooseFormat(dlg.cb_RecordingKind, c.Kind);
      Retype(dlg.ed_RecordFrameLimit, QString::fromLatin1(c.Frames));
      Retype(dlg.ed_RecordSecondsLimit, QString::fromLatin1(c.Seconds));
      Retype(dlg.ed_SerObserver, QStringLiteral(" Ann "));
      Retype(dlg.ed_SerInstrument, QString(50, QLatin1Char('i')));
      Retype(dlg.ed_SerTelescope, QStringLiteral("C8 & f/10"));
      QTest::mouseClick(dlg.btn_OK, Qt::LeftButton);
    });
    ASSERT_TRUE(ExecuteCaptureSettings(settings));
    TOrvistaSettings expected = SampleSettings();
    expected.RecordingKind = c.Kind;
    expected.RecordFrameLimit = c.FramesStored;
    expected.RecordSecondsLimit = c.SecondsStored;
    expected.SerObserver = " Ann ";
    expected.SerInstrument = std::string(40, 'i');
    expected.SerTelescope = "C8 & f/10";
    EXPECT_EQ(settings, expected);
  }
}

TEST(CaptureSettingsDialog, EachFormatItemStoresItsIndex) {
  for (int target : {0, 1, 2}) {
    SCOPED_TRACE(target);
    TOrvistaSettings settings = SampleSettings();
    settings.CaptureFormat = (target + 1) % 3;
    test::WhenShown<Dialog>([target](Dialog& dlg) {
      ChooseFormat(dlg.cb_ImageFormat, target);
      QTest::keyClick(dlg.ed_CapturePath, Qt::Key_Return);  // Return confirms like OK
    });
    ASSERT_TRUE(ExecuteCaptureSettings(settings));
    EXPECT_EQ(settings.CaptureFormat, target);
  }
}

TEST(CaptureSettingsDialog, IntervalIsShownAndStoredWithinItsRange) {
  struct Case {
    float stored;       // interval in the record when the dialog opens
    const char* typed;  // typed into the box before OK (nullptr: nothing typed)
    Qt::Key key;        // then pressed in the box (Qt::Key_unknown: none)
    double shown;       // value the box shows at open
    float result;       // value written back on OK
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Qt::Key none = Qt::Key_unknown;
  const Case cases[] = {
      {0.0f, nullptr, none, 0.01, 0.01f},  // a settings file without an interval
      {-3.0f, nullptr, none, 0.01, 0.01f},
      {1e6f, nullptr, none, 86400.0, 86400.0f},
      {nan, nullptr, none, 0.01, 0.01f},
      {0.01f, nullptr, none, 0.01, 0.01f},
      {86400.0f, nullptr, none, 86400.0, 86400.0f},
      {5.0f, "0", none, 5.0, 0.01f},  // typed below the range: the lower bound
      {5.0f, "0.00", none, 5.0, 0.01f},
      {5.0f, "0.25", none, 5.0, 0.25f},
      {5.0f, "86400", none, 5.0, 86400.0f},
      {5.0f, "99999", none, 5.0, 9999.0f},  // a fifth digit would leave the range: refused
      {86399.5f, nullptr, Qt::Key_Up, 86399.5, 86400.0f},  // one step up stops at the top
      {0.5f, nullptr, Qt::Key_Down, 0.5, 0.01f},           // one step down stops at the bottom
      {5.0f, nullptr, Qt::Key_Up, 5.0, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " / " << (c.typed ? c.typed : "-"));
    TOrvistaSettings settings = SampleSettings();
    settings.SnapshotInterval = c.stored;
    test::WhenShown<Dialog>([&c, none](Dialog& dlg) {
      EXPECT_NEAR(dlg.ed_SnapshotInterval->value(), c.shown, 1e-9);
      if (c.typed) Retype(dlg.ed_SnapshotInterval, QString::fromLatin1(c.typed));
      if (c.key != none) QTest::keyClick(dlg.ed_SnapshotInterval, c.key);
      QTest::mouseClick(dlg.btn_OK, Qt::LeftButton);
    });
    ASSERT_TRUE(ExecuteCaptureSettings(settings));
    EXPECT_EQ(settings.SnapshotInterval, c.result);
  }
}

TEST(CaptureSettingsDialog, BrowseReplacesThePathWithTheChosenFolder) {
  struct Call {
    int count = 0;
    QString start;
    QWidget* parent = nullptr;
  };
  struct Case {
    const char* how;
    QString chosen;  // what the folder dialog answers; empty: the user cancelled it
    bool confirm;    // OK (true) or Cancel afterwards
    std::string result;
  };
  const Case cases[] = {
      {"chosen, OK", QStringLiteral("/data/night2"), true, "/data/night2"},
      {"chosen, Cancel", QStringLiteral("/data/night2"), false, ""},
      {"folder dialog cancelled, OK", QString(), true, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Call call;
    TOrvistaSettings settings = SampleSettings();
    settings.CapturePath = "  ";  // blank: OK starts disabled
    const TOrvistaSettings before = settings;
    Dialog* shown = nullptr;
    test::WhenShown<Dialog>([&](Dialog& dlg) {
      shown = &dlg;
      EXPECT_FALSE(dlg.btn_OK->isEnabled());
      QTest::mouseClick(dlg.Label6, Qt::LeftButton);
      EXPECT_EQ(dlg.ed_CapturePath->text(), c.chosen.isEmpty() ? QStringLiteral("  ") : c.chosen);
      // Picking a folder runs the validation like typing does.
      EXPECT_EQ(dlg.btn_OK->isEnabled(), !c.chosen.isEmpty());
      if (c.confirm && c.chosen.isEmpty()) {
        Retype(dlg.ed_CapturePath, QStringLiteral("  "));
        EXPECT_FALSE(dlg.btn_OK->isEnabled());
        QTest::mouseClick(dlg.btn_OK, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        QTest::mouseClick(dlg.btn_Cancel, Qt::LeftButton);
      } else {
        QTest::mouseClick(c.confirm ? dlg.btn_OK : dlg.btn_Cancel, Qt::LeftButton);
      }
    });
    const bool ok =
        ExecuteCaptureSettings(settings, nullptr, [&](QWidget* parent, const QString& start) {
          ++call.count;
          call.start = start;
          call.parent = parent;
          return c.chosen;
        });
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.start, QStringLiteral("  "));  // the folder dialog starts at the current text
    EXPECT_EQ(call.parent, shown);
    if (c.confirm && !c.chosen.isEmpty()) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(settings.CapturePath, c.result);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(settings, before);
    }
  }
}

TEST(CaptureSettingsDialog, ThemedLookOfFieldsAndLabels) {
  Dialog dlg;
  dlg.FillFrom(SampleSettings());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  dlg.ed_CapturePath->setFocus();
  QTest::qWait(50);
  const QImage shot = dlg.grab().toImage();
  if (const QByteArray dir = qgetenv("CAPDLG_SCREENSHOT_DIR"); !dir.isEmpty())
    shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/capdlg_settings.png"));

  const auto colourAt = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(&dlg, p)); };
  // Interval box grey (not focused), path edit silver (focused), labels orange.
  EXPECT_EQ(colourAt(dlg.ed_SnapshotInterval, QPoint(3, 3)), theme::kEditBackground);
  EXPECT_EQ(colourAt(dlg.ed_CapturePath, QPoint(dlg.ed_CapturePath->width() - 4, 3)),
            theme::kEditFocusBackground);
  QWidget* label = Child(dlg, "lbl_CapturePath");
  bool orange = false;
  for (int y = 0; y < label->height() && !orange; ++y)
    for (int x = 0; x < label->width() && !orange; ++x)
      orange = colourAt(label, QPoint(x, y)) == theme::kFieldLabel;
  EXPECT_TRUE(orange);
}

// Every caption shows whole: each label as wide as its text needs, the format list as wide as
// its longest item needs.
TEST(CaptureSettingsDialog, NoCaptionOrFormatItemIsCut) {
  Dialog dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  for (QLabel* label : dlg.Client()->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_GE(label->width(), label->sizeHint().width());
  }
  for (int i = 0; i < dlg.cb_ImageFormat->count(); ++i) {
    SCOPED_TRACE(dlg.cb_ImageFormat->itemText(i).toStdString());
    dlg.cb_ImageFormat->setCurrentIndex(i);
    EXPECT_GE(dlg.cb_ImageFormat->width(), dlg.cb_ImageFormat->sizeHint().width());
  }
  for (int i = 0; i < dlg.cb_RecordingKind->count(); ++i) {
    SCOPED_TRACE(dlg.cb_RecordingKind->itemText(i).toStdString());
    dlg.cb_RecordingKind->setCurrentIndex(i);
    EXPECT_GE(dlg.cb_RecordingKind->width(), dlg.cb_RecordingKind->sizeHint().width());
  }
}

// "Browse..." runs Qt's own folder dialog in the theme, opened at the capture folder, and every
// text of it is readable; cancelling it keeps the path.
TEST(CaptureSettingsDialog, BrowseOpensTheThemedFolderDialogAtTheCaptureFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Jupiter")));
  TOrvistaSettings settings = SampleSettings();
  settings.CapturePath = folder.path().toStdString();
  bool looked = false;
  test::WhenShown<Dialog>([&](Dialog& dlg) {
    QTimer::singleShot(0, [&] {
      QFileDialog* chooser = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return chooser != nullptr && chooser->isVisible();
      }));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
      EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
      EXPECT_EQ(chooser->directory().absolutePath(), QDir(folder.path()).absolutePath());
      chooser->findChildren<QPushButton*>().constLast()->setFocus();
      QTest::qWait(50);
      std::ostringstream bad;
      for (const auto& c : test::UnreadableTexts(chooser)) bad << c << "\n";
      EXPECT_EQ(bad.str(), "");
      looked = true;
      chooser->reject();
    });
    QTest::mouseClick(dlg.Label6, Qt::LeftButton);
    EXPECT_EQ(dlg.ed_CapturePath->text(), folder.path());
    QTest::mouseClick(dlg.btn_Cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(ExecuteCaptureSettings(settings));
  EXPECT_TRUE(looked);
}

}  // namespace
}  // namespace orvista
