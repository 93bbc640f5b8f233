// The overlay texts stamped onto the displayed frame, and so into every written image.
//
// White text, no background, Qt's default user-interface font at 8 points taken at 96 dpi
// (11 pixels: the size the fixed 12-pixel line spacing below is laid out for, whatever the
// screen's dpi). W and H are the image size; each position is the top left corner of the text:
//   (4, H-64) ObjectName
//   (4, H-52) the date and time
//   (4, H-40) "Scope: " ScopeName
//   (4, H-28) "KAM: " KAMName
//   (4, H-16) "Aquisition Meth: " AquisitionMethod
//   Author in italic at y H-16, its right edge 4 pixels from the image's right edge.
// The labels are drawn even when their values are empty.
#pragma once

#include <QImage>
#include <QLocale>
#include <QString>

#include "output/orvista_settings.h"
#include "pipeline/date_time.h"

namespace orvista {

// Draws the texts onto image. Text needs a QGuiApplication; without one (a headless run of the
// queue) nothing is drawn and false is returned.
bool StampOverlayTexts(QImage& image, const TOrvistaSettings& settings,
                       const QString& dateTimeText);

// The locale's short date and long time (without a time-zone name) of a date-time.
QString OverlayDateTimeText(TDateTime when, const QLocale& locale);

// The pixel size of the overlay font: 8 points at 96 dots per inch.
inline constexpr int kOverlayFontPixels = 11;

}  // namespace orvista
