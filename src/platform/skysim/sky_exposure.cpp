#include "platform/skysim/sky_exposure.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/skysim/sky_random.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
void ExposeSpan_SSE2(const uint16_t* src, const float* flat, const int8_t* noise, size_t n,
                     const TExposeParams& p, uint8_t* out) {
  const __m128 light = _mm_set1_ps(p.LightPerStored), dark = _mm_set1_ps(p.DarkElectrons);
  const __m128 rv = _mm_set1_ps(p.ReadVariance), ns = _mm_set1_ps(p.NoiseScale);
  const __m128 g = _mm_set1_ps(p.AduPerElectron), off = _mm_set1_ps(p.Offset);
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const __m128i zi = _mm_setzero_si128();
  // Four channel values: mean from radiance and transmission, noise, gain, clamp, truncate.
  auto value4 = [&](__m128i s32, __m128 f, __m128i z32) {
    const __m128 mean = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(s32), f), dark);
    const __m128 dev = _mm_mul_ps(_mm_cvtepi32_ps(z32), ns);
    const __m128 e = _mm_add_ps(mean, _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(mean, rv)), dev));
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(e, g), off), zero), top);
    return _mm_cvttps_epi32(v);
  };
  size_t x = 0;
  // Four pixels (twelve values) per step; the loads of 16 bytes stay inside the span.
  for (; x + 6 <= n; x += 4) {
    const __m128 f = _mm_mul_ps(_mm_loadu_ps(flat + x), light);
    const __m128 f0 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128 f1 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 1, 1));
    const __m128 f2 = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 2));
    const __m128i s01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    const __m128i s2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 3 * x + 8));
    const __m128i zb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + 3 * x));
    const __m128i z16lo = _mm_srai_epi16(_mm_unpacklo_epi8(zi, zb), 8);  // sign-extended
    const __m128i z16hi = _mm_srai_epi16(_mm_unpackhi_epi8(zi, zb), 8);
    const __m128i v0 =
        value4(_mm_unpacklo_epi16(s01, zi), f0, _mm_srai_epi32(_mm_unpacklo_epi16(zi, z16lo), 16));
    const __m128i v1 =
        value4(_mm_unpackhi_epi16(s01, zi), f1, _mm_srai_epi32(_mm_unpackhi_epi16(zi, z16lo), 16));
    const __m128i v2 =
        value4(_mm_unpacklo_epi16(s2, zi), f2, _mm_srai_epi32(_mm_unpacklo_epi16(zi, z16hi), 16));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x), bytes);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    __builtin_memcpy(out + 3 * x + 8, &last, 4);
  }
  ExposeSpan_C(src + 3 * x, flat + x, noise + 3 * x, n - x, p, out + 3 * x);
}
#endif

void ExposeSpan(const uint16_t* src, const float* flat, const int8_t* noise, size_t n,
                const TExposeParams& p, uint8_t* out) {
#if defined(__SSE2__)
  ExposeSpan_SSE2(src, flat, noise, n, p, out);
#else
  ExposeSpan_C(src, flat, noise, n, p, out);
#endif
}

}  // namespace orvista::skysim
