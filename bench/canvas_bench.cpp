// The canvas stages of the queue beside the in-place memory floor (x_floor), and the
// convolutions against the goal anchors measured on the reference machine:
//   3 x 3 convolution at 1920 x 1080: OpenCV filter2D ~6.9 ms, goal 2x faster (<= 3.45 ms)
//   5 x 5 convolution at 1920 x 1080: OpenCV filter2D ~17.9 ms, goal 2x faster (<= 8.95 ms)
//   colour overlay, red/blue shift: goal within 2x of the in-place floor
// "x_anchor" is time / anchor: below 0.5 meets the 2x goal.
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "image/channel_shift.h"
#include "image/convolution_filter.h"
#include "image/cpu_flags.h"
#include "image/filter_canvas.h"
#include "image/overlay_canvas.h"

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

constexpr double kFilter2D3x3At1080p = 6.9e-3;
constexpr double kFilter2D5x5At1080p = 17.9e-3;

void ReportAnchor(benchmark::State& state, double anchorSeconds) {
  state.counters["x_anchor"] = benchmark::Counter(
      anchorSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs with the CPU flags given as the third argument (0: reference routines).
void Overlay(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  TRGBOverlayCanvas canvas;
  canvas.Red = {0.3f, 0.1f, 1.4f};
  canvas.Green = {-0.2f, 0.0f, 0.8f};
  canvas.Blue = {0.5f, -0.1f, 2.2f};
  canvas.Texture = &t;
  for (auto _ : state) {
    canvas.Apply();
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(Overlay)
    ->Name("Overlay/fast")
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Overlay)->Name("Overlay/reference")->Args({1920, 1080, 0})->Unit(benchmark::kMicrosecond);

void Filter(benchmark::State& state, const char* preset, double anchor) {
  const int64_t w = state.range(0), h = state.range(1);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  TRGBFilterCanvas canvas;
  canvas.Filter = *FindConvolutionPreset(preset);
  canvas.RedEnabled = canvas.GreenEnabled = canvas.BlueEnabled = true;
  canvas.Texture = &t;
  for (auto _ : state) {
    canvas.Apply();
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
  if (w == 1920 && h == 1080) ReportAnchor(state, anchor);
}

void FastSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480, kAllCpuFlags})
      ->Args({1920, 1080, kAllCpuFlags})
      ->Args({3840, 2160, kAllCpuFlags})
      ->Unit(benchmark::kMicrosecond);
}
void LevelsAt1080p(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, kCpuSSE2})->Args({1920, 1080, 0})->Unit(benchmark::kMicrosecond);
}

// Sharpen and DoubleSidedEmboss (divisor 1) keep the output mapping in SIMD; Gauss3x3 and
// Gauss5x5 (divisors 16 and 60) map the exact sums through a table.
BENCHMARK_CAPTURE(Filter, Sharpen3x3, "Sharpen", kFilter2D3x3At1080p)->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Gauss3x3, "Gauss3x3", kFilter2D3x3At1080p)->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Emboss5x5, "DoubleSidedEmboss", kFilter2D5x5At1080p)->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Gauss5x5, "Gauss5x5", kFilter2D5x5At1080p)->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Gauss3x3_levels, "Gauss3x3", kFilter2D3x3At1080p)->Apply(LevelsAt1080p);
BENCHMARK_CAPTURE(Filter, Gauss5x5_levels, "Gauss5x5", kFilter2D5x5At1080p)->Apply(LevelsAt1080p);

void Shift(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  TRGBFilterCanvas canvas;
  canvas.RedShiftX = 2;
  canvas.RedShiftY = 1;
  canvas.BlueShiftX = -1;
  canvas.BlueShiftY = -2;
  canvas.RedEnabled = canvas.BlueEnabled = true;
  canvas.Texture = &t;
  for (auto _ : state) {
    canvas.ShiftChannels();
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(Shift)->Name("Shift/fast")->Apply(FastSizes);
BENCHMARK(Shift)->Name("Shift/reference")->Args({1920, 1080, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
