// A star field around a close double star: faint stars far outnumber bright ones, colours run
// from orange to blue-white, every star is the optics' small Gaussian spot. The double in the
// middle is a gold primary with a blue companion a few pixels away, split only in steady air.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/skysim/sky_random.h"
#include "platform/skysim/sky_scenes.h"

namespace orvista::skysim {
namespace {

using TRgb = std::array<double, 3>;  // red, green, blue

constexpr double kSkyGlow = 0.012;
constexpr uint64_t kFieldKey = 0x5747A125;

// Adds a Gaussian spot of the given peak radiance and colour at (cx, cy), layer coordinates.
void AddStar(TSceneLayer& layer, std::vector<float>& acc, double cx, double cy, double peak,
             const TRgb& colour, double sigma) {
  const int32_t reach = static_cast<int32_t>(std::ceil(4.0 * sigma));
  const int32_t x0 = std::max(0, static_cast<int32_t>(cx) - reach);
  const int32_t x1 = std::min(layer.Width - 1, static_cast<int32_t>(cx) + reach);
  const int32_t y0 = std::max(0, static_cast<int32_t>(cy) - reach);
  const int32_t y1 = std::min(layer.Height - 1, static_cast<int32_t>(cy) + reach);
  const double k = -0.5 / (sigma * sigma);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double v = peak * std::exp(k * (dx * dx + dy * dy));
      float* p = acc.data() + (static_cast<size_t>(y) * layer.Width + x) * 3u;
      p[0] += static_cast<float>(v * colour[2]);
      p[1] += static_cast<float>(v * colour[1]);
      p[2] += static_cast<float>(v * colour[0]);
    }
  }
}

}  // namespace

TSceneLayer RenderDoubleStar(int32_t width, int32_t height, int32_t margin) {
  const double scale = height / 480.0;
  const double sigma = 0.9 * scale;
  TSceneLayer layer;
  layer.Allocate(-margin, -margin, width + 2 * margin, height + 2 * margin);
  const uint16_t sky = ToStored(kSkyGlow);
  layer.Background = {static_cast<uint16_t>(sky + sky / 6), sky, sky};
  std::vector<float> acc(layer.Pixels.size(), 0.0f);
  for (size_t i = 0; i < acc.size(); i += 3) {
    acc[i + 0] = static_cast<float>(kSkyGlow * 7.0 / 6.0);
    acc[i + 1] = static_cast<float>(kSkyGlow);
    acc[i + 2] = static_cast<float>(kSkyGlow);
  }

  // The field: the same density of stars per unit of sky at every frame size.
  const double area = static_cast<double>(layer.Width) * layer.Height / (scale * scale);
  const int count = static_cast<int>(area * 220.0 / (640.0 * 480.0));
  const double cx = width / 2.0 + margin, cy = height / 2.0 + margin;
  for (int i = 0; i < count; ++i) {
    const uint64_t n = static_cast<uint64_t>(i);
    const double px = cx + (HashUnit(kFieldKey, n, 1) - 0.5) * layer.Width;
    const double py = cy + (HashUnit(kFieldKey, n, 2) - 0.5) * layer.Height;
    if (std::hypot(px - cx, py - cy) < 14.0 * scale) continue;  // leave the double alone
    const double peak = 0.04 * std::pow(150.0, std::pow(HashUnit(kFieldKey, n, 3), 3.0));
    const double t = HashUnit(kFieldKey, n, 4);
    const TRgb colour{1.0 - 0.3 * t, 0.80 + 0.06 * t, 0.55 + 0.45 * t};
    AddStar(layer, acc, px, py, peak, colour, sigma);
  }

  // The double: separation 6.5 pixels at 480 lines, position angle 35 degrees.
  const double angle = 35.0 * 3.14159265358979 / 180.0, sep = 6.5 * scale;
  AddStar(layer, acc, cx - 0.3 * sep * std::cos(angle), cy + 0.3 * sep * std::sin(angle), 6.0,
          {1.0, 0.80, 0.45}, sigma);
  AddStar(layer, acc, cx + 0.7 * sep * std::cos(angle), cy - 0.7 * sep * std::sin(angle), 2.5,
          {0.62, 0.76, 1.0}, sigma);

  for (size_t i = 0; i < acc.size(); ++i) layer.Pixels[i] = ToStored(acc[i]);
  return layer;
}

}  // namespace orvista::skysim
