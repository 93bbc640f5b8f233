// The canvas stages of the queue beside the in-place memory floor (x_floor): colour overlay,
// convolution presets and the red/blue shift. The convolution against OpenCV's filter2D, timed
// in the same loop, is bench/convolution_bench.cpp.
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

void Filter(benchmark::State& state, const char* preset) {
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

// Sharpen and DoubleSidedEmboss (divisor 1) add and saturate; Gauss3x3 (16) shifts with ties to
// even in 16-bit lanes; Gauss5x5 (60) maps its exact sums through the float form.
BENCHMARK_CAPTURE(Filter, Sharpen3x3, "Sharpen")->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Gauss3x3, "Gauss3x3")->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Emboss5x5, "DoubleSidedEmboss")->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Gauss5x5, "Gauss5x5")->Apply(FastSizes);
BENCHMARK_CAPTURE(Filter, Gauss3x3_levels, "Gauss3x3")->Apply(LevelsAt1080p);
BENCHMARK_CAPTURE(Filter, Gauss5x5_levels, "Gauss5x5")->Apply(LevelsAt1080p);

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
// The Highway targets below AVX-512: AVX2 and SSSE3 (the mask 0 runs the scalar target).
BENCHMARK(Shift)
    ->Name("Shift/levels")
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({3840, 2160, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->Args({3840, 2160, kCpuSSE2 | kCpuSSSE3})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Shift)->Name("Shift/scalar")->Args({1920, 1080, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
