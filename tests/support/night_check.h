// Does night mode reach everything a window draws? The window's picture (QWidget::grab) with
// night mode on may hold red and black only: a pixel whose green or blue is above a trace (the
// style's antialiasing of red on black leaves a few levels) is a colour night mode missed.
//
// With ORVISTA_WINDOW_SHOTS set to a folder, every picture taken is also saved there as
// <name>-night.png (and <name>-day.png by DayShot), so the windows can be looked at and the day
// look compared between two builds.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <sstream>
#include <string>

#include "theme/theme.h"

namespace orvista::test {

inline constexpr int kNightTrace = 16;

inline void SaveShot(const QImage& shot, const char* name, const char* mode) {
  const QByteArray folder = qgetenv("ORVISTA_WINDOW_SHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  shot.save(QStringLiteral("%1/%2-%3.png")
                .arg(QString::fromLocal8Bit(folder), QString::fromLatin1(name),
                     QString::fromLatin1(mode)));
}

// The pixels of picture with green or blue above the trace: empty when there are none, else
// their count and where the first three are.
inline std::string ColouredPixels(const QImage& picture) {
  std::ostringstream out;
  int coloured = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.green() <= kNightTrace && c.blue() <= kNightTrace) continue;
      if (coloured++ < 3)
        out << " (" << x << "," << y << ": " << c.red() << " " << c.green() << " " << c.blue()
            << ")";
    }
  if (coloured == 0) return {};
  return std::to_string(coloured) + " coloured pixels:" + out.str();
}

// Repaints and grabs widget as it shows now.
inline QImage Shot(QWidget* widget) {
  QApplication::processEvents();
  return widget->grab().toImage();
}

// The day picture of a shown window (saved as <name>-day.png when shots are asked for).
inline void DayShot(QWidget* window, const char* name) { SaveShot(Shot(window), name, "day"); }

// The colours night mode left in a shown window, switched to night now (and left there):
// empty when it is red and black only.
inline std::string ColouredAtNight(QWidget* window, const char* name) {
  TzelTheme::SetNightMode(true);
  const QImage shot = Shot(window);
  SaveShot(shot, name, "night");
  const std::string coloured = ColouredPixels(shot);
  return coloured.empty() ? std::string() : std::string(name) + ": " + coloured;
}

// Night mode for a scope: on at construction, day again at the end.
struct TNightScope {
  TNightScope() { TzelTheme::SetNightMode(true); }
  ~TNightScope() { TzelTheme::SetNightMode(false); }
  TNightScope(const TNightScope&) = delete;
  TNightScope& operator=(const TNightScope&) = delete;
};

}  // namespace orvista::test
