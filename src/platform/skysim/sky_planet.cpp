// A banded gas giant: oblate disc, belts and zones with wavy edges, a storm oval, polar
// darkening, limb darkening, four moons and one moon's shadow on the disc. Rendered with 3 x 3
// samples per pixel so that the limb is smooth.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/skysim/sky_random.h"
#include "platform/skysim/sky_scenes.h"

namespace orvista::skysim {
namespace {

using TRgb = std::array<double, 3>;  // red, green, blue radiance

constexpr double kSkyGlow = 0.006;
constexpr double kFlattening = 0.935;  // polar / equatorial radius

struct TMoon {
  double X, Y;    // centre, in equatorial radii from the planet's centre
  double Radius;  // in frame pixels at 480 lines
  TRgb Colour;
};
constexpr std::array<TMoon, 4> kMoons{{
    {-4.6, 0.10, 1.5, {0.62, 0.60, 0.56}},
    {-2.2, 0.05, 1.7, {0.80, 0.74, 0.48}},
    {1.7, -0.04, 1.4, {0.86, 0.86, 0.84}},
    {3.3, -0.08, 2.1, {0.52, 0.48, 0.42}},
}};
// The shadow of the moon at X = 1.7 falls on the disc here (equatorial radii).
constexpr double kShadowX = 0.38, kShadowY = 0.02, kShadowRadius = 1.3;

double Smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double Bump(double x, double centre, double width) {
  const double d = (x - centre) / width;
  return std::exp(-d * d);
}

// The disc's radiance at (u, v): coordinates in equatorial and polar radii, inside the disc.
TRgb Disc(double u, double v) {
  const double mu = std::sqrt(std::max(0.0, 1.0 - u * u - v * v));
  const double lat = std::asin(std::clamp(v, -1.0, 1.0));
  const double lon = std::asin(std::clamp(u / std::max(1e-9, std::sqrt(1.0 - v * v)), -1.0, 1.0));
  // Belts (dark) and zones (bright); their edges wave with longitude as the storms do.
  const double l = lat + 0.025 * std::sin(9.0 * lon + 14.0 * lat) +
                   0.015 * ValueNoise2D(0x7A11, 6.0 * lon, 30.0 * lat);
  const double belt = std::min(1.0, 0.85 * Bump(l, -0.27, 0.09) + 0.8 * Bump(l, 0.26, 0.08) +
                                        0.45 * Bump(l, -0.52, 0.05) + 0.4 * Bump(l, 0.50, 0.05) +
                                        0.3 * Bump(l, 0.02, 0.025));
  const TRgb zone{0.94, 0.88, 0.76}, dark{0.66, 0.50, 0.36};
  TRgb c;
  for (size_t i = 0; i < 3; ++i) c[i] = zone[i] + (dark[i] - zone[i]) * belt;
  // The storm oval south of the equator.
  const double sl = (lat - 0.38) / 0.075, sn = (lon + 0.35) / 0.17;
  const double storm = Smoothstep(1.0, 0.4, sl * sl + sn * sn);
  const TRgb red{0.88, 0.52, 0.40};
  for (size_t i = 0; i < 3; ++i) c[i] += (red[i] - c[i]) * storm;
  // Greyer, darker polar regions and the darker limb.
  const double polar = 1.0 - 0.4 * Smoothstep(0.8, 1.35, std::fabs(lat));
  const double limb = 1.0 - 0.62 * (1.0 - std::pow(mu, 0.8));
  for (auto& ch : c) ch *= 0.92 * polar * limb;
  return c;
}

// Radiance of the planet system at (px, py), frame pixels relative to the planet's centre.
TRgb Sample(double px, double py, double re, double scale) {
  const double u = px / re, v = py / (re * kFlattening);
  if (u * u + v * v <= 1.0) {
    TRgb c = Disc(u, v);
    const double sx = px - kShadowX * re, sy = py - kShadowY * re;
    if (sx * sx + sy * sy <= kShadowRadius * kShadowRadius * scale * scale) {
      for (auto& ch : c) ch *= 0.04;
    }
    return c;
  }
  for (const TMoon& m : kMoons) {
    const double dx = px - m.X * re, dy = py - m.Y * re, r = m.Radius * scale;
    const double d2 = (dx * dx + dy * dy) / (r * r);
    if (d2 <= 1.0) {
      const double limb = 1.0 - 0.3 * (1.0 - std::sqrt(1.0 - d2));
      return {m.Colour[0] * limb, m.Colour[1] * limb, m.Colour[2] * limb};
    }
  }
  return {kSkyGlow, kSkyGlow, kSkyGlow};
}

}  // namespace

TSceneLayer RenderPlanet(int32_t width, int32_t height, int32_t margin) {
  const double scale = height / 480.0;
  const double re = 58.0 * scale;
  const double cx = width / 2.0, cy = height / 2.0;
  // The rectangle around the planet and its moons, plus the margin for motion and blur.
  const double left = -4.6 * re - 3.0 * scale, right = 3.3 * re + 3.0 * scale;
  const double half = re * kFlattening + 1.0;
  TSceneLayer layer;
  const int32_t x0 = static_cast<int32_t>(std::floor(cx + left)) - margin;
  const int32_t x1 = static_cast<int32_t>(std::ceil(cx + right)) + margin;
  const int32_t y0 = static_cast<int32_t>(std::floor(cy - half)) - margin;
  const int32_t y1 = static_cast<int32_t>(std::ceil(cy + half)) + margin;
  layer.Allocate(x0, y0, x1 - x0, y1 - y0);
  const uint16_t sky = ToStored(kSkyGlow);
  layer.Background = {sky, sky, sky};
  for (int32_t y = 0; y < layer.Height; ++y) {
    uint16_t* row = layer.Row(y);
    for (int32_t x = 0; x < layer.Width; ++x) {
      TRgb sum{0, 0, 0};
      for (int sy = 0; sy < 3; ++sy) {
        for (int sx = 0; sx < 3; ++sx) {
          const double px = x0 + x + (sx - 1) / 3.0 + 0.5 - cx;
          const double py = y0 + y + (sy - 1) / 3.0 + 0.5 - cy;
          const TRgb c = Sample(px, py, re, scale);
          for (size_t i = 0; i < 3; ++i) sum[i] += c[i];
        }
      }
      row[3 * x + 0] = ToStored(sum[2] / 9.0);
      row[3 * x + 1] = ToStored(sum[1] / 9.0);
      row[3 * x + 2] = ToStored(sum[0] / 9.0);
    }
  }
  return layer;
}

TSceneLayer RenderScene(TSkyScene scene, int32_t width, int32_t height, int32_t margin) {
  switch (scene) {
    case TSkyScene::DoubleStar:
      return RenderDoubleStar(width, height, margin);
    case TSkyScene::LunarTerminator:
      return RenderLunarTerminator(width, height, margin);
    case TSkyScene::Planet:
      break;
  }
  return RenderPlanet(width, height, margin);
}

}  // namespace orvista::skysim
