// The rate and drop readout in the main window's bottom bar: what arrives (format and size as
// the frames really come), the camera's frames per second as they reach the source, the frames
// the queue processed per second, and the frames lost on the way since the device was picked:
// dropped because the queue was still busy with the previous frame, discarded by the source's
// hand-off to the frame event (a newer frame came first), and dropped because a recording's
// ring was full.
//
// TRateMeter holds no widgets and reads no clock: the window hands it readings of the running
// counters with their time. Main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <deque>

namespace orvista {

struct TRateCounters {
  int64_t Ms = 0;          // monotonic time of the reading
  uint64_t Arrived = 0;    // frames the device delivered to the source
  uint64_t Processed = 0;  // frames the queue took
  uint64_t QueueBusy = 0;  // frames dropped while the queue was busy
  uint64_t HandOff = 0;    // frames the source's hand-off discarded
  uint64_t RingFull = 0;   // frames a recording dropped because its ring was full
};

class TRateMeter {
 public:
  // How far back the rates look.
  static constexpr int64_t kWindowMs = 2000;

  // A device was picked: the counts since then are taken from base, the rates start again.
  void Reset(const TRateCounters& base);
  // A new reading (its counters never below base's).
  void Add(const TRateCounters& now);

  // Frames per second over the readings of the last kWindowMs (at least two readings and
  // 200 ms apart); -1 while not known.
  double CameraFps() const;
  double ProcessedFps() const;
  // The newest reading minus base.
  TRateCounters SinceReset() const;

 private:
  double Rate(uint64_t TRateCounters::*count) const;

  TRateCounters Base;
  std::deque<TRateCounters> Readings;
};

// "YUY2 1920x1080 | cam 30.0 fps | proc 29.9 fps | drops: queue 0, hand-off 12, ring 0": the
// format and size of the frames arriving (only once one arrived: frameSeen), the camera's and
// the processed rate (a rate not yet known as "-"), the drops since the reset.
QString RateReadoutText(bool frameSeen, int32_t width, int32_t height, uint32_t fourcc,
                        const TRateMeter& meter);

// The format and size of the frames arriving, as the readout and the status line's device text
// both name them: "YUY2 1920x1080".
QString ArrivingFormatText(int32_t width, int32_t height, uint32_t fourcc);

// The status line's device text: the open device's name and what arrives from it,
// "Sky Simulator: YUY2 1920x1080"; the name alone until a frame arrived (frameSeen).
QString DeviceArrivalText(const QString& device, bool frameSeen, int32_t width, int32_t height,
                          uint32_t fourcc);

// A format code as text: "BGR" for 0, else its four characters ('?' for a byte that is not
// printable ASCII).
QString FourCCText(uint32_t fourcc);

}  // namespace orvista
