// Small pictures for the theme's image buttons, drawn in code at any size.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QPixmap>
#include <QSize>

namespace orvista {

enum class TzelGlyph {
  Close,         // a cross: the frame's close button
  Help,          // a question mark in a ring
  Refresh,       // a circular arrow
  Settings,      // three sliders
  Format,        // a frame with corner marks
  CaptureFrame,  // a camera body with its lens
  Record,        // a red dot
  Stop,          // a square
  Texts,         // the letter T over lines
  Open,          // a chevron pointing down: opens a collapsed panel
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Bullet,  // a small lit dot
};

// The glyph on a transparent pixmap of the given size.
QPixmap DrawGlyph(TzelGlyph glyph, const QSize& size);

}  // namespace orvista
