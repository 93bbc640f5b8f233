/*
 * Builds the sensor's flat field and its list of hot pixels in one pass over the frame. All random
 * choices are hashes of a fixed key, so a frame size has one set of maps.
 */
#include "platform/skysim/sky_sensor.h"

#include <algorithm>
#include <cmath>

#include "platform/skysim/sky_random.h"

namespace orvista::skysim {
namespace {

constexpr uint64_t kSensorKey = 0x5E4505;  // this camera's "serial number"

double Smoothstep(double e0, double e1, double x) {
  // e0 may be the larger edge: the result then falls from 1 to 0 as x grows, which is how the dust
  // edges below use it.
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// An out-of-focus dust mote: a faint dark ring with a lighter middle (the telescope's central
// obstruction), in frame pixels.
struct TDust {
  double X, Y, Outer, Depth;
};

}  // namespace

TSensorMaps MakeSensorMaps(int32_t width, int32_t height) {
  TSensorMaps maps;
  maps.Width = std::max(0, width);
  maps.Height = std::max(0, height);
  const size_t n = static_cast<size_t>(maps.Width) * static_cast<size_t>(maps.Height);
  maps.Flat.assign(n, 1.0f);
  maps.RowHotStart.assign(static_cast<size_t>(maps.Height) + 1u, 0);
  const double scale = maps.Height / 480.0;

  std::vector<TDust> dust;
  for (uint64_t k = 0; k < 6; ++k) {
    dust.push_back({HashUnit(kSensorKey, k, 1) * maps.Width,
                    HashUnit(kSensorKey, k, 2) * maps.Height,
                    (12.0 + 30.0 * HashUnit(kSensorKey, k, 3)) * scale,
                    0.06 + 0.10 * HashUnit(kSensorKey, k, 4)});
  }
  const double cx = maps.Width / 2.0, cy = maps.Height / 2.0;
  const double r2norm = cx * cx + cy * cy;
  for (int32_t y = 0; y < maps.Height; ++y) {
    for (int32_t x = 0; x < maps.Width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double r2 = r2norm > 0 ? ((px - cx) * (px - cx) + (py - cy) * (py - cy)) / r2norm : 0;
      double t = 1.0 / ((1.0 + 0.2 * r2) * (1.0 + 0.2 * r2));  // about 0.69 in the corners
      for (const TDust& d : dust) {
        const double r = std::hypot(px - d.X, py - d.Y);
        if (r > d.Outer + 2.0 * scale) continue;
        // The ring factor is 1 in the dark ring, 0.4 in the middle and 0 outside. A mote of depth
        // 0.10 thus passes 0.90 of the light in its ring and 0.96 at its centre.
        const double ring =
            Smoothstep(d.Outer + 1.5 * scale, d.Outer - 1.5 * scale, r) *
            (1.0 - 0.6 * Smoothstep(0.45 * d.Outer + 2.0 * scale, 0.45 * d.Outer, r));
        t *= 1.0 - d.Depth * ring;
      }
      const size_t i = static_cast<size_t>(y) * maps.Width + x;
      maps.Flat[i] = static_cast<float>(t);
      if (HashUnit(kSensorKey, i, 6) < 2e-4) {
        // The exponent is uniform in [0, 1), so rates spread evenly on a log scale: 0 gives 2, 0.5
        // gives about 11.
        const double rate = 2.0 * std::pow(30.0, HashUnit(kSensorKey, i, 7));
        maps.HotPixels.push_back({static_cast<uint32_t>(i), static_cast<float>(rate)});
      }
    }
    // Written after the row is done, so a row without hot pixels gets equal start and end.
    maps.RowHotStart[static_cast<size_t>(y) + 1u] = static_cast<uint32_t>(maps.HotPixels.size());
  }
  return maps;
}

}  // namespace orvista::skysim
