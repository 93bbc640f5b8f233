// Focus, drift and the target search, beside the in-place memory floor (x_floor) and the goal
// anchors measured on the reference machine:
//   target search, reference routine (a grey 64 x 64 texture per candidate): ~12 ms per frame
//   target search goal: faster than OpenCV matchTemplate on the same search, ~260 us
//   focus factor, drift: goal within 2x of the in-place floor
// "x_anchor" is time / 260 us: below 1 meets the search goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "before/focus_before.h"
#include "before/target_search_before.h"
#include "bench_frames.h"
#include "image/cpu_flags.h"
#include "pipeline/drift.h"
#include "pipeline/focus_kernels.h"
#include "pipeline/target_search.h"

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

constexpr double kMatchTemplate = 260e-6;

// A read-only pass over the frame: the floor of the focus factor, which reads every pixel once
// and writes nothing. Its goal is its x_floor over this row's.
void FloorRead(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (auto _ : state) {
    uint32_t sum = 0;
    const uint32_t* p = t.Data();
    for (size_t i = 0; i < t.PixelCount(); ++i) sum += p[i];
    benchmark::DoNotOptimize(sum);
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(FloorRead)->Name("Floor/read")->Apply(StandardSizes);

void Focus(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (auto _ : state) benchmark::DoNotOptimize(ComputeFocusFactor(t));
  ReportFloorRatio(state, w, h);
}

void FastSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480, kAllCpuFlags})
      ->Args({1920, 1080, kAllCpuFlags})
      ->Args({3840, 2160, kAllCpuFlags})
      ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(Focus)->Name("Focus/fast")->Apply(FastSizes);

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Times the new and the old routine in turns in every iteration (both see the same machine
// load). The row's time is the new routine's; its label gives the medians of the old and new
// times and "x_before", the median of new / old over the iterations (goal: at most 1.10).
void TimeAgainstBefore(benchmark::State& state, const std::function<void()>& now,
                       const std::function<void()>& before) {
  using Clock = std::chrono::steady_clock;
  auto time = [](const std::function<void()>& routine) {
    const auto t0 = Clock::now();
    routine();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> news, olds, ratios;
  bool newFirst = false;
  for (auto _ : state) {
    newFirst = !newFirst;
    const double old0 = newFirst ? 0 : time(before);
    const double t = time(now);
    const double old = newFirst ? time(before) : old0;
    state.SetIterationTime(t);
    news.push_back(t);
    olds.push_back(old);
    ratios.push_back(t / old);
  }
  char label[96];
  std::snprintf(label, sizeof label, "before=%.1fus new=%.1fus x_before=%.2f", Median(olds) * 1e6,
                Median(news) * 1e6, Median(ratios));
  state.SetLabel(label);
}

// The Highway body against the hand-written routines it replaced (bench/before/). The third
// argument masks the CPU set: both routines then run that level.
void Focus_vs_before(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  TFocusScratch a, b;
  const int32_t w32 = static_cast<int32_t>(w), h32 = static_cast<int32_t>(h);
  TimeAgainstBefore(
      state, [&] { benchmark::DoNotOptimize(FocusSums(t.Data(), w32, h32, a)); },
      [&] { benchmark::DoNotOptimize(FocusSumsBefore(t.Data(), w32, h32, b)); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then 1080p at the AVX2 level and at SSSE3 (the old SSE2 routine).
BENCHMARK(Focus_vs_before)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Focus)->Name("Focus/reference")->Args({1920, 1080, 0})->Unit(benchmark::kMicrosecond);

void DriftFast(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  int flip = 1;
  for (auto _ : state) {
    DriftFrame(t, 5 * flip, -3 * flip);  // alternate directions: both row orders
    flip = -flip;
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(DriftFast)->Name("Drift/fast")->Apply(FastSizes);

void DriftReference(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (auto _ : state) {
    DriftFrame_C(t, 5, -3);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(DriftReference)
    ->Name("Drift/reference")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

template <void (*Search)(const TRGBTexture&, const TRGBTexture&, int32_t, int32_t, int32_t&,
                         int32_t&)>
void TargetSearch(benchmark::State& state) {
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(0)));
  TRGBTexture frame, tmpl;
  FillRandom(frame, 640, 480);
  ExtractTemplate(frame, tmpl, 300, 200);
  int32_t nx = 0, ny = 0;
  for (auto _ : state) {
    Search(frame, tmpl, 300 - 32 + 3, 200 - 32 - 2, nx, ny);
    benchmark::DoNotOptimize(nx);
  }
  state.counters["x_anchor"] = benchmark::Counter(
      kMatchTemplate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(TargetSearch<SearchTarget_C>)
    ->Name("Search/reference")
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TargetSearch<SearchTarget>)
    ->Name("Search/fast")
    ->Arg(kAllCpuFlags)
    ->Unit(benchmark::kMicrosecond);

// The Highway body against the hand-written SSE2 and AVX2 routines it replaced, at the full
// level, at AVX2 and at SSSE3 (against the old SSE2 routine); the frame size does not matter
// (one search reads 127 x 127 pixels).
void Search_vs_before(benchmark::State& state) {
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(0)));
  TRGBTexture frame, tmpl;
  FillRandom(frame, 640, 480);
  ExtractTemplate(frame, tmpl, 300, 200);
  int32_t nx = 0, ny = 0;
  TimeAgainstBefore(
      state, [&] { SearchTarget(frame, tmpl, 300 - 32 + 3, 200 - 32 - 2, nx, ny); },
      [&] { SearchTargetBefore(frame, tmpl, 300 - 32 + 3, 200 - 32 - 2, nx, ny); });
}
BENCHMARK(Search_vs_before)
    ->Arg(kAllCpuFlags)
    ->Arg(kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2)
    ->Arg(kCpuSSE2 | kCpuSSSE3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
