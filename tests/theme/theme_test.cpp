// The theme under a real X server with real mouse events: the frame's geometry, caption, dragging
// and close button; the edit focus colours; labels; where the buttons draw their captions; and Qt's
// own dialogs, pop-ups, menus and tool tips in the application's theme.
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include "night_check.h"
#include "readability.h"
#include "theme/theme_glyphs.h"
#include "theme/theme_palette.h"
#include "theme/themed_dialogs.h"
#include "theme_demo_form.h"

namespace orvista {
namespace {

using test::TThemeDemoForm;

QWidget* Child(const QWidget& root, const char* name) {
  return root.findChild<QWidget*>(QString::fromLatin1(name));
}

void ShowAndActivate(QWidget& w) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Bounding box of the pixels that differ between two pictures of the same size.
QRect DiffBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// Bounding box of the ink of text written with its line box's top-left corner at (0, 0).
QRect InkBox(const QString& text, const QFont& font) {
  const QFontMetrics fm(font);
  QImage img(fm.horizontalAdvance(text) + 20, fm.height() + 20, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(0, fm.ascent(), text);
  }
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
  return box;
}

bool HasPixel(const QImage& img, const QRect& area, const std::function<bool(QColor)>& match) {
  const QRect r = area & img.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (match(img.pixelColor(x, y))) return true;
  return false;
}

TEST(ThemeStyleSheet, EveryColourPlaceholderIsFilledIn) {
  const QString& sheet = TzelTheme::StyleSheet();
  ASSERT_FALSE(sheet.isEmpty());
  EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.toStdString();
}

TEST(ThemeFrame, BarsSidesClientAndCloseButtonFollowTheWindowSize) {
  struct Case {
    QSize window;
    bool closeButton;
  };
  for (const Case& c : {Case{{943, 644}, true}, Case{{400, 263}, true}, Case{{527, 343}, false}}) {
    SCOPED_TRACE(c.window.width());
    TzelThemedDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Capture Settings"));
    dialog.Frame().SetCloseButtonVisible(c.closeButton);
    dialog.resize(c.window);
    ShowAndActivate(dialog);
    const int w = c.window.width();
    const int h = c.window.height();

    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.size(), c.window);
    EXPECT_EQ(Child(dialog, "pnl_theme_top")->geometry(), QRect(0, 0, w, 20));
    EXPECT_EQ(Child(dialog, "pnl_theme_bottom")->geometry(), QRect(0, h - 20, w, 20));
    EXPECT_EQ(Child(dialog, "pnl_theme_left")->geometry(), QRect(0, 20, 3, h - 40));
    EXPECT_EQ(Child(dialog, "pnl_theme_right")->geometry(), QRect(w - 3, 20, 3, h - 40));
    EXPECT_EQ(Child(dialog, "pnl_theme_wnd_bkgrnd")->geometry(), QRect(3, 20, w - 6, h - 40));
    EXPECT_EQ(dialog.Client(), Child(dialog, "pnl_theme_wnd_bkgrnd"));
    // The client area's origin in window coordinates: controls placed at (x, y) on it sit at
    // (x + 3, y + 20) in the window.
    QWidget probe(dialog.Client());
    probe.move(5, 4);
    EXPECT_EQ(probe.mapTo(&dialog, QPoint(0, 0)), QPoint(8, 24));

    QWidget* close = Child(dialog, "btn_theme_close");
    EXPECT_EQ(close->isVisible(), c.closeButton);
    EXPECT_EQ(QRect(close->mapTo(&dialog, QPoint(0, 0)), close->size()), QRect(w - 23, 3, 16, 16));
    EXPECT_EQ(Child(dialog, "lbl_theme_caption")->mapTo(&dialog, QPoint(0, 0)), QPoint(16, 5));
  }
}

TEST(ThemeFrame, CaptionIsTheWindowTitleInBoldWhite) {
  TzelThemedForm form;
  form.setWindowTitle(QStringLiteral("Orvista"));
  form.resize(400, 200);
  ShowAndActivate(form);
  auto* caption = static_cast<QLabel*>(Child(form, "lbl_theme_caption"));
  EXPECT_EQ(caption->text(), QStringLiteral("Orvista"));
  EXPECT_TRUE(QFontInfo(caption->font()).bold());

  form.setWindowTitle(QStringLiteral("Performance Counters"));
  EXPECT_EQ(caption->text(), QStringLiteral("Performance Counters"));
  EXPECT_GE(caption->width(), QFontMetrics(caption->font()).horizontalAdvance(caption->text()));

  // The caption's ink is white on the bar: pure white pixels inside its rectangle, none outside
  // it on the bar.
  QTest::qWait(50);
  const QImage bar = Child(form, "pnl_theme_top")->grab().toImage();
  const auto white = [](QColor c) { return c == QColor(255, 255, 255); };
  EXPECT_TRUE(HasPixel(bar, caption->geometry(), white));
  EXPECT_FALSE(HasPixel(bar, QRect(caption->geometry().right() + 1, 0, 200, 20), white));
}

TEST(ThemeFrame, DraggingTheTopBarWithAnyButtonMovesTheWindowByThePointersMovement) {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button);
    TzelThemedForm form;
    form.resize(400, 200);
    form.move(100, 120);
    ShowAndActivate(form);
    const QPoint start = form.pos();
    QWidget* handle = Child(form, "img_theme_top_caption");

    QTest::mousePress(handle, button, {}, QPoint(60, 10));
    EXPECT_TRUE(form.Frame().Dragging());
    QTest::mouseMove(handle, QPoint(97, 33));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.pos() == start + QPoint(37, 23); }))
        << form.pos().x() << "," << form.pos().y();
    // The handle moved with the window: the pointer now goes 10 left, 5 up of where it was.
    QTest::mouseMove(handle, QPoint(50, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.pos() == start + QPoint(27, 18); }))
        << form.pos().x() << "," << form.pos().y();
    QTest::mouseRelease(handle, button, {}, QPoint(50, 5));
    EXPECT_FALSE(form.Frame().Dragging());

    // After the release, moving the pointer over the bar leaves the window where it is.
    const QPoint dropped = form.pos();
    QTest::mouseMove(handle, QPoint(150, 15));
    QTest::qWait(50);
    EXPECT_EQ(form.pos(), dropped);
  }
}

TEST(ThemeFrame, PressingOutsideTheTopBarDoesNotDrag) {
  TzelThemedForm form;
  form.resize(400, 200);
  form.move(100, 120);
  ShowAndActivate(form);
  const QPoint start = form.pos();
  for (const char* name : {"pnl_theme_wnd_bkgrnd", "pnl_theme_bottom", "btn_theme_close"}) {
    SCOPED_TRACE(name);
    QWidget* w = Child(form, name);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(w, QPoint(40, 30));
    // Released outside the close button, so it does not click.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::qWait(50);
    EXPECT_FALSE(form.Frame().Dragging());
    EXPECT_EQ(form.pos(), start);
    EXPECT_TRUE(form.isVisible());
  }
}

TEST(ThemeFrame, CloseButtonClosesFormsAndCancelsDialogs) {
  TzelThemedForm form;
  form.resize(300, 150);
  ShowAndActivate(form);
  QTest::mouseClick(Child(form, "btn_theme_close"), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());

  TzelThemedDialog dialog;
  dialog.resize(300, 150);
  dialog.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(Child(dialog, "btn_theme_close"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ThemeControls, EditsListsAndNumberBoxesTurnSilverWithBlackTextWhileFocused) {
  TThemeDemoForm form;
  ShowAndActivate(form);
  form.ed_CapturePath->setText(QStringLiteral("MMMM"));
  form.ed_StackCount->setValue(8);
  form.cb_Devices->setCurrentIndex(0);
  // Selected rows keep their own colours; this is about the field's.
  form.lst_setup->clearSelection();
  struct Case {
    QWidget* widget;
    QPoint empty;  // a point of the field's background, away from text and buttons
  };
  const Case cases[] = {
      {form.ed_CapturePath, {140, 10}},     {form.ed_StackCount, {38, 10}},
      {form.ed_SnapshotInterval, {68, 10}}, {form.cb_Devices, {170, 9}},
      {form.lst_setup, {200, 100}},
  };
  // Anti-aliased text seldom covers a whole pixel; on grey and silver backgrounds only text comes
  // this close to white or black.
  const auto nearWhite = [](QColor c) {
    return c.red() >= 220 && c.green() >= 220 && c.blue() >= 220;
  };
  const auto nearBlack = [](QColor c) {
    return c.red() <= 40 && c.green() <= 40 && c.blue() <= 40;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    // The text sits in the left part of every field.
    const QRect text(0, 0, c.widget->width() / 2, c.widget->height());
    form.btn_OK->setFocus();
    form.Client()->setFocus();
    QTest::qWait(20);
    QImage img = c.widget->grab().toImage();
    EXPECT_EQ(img.pixelColor(c.empty), QColor(128, 128, 128));
    EXPECT_TRUE(HasPixel(img, text, nearWhite));
    EXPECT_FALSE(HasPixel(img, text, nearBlack));

    c.widget->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.widget->hasFocus(); }));
    QTest::qWait(20);
    img = c.widget->grab().toImage();
    EXPECT_EQ(img.pixelColor(c.empty), QColor(192, 192, 192));
    EXPECT_TRUE(HasPixel(img, text, nearBlack));
    EXPECT_FALSE(HasPixel(img, text, nearWhite));
  }
}

// A disabled field still shows its value: light text on a darker grey, not grey on grey.
TEST(ThemeControls, DisabledEditsKeepTheirValueReadable) {
  TThemeDemoForm form;
  ShowAndActivate(form);
  form.ed_StackCount->setValue(8);
  form.ed_StackCount->setEnabled(false);
  QTest::qWait(20);
  const QImage img = form.ed_StackCount->grab().toImage();
  EXPECT_EQ(img.pixelColor(38, 10), QColor(96, 96, 96));
  const QRect text(0, 0, form.ed_StackCount->width() / 2, form.ed_StackCount->height());
  EXPECT_TRUE(HasPixel(img, text, [](QColor c) { return c.red() >= 180 && c.green() >= 180; }));
}

// Texts of window that fail the readability check, one per line.
std::string Unreadable(QWidget* window) {
  std::ostringstream out;
  for (const test::TTextCheck& c : test::UnreadableTexts(window)) out << c << "\n";
  return out.str();
}

// The widgets of window the check looked at, by the text they show.
std::vector<std::string> CheckedTexts(QWidget* window) {
  std::vector<std::string> texts;
  for (const test::TTextCheck& c : test::CheckTexts(window)) texts.push_back(c.Widget);
  return texts;
}

bool Mentions(const std::vector<std::string>& texts, const char* text) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

// Qt's own dialogs the program opens, alone and over a themed window (which hands them its style
// sheet but not its palette): every label, button, edit field, combo box and list is readable
// against what is drawn under it, in a folder with entries so the lists show items.
TEST(ThemeQtDialogs, FileDialogsMessageBoxesAndInputDialogsAreReadable) {
  TzelTheme::InstallApplicationTheme();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const char* name : {"Darks", "Flats", "Lights"})
    ASSERT_TRUE(QDir(folder.path()).mkdir(name));
  TzelThemedDialog owner;
  owner.resize(400, 263);
  owner.show();

  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>(QWidget* parent)> make;
    std::vector<const char*> texts;  // some of the texts the check must have looked at
  };
  const Case cases[] = {
      {"folder dialog",
       [&](QWidget* parent) {
         auto d =
             std::make_unique<QFileDialog>(parent, QStringLiteral("Capture Path"), folder.path());
         d->setOption(QFileDialog::DontUseNativeDialog, true);
         d->setOption(QFileDialog::ShowDirsOnly, true);
         d->setFileMode(QFileDialog::Directory);
         return d;
       },
       {"Look in:", "Directory:", "Files of type:", "Directories", "items", "Choose"}},
      {"file dialog in detail view",
       [&](QWidget* parent) {
         auto d = std::make_unique<QFileDialog>(parent, QStringLiteral("Open"), folder.path());
         d->setOption(QFileDialog::DontUseNativeDialog, true);
         d->setViewMode(QFileDialog::Detail);
         d->setNameFilter(QStringLiteral("Pictures (*.png *.bmp)"));
         return d;
       },
       {"Look in:", "name:", "Pictures", "items", "Open", "Cancel"}},
      {"message box",
       [](QWidget* parent) {
         auto d = std::make_unique<QMessageBox>(
             QMessageBox::Warning, QStringLiteral("Not enough credentials"),
             QStringLiteral("Setup might fail. Do you still want to continue?"),
             QMessageBox::Yes | QMessageBox::No, parent);
         return d;
       },
       {"Setup might fail", "Yes", "No"}},
      {"input dialog",
       [](QWidget* parent) {
         auto d = std::make_unique<QInputDialog>(parent);
         d->setLabelText(QStringLiteral("Object Name:"));
         d->setTextValue(QStringLiteral("M 42"));
         return d;
       },
       {"Object Name:", "M 42", "OK", "Cancel"}},
  };
  for (const Case& c : cases) {
    for (QWidget* parent : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&owner)}) {
      SCOPED_TRACE(std::string(c.name) + (parent ? " over a themed window" : " alone"));
      std::unique_ptr<QDialog> dialog = c.make(parent);
      ShowAndActivate(*dialog);
      // A focused field is drawn in the style sheet's focus colours, which its palette does not
      // carry (ThemeControls tests those): the focus goes to a button first.
      dialog->findChildren<QPushButton*>().constLast()->setFocus();
      QTest::qWait(50);
      const std::vector<std::string> texts = CheckedTexts(dialog.get());
      for (const char* text : c.texts) EXPECT_TRUE(Mentions(texts, text)) << text;
      EXPECT_EQ(Unreadable(dialog.get()), "");

      // A focused list turns silver with black text like every list of the program.
      for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        const QString name = view->objectName();
        if (!view->isVisible() || (name != "listView" && name != "treeView")) continue;
        view->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
        QTest::qWait(20);
        EXPECT_EQ(view->palette().color(QPalette::Text), theme::kEditFocusText);
        EXPECT_EQ(Unreadable(dialog.get()), "");
      }

      test::DayShot(dialog.get(), c.name);
      dialog.reset();

      // Opened at night: red and black only, the style's icons too (the focus on a button: Qt
      // draws a field's text cursor as the inverse of the field, which no palette reaches).
      test::TNightScope night;
      std::unique_ptr<QDialog> atNight = c.make(parent);
      ShowAndActivate(*atNight);
      QPushButton* button = atNight->findChildren<QPushButton*>().constLast();
      button->setFocus();
      EXPECT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }));
      EXPECT_EQ(test::ColouredAtNight(atNight.get(), c.name), "");
    }
  }
}

// The pop-ups Qt draws for the program: a combo box's list, a menu and a tool tip.
TEST(ThemeQtDialogs, ComboPopupsMenusAndToolTipsAreReadable) {
  TzelTheme::InstallApplicationTheme();
  TThemeDemoForm form;
  ShowAndActivate(form);

  form.cb_Devices->showPopup();
  QWidget* popup = form.cb_Devices->view()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QTest::qWait(30);
  EXPECT_TRUE(Mentions(CheckedTexts(popup), "items"));
  EXPECT_EQ(Unreadable(popup), "");
  form.cb_Devices->hidePopup();

  QMenu menu;
  menu.addAction(QStringLiteral("Sharpen Heavy"));
  menu.addAction(QStringLiteral("Sharpen Light"))->setEnabled(false);
  menu.popup(QPoint(200, 200));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::qWait(30);
  const QImage picture = menu.grab().toImage();
  const QRect first = menu.actionGeometry(menu.actions().at(0));
  const QColor ground = test::DominantColour(picture, first);
  const QColor text = menu.palette().color(QPalette::Active, QPalette::WindowText);
  EXPECT_GE(test::ContrastRatio(text, ground), test::kTextContrast)
      << text.name().toStdString() << " on " << ground.name().toStdString();
  EXPECT_TRUE(test::ShowsColour(picture, first, text));
  const QColor disabled = menu.palette().color(QPalette::Disabled, QPalette::WindowText);
  EXPECT_GE(test::ContrastRatio(disabled, ground), test::kDisabledContrast);
  menu.close();

  // The tip stays while the pointer stays over the widget that asked for it.
  QCursor::setPos(form.mapToGlobal(QPoint(40, 40)));
  QTest::qWait(30);
  QToolTip::showText(form.mapToGlobal(QPoint(40, 40)), QStringLiteral("Capture Settings"), &form,
                     form.rect(), 10000);
  QPointer<QWidget> tip;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    return tip != nullptr;
  }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
  ASSERT_FALSE(tip.isNull());
  EXPECT_TRUE(Mentions(CheckedTexts(tip), "Capture Settings"));
  EXPECT_EQ(Unreadable(tip), "");
  QToolTip::hideText();
}

// The program's message boxes: the dark background under the theme's white text.
TEST(ThemeQtDialogs, ThemedMessageBoxesAreDarkAndReadable) {
  bool looked = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::qWait(30);
    EXPECT_EQ(box->grab().toImage().pixelColor(2, 2), theme::kBackgroundTop);
    EXPECT_TRUE(Mentions(CheckedTexts(box), "settings file"));
    EXPECT_EQ(Unreadable(box), "");
    looked = true;
    box->done(QMessageBox::Ok);
  });
  ShowThemedMessage(nullptr, QMessageBox::Critical, QStringLiteral("Orvista"),
                    QStringLiteral("The settings file cannot be read."));
  EXPECT_TRUE(looked);
}

TEST(ThemeQtDialogs, NearestExistingFolderClimbsToAnExistingParent) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("opt/zelnora")));
  const QString base = QDir(root.path()).canonicalPath();
  QFile file(base + QStringLiteral("/notes.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  struct Case {
    QString path;
    QString folder;
  };
  const Case cases[] = {
      {base + "/opt/zelnora", base + "/opt/zelnora"},
      {base + "/opt/zelnora/", base + "/opt/zelnora"},
      {base + "/opt/zelnora/Orvista", base + "/opt/zelnora"},
      {base + "/opt/zelnora/Orvista/bin/more", base + "/opt/zelnora"},
      {base + "/notes.txt/inside", base},  // a file is no folder to open at
      {base + "/gone/../opt", base + "/opt"},
      {QString(), QDir::homePath()},
      {QStringLiteral("   "), QDir::homePath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(NearestExistingFolder(c.path), c.folder);
  }
}

TEST(ThemeControls, FieldLabelsAreOrangeAndOtherLabelsWhite) {
  TThemeDemoForm form;
  ShowAndActivate(form);
  QTest::qWait(20);
  const auto orange = [](QColor c) {
    return c.red() >= 200 && c.green() >= 130 && c.green() <= 200 && c.blue() <= 40;
  };
  const auto white = [](QColor c) { return c.red() >= 220 && c.green() >= 220 && c.blue() >= 220; };
  for (QLabel* label : {static_cast<QLabel*>(form.lbl_Count), form.lbl_StackAmplitude}) {
    SCOPED_TRACE(label->objectName().toStdString());
    const bool field = label == form.lbl_Count;
    EXPECT_EQ(label->palette().color(label->foregroundRole()),
              field ? QColor(255, 192, 0) : QColor(255, 255, 255));
    // The label as it shows on its panel.
    const QImage img = label->parentWidget()->grab(label->geometry()).toImage();
    EXPECT_EQ(HasPixel(img, img.rect(), orange), field);
    EXPECT_EQ(HasPixel(img, img.rect(), white), !field);
  }
}

TEST(ThemeControls, CaptionLabelsWorkTheirBoxAsAClickOnTheBoxWould) {
  TThemeDemoForm form;
  ShowAndActivate(form);
  int clicks = 0;
  QObject::connect(form.ckb_StackFrames, &QAbstractButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(form.lbl_ckb_StackFrames, Qt::LeftButton);
  EXPECT_TRUE(form.ckb_StackFrames->isChecked());
  QTest::mouseClick(form.lbl_ckb_StackFrames, Qt::LeftButton);
  EXPECT_FALSE(form.ckb_StackFrames->isChecked());
  EXPECT_EQ(clicks, 2);
  // Pressing on the label and releasing elsewhere is no click.
  QTest::mousePress(form.lbl_ckb_StackFrames, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(form.lbl_ckb_StackFrames, Qt::LeftButton, {}, QPoint(-30, 5));
  EXPECT_EQ(clicks, 2);

  // A radio caption selects its button; clicking it again leaves it selected.
  auto* greenLabel = Child(form, "lbl_radio_Green");
  QTest::mouseClick(greenLabel, Qt::LeftButton);
  QTest::mouseClick(greenLabel, Qt::LeftButton);
  EXPECT_TRUE(form.radio_Green->isChecked());
  EXPECT_FALSE(form.radio_Red->isChecked());

  // Check-only captions set their box and never clear it; the box itself still toggles.
  QCheckBox box(form.Client());
  TzelCaptionLabel label(QStringLiteral("Create a shortcut on desktop"), &box, form.Client(),
                         TzelCaptionLabel::Mode::CheckOnly);
  label.setGeometry(0, 0, 150, 14);
  label.show();
  QTest::mouseClick(&label, Qt::LeftButton);
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_TRUE(box.isChecked());

  // A disabled box does not change through its caption.
  auto* minimum = static_cast<QCheckBox*>(Child(form, "ckb_StackMinimum"));
  QTest::mouseClick(Child(form, "lbl_ckb_StackMinimum"), Qt::LeftButton);
  EXPECT_FALSE(minimum->isChecked());
}

TEST(ThemeControls, LinkLabelRunsItsActionOnALeftClickOnly) {
  TThemeDemoForm form;
  ShowAndActivate(form);
  EXPECT_EQ(form.lbl_Browse->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(form.lbl_Browse, Qt::RightButton);
  EXPECT_EQ(form.BrowseClicks, 0);
  QTest::mouseClick(form.lbl_Browse, Qt::LeftButton);
  EXPECT_EQ(form.BrowseClicks, 1);
}

TEST(ThemeControls, FlatButtonsWriteTheirCaptionWhiteAtEightFive) {
  TzelThemedForm form;
  form.resize(300, 150);
  const QString captions[] = {QStringLiteral("Reset Values"), QStringLiteral("Agree & Install"),
                              QStringLiteral("OK")};
  for (const QString& caption : captions) {
    SCOPED_TRACE(caption.toStdString());
    TzelFlatButton button(caption, form.Client());
    button.setGeometry(10, 10, 120, 24);
    const QImage with = button.Glyph().toImage();
    button.setText(QString());
    const QImage without = button.Glyph().toImage();
    EXPECT_EQ(DiffBox(with, without), InkBox(caption, button.font()).translated(8, 5));
    EXPECT_TRUE(HasPixel(with, with.rect(), [](QColor c) {
      return c.red() >= 220 && c.green() >= 220 && c.blue() >= 220;
    }));
  }
}

TEST(ThemeControls, OptionButtonsCentreTheirCaptionOnTheFaceOfTheirState) {
  TThemeDemoForm form;
  ShowAndActivate(form);
  const QImage normal = TzelTheme::OptionFaceNormal().toImage();
  const QImage down = TzelTheme::OptionFaceDown().toImage();
  ASSERT_EQ(normal.size(), QSize(80, 14));
  ASSERT_EQ(down.size(), QSize(80, 14));
  ASSERT_NE(normal.pixel(3, 7), down.pixel(3, 7));

  for (TzelOptionButton* b :
       {form.btn_ShowCaptureWindow, form.btn_FrameInformation, form.btn_PerformanceCounters}) {
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_EQ(b->size(), QSize(80, 14));
    const bool wasDown = b->isChecked();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_NE(b->isChecked(), wasDown);
    const QImage shown = b->grab().toImage();
    const QImage& face = b->isChecked() ? down : normal;
    // The button shows the face of its state, and differs from it exactly where the caption,
    // centred by its metrics, puts ink.
    const QFontMetrics fm(b->font());
    const QPoint origin((80 - fm.horizontalAdvance(b->text())) / 2, (14 - fm.height()) / 2);
    EXPECT_EQ(DiffBox(shown, face.convertToFormat(shown.format())),
              InkBox(b->text(), b->font()).translated(origin));
  }
  // Each toggles alone: all of them may be up at once.
  EXPECT_FALSE(form.btn_ShowCaptureWindow->isChecked());
  EXPECT_FALSE(form.btn_FrameInformation->isChecked());
  EXPECT_TRUE(form.btn_PerformanceCounters->isChecked());

  // A disabled option button shows a dimmed face and ignores clicks.
  const auto brightness = [](const QImage& img) {
    long long sum = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) sum += qGray(img.pixel(x, y));
    return sum;
  };
  const QImage enabled = form.btn_PerformanceCounters->grab().toImage();
  form.btn_PerformanceCounters->setEnabled(false);
  const QImage disabled = form.btn_PerformanceCounters->grab().toImage();
  EXPECT_LT(brightness(disabled), brightness(enabled) * 3 / 4);
  QTest::mouseClick(form.btn_PerformanceCounters, Qt::LeftButton);
  EXPECT_TRUE(form.btn_PerformanceCounters->isChecked());
}

TEST(ThemeGlyphs, EveryGlyphDrawsInsideItsSquare) {
  for (int g = int(TzelGlyph::Close); g <= int(TzelGlyph::Bullet); ++g) {
    for (int size : {16, 32}) {
      SCOPED_TRACE(g);
      const QImage img = DrawGlyph(TzelGlyph(g), QSize(size, size)).toImage();
      QRect ink;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if (qAlpha(img.pixel(x, y)) != 0) ink |= QRect(x, y, 1, 1);
      EXPECT_FALSE(ink.isEmpty());
      // Nothing touches the edges: the glyph keeps a margin inside its button.
      EXPECT_TRUE(QRect(1, 1, size - 2, size - 2).contains(ink));
    }
  }
}

}  // namespace
}  // namespace orvista
