/*
 * Turns readings of running frame counters into rates and drop counts, and formats them as text.
 * Reset sets the base reading, Add appends newer ones and discards those no longer needed, and the
 * rates come from the oldest and newest readings kept. Drops are instead counted from the base, so
 * they cover the whole time since the reset.
 */
#include "app/rate_readout.h"

namespace orvista {

// The base is also the first reading, so one Add at least 200 ms later is enough for a rate.
void TRateMeter::Reset(const TRateCounters& base) {
  Base = base;
  Readings.clear();
  Readings.push_back(base);
}

// With readings every 500 ms from 0, the one at 2500 removes the one at 0, because the second, at
// 500, already spans 2000 ms.
void TRateMeter::Add(const TRateCounters& now) {
  Readings.push_back(now);
  // Keep one reading at or beyond the window's start, so the rate spans the whole window.
  while (Readings.size() > 2 && now.Ms - Readings[1].Ms >= kWindowMs) Readings.pop_front();
}

double TRateMeter::Rate(uint64_t TRateCounters::*count) const {
  if (Readings.size() < 2) return -1.0;
  const TRateCounters& first = Readings.front();
  const TRateCounters& last = Readings.back();
  const int64_t ms = last.Ms - first.Ms;
  // Too short a span would make the rate jump, and a zero one would divide by zero.
  if (ms < 200) return -1.0;
  // 60 frames over 2000 ms give 30.0. The counters are unsigned, so they must not fall between
  // readings.
  return static_cast<double>(last.*count - first.*count) * 1000.0 / static_cast<double>(ms);
}

double TRateMeter::CameraFps() const { return Rate(&TRateCounters::Arrived); }
double TRateMeter::ProcessedFps() const { return Rate(&TRateCounters::Processed); }

// Before the first Reset there are no readings, and Base minus itself gives zeros.
TRateCounters TRateMeter::SinceReset() const {
  const TRateCounters& last = Readings.empty() ? Base : Readings.back();
  return {last.Ms - Base.Ms,
          last.Arrived - Base.Arrived,
          last.Processed - Base.Processed,
          last.QueueBusy - Base.QueueBusy,
          last.HandOff - Base.HandOff,
          last.RingFull - Base.RingFull};
}

QString FourCCText(uint32_t fourcc) {
  if (fourcc == 0) return QStringLiteral("BGR");
  QString text;
  for (int i = 0; i < 4; ++i) {
    // The lowest byte is the first character: 0x32595559 reads "YUY2".
    const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    text += (c >= 32 && c < 127) ? QChar::fromLatin1(c) : QChar(u'?');
  }
  return text.trimmed();
}

QString ArrivingFormatText(int32_t width, int32_t height, uint32_t fourcc) {
  return QStringLiteral("%1 %2x%3").arg(FourCCText(fourcc)).arg(width).arg(height);
}

QString DeviceArrivalText(const QString& device, bool frameSeen, int32_t width, int32_t height,
                          uint32_t fourcc) {
  if (!frameSeen) return device;
  return device + QStringLiteral(": ") + ArrivingFormatText(width, height, fourcc);
}

QString RateReadoutText(bool frameSeen, int32_t width, int32_t height, uint32_t fourcc,
                        const TRateMeter& meter) {
  const auto fps = [](double rate) {
    return rate < 0 ? QStringLiteral("-") : QString::number(rate, 'f', 1);
  };
  const TRateCounters since = meter.SinceReset();
  QString text;
  if (frameSeen) text = ArrivingFormatText(width, height, fourcc) + QStringLiteral(" | ");
  // The arguments fill only this literal; the format text is joined on afterwards, so a percent
  // sign in it is not taken for a placeholder.
  return text + QStringLiteral("cam %1 fps | proc %2 fps | drops: queue %3, hand-off %4, ring %5")
                    .arg(fps(meter.CameraFps()), fps(meter.ProcessedFps()))
                    .arg(since.QueueBusy)
                    .arg(since.HandOff)
                    .arg(since.RingFull);
}

}  // namespace orvista
