// Focus, drift and the target search, beside the in-place memory floor (x_floor) and the goal
// anchors measured on the reference machine:
//   target search, reference routine (a grey 64 x 64 texture per candidate): ~12 ms per frame
//   target search goal: faster than OpenCV matchTemplate on the same search, ~260 us
//   focus factor, drift: goal within 2x of the in-place floor
// "x_anchor" is time / 260 us: below 1 meets the search goal.
#include <benchmark/benchmark.h>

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
  if ((DetectedCpuFlags() & static_cast<uint32_t>(state.range(0))) !=
      static_cast<uint32_t>(state.range(0))) {
    state.SkipWithError("instruction set not available");
    return;
  }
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
BENCHMARK(TargetSearch<SearchTarget_SSE2>)
    ->Name("Search/SSE2")
    ->Arg(kCpuSSE2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TargetSearch<SearchTarget_AVX2>)
    ->Name("Search/AVX2")
    ->Arg(kCpuAVX2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
