// The pictures of the performance counters window: the time bars (rounded rectangles, grey fill,
// silver outline) and the small bullet that marks the routine a filter runs.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "theme/theme_palette.h"

namespace orvista {

// A bar: a rounded rectangle filling the widget, its width the measure.
class TPerfBar : public QWidget {
 public:
  // The theme's colours (their night reds at night).
  static inline const QColor& kFill = theme::kPerfBarFill;
  static inline const QColor& kOutline = theme::kPerfBarOutline;
  static constexpr int kHeight = 16;

  TPerfBar(const char* name, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The 16 x 16 bullet: a lit dot on a transparent ground.
QPixmap SmallBulletPicture();

}  // namespace orvista
