// The moon's surface at the terminator. A height field of craters (bowls, raised rims, central
// peaks on the large ones, a power law of sizes) and fine roughness, lit by a sun low in the
// west: its elevation falls from left to right and reaches zero at a gently curved terminator.
// Slopes are shaded with the lunar (Lommel-Seeliger) law, and long shadows are cast along each
// row. Dark maria and bright young craters vary the albedo; the night side keeps a faint
// earthshine.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/skysim/sky_random.h"
#include "platform/skysim/sky_scenes.h"

namespace orvista::skysim {
namespace {

constexpr uint64_t kCraterKey = 0x1C7A7E25;
constexpr uint64_t kMareKey = 0x3A2E;
constexpr uint64_t kRoughKey = 0x70F6;

double Smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

TSceneLayer RenderLunarTerminator(int32_t width, int32_t height, int32_t margin) {
  const double scale = height / 480.0;
  TSceneLayer layer;
  layer.Allocate(-margin, -margin, width + 2 * margin, height + 2 * margin);
  layer.Background = {0, 0, 0};
  const int32_t w = layer.Width, h = layer.Height;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<float> z(n, 0.0f), albedo(n, 0.0f);

  // Roughness and maria, in units of the 480-line frame so the surface scales with the frame.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double u = (x - margin) / scale, v = (y - margin) / scale;
      const size_t i = static_cast<size_t>(y) * w + x;
      z[i] = static_cast<float>(1.2 * scale * FractalNoise2D(kRoughKey, u / 7.0, v / 7.0, 3));
      const double mare = Smoothstep(-0.05, 0.2, FractalNoise2D(kMareKey, u / 170.0, v / 170.0, 3));
      const double grain = 0.05 * FractalNoise2D(kMareKey + 9, u / 3.0, v / 3.0, 2);
      albedo[i] = static_cast<float>(0.62 - 0.24 * mare + grain);
    }
  }

  // Craters: sizes from 2.5 to 70 pixels (480 lines) with N(>R) falling as R^-1.8.
  const double area = static_cast<double>(w) * h / (scale * scale);
  const int count = static_cast<int>(area * 420.0 / (640.0 * 480.0));
  for (int k = 0; k < count; ++k) {
    const uint64_t id = static_cast<uint64_t>(k);
    const double cx = HashUnit(kCraterKey, id, 1) * w, cy = HashUnit(kCraterKey, id, 2) * h;
    const double r = 2.5 * scale * std::pow(1.0 - 0.999 * HashUnit(kCraterKey, id, 3), -1.0 / 1.8);
    const double radius = std::min(r, 70.0 * scale);
    const double fresh = 0.35 + 0.65 * HashUnit(kCraterKey, id, 4);  // old craters are softened
    const double depth = 0.22 * radius * fresh, rim = 0.07 * radius * fresh;
    const bool peak = radius > 24.0 * scale;
    const int32_t reach = static_cast<int32_t>(std::ceil(1.6 * radius));
    for (int32_t y = std::max(0, static_cast<int32_t>(cy) - reach);
         y <= std::min(h - 1, static_cast<int32_t>(cy) + reach); ++y) {
      for (int32_t x = std::max(0, static_cast<int32_t>(cx) - reach);
           x <= std::min(w - 1, static_cast<int32_t>(cx) + reach); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
        if (d >= 1.6) continue;
        const size_t i = static_cast<size_t>(y) * w + x;
        double dz = rim * std::exp(-((d - 1.0) / 0.16) * ((d - 1.0) / 0.16));
        if (d < 1.0) dz += depth * (d * d - 1.0);
        if (peak) dz += 0.35 * depth * std::exp(-(d / 0.14) * (d / 0.14));
        z[i] += static_cast<float>(dz);
        if (fresh > 0.85 && d < 1.25) albedo[i] += static_cast<float>(0.12 * (fresh - 0.85) / 0.15);
      }
    }
  }

  // Lighting: the sun's elevation at a column (radians), zero at the terminator, which bows
  // slightly towards the night side at the top and bottom of the frame.
  auto elevation = [&](int32_t x, int32_t y) {
    const double fy = (y - margin - height / 2.0) / (1.4 * height);
    const double terminator = 0.62 * width + 0.25 * width * fy * fy + margin;
    return (terminator - x) / (0.9 * width) * 0.30;
  };
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* row = layer.Row(y);
    double shadowLine = -1e30;  // height of the last shadow-casting ray above this row
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const double e = elevation(x, y);
      double radiance;
      if (e <= 0.0) {
        radiance = 0.004 * albedo[i];  // earthshine
        shadowLine = -1e30;
      } else {
        shadowLine -= std::tan(e);
        const double zx = (z[i + (x + 1 < w ? 1 : 0)] - z[i - (x > 0 ? 1 : 0)]) * 0.5;
        const double zy = (z[i + (y + 1 < h ? w : 0)] - z[i - (y > 0 ? w : 0)]) * 0.5;
        // Light arrives from the left (from -x) at elevation e.
        const double mu0 = (zx * std::cos(e) + std::sin(e)) / std::sqrt(1.0 + zx * zx + zy * zy);
        const bool shadowed = z[i] < shadowLine;
        const double lit = shadowed || mu0 <= 0.0 ? 0.0 : 2.0 * mu0 / (mu0 + 1.0);
        radiance = 0.004 * albedo[i] + 1.45 * albedo[i] * lit;
        shadowLine = std::max(shadowLine, static_cast<double>(z[i]));
      }
      row[3 * x + 0] = ToStored(radiance * 0.90);
      row[3 * x + 1] = ToStored(radiance * 0.96);
      row[3 * x + 2] = ToStored(radiance);
    }
  }
  return layer;
}

}  // namespace orvista::skysim
