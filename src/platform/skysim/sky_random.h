// Deterministic randomness for the sky simulator: a seeding mix, a fast generator, hashed lattice
// values and smooth value noise. Everything is a pure function of its arguments (or of the
// generator's own state), so a frame depends only on the seed and its frame number, never on
// timing. Header-only; any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvista::skysim {

// One step of the SplitMix64 sequence: a strong 64-bit mix used to derive seeds and hash values.
constexpr uint64_t Mix64(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A hash of up to three integers, as a 64-bit value.
constexpr uint64_t Hash64(uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  return Mix64(a ^ Mix64(b ^ Mix64(c)));
}

// The hash mapped to [0, 1).
inline double HashUnit(uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  return static_cast<double>(Hash64(a, b, c) >> 11) * 0x1.0p-53;
}

// xoshiro256**: 64 random bits per call at a few cycles, seeded from one 64-bit value.
class TXoshiro256 {
 public:
  explicit TXoshiro256(uint64_t seed) {
    for (auto& word : s_) {
      seed = Mix64(seed);
      word = seed;
    }
  }
  uint64_t Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // A uniform value in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  static constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

// One-dimensional value noise in [-1, 1]: hashed values at the integers t = 0, 1, 2 ... joined by
// a smoothstep, so neighbouring instants are correlated and distant ones are not.
inline double ValueNoise1D(uint64_t key, double t) {
  const double f = std::floor(t);
  const double u = t - f;
  const int64_t i = static_cast<int64_t>(f);
  const double a = 2.0 * HashUnit(key, static_cast<uint64_t>(i)) - 1.0;
  const double b = 2.0 * HashUnit(key, static_cast<uint64_t>(i + 1)) - 1.0;
  const double s = u * u * (3.0 - 2.0 * u);
  return a + (b - a) * s;
}

// Two-dimensional value noise in [-1, 1] on a unit lattice.
inline double ValueNoise2D(uint64_t key, double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const double ux = x - fx, uy = y - fy;
  const uint64_t ix = static_cast<uint64_t>(static_cast<int64_t>(fx));
  const uint64_t iy = static_cast<uint64_t>(static_cast<int64_t>(fy));
  auto at = [&](uint64_t dx, uint64_t dy) { return 2.0 * HashUnit(key, ix + dx, iy + dy) - 1.0; };
  const double sx = ux * ux * (3.0 - 2.0 * ux), sy = uy * uy * (3.0 - 2.0 * uy);
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

// Fractal sum of octaves of 2D value noise, roughly in [-1, 1].
inline double FractalNoise2D(uint64_t key, double x, double y, int octaves) {
  double sum = 0.0, amplitude = 0.5, norm = 0.0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * ValueNoise2D(key + static_cast<uint64_t>(o), x, y);
    norm += amplitude;
    x *= 2.03;
    y *= 2.03;
    amplitude *= 0.5;
  }
  return sum / norm;
}

}  // namespace orvista::skysim
