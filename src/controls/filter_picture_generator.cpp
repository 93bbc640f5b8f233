#include "controls/filter_picture_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace orvista {
namespace {

constexpr int kN = kFilterPictureSize;
constexpr int kSamples = 4;  // per pixel and axis
constexpr double kPi = std::numbers::pi;

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Mix(Rgb a, Rgb b, double t) { return a * (1.0 - t) + b * t; }

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double SmoothStep(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

// Own random numbers (splitmix64): the same sequence on every machine.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : State(seed) {}
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi).
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }

 private:
  uint64_t State;
};

// Smooth value noise in about -1..1 on a lattice hashed from the integer coordinates.
double Lattice(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<double>(h & 0xFFFFu) / 32767.5 - 1.0;
}
double Noise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = SmoothStep(0, 1, x - fx), ty = SmoothStep(0, 1, y - fy);
  const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}
double Fractal(double x, double y, uint32_t seed) {
  double sum = 0, amp = 0.5;
  for (int octave = 0; octave < 4; ++octave) {
    sum += amp * Noise(x, y, seed + static_cast<uint32_t>(octave));
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum;
}

// Averages scene over kSamples x kSamples points of every pixel and packs the result.
std::vector<uint32_t> Render(const std::function<Rgb(double, double)>& scene) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kN) * kN);
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) {
      Rgb sum;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i)
          sum = sum + scene(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
      sum = sum * (1.0 / (kSamples * kSamples));
      auto byte = [](double v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0)); };
      pixels[static_cast<size_t>(y) * kN + static_cast<size_t>(x)] =
          (byte(sum.r) << 16) | (byte(sum.g) << 8) | byte(sum.b);
    }
  }
  return pixels;
}

// 0: a banded gas giant, slightly flattened, darkening towards its limb, with an oval storm,
// a moon beside it and the moon's shadow on the cloud tops.
Rgb Planet(double x, double y) {
  const double u = (x - 62.0) / 50.0, v = (y - 64.0) / 47.0;
  const double moon = std::hypot(x - 120.5, y - 71.0);
  if (moon < 3.4) return Rgb{0.78, 0.74, 0.66} * (0.75 + 0.25 * (1.0 - moon / 3.4));
  const double r2 = u * u + v * v;
  if (r2 >= 1.0) return {};
  const double mu = std::sqrt(1.0 - r2);
  // Bands follow the latitude, bent a little by the flow and torn by turbulence.
  const double turb = 0.22 * Fractal(x * 0.09, y * 0.45, 7u);
  const double lat = v + 0.015 * std::sin(u * 9.0 + v * 4.0);
  const double band = std::sin(lat * kPi * 4.6 + 0.9 + turb);
  const Rgb zone{0.94, 0.88, 0.76}, belt{0.64, 0.43, 0.29};
  Rgb c = Mix(zone, belt, SmoothStep(-0.35, 0.45, band));
  c = c * (1.0 + 0.07 * std::sin(lat * 70.0 + 3.0 * turb));
  // Polar regions are greyer.
  c = Mix(c, Rgb{0.62, 0.58, 0.54}, SmoothStep(0.62, 0.95, std::abs(v)));
  // The oval storm with a pale collar.
  const double su = (u - 0.28) / 0.2, sv = (v - 0.33) / 0.095;
  const double s = std::sqrt(su * su + sv * sv);
  c = Mix(c, Rgb{0.96, 0.9, 0.8}, 0.8 * (1.0 - SmoothStep(1.0, 1.4, s)));
  c = Mix(c, Rgb{0.8, 0.38, 0.24}, 1.0 - SmoothStep(0.7, 1.0, s));
  // The moon's shadow.
  if (std::hypot(x - 38.0, y - 44.0) < 2.8) return Rgb{0.02, 0.015, 0.01};
  return c * (0.3 + 0.72 * std::pow(mu, 0.55));
}

// 1: faint and bright stars of different colours, a close unequal double star and a faint
// reddish nebula on a dark sky.
struct TStar {
  double x, y, sigma, flux;
  Rgb colour;
};

const std::vector<TStar>& Stars() {
  static const std::vector<TStar> stars = [] {
    std::vector<TStar> list;
    TRandom rnd(0x5EED5747ull);
    const std::array<Rgb, 5> colours = {Rgb{0.75, 0.85, 1.0}, Rgb{1.0, 1.0, 1.0},
                                        Rgb{1.0, 0.95, 0.8}, Rgb{1.0, 0.82, 0.6},
                                        Rgb{1.0, 0.7, 0.5}};
    for (int i = 0; i < 90; ++i) {
      const double f = rnd.Uniform(0.0, 1.0);
      TStar s{rnd.Uniform(2, 126), rnd.Uniform(2, 126), 0.75, 0.25 + 2.2 * f * f * f,
              colours[static_cast<size_t>(rnd.Next() % colours.size())]};
      list.push_back(s);
    }
    // Bright stars.
    list.push_back({98.3, 22.6, 1.2, 24.0, colours[0]});
    list.push_back({22.7, 30.2, 1.1, 14.0, colours[3]});
    list.push_back({105.4, 100.8, 1.1, 12.0, colours[1]});
    // The double: a golden primary and a blue companion 3.6 pixels away.
    list.push_back({46.0, 80.0, 1.0, 20.0, Rgb{1.0, 0.8, 0.42}});
    list.push_back({46.0 + 3.1, 80.0 - 1.8, 0.95, 8.0, Rgb{0.55, 0.72, 1.0}});
    return list;
  }();
  return stars;
}

Rgb StarField(double x, double y) {
  const double glow =
      std::exp(-(std::pow(x - 84.0, 2) + std::pow(y - 52.0, 2)) / (2 * 24.0 * 24.0));
  const double wisps = 0.6 + 0.4 * Fractal(x * 0.06, y * 0.06, 31u);
  Rgb c = Rgb{0.015, 0.018, 0.03} + Rgb{0.2, 0.05, 0.09} * (glow * wisps);
  for (const TStar& s : Stars()) {
    const double dx = x - s.x, dy = y - s.y;
    const double d2 = dx * dx + dy * dy;
    if (d2 > 36.0 * s.sigma * s.sigma) continue;
    c = c + s.colour *
                (s.flux / (2 * kPi * s.sigma * s.sigma) * std::exp(-d2 / (2 * s.sigma * s.sigma)));
  }
  return c;
}

// 2: a resolution chart in ink on paper.
double TextInk(double x, double y) {
  // Three lines of "words": runs of one-pixel strokes with random lengths and gaps.
  static const std::vector<std::array<double, 3>> words = [] {
    std::vector<std::array<double, 3>> list;  // x0, x1, line top
    TRandom rnd(0x7E47ull);
    const double tops[] = {104.0, 111.0, 117.0};
    for (int line = 0; line < 3; ++line) {
      double x0 = 8.0;
      while (true) {
        const double len = std::floor(rnd.Uniform(3.0, 12.0));
        if (x0 + len > (line == 2 ? 80.0 : 120.0)) break;
        list.push_back({x0, x0 + len, tops[line]});
        x0 += len + 3.0;
      }
    }
    return list;
  }();
  for (const auto& w : words) {
    const double height = w[2] < 110.0 ? 5.0 : 4.0;
    if (x < w[0] || x >= w[1] || y < w[2] || y >= w[2] + height) continue;
    const double stroke = std::fmod(x - w[0], 2.0) < 1.0 ? 1.0 : 0.0;
    // Some letters carry a cross bar.
    const bool bar = std::fmod(std::floor((x - w[0]) / 2.0) * 7.0 + w[0], 3.0) < 1.0 &&
                     y >= w[2] + height / 2 - 0.5 && y < w[2] + height / 2 + 0.5;
    return std::max(stroke, bar ? 1.0 : 0.0);
  }
  return 0.0;
}

double ChartInk(double x, double y) {
  // Siemens star: 36 spokes converging on the centre.
  const double sr = std::hypot(x - 36.0, y - 36.0);
  if (sr < 30.0) {
    if (sr < 1.5) return 0.5;
    const double a = std::atan2(y - 36.0, x - 36.0) + kPi;
    return std::fmod(a / (2 * kPi) * 36.0, 2.0) < 1.0 ? 1.0 : 0.0;
  }
  if (sr < 31.5) return sr < 30.7 ? 0.0 : 1.0;
  // Bar groups of three, vertical then horizontal, in widths 3, 2, 1.5 and 1 pixels.
  const double widths[] = {3.0, 2.0, 1.5, 1.0};
  double gx = 72.0;
  for (double w : widths) {
    const double span = 5.0 * w;
    const double cell = std::max(8.0, std::ceil(span));
    if (x >= gx && x < gx + span && y >= 6.0 && y < 20.0)
      return std::fmod(x - gx, 2.0 * w) < w ? 1.0 : 0.0;
    if (y >= 24.0 && y < 24.0 + span && x >= gx && x < gx + cell)
      return std::fmod(y - 24.0, 2.0 * w) < w ? 1.0 : 0.0;
    gx += cell + 4.0;
  }
  // A grey wedge in eight steps.
  if (x >= 72.0 && x < 124.0 && y >= 44.0 && y < 58.0)
    return 1.0 - std::floor((x - 72.0) / 6.5) / 7.0;
  // Lines converging on a point at the right.
  if (x >= 6.0 && x < 122.0 && y >= 68.0 && y < 98.0) {
    const double t = (y - 83.0) / ((126.0 - x) * 0.085);
    return (std::abs(t - std::round(t)) < 0.25 && std::abs(t) < 6.4) ? 1.0 : 0.0;
  }
  return TextInk(x, y);
}

Rgb Chart(double x, double y) {
  const Rgb paper{0.88, 0.87, 0.84}, ink{0.07, 0.07, 0.09};
  if (x < 2.0 || y < 2.0 || x >= 126.0 || y >= 126.0) return paper * 0.8;
  return Mix(paper, ink, ChartInk(x, y));
}

// 3: craters along the terminator, lit by a low sun from the left that sets towards the right.
struct TCrater {
  double x, y, radius, depth;
};

const std::vector<TCrater>& Craters() {
  static const std::vector<TCrater> craters = [] {
    std::vector<TCrater> list = {{40, 46, 19, 4.5}, {84, 86, 14, 3.5}, {30, 100, 10, 2.5}};
    TRandom rnd(0xC4A7E45ull);
    for (int i = 0; i < 55; ++i) {
      const double f = rnd.Uniform(0.0, 1.0);
      const double radius = 1.5 + 9.0 * f * f;
      list.push_back({rnd.Uniform(-4, 132), rnd.Uniform(-4, 132), radius, 0.25 * radius});
    }
    return list;
  }();
  return craters;
}

double Height(double x, double y) {
  double h = 1.5 * Fractal(x * 0.05, y * 0.05, 101u) + 0.35 * Fractal(x * 0.4, y * 0.4, 202u);
  for (const TCrater& c : Craters()) {
    const double r = std::hypot(x - c.x, y - c.y) / c.radius;
    if (r > 2.0) continue;
    if (r < 1.0) h -= c.depth * (1.0 - r * r);
    h += 0.35 * c.depth * std::exp(-std::pow((r - 1.0) / 0.22, 2));
    if (r < 0.18 && c.radius > 12) h += 0.5 * c.depth * (1.0 - r / 0.18);  // central peak
  }
  return h;
}

Rgb Moon(double x, double y) {
  // The sun's elevation falls from 35 degrees at the left edge to below the horizon at the right.
  const double elevation = (0.62 - x / 128.0 * 0.78);
  if (elevation <= -0.05) return Rgb{0.01, 0.01, 0.012};
  const double e = 0.25;
  const double hx = (Height(x + e, y) - Height(x - e, y)) / (2 * e);
  const double hy = (Height(x, y + e) - Height(x, y - e)) / (2 * e);
  // Light comes from the left (negative x) and a little from above.
  const double lx = -std::cos(elevation), ly = -0.25 * std::cos(elevation),
               lz = std::sin(elevation);
  const double n = std::sqrt(hx * hx + hy * hy + 1.0);
  const double lambert = std::max(0.0, (-hx * lx - hy * ly + lz) / n);
  const double albedo = 0.55 + 0.25 * Fractal(x * 0.03 + 4.0, y * 0.03, 303u);
  const double light = lambert * albedo * 1.35 * SmoothStep(-0.05, 0.05, elevation);
  return Rgb{1.0, 0.97, 0.92} * light + Rgb{0.01, 0.01, 0.012};
}

}  // namespace

std::vector<uint32_t> GenerateFilterPicture(int index) {
  switch (index) {
    case 0:
      return Render(&Planet);
    case 1:
      return Render(&StarField);
    case 2:
      return Render(&Chart);
    case 3:
      return Render(&Moon);
    default:
      return {};
  }
}

}  // namespace orvista
