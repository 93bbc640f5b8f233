// The simulated exposure: the noise bank, the reference and its dispatcher (the vector body of
// sky_exposure-inl.h for every Highway target, the one this processor admits chosen once per
// call).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/skysim/sky_exposure.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/skysim/sky_exposure-inl.h"

#if HWY_ONCE

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/skysim/sky_exposure.h"
#include "platform/skysim/sky_random.h"

namespace orvista::skysim {
namespace {

// Deviates are stored in steps of 1/kPerSigma: a byte then spans about +-5.3 sigma.
constexpr double kPerSigma = 24.0;
// Frame starts advance by this (prime) step through the bank, wrapping around.
constexpr size_t kStartStep = 1000003;

// The normal quantile at p by bisection on erfc (used while building the bank only).
double NormalQuantile(double p) {
  double lo = -10.0, hi = 10.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

TNoiseBank::TNoiseBank(uint32_t seed, size_t valuesPerFrame)
    : PerFrame(valuesPerFrame), SeedValue(seed) {
  // A table of quantised quantiles, indexed by 12-bit slices of the generator's output.
  constexpr size_t kTable = 4096;
  int8_t table[kTable];
  double sumSq = 0.0;
  for (size_t i = 0; i < kTable; ++i) {
    const double q = std::round(NormalQuantile((i + 0.5) / kTable) * kPerSigma);
    table[i] = static_cast<int8_t>(std::clamp(q, -127.0, 127.0));
    sumSq += static_cast<double>(table[i]) * table[i];
  }
  // The table is symmetric (mean 0); scale it to unit variance exactly.
  DeviateScale = static_cast<float>(1.0 / std::sqrt(sumSq / kTable));

  // A quarter more deviates than a frame needs gives the frames many different starts; the
  // count of starts is made prime to the step so that consecutive frames visit all of them.
  StartCount = std::max<size_t>(valuesPerFrame / 4, 64);
  while (std::gcd(StartCount, kStartStep) != 1) ++StartCount;
  Deviates.resize(valuesPerFrame + StartCount);
  TXoshiro256 rng(Hash64(seed, 0xD0CE));
  for (size_t i = 0; i < Deviates.size();) {
    uint64_t bits = rng.Next();
    for (int k = 0; k < 5 && i < Deviates.size(); ++k, ++i, bits >>= 12) {
      Deviates[i] = table[bits & (kTable - 1)];
    }
  }
  StartBase = static_cast<size_t>(Hash64(seed, 0x57A7) % StartCount);
  StartStep = kStartStep % StartCount;
}

size_t TNoiseBank::StartOf(uint64_t frame) const {
  const uint64_t k = frame % StartCount;
  return static_cast<size_t>((StartBase + (k * StartStep) % StartCount) % StartCount);
}

void ExposeSpan_C(const uint16_t* src, const float* flat, const int8_t* noise, size_t n,
                  const TExposeParams& p, uint8_t* out) {
  for (size_t x = 0; x < n; ++x) {
    const float f = flat[x] * p.LightPerStored;
    for (size_t c = 3 * x; c < 3 * x + 3; ++c) {
      const float mean = static_cast<float>(src[c]) * f + p.DarkElectrons;
      out[c] = ExposeValue(mean, static_cast<float>(noise[c]) * p.NoiseScale, p);
    }
  }
}

HWY_EXPORT(ExposeVectors);

void ExposeSpan(const uint16_t* src, const float* flat, const int8_t* noise, size_t n,
                const TExposeParams& p, uint8_t* out) {
  const size_t done = HWY_DYNAMIC_DISPATCH(ExposeVectors)(src, flat, noise, n, p, out);
  ExposeSpan_C(src + 3 * done, flat + done, noise + 3 * done, n - done, p, out + 3 * done);
}

}  // namespace orvista::skysim

#endif  // HWY_ONCE
