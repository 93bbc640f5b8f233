/*
 * Formats a date-time for the overlay and paints the overlay lines into an image.
 * OverlayDateTimeText turns the day count into a QDateTime and formats it by locale;
 * StampOverlayTexts takes the date and time as finished text, so it depends on neither a clock nor
 * a locale.
 */
#include "output/overlay_texts.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace orvista {
namespace {

constexpr int kMargin = 4;

// A Qt date-time format without its time-zone fields ('t' outside quoted text).
QString WithoutTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    // Quotes are copied through and only flip the state, so a literal 't' inside them survives.
    // "HH:mm:ss t" loses its 't', and simplified() then trims the blank left at the end.
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}

// Flooring keeps the time of day non-negative for dates before the epoch: -0.25 gives day -1 and
// fraction 0.75, which is 1899-12-29 18:00.
QDateTime FromDays(TDateTime when) {
  // Days since 1899-12-30, local time; the fraction is the time of day.
  double whole = std::floor(when);
  auto ms = static_cast<qint64>(std::llround((when - whole) * kMillisecondsPerDay));
  // Rounding can reach a full day, which is no valid QTime; it becomes midnight of the next day.
  if (ms >= static_cast<qint64>(kMillisecondsPerDay)) {
    whole += 1.0;
    ms -= static_cast<qint64>(kMillisecondsPerDay);
  }
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

}  // namespace

QString OverlayDateTimeText(TDateTime when, const QLocale& locale) {
  const QDateTime dt = FromDays(when);
  return locale.toString(dt.date(), QLocale::ShortFormat) + u' ' +
         locale.toString(dt.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

bool StampOverlayTexts(QImage& image, const TOrvistaSettings& settings,
                       const QString& dateTimeText) {
  if (QGuiApplication::instance() == nullptr || image.isNull()) return false;
  const int w = image.width();
  const int h = image.height();

  QFont font = QGuiApplication::font();
  font.setPixelSize(kOverlayFontPixels);
  font.setItalic(false);
  QPainter painter(&image);
  painter.setPen(Qt::white);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setFont(font);
  const auto drawAt = [&painter](int x, int top, const QString& text) {
    // drawText places the baseline, so the ascent is added to turn a top edge into one.
    painter.drawText(QPoint(x, top + painter.fontMetrics().ascent()), text);
  };

  drawAt(kMargin, h - 64, QString::fromStdString(settings.ObjectName));
  drawAt(kMargin, h - 52, dateTimeText);
  drawAt(kMargin, h - 40, QStringLiteral("Scope: ") + QString::fromStdString(settings.ScopeName));
  drawAt(kMargin, h - 28, QStringLiteral("KAM: ") + QString::fromStdString(settings.KAMName));
  drawAt(kMargin, h - 16,
         QStringLiteral("Aquisition Meth: ") + QString::fromStdString(settings.AquisitionMethod));

  font.setItalic(true);
  // The italic font must be set before the width is measured. In a 640-pixel image a 100-pixel
  // text starts at 640 - 4 - 100 = 536.
  painter.setFont(font);
  const QString author = QString::fromStdString(settings.Author);
  drawAt(w - kMargin - painter.fontMetrics().horizontalAdvance(author), h - 16, author);
  return true;
}

}  // namespace orvista
