// Base classes for the program's windows: a borderless form and a borderless dialog, each with
// the theme's frame (themed_frame.h). A window sets its caption with setWindowTitle(), its outer
// size with resize() and places its controls on Client() at client coordinates.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QDialog>
#include <QWidget>

#include "theme/themed_frame.h"

namespace orvista {

class TzelThemedForm : public QWidget {
 public:
  explicit TzelThemedForm(QWidget* parent = nullptr);

  TzelThemeFrame& Frame() const { return *ThemeFrame; }
  QWidget* Client() const { return ThemeFrame->Client(); }

 private:
  TzelThemeFrame* ThemeFrame;
};

class TzelThemedDialog : public QDialog {
 public:
  explicit TzelThemedDialog(QWidget* parent = nullptr);

  TzelThemeFrame& Frame() const { return *ThemeFrame; }
  QWidget* Client() const { return ThemeFrame->Client(); }

 private:
  TzelThemeFrame* ThemeFrame;
};

}  // namespace orvista
