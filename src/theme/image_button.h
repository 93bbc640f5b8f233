// An image button: a glyph centred on a flat button that shows its face only while hovered,
// pressed or checked, like a tool-bar button. It takes no keyboard focus unless its owner gives
// it a focus policy; while it holds the focus it shows the theme's focus frame.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <optional>

#include "theme/theme_glyphs.h"

namespace orvista {

class TzelImageButton : public QAbstractButton {
 public:
  // A button showing one of the theme's glyphs, drawn to fit the button's size.
  explicit TzelImageButton(TzelGlyph glyph, QWidget* parent = nullptr);
  // A button showing a picture of the caller's, centred.
  explicit TzelImageButton(const QPixmap& picture, QWidget* parent = nullptr);

  void SetGlyph(TzelGlyph glyph);
  void SetPicture(const QPixmap& picture);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<TzelGlyph> Glyph;
  QPixmap Picture;
};

}  // namespace orvista
