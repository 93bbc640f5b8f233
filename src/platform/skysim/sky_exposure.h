// The simulated exposure of a span of pixels: the scene's radiance through the optics' flat
// field, dark current, photon and read noise, the camera's gain and black level, rounding and
// clamping to 8 bits. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvista::skysim {

// A long run of standard normal deviates, stored as signed bytes (value x Scale), from which every
// frame takes its noise: frame k reads from its own start, so two frames of one seed never use the
// same deviate for the same pixel within Length() frames. Built once per seed and frame size.
class TNoiseBank {
 public:
  // Enough deviates for values_per_frame values from any start, for this seed.
  TNoiseBank(uint32_t seed, size_t values_per_frame);
  const int8_t* Data() const { return Deviates.data(); }
  float Scale() const { return DeviateScale; }
  // Where frame k starts reading (frames 0 .. Starts() - 1 all start at different places).
  size_t StartOf(uint64_t frame) const;
  size_t Starts() const { return StartCount; }
  uint32_t Seed() const { return SeedValue; }
  size_t ValuesPerFrame() const { return PerFrame; }

 private:
  std::vector<int8_t> Deviates;
  float DeviateScale = 1.0f;
  size_t StartCount = 1;
  size_t StartBase = 0;
  size_t StartStep = 1;
  size_t PerFrame = 0;
  uint32_t SeedValue = 0;
};

// Constants of one frame's exposure.
struct TExposeParams {
  float LightPerStored;  // electrons per unit of stored radiance at full transmission
  float DarkElectrons;   // the sensor's base dark signal, electrons
  float ReadVariance;    // read noise squared, electrons^2
  float NoiseScale;      // deviate = stored byte x NoiseScale
  float AduPerElectron;
  float Offset;  // black level + 0.5 (the rounding)
};

// One channel value from its mean electrons and its deviate: Poisson photon noise approximated
// by a Gaussian of the same variance (good for all but the faintest counts) plus the read noise;
// rounded half up (the value + 0.5, clamped to 0..255, truncated). mean must be >= 0.
inline uint8_t ExposeValue(float mean, float deviate, const TExposeParams& p) {
  const float e = mean + __builtin_sqrtf(mean + p.ReadVariance) * deviate;
  float v = e * p.AduPerElectron + p.Offset;
  v = v < 0.0f ? 0.0f : v;
  v = 255.0f < v ? 255.0f : v;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// n pixels: src holds blue, green, red stored radiance per pixel, flat one transmission per pixel,
// noise three deviates per pixel, out receives blue, green, red bytes. Channel value c of pixel x
// has the mean src[3x + c] * (flat[x] * LightPerStored) + DarkElectrons.
void ExposeSpan_C(const uint16_t* src, const float* flat, const int8_t* noise, size_t n,
                  const TExposeParams& p, uint8_t* out);
// The same bytes by the Highway body (sky_exposure-inl.h) at the best target this processor and
// the kernel mask (image/cpu_flags.h, TCpuFlagScope) admit.
void ExposeSpan(const uint16_t* src, const float* flat, const int8_t* noise, size_t n,
                const TExposeParams& p, uint8_t* out);

}  // namespace orvista::skysim
