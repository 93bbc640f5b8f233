// The stacking combination, progressive stacking and flat correction: their Highway bodies side by
// side with the hand-written routines they replaced (bench/before/), and the combination against
// a plain read of its frames.
//
// Each *_vs_before row times the new and the old routine over the same data in turns (the order
// alternating), so both see the same machine load. The row's time is the new routine's; its label
// gives the medians of both ("before" and "now", microseconds) and the median of new / old
// ("x_before"; the goal is at most 1.10). The last argument masks the CPU set: both routines then
// run that level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "before/flat_before.h"
#include "before/stack_before.h"
#include "bench_frames.h"
#include "image/cpu_flags.h"
#include "pipeline/flat_correction.h"
#include "pipeline/stack_kernels.h"

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Times now() and other() in turns; the row's time is now()'s. Labels the medians of both and of
// their ratio as "<name>".
template <class Now, class Other>
void TimeInTurns(benchmark::State& state, Now now, Other other, const char* name,
                 const char* otherName) {
  using Clock = std::chrono::steady_clock;
  auto time = [](auto&& routine) {
    const auto t0 = Clock::now();
    routine();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios, nows, others;
  bool newFirst = false;
  for (auto _ : state) {
    newFirst = !newFirst;
    const double other0 = newFirst ? 0 : time(other);
    const double n = time(now);
    const double o = newFirst ? time(other) : other0;
    state.SetIterationTime(n);
    ratios.push_back(n / o);
    nows.push_back(n);
    others.push_back(o);
  }
  char label[96];
  std::snprintf(label, sizeof label, "%s=%.0fus now=%.0fus %s=%.2f", otherName,
                Median(others) * 1e6, Median(nows) * 1e6, name, Median(ratios));
  state.SetLabel(label);
}

#define SIZE_ARGS                                       \
  const int64_t w = state.range(0), h = state.range(1); \
  const int32_t w32 = static_cast<int32_t>(w), h32 = static_cast<int32_t>(h)

struct TRing {
  std::vector<std::unique_ptr<TRGBTexture>> Frames;
  std::vector<const uint32_t*> Pointers;

  TRing(int32_t n, int32_t w, int32_t h) {
    for (int32_t k = 0; k < n; ++k) {
      Frames.push_back(std::make_unique<TRGBTexture>());
      FillRandom(*Frames.back(), w, h, static_cast<uint32_t>(k + 1));
      Pointers.push_back(Frames.back()->Data());
    }
  }
};

// Arguments: width, height, frames, minimum (1) or average (0), CPU mask. The factors are the
// stacker's: amplitude 1 (over n for the average).
void BM_Combine_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  const auto n = static_cast<int32_t>(state.range(2));
  const bool minimum = state.range(3) != 0;
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(4)));
  const TRing ring(n, w32, h32);
  TRGBTexture out;
  out.SetSize(w32, h32);
  // The working memory the stacking ring keeps, as the queue combines.
  TCombineScratch scratch;
  scratch.Reserve(n);
  TCombineScratchBefore scratchBefore;
  scratchBefore.Reserve(n);
  const float f = minimum ? 1.0f : 1.0f / static_cast<float>(n);
  const uint32_t* const* frames = ring.Pointers.data();
  TimeInTurns(
      state,
      [&] {
        if (minimum)
          CombineMinimum(frames, n, f, out.Data(), out.PixelCount(), scratch);
        else
          CombineAverage(frames, n, f, out.Data(), out.PixelCount(), scratch);
      },
      [&] { CombineBefore(minimum, frames, n, f, out.Data(), out.PixelCount(), scratchBefore); },
      "x_before", "before");
  ReportFloorRatio(state, w, h, static_cast<double>(n));
}
// Every size with 4 and 20 frames at the full level, the minimum of 20, then 1080p at the AVX2
// and SSSE3 levels against the old AVX2 and SSE2 routines.
BENCHMARK(BM_Combine_vs_before)
    ->Args({640, 480, 4, 0, kAllCpuFlags})
    ->Args({640, 480, 20, 0, kAllCpuFlags})
    ->Args({1920, 1080, 4, 0, kAllCpuFlags})
    ->Args({1920, 1080, 20, 0, kAllCpuFlags})
    ->Args({3840, 2160, 4, 0, kAllCpuFlags})
    ->Args({3840, 2160, 20, 0, kAllCpuFlags})
    ->Args({640, 480, 20, 1, kAllCpuFlags})
    ->Args({1920, 1080, 20, 1, kAllCpuFlags})
    ->Args({1920, 1080, 4, 0, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, 20, 0, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, 4, 0, kCpuSSE2 | kCpuSSSE3})
    ->Args({1920, 1080, 20, 0, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

#if defined(__x86_64__)
// The combination's yardstick: the same frames read once with 64-byte loads, each frame's lines
// fetched 1024 pixels ahead (on into the next frame near the end of one), the fastest single-stream
// read found on this machine (as bench_stages' BM_Read20FramesWide).
__attribute__((target("avx512f"))) uint64_t ReadFramesWide(const TRing& ring) {
  constexpr size_t kAhead = 1024;
  __m512i sum = _mm512_setzero_si512();
  for (size_t k = 0; k < ring.Frames.size(); ++k) {
    const uint32_t* p = ring.Frames[k]->Data();
    const size_t n = ring.Frames[k]->PixelCount();
    const uint32_t* next = k + 1 < ring.Frames.size() ? ring.Frames[k + 1]->Data() : nullptr;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      if (i + kAhead < n)
        _mm_prefetch(p + i + kAhead, _MM_HINT_T0);
      else if (next != nullptr && i + kAhead - n < ring.Frames[k + 1]->PixelCount())
        _mm_prefetch(next + (i + kAhead - n), _MM_HINT_T0);
      sum = _mm512_add_epi32(sum, _mm512_loadu_si512(p + i));
    }
    for (; i < n; ++i) sum = _mm512_add_epi32(sum, _mm512_set1_epi32(static_cast<int>(p[i])));
  }
  alignas(64) uint32_t lanes[16];
  _mm512_store_si512(lanes, sum);
  _mm256_zeroupper();
  uint64_t total = 0;
  for (uint32_t v : lanes) total += v;
  return total;
}

// The combination of n frames (the average, at the full level) against that read of the same
// frames, in turns: "x_read" is the median of combination / read (goal at 20 frames of 640 x 480:
// at most 1.2).
void BM_Combine_vs_read(benchmark::State& state) {
  SIZE_ARGS;
  if ((DetectedCpuFlags() & kCpuAVX3) == 0) {
    state.SkipWithError("no AVX-512 on this processor");
    return;
  }
  const auto n = static_cast<int32_t>(state.range(2));
  const TRing ring(n, w32, h32);
  TRGBTexture out;
  out.SetSize(w32, h32);
  TCombineScratch scratch;
  scratch.Reserve(n);
  const float f = 1.0f / static_cast<float>(n);
  TimeInTurns(
      state,
      [&] { CombineAverage(ring.Pointers.data(), n, f, out.Data(), out.PixelCount(), scratch); },
      [&] { benchmark::DoNotOptimize(ReadFramesWide(ring)); }, "x_read", "read");
  ReportFloorRatio(state, w, h, static_cast<double>(n));
}
BENCHMARK(BM_Combine_vs_read)
    ->Args({640, 480, 20})
    ->Args({1920, 1080, 20})
    ->Args({640, 480, 4})
    ->Args({1920, 1080, 4})
    ->UseManualTime();
#endif

// Arguments: width, height, blend count (7: early in a run, weighted sums; 200: late, byte
// differences), CPU mask.
void BM_Progressive_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  const auto count = static_cast<int32_t>(state.range(2));
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(3)));
  TRGBTexture display, frame;
  FillRandom(display, w32, h32, 1);
  FillRandom(frame, w32, h32, 2);
  TimeInTurns(
      state, [&] { AccumulatePixels(display.Data(), frame.Data(), display.PixelCount(), count); },
      [&] { AccumulatePixelsBefore(display.Data(), frame.Data(), display.PixelCount(), count); },
      "x_before", "before");
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Progressive_vs_before)
    ->Args({640, 480, 7, kAllCpuFlags})
    ->Args({1920, 1080, 7, kAllCpuFlags})
    ->Args({3840, 2160, 7, kAllCpuFlags})
    ->Args({640, 480, 200, kAllCpuFlags})
    ->Args({1920, 1080, 200, kAllCpuFlags})
    ->Args({3840, 2160, 200, kAllCpuFlags})
    ->Args({1920, 1080, 7, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, 200, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, 7, kCpuSSE2 | kCpuSSSE3})
    ->Args({1920, 1080, 200, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

// Arguments: width, height, CPU mask. The factors are those of a captured flat frame.
void BM_FlatCorrect_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t, flat, display;
  FillRandom(t, w32, h32, 1);
  FillRandom(display, w32, h32, 2);
  flat.SetSize(w32, h32);
  std::vector<float> factors;
  CaptureFlatFrame(display, flat, factors);
  TimeInTurns(
      state, [&] { FlatCorrectPixels(t.Data(), factors.data(), t.PixelCount()); },
      [&] { FlatCorrectPixelsBefore(t.Data(), factors.data(), t.PixelCount()); }, "x_before",
      "before");
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_FlatCorrect_vs_before)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
