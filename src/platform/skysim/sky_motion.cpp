#include "platform/skysim/sky_motion.h"

#include <algorithm>
#include <cmath>

#include "platform/skysim/sky_random.h"

namespace orvista::skysim {
namespace {

constexpr double kMaxSeeing = 10.0;
constexpr double kJitterPerSeeing = 0.6;  // image motion amplitude per unit of seeing, 480 lines
constexpr double kDriftAngle = 0.35;      // radians from the row direction

double Scale(int32_t height) { return std::max(1, height) / 480.0; }

// Half the drift span, frame pixels.
double DriftAmplitude(int32_t height) { return 0.125 * std::max(1, height); }

// A triangle wave of slope 1 between -a and a, starting at 0.
double Triangle(double s, double a) {
  if (a <= 0.0) return 0.0;
  const double p = std::fmod(s + a, 4.0 * a);  // s >= 0
  return p < 2.0 * a ? p - a : 3.0 * a - p;
}

}  // namespace

int32_t BlurRadius(int32_t level, int32_t height) {
  return static_cast<int32_t>(std::lround(std::clamp(level, 0, kBlurLevels - 1) * Scale(height)));
}

int32_t MaxDisplacement(int32_t width, int32_t height) {
  (void)width;
  const double reach = DriftAmplitude(height) * std::sqrt(2.0) +
                       kJitterPerSeeing * kMaxSeeing * Scale(height) +
                       2.0 * BlurRadius(kBlurLevels - 1, height);
  return static_cast<int32_t>(std::ceil(reach)) + 2;
}

TFrameMotion MotionForFrame(const TSkySettings& s, uint64_t frame) {
  TFrameMotion m;
  const double fps = s.FramesPerSecond > 0.0 ? s.FramesPerSecond : 30.0;
  const double t = static_cast<double>(frame) / fps;
  const double scale = Scale(s.Height);
  const double seeing = std::clamp(s.Seeing, 0.0, kMaxSeeing);
  const uint64_t key = Hash64(s.Seed, 0x5EE1);

  // Quality in [0, 1]: a slow component (cells passing over the aperture, ~0.4 s) and a fast one.
  const double q = std::clamp(
      0.5 + 0.5 * (0.7 * ValueNoise1D(key + 1, t / 0.4) + 0.45 * ValueNoise1D(key + 2, t / 0.08)),
      0.0, 1.0);
  m.BlurLevel =
      static_cast<int32_t>(std::lround(std::min<double>(kBlurLevels - 1, seeing * 1.5 * q)));

  const double jitter = kJitterPerSeeing * seeing * scale;
  m.JitterX = static_cast<int32_t>(std::lround(jitter * ValueNoise1D(key + 3, t / 0.12)));
  m.JitterY = static_cast<int32_t>(std::lround(jitter * ValueNoise1D(key + 4, t / 0.12)));

  const double speed = std::clamp(s.Drift, 0.0, 50.0) * scale;
  const double along = Triangle(speed * t, DriftAmplitude(s.Height));
  m.DriftX = static_cast<int32_t>(std::lround(along * std::cos(kDriftAngle)));
  m.DriftY = static_cast<int32_t>(std::lround(along * std::sin(kDriftAngle)));
  return m;
}

}  // namespace orvista::skysim
