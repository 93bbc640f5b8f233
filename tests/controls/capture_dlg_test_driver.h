// Drives a modal dialog from inside its own exec(): the script runs once the dialog is shown and
// active, with real mouse and key events. A script that leaves the dialog open fails the test and
// the dialog is then closed, so exec() always returns.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orvista::test {

inline QWidget* Child(const QWidget& root, const char* name) {
  QWidget* w = root.findChild<QWidget*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << "no widget named " << name;
  return w;
}

// Replaces the text of a line edit or spin box the way a user does: select all, type.
inline void Retype(QWidget* edit, const QString& text) {
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

template <class D>
void WhenShown(std::function<void(D&)> script) {
  QTimer::singleShot(0, [script] {
    D* dialog = nullptr;
    const bool shown = QTest::qWaitFor([&] {
      dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
      return dialog != nullptr;
    });
    if (!shown) {
      ADD_FAILURE() << "the dialog was not shown modally";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    script(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the script left the dialog open";
      dialog->reject();
    }
  });
}

}  // namespace orvista::test
