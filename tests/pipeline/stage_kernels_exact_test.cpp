// The Highway bodies of flat correction, 2 x 2 grouping, stacking combination, amplification and
// progressive stacking against their plain references at every Highway target this machine runs,
// exhaustively where the input space allows: every channel value with every factor a flat frame
// can produce, every value next to a rounding tie, every channel sum with the scaling factors in
// use, every value pair with every blend count. A pure kernel test (gtest and the kernel
// libraries, no Qt), so it also runs under emulation; there (SampledRun()) the largest loops walk
// the documented samples named at each loop, the native run always takes every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/cpu_flags.h"
#include "kernel_test_support.h"
#include "pipeline/flat_correction.h"
#include "pipeline/stack_kernels.h"

namespace orvista {
namespace {

using orvista::testing::SampledRun;

// Runs every Highway target on a copy of pixels and compares with the reference; reports the
// first differing pixel with its factor.
void ExpectFlatLevelsMatch(const std::vector<uint32_t>& pixels, const std::vector<float>& factors,
                           const std::string& what) {
  ASSERT_EQ(pixels.size(), factors.size());
  std::vector<uint32_t> want = pixels;
  FlatCorrectPixels_C(want.data(), factors.data(), want.size());
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    std::vector<uint32_t> got = pixels;
    FlatCorrectPixels(got.data(), factors.data(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << what << " " << level.Name << " pixel " << i << " in "
                                 << std::hex << pixels[i] << " factor " << std::hexfloat
                                 << factors[i];
    }
  }
}

// Every channel value with every factor CaptureFlatFrame can give (grey sums 0..765), byte 3
// set so that it must survive.
TEST(FlatCorrectionExact, EveryValueWithEveryCapturedFactor) {
  std::vector<uint32_t> pixels;
  std::vector<float> factors;
  for (uint32_t sum = 0; sum <= 765; ++sum) {
    TRGBTexture display, flat;
    display.SetSize(1, 1);
    display.Image.Pixels[0] = MakePixel(sum / 3 + (sum % 3 > 0), sum / 3 + (sum % 3 > 1), sum / 3);
    std::vector<float> f;
    CaptureFlatFrame(display, flat, f);
    for (uint32_t v = 0; v < 256; ++v) {
      pixels.push_back(0xA5000000u | MakePixel(v, 255 - v, (v * 7) & 0xFFu));
      factors.push_back(f[0]);
    }
  }
  ExpectFlatLevelsMatch(pixels, factors, "captured");
}

// Factors whose product with some value lies on or next to a half-integer: the exact ties
// (rounded to even) and the products whose single-precision rounding lands on a half-integer.
TEST(FlatCorrectionExact, ValuesNextToRoundingTies) {
  std::vector<uint32_t> pixels;
  std::vector<float> factors;
  for (uint32_t v = 1; v < 256; ++v) {
    for (uint32_t k = 0; k < 256; ++k) {
      const float f0 = (static_cast<float>(k) + 0.5f) / static_cast<float>(v);
      float down = f0, up = f0;
      for (int step = 0; step < 3; ++step) {
        for (float f : {down, up}) {
          pixels.push_back(MakePixel(v, v - 1, 255 - v) | (v << 24));
          factors.push_back(f);
        }
        down = std::nextafter(down, 0.0f);
        up = std::nextafter(up, 1000.0f);
      }
    }
  }
  ExpectFlatLevelsMatch(pixels, factors, "near ties");
}

// Factors outside what a flat frame gives: negative, zero, tiny, huge and infinite ones clamp
// like the reference (an infinite factor is left out: the reference
// has no defined result for 0 times infinity); random factors over many magnitudes; every length up
// to two blocks.
TEST(FlatCorrectionExact, AnyFiniteFactorAndEveryTailLength) {
  std::mt19937 rng(7);
  std::vector<uint32_t> pixels;
  std::vector<float> factors;
  const float special[] = {-1e30f,     -2.5f,  -0.0f,  0.0f,   1e-40f, 1e-9f,
                           0.0019608f, 0.25f,  0.5f,   1.0f,   1.5f,   2.5f,
                           255.0f,     255.5f, 256.0f, 765.0f, 1e10f,  3.4e38f};
  for (int i = 0; i < 200000; ++i) {
    pixels.push_back(static_cast<uint32_t>(rng()));
    float f;
    if (i % 3 == 0) {
      f = special[rng() % std::size(special)];
    } else {
      const float mantissa = 1.0f + static_cast<float>(rng() % (1u << 23)) / 8388608.0f;
      f = std::ldexp(mantissa, static_cast<int>(rng() % 24) - 14);
    }
    factors.push_back(f);
  }
  ExpectFlatLevelsMatch(pixels, factors, "random");
  for (size_t n = 0; n <= 40; ++n) {
    std::vector<uint32_t> p(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<float> f(factors.begin(), factors.begin() + static_cast<std::ptrdiff_t>(n));
    ExpectFlatLevelsMatch(p, f, "length " + std::to_string(n));
  }
}

TEST(BinPixels2x2Exact, EveryLevelOnEverySizeUpToThreeVectors) {
  const std::vector<THighwayTargetLevel> levels = HighwayTargetLevels();
  std::mt19937 rng(3);
  for (int32_t w = 1; w <= 50; ++w) {
    for (int32_t h : {1, 2, 3, 4, 5}) {
      std::vector<uint32_t> src(static_cast<size_t>(w * h));
      // Small and large values: both sums under and over 255.
      for (auto& p : src) p = (rng() % 2) ? static_cast<uint32_t>(rng()) : (rng() & 0x3F3F3F3Fu);
      std::vector<uint32_t> want = src;
      BinPixels2x2_C(want.data(), w, h);
      for (const THighwayTargetLevel& level : levels) {
        TCpuFlagScope scope(level.Flags);
        std::vector<uint32_t> got = src;
        BinPixels2x2Rows(got.data(), w, h);
        ASSERT_EQ(got, want) << level.Name << " " << w << "x" << h;
      }
    }
  }
}

// The combination at one Highway target: the dispatchers under that target's mask, with a scratch
// kept across calls as the stacking ring keeps one.
struct TCombineLevel {
  const char* Name;
  uint32_t Flags;
  std::shared_ptr<TCombineScratch> Scratch = std::make_shared<TCombineScratch>();

  void Average(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
               size_t count) const {
    TCpuFlagScope scope(Flags);
    CombineAverage(frames, n, f, out, count, *Scratch);
  }
  void Minimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
               size_t count) const {
    TCpuFlagScope scope(Flags);
    CombineMinimum(frames, n, f, out, count, *Scratch);
  }
};

std::vector<TCombineLevel> CombineLevels() {
  std::vector<TCombineLevel> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    levels.push_back({level.Name, level.Flags});
  return levels;
}

// n frames of count pixels in which pixel j has the channel sums j, j + 1 and j + 2 (up to
// 255 * n, then again from 0) spread over the frames, and byte 3 random; out starts with random
// bytes, of which only byte 3 must survive.
struct TSumFrames {
  std::vector<std::vector<uint32_t>> Frames;
  std::vector<const uint32_t*> Pointers;
  std::vector<uint32_t> Out;

  TSumFrames(int32_t n, size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    Frames.assign(static_cast<size_t>(n), std::vector<uint32_t>(count));
    const uint32_t top = 255u * static_cast<uint32_t>(n) + 1u;
    for (size_t j = 0; j < count; ++j) {
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t rest = static_cast<uint32_t>(j + c) % top;
        for (int32_t k = 0; k < n; ++k) {
          // An even share with the remainder on the first frames keeps every part below 256.
          const uint32_t left = static_cast<uint32_t>(n - k);
          const uint32_t part = (rest + left - 1) / left;
          Frames[static_cast<size_t>(k)][j] |= part << (8 * c);
          rest -= part;
        }
      }
      for (auto& f : Frames) f[j] |= (rng() & 0xFFu) << 24;
    }
    for (const auto& f : Frames) Pointers.push_back(f.data());
    Out.resize(count);
    for (auto& p : Out) p = static_cast<uint32_t>(rng());
  }
};

// Every channel sum of up to twenty frames (and of the largest ring the 16-bit sums hold) with
// the factors the stacker uses, amplitude / n, among them exact halves and quarters that make
// true ties; the minimum with factors that are whole amplitudes and fractions.
//
// Sampled run: the rings of 1, 4, 20 and 257 frames, each with its first and last amplitude.
TEST(StackCombineExact, EverySumWithTheStackingFactors) {
  const std::vector<TCombineLevel> levels = CombineLevels();
  const std::vector<int32_t> rings = SampledRun()
                                         ? std::vector<int32_t>{1, 4, 20, 257}
                                         : std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8, 16, 20, 257};
  for (int32_t n : rings) {
    const size_t count = 255u * static_cast<size_t>(n) + 1u + 37u;  // every sum, then a tail
    const TSumFrames data(n, count, static_cast<uint32_t>(n));
    std::vector<int32_t> amplitudes =
        n <= 8 ? std::vector<int32_t>{1, 2, 3, 5, 7, 13, 100} : std::vector<int32_t>{1, 3, 7};
    if (SampledRun()) amplitudes = {amplitudes.front(), amplitudes.back()};
    for (int32_t amplitude : amplitudes) {
      const float f = static_cast<float>(amplitude) / static_cast<float>(n);
      std::vector<uint32_t> want = data.Out;
      CombineAverage_C(data.Pointers.data(), n, f, want.data(), count);
      std::vector<uint32_t> wantMin = data.Out;
      const float g = static_cast<float>(amplitude) / 4.0f;
      CombineMinimum_C(data.Pointers.data(), n, g, wantMin.data(), count);
      for (const TCombineLevel& level : levels) {
        std::vector<uint32_t> got = data.Out;
        level.Average(data.Pointers.data(), n, f, got.data(), count);
        ASSERT_EQ(got, want) << level.Name << " average n=" << n << " amplitude=" << amplitude;
        got = data.Out;
        level.Minimum(data.Pointers.data(), n, g, got.data(), count);
        ASSERT_EQ(got, wantMin) << level.Name << " minimum n=" << n << " factor=" << g;
      }
    }
  }
}

// Frames beyond what 16-bit sums hold, no frames at all, far-out factors, and lengths that
// cross the vector steps and the chunks the frames are summed in.
TEST(StackCombineExact, RingSizesFactorsAndLengths) {
  const std::vector<TCombineLevel> levels = CombineLevels();
  for (int32_t n : {0, 258}) {
    const TSumFrames data(std::max(n, 1), 100, 9);
    for (const TCombineLevel& level : levels) {
      std::vector<uint32_t> want = data.Out, got = data.Out;
      CombineAverage_C(data.Pointers.data(), n, 0.5f, want.data(), want.size());
      level.Average(data.Pointers.data(), n, 0.5f, got.data(), got.size());
      ASSERT_EQ(got, want) << level.Name << " average n=" << n;
      want = got = data.Out;
      CombineMinimum_C(data.Pointers.data(), n, 0.5f, want.data(), want.size());
      level.Minimum(data.Pointers.data(), n, 0.5f, got.data(), got.size());
      ASSERT_EQ(got, want) << level.Name << " minimum n=" << n;
    }
  }
  const TSumFrames data(7, 40000, 11);
  for (size_t count : {0u, 1u, 15u, 16u, 17u, 33u, 16383u, 16384u, 16385u, 40000u}) {
    for (float f : {-3.0f, 0.0f, 1e-30f, 0.1f, 1.0f / 7.0f, 1.0f, 37.0f, 255.0f, 1e30f}) {
      std::vector<uint32_t> want = data.Out;
      CombineAverage_C(data.Pointers.data(), 7, f, want.data(), count);
      std::vector<uint32_t> wantMin = data.Out;
      CombineMinimum_C(data.Pointers.data(), 7, f, wantMin.data(), count);
      for (const TCombineLevel& level : levels) {
        std::vector<uint32_t> got = data.Out;
        level.Average(data.Pointers.data(), 7, f, got.data(), count);
        ASSERT_EQ(got, want) << level.Name << " average count=" << count << " f=" << f;
        got = data.Out;
        level.Minimum(data.Pointers.data(), 7, f, got.data(), count);
        ASSERT_EQ(got, wantMin) << level.Name << " minimum count=" << count << " f=" << f;
      }
    }
  }
}

// Pixels 0 .. count-1 of each array end where its allocation ends (so that a read past the end is
// a fault the sanitizers see) and start `shift` pixels into it: any start within a cache line,
// given that the allocation itself is 16-byte aligned.
struct TShiftedArray {
  std::vector<uint32_t> Buffer;
  uint32_t* Pixels;

  TShiftedArray(size_t count, size_t shift, std::mt19937& rng) : Buffer(count + shift) {
    for (auto& p : Buffer) p = static_cast<uint32_t>(rng());
    Pixels = Buffer.data() + shift;
  }
};

// Every ring size up to twenty, each frame starting at its own place within a cache line apart
// from the others and from out, on lengths around the vector steps and across the chunks and
// passes the frames are summed in.
//
// Sampled run: every third ring size (1, 4, ..., 19) and 20.
TEST(StackCombineExact, EveryRingSizeWithFramesStartingApart) {
  const std::vector<TCombineLevel> levels = CombineLevels();
  std::mt19937 rng(17);
  const size_t shortCounts[] = {1, 16, 31, 32, 33, 47, 48, 49, 63, 64, 65, 79, 95, 96, 97, 161};
  const size_t chunkCounts[] = {32768 + 47, 32768 + 63, 65536 + 47};  // 1, 1 + 16, 2 chunks
  for (int32_t n = 1; n <= 20; ++n) {
    if (SampledRun() && n % 3 != 1 && n != 20) continue;
    for (size_t outShift = 0; outShift < 16; ++outShift) {
      std::vector<size_t> counts(std::begin(shortCounts), std::end(shortCounts));
      if (outShift == static_cast<size_t>(n) % 16)
        counts.insert(counts.end(), std::begin(chunkCounts), std::end(chunkCounts));
      for (size_t count : counts) {
        std::vector<TShiftedArray> frames;
        std::vector<const uint32_t*> pointers;
        for (int32_t k = 0; k < n; ++k) {
          frames.emplace_back(count, (outShift + 5 * static_cast<size_t>(k) + 3) % 16, rng);
          pointers.push_back(frames.back().Pixels);
        }
        const TShiftedArray out(count, outShift, rng);
        const float f = static_cast<float>(1 + n % 3) / static_cast<float>(n);
        const float g = n % 2 ? 1.0f : 0.75f;
        std::vector<uint32_t> want = out.Buffer, wantMin = out.Buffer;
        CombineAverage_C(pointers.data(), n, f, want.data() + outShift, count);
        CombineMinimum_C(pointers.data(), n, g, wantMin.data() + outShift, count);
        for (const TCombineLevel& level : levels) {
          TShiftedArray got = out;
          got.Pixels = got.Buffer.data() + outShift;
          level.Average(pointers.data(), n, f, got.Pixels, count);
          ASSERT_EQ(got.Buffer, want) << level.Name << " average n=" << n << " count=" << count
                                      << " out shift " << outShift;
          got.Buffer = out.Buffer;
          level.Minimum(pointers.data(), n, g, got.Pixels, count);
          ASSERT_EQ(got.Buffer, wantMin) << level.Name << " minimum n=" << n << " count=" << count
                                         << " out shift " << outShift;
        }
      }
    }
  }
}

// The routines start at any pixel of a frame: every start within a 64-byte line.
TEST(StageKernelsExact, EveryStartWithinACacheLine) {
  const std::vector<TCombineLevel> levels = CombineLevels();
  std::mt19937 rng(13);
  const size_t count = 300;
  std::vector<uint32_t> pixels(count), other(count);
  std::vector<float> factors(count);
  for (auto& p : pixels) p = static_cast<uint32_t>(rng());
  for (auto& p : other) p = static_cast<uint32_t>(rng());
  for (auto& f : factors) f = 255.0f / static_cast<float>(1 + rng() % 255);
  const std::vector<const uint32_t*> frames = {other.data(), pixels.data(), other.data()};
  for (size_t start = 0; start < 16; ++start) {
    const size_t n = count - start - 5;
    std::vector<uint32_t> want = pixels;
    FlatCorrectPixels_C(want.data() + start, factors.data() + start, n);
    std::vector<uint32_t> wantBlend = pixels;
    AccumulatePixels_C(wantBlend.data() + start, other.data() + start, n, 7);
    std::vector<const uint32_t*> from = frames;
    for (auto& f : from) f += start;
    std::vector<uint32_t> wantSum = other, wantMin = other;
    CombineAverage_C(from.data(), 3, 0.5f, wantSum.data() + start, n);
    CombineMinimum_C(from.data(), 3, 1.5f, wantMin.data() + start, n);
    for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
      TCpuFlagScope scope(level.Flags);
      std::vector<uint32_t> got = pixels;
      FlatCorrectPixels(got.data() + start, factors.data() + start, n);
      ASSERT_EQ(got, want) << "flat " << level.Name << " start " << start;
      got = pixels;
      AccumulatePixels(got.data() + start, other.data() + start, n, 7);
      ASSERT_EQ(got, wantBlend) << "progressive " << level.Name << " start " << start;
    }
    for (const TCombineLevel& level : levels) {
      std::vector<uint32_t> got = other;
      level.Average(from.data(), 3, 0.5f, got.data() + start, n);
      ASSERT_EQ(got, wantSum) << "average " << level.Name << " start " << start;
      got = other;
      level.Minimum(from.data(), 3, 1.5f, got.data() + start, n);
      ASSERT_EQ(got, wantMin) << "minimum " << level.Name << " start " << start;
    }
  }
}

// Every channel value with every amplification factor up to past the lane limit (255), far-out
// ones, and every start within a cache line, at every Highway target this machine runs.
TEST(AmplifyExact, EveryValueWithEveryFactor) {
  std::vector<uint32_t> pixels(256 + 40);
  for (size_t j = 0; j < pixels.size(); ++j) {
    const uint32_t v = j & 0xFFu;
    pixels[j] = (static_cast<uint32_t>(j * 37) << 24) | MakePixel(v, 255 - v, (v * 5) & 0xFFu);
  }
  std::vector<int32_t> factors = {std::numeric_limits<int32_t>::min(), -1000, -1, 100000,
                                  std::numeric_limits<int32_t>::max()};
  for (int32_t f = 0; f <= 260; ++f) factors.push_back(f);
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    for (int32_t factor : factors) {
      for (size_t start : {0u, 1u, 5u, 11u, 15u}) {
        std::vector<uint32_t> want = pixels;
        AmplifyPixels_C(want.data() + start, want.size() - start, factor);
        std::vector<uint32_t> got = pixels;
        AmplifyPixels(got.data() + start, got.size() - start, factor);
        ASSERT_EQ(got, want) << level.Name << " factor " << factor << " start " << start;
      }
    }
  }
}

// Every pair of display and frame value with every blend count up to past the point where the
// vector body changes method (127) and where the divisor leaves the byte range (254, 255), then a
// few far ones; byte 3 of the display survives, the frame's is ignored.
//
// Sampled run: every fifth count up to 260 with those at the changes (0, 1, 126..129, 253..256)
// and the far ones.
TEST(ProgressiveExact, EveryValuePairWithEveryCount) {
  const std::vector<THighwayTargetLevel> levels = HighwayTargetLevels();
  const size_t count = 65536 + 21;  // every pair, then a tail
  std::mt19937 rng(5);
  std::vector<uint32_t> display(count), frame(count);
  for (size_t j = 0; j < count; ++j) {
    const uint32_t a = j & 0xFFu, b = (j >> 8) & 0xFFu;
    display[j] = (rng() & 0xFF000000u) | MakePixel(rng() & 0xFFu, b, a);
    frame[j] = (rng() & 0xFF000000u) | MakePixel(rng() & 0xFFu, a, b);
  }
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 260; ++n) {
    const bool atChange = n <= 1 || (n >= 126 && n <= 129) || (n >= 253 && n <= 256);
    if (!SampledRun() || atChange || n % 5 == 0) counts.push_back(n);
  }
  for (int32_t n : {1000, 65534, 65535, 65536, 1 << 30, std::numeric_limits<int32_t>::max() - 1})
    counts.push_back(n);
  for (int32_t n : counts) {
    std::vector<uint32_t> want = display;
    AccumulatePixels_C(want.data(), frame.data(), count, n);
    for (const THighwayTargetLevel& level : levels) {
      TCpuFlagScope scope(level.Flags);
      std::vector<uint32_t> got = display;
      AccumulatePixels(got.data(), frame.data(), count, n);
      ASSERT_EQ(got, want) << level.Name << " count " << n;
    }
  }
}

// Every start of the display and, apart from it, of the frame within a cache line, both ending
// where their allocations end, on lengths around the vector steps, with a count of each method.
TEST(ProgressiveExact, EveryAlignmentOfDisplayAndFrame) {
  const std::vector<THighwayTargetLevel> levels = HighwayTargetLevels();
  std::mt19937 rng(23);
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 80, 1007};
  const int32_t counts[] = {0, 1, 7, 126, 127, 128, 200, 255, 1000};
  for (size_t displayShift = 0; displayShift < 16; ++displayShift) {
    for (size_t frameShift = 0; frameShift < 16; ++frameShift) {
      for (size_t length : lengths) {
        const TShiftedArray display(length, displayShift, rng), frame(length, frameShift, rng);
        for (int32_t n : counts) {
          std::vector<uint32_t> want = display.Buffer;
          AccumulatePixels_C(want.data() + displayShift, frame.Pixels, length, n);
          for (const THighwayTargetLevel& level : levels) {
            TCpuFlagScope scope(level.Flags);
            std::vector<uint32_t> got = display.Buffer;
            AccumulatePixels(got.data() + displayShift, frame.Pixels, length, n);
            ASSERT_EQ(got, want) << level.Name << " count " << n << " length " << length
                                 << " display shift " << displayShift << " frame shift "
                                 << frameShift;
          }
        }
      }
    }
  }
}

// Every kernel at every Highway target gives the bytes of its reference on random frames, odd
// sizes and tails.
TEST(StackKernels, OptimisedRoutinesMatchReference) {
  std::mt19937 rng(42);
  auto random = [&](size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng() & 0x00FFFFFFu;
    return v;
  };
  for (size_t n : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 33u, 1001u}) {
    for (int32_t frames : {1, 2, 3, 20}) {
      std::vector<std::vector<uint32_t>> data;
      std::vector<const uint32_t*> ptrs;
      for (int32_t k = 0; k < frames; ++k) data.push_back(random(n));
      for (auto& d : data) ptrs.push_back(d.data());
      // Far-out amplitudes too: products beyond the 32-bit range still clamp to 0 and 255.
      for (int32_t amplitude : {-100000000, -1, 0, 1, 2, 7, 20, 100000000}) {
        const float f = static_cast<float>(amplitude) / static_cast<float>(frames);
        std::vector<uint32_t> a(n, 0), am(n, 0);
        CombineAverage_C(ptrs.data(), frames, f, a.data(), n);
        CombineMinimum_C(ptrs.data(), frames, static_cast<float>(amplitude), am.data(), n);
        for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
          TCpuFlagScope scope(level.Flags);
          std::vector<uint32_t> b(n, 0x00ABCDEFu);  // byte 3 as in a, colours stale
          CombineAverage(ptrs.data(), frames, f, b.data(), n);
          ASSERT_EQ(a, b) << "average " << level.Name << " n=" << n << " frames=" << frames
                          << " amp=" << amplitude;
          std::fill(b.begin(), b.end(), 0x00ABCDEFu);
          CombineMinimum(ptrs.data(), frames, static_cast<float>(amplitude), b.data(), n);
          ASSERT_EQ(am, b) << "minimum " << level.Name << " n=" << n;
        }
      }
    }
    const std::vector<uint32_t> src = random(n);
    for (int32_t factor : {-3, 0, 1, 2, 3, 128, 129, 255, 256, 100000}) {
      std::vector<uint32_t> a = src, b = src;
      for (auto& p : a) p |= 0x5A000000u;  // byte 3 must survive
      b = a;
      AmplifyPixels_C(a.data(), n, factor);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        std::vector<uint32_t> c = b;
        AmplifyPixels(c.data(), n, factor);
        ASSERT_EQ(a, c) << "amplify " << level.Name << " n=" << n << " factor=" << factor;
      }
    }
    for (int32_t count : {0, 1, 2, 6, 7, 84, 254, 255, 256, 1000, 100000}) {
      std::vector<uint32_t> a = random(n), b;
      for (auto& p : a) p |= 0x3C000000u;
      b = a;
      AccumulatePixels_C(a.data(), src.data(), n, count);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        std::vector<uint32_t> c = b;
        AccumulatePixels(c.data(), src.data(), n, count);
        ASSERT_EQ(a, c) << "progressive " << level.Name << " n=" << n << " count=" << count;
      }
    }
    std::vector<float> factors(n);
    // Zero, exact halves (ties for odd channels), the largest factor, and ordinary ones.
    const float special[] = {0.0f, 0.5f, 1.5f, 2.5f, 765.0f};
    for (auto& f : factors)
      f = (rng() % 2 == 0) ? special[rng() % 5] : 255.0f / static_cast<float>(1 + rng() % 255);
    std::vector<uint32_t> a = src, b = src;
    for (auto& p : a) p |= 0x81000000u;  // byte 3 must survive
    b = a;
    FlatCorrectPixels_C(a.data(), factors.data(), n);
    for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
      TCpuFlagScope scope(level.Flags);
      std::vector<uint32_t> c = b;
      FlatCorrectPixels(c.data(), factors.data(), n);
      ASSERT_EQ(a, c) << "flat " << level.Name << " n=" << n;
    }
  }
  for (int32_t w : {1, 2, 3, 4, 5, 6, 9}) {
    for (int32_t h : {1, 2, 3, 4, 7}) {
      std::vector<uint32_t> a = random(static_cast<size_t>(w * h)), b = a;
      BinPixels2x2_C(a.data(), w, h);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        std::vector<uint32_t> c = b;
        BinPixels2x2Rows(c.data(), w, h);
        ASSERT_EQ(a, c) << "bin " << level.Name << " " << w << "x" << h;
      }
    }
  }
}

}  // namespace
}  // namespace orvista
