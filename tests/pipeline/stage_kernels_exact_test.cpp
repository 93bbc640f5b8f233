// The vector levels of flat correction, 2 x 2 grouping, stacking combination and progressive
// stacking against their plain references, exhaustively where the input space allows: every
// channel value with every factor a flat frame can produce, every value next to a rounding tie,
// every channel sum with the scaling factors in use, every value pair with every blend count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "image/cpu_flags.h"
#include "pipeline/flat_correction.h"
#include "pipeline/stack_kernels.h"

namespace orvista {
namespace {

bool Has(uint32_t flag) { return (DetectedCpuFlags() & flag) != 0; }

using TFlatRoutine = void (*)(uint32_t*, const float*, size_t);

struct TFlatLevel {
  const char* Name;
  TFlatRoutine Routine;
  uint32_t Needs;
};

const TFlatLevel kFlatLevels[] = {
    {"SSE2", FlatCorrectPixels_SSE2, kCpuSSE2},
    {"AVX2", FlatCorrectPixels_AVX2, kCpuAVX2},
    {"AVX512", FlatCorrectPixels_AVX512, kCpuAVX512VBMI},
};

// Runs every level the processor has on a copy of pixels and compares with the reference;
// reports the first differing pixel with its factor.
void ExpectFlatLevelsMatch(const std::vector<uint32_t>& pixels, const std::vector<float>& factors,
                           const std::string& what) {
  ASSERT_EQ(pixels.size(), factors.size());
  std::vector<uint32_t> want = pixels;
  FlatCorrectPixels_C(want.data(), factors.data(), want.size());
  for (const TFlatLevel& level : kFlatLevels) {
    if (!Has(level.Needs)) continue;
    std::vector<uint32_t> got = pixels;
    level.Routine(got.data(), factors.data(), got.size());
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

using TCombine = void (*)(const uint32_t* const*, int32_t, float, uint32_t*, size_t);

struct TCombineLevel {
  const char* Name;
  TCombine Average, Minimum;
  uint32_t Needs;
};

const TCombineLevel kCombineLevels[] = {
    {"SSE2", CombineAverage_SSE2, CombineMinimum_SSE2, kCpuSSE2},
    {"AVX2", CombineAverage_AVX2, CombineMinimum_AVX2, kCpuAVX2},
    {"AVX512", CombineAverage_AVX512, CombineMinimum_AVX512, kCpuAVX512VBMI},
};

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
TEST(StackCombineExact, EverySumWithTheStackingFactors) {
  for (int32_t n : {1, 2, 3, 4, 5, 6, 8, 16, 20, 257}) {
    const size_t count = 255u * static_cast<size_t>(n) + 1u + 37u;  // every sum, then a tail
    const TSumFrames data(n, count, static_cast<uint32_t>(n));
    const std::vector<int32_t> amplitudes =
        n <= 8 ? std::vector<int32_t>{1, 2, 3, 5, 7, 13, 100} : std::vector<int32_t>{1, 3, 7};
    for (int32_t amplitude : amplitudes) {
      const float f = static_cast<float>(amplitude) / static_cast<float>(n);
      std::vector<uint32_t> want = data.Out;
      CombineAverage_C(data.Pointers.data(), n, f, want.data(), count);
      std::vector<uint32_t> wantMin = data.Out;
      const float g = static_cast<float>(amplitude) / 4.0f;
      CombineMinimum_C(data.Pointers.data(), n, g, wantMin.data(), count);
      for (const TCombineLevel& level : kCombineLevels) {
        if (!Has(level.Needs)) continue;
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
  for (int32_t n : {0, 258}) {
    const TSumFrames data(std::max(n, 1), 100, 9);
    for (const TCombineLevel& level : kCombineLevels) {
      if (!Has(level.Needs)) continue;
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
      for (const TCombineLevel& level : kCombineLevels) {
        if (!Has(level.Needs)) continue;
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
// from the others and from out (the AVX-512 routines read each frame in whole aligned lines and
// align their stores to out), on lengths around the vector steps, around the margins those
// routines leave to the reference, and across the chunks and passes the frames are summed in.
TEST(StackCombineExact, EveryRingSizeWithFramesStartingApart) {
  std::mt19937 rng(17);
  const size_t shortCounts[] = {1, 16, 31, 32, 33, 47, 48, 49, 63, 64, 65, 79, 95, 96, 97, 161};
  const size_t chunkCounts[] = {32768 + 47, 32768 + 63, 65536 + 47};  // 1, 1 + 16, 2 chunks
  for (int32_t n = 1; n <= 20; ++n) {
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
        for (const TCombineLevel& level : kCombineLevels) {
          if (!Has(level.Needs)) continue;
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

// The routines start at any pixel of a frame: every start within a 64-byte line (the AVX-512
// routines leave the pixels before the first line boundary to the reference).
TEST(StageKernelsExact, EveryStartWithinACacheLine) {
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
    for (const TFlatLevel& level : kFlatLevels) {
      if (!Has(level.Needs)) continue;
      std::vector<uint32_t> got = pixels;
      level.Routine(got.data() + start, factors.data() + start, n);
      ASSERT_EQ(got, want) << "flat " << level.Name << " start " << start;
    }
    for (const TCombineLevel& level : kCombineLevels) {
      if (!Has(level.Needs)) continue;
      std::vector<uint32_t> got = other;
      level.Average(from.data(), 3, 0.5f, got.data() + start, n);
      ASSERT_EQ(got, wantSum) << "average " << level.Name << " start " << start;
      got = other;
      level.Minimum(from.data(), 3, 1.5f, got.data() + start, n);
      ASSERT_EQ(got, wantMin) << "minimum " << level.Name << " start " << start;
    }
    if (Has(kCpuAVX512VBMI)) {
      std::vector<uint32_t> got = pixels;
      AccumulatePixels_AVX512(got.data() + start, other.data() + start, n, 7);
      ASSERT_EQ(got, wantBlend) << "progressive start " << start;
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

using TAccumulate = void (*)(uint32_t*, const uint32_t*, size_t, int32_t);

struct TAccumulateLevel {
  const char* Name;
  TAccumulate Routine;
  uint32_t Needs;
};

const TAccumulateLevel kAccumulateLevels[] = {
    {"SSE2", AccumulatePixels_SSE2, kCpuSSE2},
    {"AVX2", AccumulatePixels_AVX2, kCpuAVX2},
    {"AVX512", AccumulatePixels_AVX512, kCpuAVX512VBMI},
};

// Every pair of display and frame value with every blend count up to past the point where the
// vector routines change method (127, 254, 255), then a few far ones; byte 3 of the display
// survives, the frame's is ignored.
TEST(ProgressiveExact, EveryValuePairWithEveryCount) {
  const auto& levels = kAccumulateLevels;
  const size_t count = 65536 + 21;  // every pair, then a tail
  std::mt19937 rng(5);
  std::vector<uint32_t> display(count), frame(count);
  for (size_t j = 0; j < count; ++j) {
    const uint32_t a = j & 0xFFu, b = (j >> 8) & 0xFFu;
    display[j] = (rng() & 0xFF000000u) | MakePixel(rng() & 0xFFu, b, a);
    frame[j] = (rng() & 0xFF000000u) | MakePixel(rng() & 0xFFu, a, b);
  }
  std::vector<int32_t> counts;
  for (int32_t n = 0; n <= 260; ++n) counts.push_back(n);
  for (int32_t n : {1000, 65534, 65535, 65536, 1 << 30, std::numeric_limits<int32_t>::max() - 1})
    counts.push_back(n);
  for (int32_t n : counts) {
    std::vector<uint32_t> want = display;
    AccumulatePixels_C(want.data(), frame.data(), count, n);
    for (const auto& level : levels) {
      if (!Has(level.Needs)) continue;
      std::vector<uint32_t> got = display;
      level.Routine(got.data(), frame.data(), count, n);
      ASSERT_EQ(got, want) << level.Name << " count " << n;
    }
  }
}

// Every start of the display and, apart from it, of the frame within a cache line (the AVX-512
// routine aligns to the display and reads the frame in whole aligned lines), both ending where
// their allocations end, on lengths around the vector steps and the margins left to the
// reference, with a count of each method.
TEST(ProgressiveExact, EveryAlignmentOfDisplayAndFrame) {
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
          for (const TAccumulateLevel& level : kAccumulateLevels) {
            if (!Has(level.Needs)) continue;
            std::vector<uint32_t> got = display.Buffer;
            level.Routine(got.data() + displayShift, frame.Pixels, length, n);
            ASSERT_EQ(got, want) << level.Name << " count " << n << " length " << length
                                 << " display shift " << displayShift << " frame shift "
                                 << frameShift;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvista
