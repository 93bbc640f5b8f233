// Helpers of the kernel tests: deterministic random frames, the frame sizes that reach every
// vector tail, and a loop over the instruction-set levels the processor offers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_flags.h"
#include "image/rgb_texture.h"

namespace orvista::testing {

// xorshift32: the same sequence on every run.
class TRandom {
 public:
  explicit TRandom(uint32_t seed) : State(seed * 2654435761u + 1u) {}
  uint32_t Next() {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
  }
  int32_t Range(int32_t lo, int32_t hi) {  // lo..hi inclusive
    return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
  }

 private:
  uint32_t State;
};

// Random colours; byte 3 random too when fourthByte is set (the screen image may carry 0xFF).
inline void FillRandomFrame(TRGBTexture& t, int32_t w, int32_t h, uint32_t seed,
                            bool fourthByte = false) {
  t.SetSize(w, h);
  TRandom r(seed);
  for (uint32_t& p : t.Image.Pixels) p = fourthByte ? r.Next() : (r.Next() & 0x00FFFFFFu);
}

// A copy of a texture's pixels that can be returned by value (textures cannot be copied).
struct TPixels {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t GetPixel(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};
inline TPixels Snapshot(const TRGBTexture& t) { return {t.Width(), t.Height(), t.Image.Pixels}; }

inline void CopyFrame(const TRGBTexture& from, TRGBTexture& to) {
  to.SetSize(from.Width(), from.Height());
  to.Image.Pixels = from.Image.Pixels;
}

// Sizes with widths around the 4- and 8-pixel vector steps and the 1- and 2-pixel borders.
inline std::vector<std::pair<int32_t, int32_t>> OddSizes() {
  return {{1, 1},  {2, 2},  {3, 3},  {4, 3},  {5, 5},   {6, 5},  {7, 4},   {9, 6},
          {12, 5}, {13, 7}, {14, 3}, {21, 9}, {33, 11}, {67, 5}, {130, 4}, {3, 40}};
}

// The levels to compare, named by Highway: HighwayTargetLevels() as (name, mask) pairs.
inline std::vector<std::pair<std::string, uint32_t>> CpuLevels() {
  std::vector<std::pair<std::string, uint32_t>> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    levels.push_back({level.Name, level.Flags});
  return levels;
}

// True when the kernel tests run under emulation (test.sh sets ORVISTA_SAMPLED_KERNEL_TESTS=1
// for the aarch64 run under qemu). An exhaustive loop may then walk a documented sample of its
// input space (a stride through it, always with both ends); the native run never samples.
inline bool SampledRun() {
  const char* v = std::getenv("ORVISTA_SAMPLED_KERNEL_TESTS");
  return v != nullptr && v[0] == '1';
}

// The sample an exhaustive walk over a power-of-two input space takes under emulation: it runs
// over 1 / kSampleDivisor of its cases, case k standing for case kSampleDivisor * k +
// (k % kSampleDivisor). That keeps both ends (0 and the last case), every value of the upper
// bits and every residue of the lower ones. Natively (sampled false) case k is k: every case.
inline constexpr size_t kSampleDivisor = 16;
inline size_t SampledCase(size_t k, bool sampled) {
  return sampled ? kSampleDivisor * k + k % kSampleDivisor : k;
}

}  // namespace orvista::testing
