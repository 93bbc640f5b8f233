// The overlay texts dialog under a real X server, driven with real mouse and key events inside
// its own modal run: the five texts shown, written back unchanged only on OK.
#include "controls/capture_texts_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <array>
#include <sstream>

#include "capture_dlg_test_driver.h"
#include "readability.h"
#include "theme/flat_button.h"
#include "theme/theme_labels.h"

namespace orvista {
namespace {

using test::Child;
using test::Retype;
using Dialog = Tfrm_CaptureTextsDLG;
using Texts = std::array<std::string, 5>;

// The order matches the argument order of ExecuteCaptureTexts, so edit i shows and returns text i;
// the tests index both arrays side by side. The pointers belong to the dialog and are of use only
// while it lives.
std::array<QLineEdit*, 5> Edits(Dialog& d) {
  return {d.ed_ObjectName, d.ed_ScopeName, d.ed_KAMName, d.ed_AquisitionMethod, d.ed_Author};
}

// Blocks in the modal run until the dialog closes, so whatever is to drive the dialog must be set
// up before this call. OK gives true and writes into t; the other ways out give false.
bool RunDialog(Texts& t) { return ExecuteCaptureTexts(t[0], t[1], t[2], t[3], t[4]); }

TEST(CaptureTextsDialog, LayoutNamesAndTexts) {
  Dialog dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.size(), QSize(420, 240));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Overlay Texts"));
  EXPECT_TRUE(dlg.isModal());

  const std::pair<const char*, const char*> rows[] = {
      {"ed_ObjectName", "Object Name:"},  {"ed_ScopeName", "Scope:"},
      {"ed_KAMName", "Kam Used:"},        {"ed_AquisitionMethod", "Method of Aquisition:"},
      {"ed_Author", "Author / Credits:"},
  };
  const QRect client = dlg.Client()->rect();
  int lastTop = -1;
  for (const auto& [name, caption] : rows) {
    SCOPED_TRACE(name);
    auto* edit = dynamic_cast<QLineEdit*>(Child(dlg, name));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(client.contains(edit->geometry()));
    EXPECT_GT(edit->y(), lastTop);  // in the table's order, top to bottom
    lastTop = edit->y() + edit->height() - 1;
    // Its orange field label stands on the same row, to its left.
    const auto labels = dlg.findChildren<TzelFieldLabel*>();
    const auto it = std::find_if(labels.begin(), labels.end(), [&](TzelFieldLabel* l) {
      return l->text() == QString::fromLatin1(caption);
    });
    ASSERT_NE(it, labels.end()) << caption;
    EXPECT_LT((*it)->geometry().right(), edit->x());
    EXPECT_TRUE(edit->geometry().contains(QPoint(edit->x(), (*it)->geometry().center().y())));
  }
  EXPECT_EQ(dlg.btn_OK->text(), QStringLiteral("OK"));
  EXPECT_EQ(dlg.btn_Cancel->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(client.contains(dlg.btn_Cancel->geometry()));
  EXPECT_GT(dlg.btn_OK->y(), lastTop);

  // Filled in, every label, text and button is readable on what is drawn under it (with the
  // focus away from the fields, whose focus colours their palette does not carry).
  Texts t{"Saturn", "C8 f/10", "webcam", "prime focus, 300 frames", "observer"};
  for (int i = 0; i < 5; ++i) Edits(dlg)[i]->setText(QString::fromStdString(t[i]));
  if (QWidget* focused = dlg.focusWidget()) focused->clearFocus();
  QTest::qWait(50);
  std::ostringstream unreadable;
  for (const auto& check : test::UnreadableTexts(&dlg)) unreadable << check << "\n";
  EXPECT_EQ(unreadable.str(), "");
  EXPECT_GE(test::CheckTexts(&dlg).size(), 12u);  // five labels, five texts, two buttons
  if (const QByteArray dir = qgetenv("CAPDLG_SCREENSHOT_DIR"); !dir.isEmpty())
    dlg.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/capdlg_texts.png"));
}

TEST(CaptureTextsDialog, OkWritesTheFiveTextsBackUnchanged) {
  Texts texts{"M 42 \u2013 Orion", "C8", "webcam", "prime focus", "observer"};
  // Registered before RunDialog, which does not return until this code has closed the dialog from
  // inside the modal loop.
  test::WhenShown<Dialog>([](Dialog& dlg) {
    const auto edits = Edits(dlg);
    const QString shown[] = {QStringLiteral("M 42 \u2013 Orion"), QStringLiteral("C8"),
                             QStringLiteral("webcam"), QStringLiteral("prime focus"),
                             QStringLiteral("observer")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(edits[i]->text(), shown[i]);
    // Blanks around a text are kept; the UTF-8 text comes back as it went in.
    QTest::keyClick(edits[0], Qt::Key_Home);
    QTest::keyClicks(edits[0], QStringLiteral("  "));
    QTest::keyClick(edits[0], Qt::Key_End);
    QTest::keyClicks(edits[0], QStringLiteral("  "));
    Retype(edits[1], QStringLiteral("Newton 200/1000"));
    Retype(edits[2], QString());  // an empty text is a valid text
    // Typed without Retype, so the old text stays and the new part lands behind it: "prime focus,
    // 2x2".
    QTest::keyClicks(edits[3], QStringLiteral(", 2x2"));
    // Ampersands and angle brackets must come back as plain characters, not as a shortcut mark or
    // markup.
    Retype(edits[4], QStringLiteral("A. & B. <club>"));
    QTest::mouseClick(dlg.btn_OK, Qt::LeftButton);
  });
  ASSERT_TRUE(RunDialog(texts));
  EXPECT_EQ(texts, (Texts{"  M 42 \u2013 Orion  ", "Newton 200/1000", "", "prime focus, 2x2",
                          "A. & B. <club>"}));
}

TEST(CaptureTextsDialog, ReturnConfirmsEvenWithAllTextsEmpty) {
  Texts texts{"a", "b", "c", "d", "e"};
  test::WhenShown<Dialog>([](Dialog& dlg) {
    for (QLineEdit* edit : Edits(dlg)) Retype(edit, QString());
    EXPECT_TRUE(dlg.btn_OK->isEnabled());
    // The key goes to an edit and not to the button, so this covers Return pressed while still
    // typing.
    QTest::keyClick(dlg.ed_Author, Qt::Key_Return);
  });
  ASSERT_TRUE(RunDialog(texts));
  EXPECT_EQ(texts, (Texts{"", "", "", "", ""}));
}

TEST(CaptureTextsDialog, CancelEscapeAndTheCloseButtonLeaveTheTextsUntouched) {
  struct Case {
    const char* how;
    std::function<void(Dialog&)> close;
  };
  const Case cases[] = {
      {"Cancel", [](Dialog& d) { QTest::mouseClick(d.btn_Cancel, Qt::LeftButton); }},
      {"close button",
       [](Dialog& d) { QTest::mouseClick(Child(d, "btn_theme_close"), Qt::LeftButton); }},
      {"Escape", [](Dialog& d) { QTest::keyClick(d.ed_ScopeName, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Texts texts{"Jupiter", "C8", "webcam", "prime focus", "observer"};
    const Texts before = texts;
    test::WhenShown<Dialog>([&c](Dialog& dlg) {
      // Every edit is changed first, so a single text written back on a refused run would show in
      // the comparison with before.
      for (QLineEdit* edit : Edits(dlg)) Retype(edit, QStringLiteral("changed"));
      c.close(dlg);
    });
    EXPECT_FALSE(RunDialog(texts));
    EXPECT_EQ(texts, before);
  }
}

}  // namespace
}  // namespace orvista
