/*
 * Formats recording statistics as text: private helpers turn seconds and bytes into short strings,
 * and the public function joins them into the three lines.
 */
#include "app/recording_readout.h"

#include <cmath>
#include <cstdio>

namespace orvista {
namespace {

std::string Elapsed(double seconds) {
  // Fractions are cut, negatives count as 0, and hours don't wrap into days: 3661.9 gives
  // 01:01:01.
  const auto s = static_cast<int64_t>(std::max(0.0, std::floor(seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

std::string Bytes(int64_t bytes) {
  if (bytes < 0) return "? GB";
  char text[32];
  // Decimal units: 12400000000 gives "12.4 GB", while 450000000 is 0.45 and so becomes "450 MB".
  const double gb = static_cast<double>(bytes) / 1e9;
  if (gb >= 1.0)
    std::snprintf(text, sizeof text, "%.1f GB", gb);
  else
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string RecordingReadoutText(const TRecordingReadout& r) {
  char fps[32] = "- fps";
  // Zero is a known rate and prints as "0.0 fps"; a negative one leaves the dash.
  if (r.FramesPerSecond >= 0) std::snprintf(fps, sizeof fps, "%.1f fps", r.FramesPerSecond);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f MB/s", r.Stats.MegabytesPerSecond);
  return "SER " + Elapsed(r.Stats.ElapsedSeconds) + "  " + std::to_string(r.Stats.FramesWritten) +
         " frames  " + fps + "\n" + rate + "  " + Bytes(r.FreeBytes) +
         " free\nDropped: " + std::to_string(r.Stats.DroppedRingFull) + " ring full, " +
         std::to_string(r.Stats.SourceDropped) + " at the source, " +
         std::to_string(r.Stats.RefusedFormat) + " refused";
}

}  // namespace orvista
