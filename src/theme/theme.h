// The program's dark theme: the style sheet every themed window carries, its font, and the
// pictures the theme draws in code (frame bars, background, button faces). Colours and sizes come
// from theme_palette.h.
//
// Threads: main (GUI) thread only, like every widget.
#pragma once

#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace orvista {

// The look of a button face drawn by the theme.
enum class TzelButtonState { Normal, Hover, Down, Disabled };

class TzelTheme {
 public:
  // The style sheet (from the program's resources) with the palette's colours filled in.
  static const QString& StyleSheet();
  // Text font of themed windows: DejaVu Sans (or the system's sans-serif) at 11 pixels.
  static QFont Font();
  // The theme's colours as a palette: dark window background with white text, grey fields with
  // white text, light texts on disabled controls. What Qt's own widgets draw with where the
  // style sheet says nothing.
  static QPalette Palette();
  // Gives the whole application the theme: the palette, the font and the style sheet, so that
  // windows the program does not build itself (Qt's file, message and input dialogs, combo box
  // pop-ups, menus, tool tips) are drawn in it like the program's own. Needs a QApplication;
  // installs once per application object and does nothing on later calls. Apply() calls it, so
  // the first themed window installs it; start-up may call it before that.
  static void InstallApplicationTheme();
  // Gives a window (and so every control placed in it) the theme's font and style sheet, and
  // makes sure the application carries the theme (InstallApplicationTheme).
  static void Apply(QWidget* window);

  // Night mode: every colour of the palette (theme_palette.h) a deep red of its brightness on
  // black, for every window of the application at once: the palette, the style sheet and every
  // widget are renewed and repainted. Pictures drawn in code take their colours through Shown()
  // or NightPicture(). Off at start.
  // Widgets holding pictures drawn with the palette's colours redraw them on
  // PaletteSwitchEvent(), which every widget of the application receives after a switch.
  static void SetNightMode(bool on);
  static QEvent::Type PaletteSwitchEvent();
  static bool NightMode();
  // colour as the current palette shows it: itself by day, its night red at night.
  static QColor Shown(const QColor& colour);
  // A picture as the current palette shows it (at night each pixel's brightness in red, alpha
  // kept).
  static QPixmap NightPicture(const QPixmap& picture);
  static QImage NightPicture(const QImage& picture);
  // The night red of a colour: red = 255 * (v / 255)^1.2 with v its brightest channel, green and
  // blue 0, alpha kept.
  static QColor NightColour(const QColor& colour);

  // Marks a label as a field label (orange), a caption (bold white), a link (underlined) or a
  // failure message (light red).
  static void SetFieldLabel(QWidget* label);
  static void SetCaptionLabel(QWidget* label);
  // A text over the picture (the processed frame): the theme's text colour, no background.
  static void SetOverlayLabel(QWidget* label);
  // The queue's capture error over the picture: a bright red, no background.
  static void SetCaptureErrorLabel(QWidget* label);
  static void SetLinkLabel(QWidget* label);
  // Marks a message label as telling of a failure (the error colour) or not (plain text).
  static void SetErrorLabel(QWidget* label, bool error = true);
  // Marks a label as naming the red or the blue channel: bold, in a light red or blue.
  static void SetRedChannelLabel(QWidget* label);
  static void SetBlueChannelLabel(QWidget* label);

  // Pictures of the frame, stretched over rect.
  static void PaintTopBar(QPainter& p, const QRect& rect);
  static void PaintBottomBar(QPainter& p, const QRect& rect);
  static void PaintSide(QPainter& p, const QRect& rect);
  static void PaintBackground(QPainter& p, const QRect& rect);
  // The body of a panel inside a window and its title strip.
  static void PaintPanel(QPainter& p, const QRect& rect);
  static void PaintTitleStrip(QPainter& p, const QRect& rect);

  // Face of a flat or image button.
  static void PaintButtonFace(QPainter& p, const QRect& rect, TzelButtonState state);
  static QPixmap ButtonFace(const QSize& size, TzelButtonState state);

  // The mark of a button that holds the keyboard focus: a one-pixel accent outline inside rect.
  static void PaintFocusFrame(QPainter& p, const QRect& rect);

  // The two faces of an option button, 80 x 14: up and pressed.
  static QPixmap OptionFaceNormal();
  static QPixmap OptionFaceDown();
  // The same faces for a narrower or wider option button (14 high).
  static QPixmap OptionFace(bool down, int width);

  // A copy of glyph with caption written on it in white with a transparent background: with its
  // top-left corner at (x, y), or centred at ((glyph width - text width) div 2,
  // (glyph height - text height) div 2).
  static QPixmap DrawCaptionAt(const QPixmap& glyph, const QString& caption, const QFont& font,
                               int x, int y, const QColor& colour);
  static QPixmap DrawCaptionCentred(const QPixmap& glyph, const QString& caption, const QFont& font,
                                    const QColor& colour);
};

}  // namespace orvista
