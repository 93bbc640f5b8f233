// The convolution stage beside OpenCV's filter2D on the same 4-channel 8-bit frame with a dense
// kernel of the same size (the row's weights divided by its divisor, zero weights replaced by a
// small one; BORDER_DEFAULT, one thread, a destination of its own). filter2D computes every pixel
// including the border; ours leaves an r-pixel border black, which is the program's behaviour.
//
// Rows: every built-in preset, the default kernel, and general kernels outside the presets
// (fractional weights, weights beyond the 16-bit integer path). Each iteration times Apply() on a
// fresh copy of one random frame (the copy is outside the timer, so repeated filtering never
// drifts the picture towards a flat one) and then filter2D, so the two are compared under the
// same machine load. The row's label ("x_filter2D") is the median over the iterations of the
// ratio of the two adjacent times, which a busy machine disturbs least; the table printed after
// the run gives the best times, their ratio and that median. The goal is at most 0.40.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "before/convolution_before.h"
#include "bench_frames.h"
#include "image/convolution_fast.h"
#include "image/convolution_filter.h"
#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"
#include "image/filter_canvas.h"

#if ORVISTA_HAVE_OPENCV
// OpenCV's headers mix enumeration types in arithmetic, which C++20 warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop
#endif

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

ConvolutionFilter General(const char* name, int32_t size, float divisor, float bias,
                          std::initializer_list<float> values) {
  ConvolutionFilter f;
  f.Name = name;
  f.Size = size;
  f.Divisor = divisor;
  f.Bias = bias;
  std::copy(values.begin(), values.end(), f.Matrix.begin());
  return f;
}

// Kernels outside the presets, as a user types them into the filter dialog.
std::vector<ConvolutionFilter> GeneralKernels() {
  return {
      General("Fraction3x3", 3, 1.7f, 0.5f, {0.1f, 0.2f, 0.1f, 0.2f, 0.8f, 0.2f, 0.1f, 0.2f, 0.1f}),
      General("Wide3x3", 3, 1000, 3, {-100, 300, -100, 300, 600, 300, -100, 300, -100}),
      General("Gaussian5x5", 5, 1, 0,
              {0.003765f, 0.015019f, 0.023792f, 0.015019f, 0.003765f, 0.015019f, 0.059912f,
               0.094907f, 0.059912f, 0.015019f, 0.023792f, 0.094907f, 0.150342f, 0.094907f,
               0.023792f, 0.015019f, 0.059912f, 0.094907f, 0.059912f, 0.015019f, 0.003765f,
               0.015019f, 0.023792f, 0.015019f, 0.003765f}),
      // No two weights alike and no row that reads the same from either side.
      General("Skewed5x5", 5, 1.3f, 2.5f,
              {0.011f, -0.023f, 0.037f,  0.041f, -0.052f, 0.061f, 0.073f, -0.089f, 0.097f,
               0.101f, 0.113f,  0.127f,  0.131f, -0.149f, 0.151f, 0.163f, 0.179f,  -0.181f,
               0.191f, 0.193f,  -0.197f, 0.199f, 0.211f,  0.223f, -0.227f}),
      General("Skewed3x3", 3, 0.9f, -1.5f,
              {0.0625f, 0.13f, -0.0421f, 0.171f, 0.4f, 0.219f, -0.05f, 0.11f, 0.0377f}),
      General("Halves5x5", 5, -3, 128,
              {0.5f, -1.5f, 0.25f, 0, 0, 1.5f,  -2, 0.75f, 0, 0,    0, 3,    4.5f,
               -1,   0.25f, 0,     0, 1, -0.5f, 0,  0,     0, 0.5f, 0, -0.5f}),
  };
}

// Best seconds per Apply by kernel and size, and of filter2D timed in the same loop.
using TKey = std::tuple<std::string, int64_t, int64_t>;
struct TBest {
  double Ours = 1e9;
  double Anchor = 1e9;
  std::vector<double> Ratios;  // ours / filter2D of each iteration
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
std::map<TKey, TBest>& Results() {
  static std::map<TKey, TBest> best;
  return best;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// filter2D on the same frame with the same kernel, into a destination of its own.
class TAnchor {
 public:
#if ORVISTA_HAVE_OPENCV
  static constexpr bool kPresent = true;
  TAnchor(const TRGBTexture& frame, const ConvolutionFilter& f)
      : Src(frame.Height(), frame.Width(), CV_8UC4, const_cast<uint32_t*>(frame.Data())),
        Dst(frame.Height(), frame.Width(), CV_8UC4),
        Kernel(f.Size, f.Size, CV_32F) {
    cv::setNumThreads(1);
    // filter2D skips zero weights; every weight is made non-zero so that the anchor is the
    // dense kernel of that size whatever the preset.
    for (int i = 0; i < f.Size * f.Size; ++i) {
      const float k = f.Matrix[static_cast<size_t>(i)] / f.Divisor;
      Kernel.at<float>(i) = k != 0.0f ? k : 1e-3f;
    }
  }
  void Run() {
    cv::filter2D(Src, Dst, -1, Kernel, cv::Point(-1, -1), 0.0, cv::BORDER_DEFAULT);
    benchmark::DoNotOptimize(Dst.data);
  }

 private:
  cv::Mat Src, Dst, Kernel;
#else
  static constexpr bool kPresent = false;
  TAnchor(const TRGBTexture&, const ConvolutionFilter&) {}
  void Run() {}
#endif
};

// Each iteration times Apply on a fresh copy of the frame and, at the full CPU level, filter2D
// right after it, so both see the same machine load; the row's time is that of Apply.
void Convolve(benchmark::State& state, ConvolutionFilter filter) {
  const int64_t w = state.range(0), h = state.range(1);
  const bool full = state.range(2) == static_cast<int64_t>(kAllCpuFlags);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture pristine, t;
  FillRandom(pristine, static_cast<int32_t>(w), static_cast<int32_t>(h));
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  TRGBFilterCanvas canvas;
  canvas.Filter = filter;
  canvas.RedEnabled = canvas.GreenEnabled = canvas.BlueEnabled = true;
  canvas.Texture = &t;
  TAnchor anchor(pristine, filter);
  TBest best;
  for (auto _ : state) {
    std::memcpy(t.Data(), pristine.Data(), t.PixelCount() * sizeof(uint32_t));
    auto t0 = Clock::now();
    canvas.Apply();
    benchmark::ClobberMemory();
    const double s = Seconds(t0);
    state.SetIterationTime(s);
    best.Ours = std::min(best.Ours, s);
    if (full && TAnchor::kPresent) {
      t0 = Clock::now();
      anchor.Run();
      benchmark::ClobberMemory();
      const double a = Seconds(t0);
      best.Anchor = std::min(best.Anchor, a);
      best.Ratios.push_back(s / a);
    }
  }
  ReportFloorRatio(state, w, h);
  if (!full) return;
  if (TAnchor::kPresent) {
    char label[48];
    std::snprintf(label, sizeof label, "x_filter2D=%.2f", Median(best.Ratios));
    state.SetLabel(label);
  }
  TBest& kept = Results()[{filter.Name.Str() + (filter.Size == 3 ? " 3x3" : " 5x5"), w, h}];
  kept.Ours = std::min(kept.Ours, best.Ours);
  kept.Anchor = std::min(kept.Anchor, best.Anchor);
  kept.Ratios.insert(kept.Ratios.end(), best.Ratios.begin(), best.Ratios.end());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, kAllCpuFlags})
      ->Args({3840, 2160, kAllCpuFlags})
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}
// The lower levels at one size, for comparison.
void Levels(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuAVX2})
      ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

const int kRegistered = [] {
  std::vector<ConvolutionFilter> all(ConvolutionPresets().begin(), ConvolutionPresets().end());
  all.push_back(NullConvolutionFilter());
  for (const ConvolutionFilter& f : GeneralKernels()) all.push_back(f);
  for (const ConvolutionFilter& f : all) {
    const std::string name = "Convolve/" + f.Name.Str() + (f.Size == 3 ? "/3x3" : "/5x5");
    benchmark::RegisterBenchmark(name.c_str(), Convolve, f)->Apply(Sizes);
  }
  for (const char* name : {"Gauss3x3", "Gauss5x5"}) {
    const ConvolutionFilter f = *FindConvolutionPreset(name);
    benchmark::RegisterBenchmark((std::string("Convolve/") + name + "/levels").c_str(), Convolve, f)
        ->Apply(Levels);
  }
  for (const ConvolutionFilter& f : GeneralKernels())
    benchmark::RegisterBenchmark(("Convolve/" + f.Name.Str() + "/levels").c_str(), Convolve, f)
        ->Apply(Levels);
  return 0;
}();

// The Highway bodies against the hand-written routines they replaced (bench/before/), timed in
// turns (the order alternating) on fresh copies of one frame at the CPU level of the last
// argument; the old routines get the matching old level (AVX3: their AVX-512 one, AVX2: AVX2,
// SSSE3: SSE2). The label "x_before" is the median of new / old over the iterations (goal: at
// most 1.10); the table after the run prints the best times and that median.
struct TVsBefore {
  double Now = 1e9;
  double Before = 1e9;
  std::vector<double> Ratios;
};
using TVsKey = std::tuple<std::string, int64_t, int64_t, int64_t>;
std::map<TVsKey, TVsBefore>& VsBefore() {
  static std::map<TVsKey, TVsBefore> results;
  return results;
}

void ConvolveVsBefore(benchmark::State& state, ConvolutionFilter filter) {
  const int64_t w = state.range(0), h = state.range(1);
  const auto mask = static_cast<uint32_t>(state.range(2));
  TCpuFlagScope scope(mask);
  uint32_t oldFlags = 0;
  if (mask & kCpuSSSE3) oldFlags |= before::kCpuSSE2;
  if (mask & kCpuAVX2) oldFlags |= before::kCpuAVX2;
  if (mask & kCpuAVX3) oldFlags |= before::kCpuAVX512VBMI;
  oldFlags &= before::DetectedCpuFlags();
  const int radius = filter.Size == 3 ? 1 : 2;
  constexpr uint32_t kAll = 0x00FFFFFFu;
  TRGBTexture pristine, t;
  FillRandom(pristine, static_cast<int32_t>(w), static_cast<int32_t>(h));
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  TConvolutionScratch scratch;
  before::TConvolutionScratch oldScratch;
  TRGBTexture result;
  auto time = [&](bool now) {
    std::memcpy(t.Data(), pristine.Data(), t.PixelCount() * sizeof(uint32_t));
    const auto t0 = Clock::now();
    if (now) {
      if (!ConvolveInPlace(t, filter, radius, kAll, scratch))
        state.SkipWithError("the vector path did not run");
    } else if (!before::ConvolveInPlace(t, filter, radius, kAll, oldFlags, oldScratch)) {
      // As the canvas did: the reference and a copy over the frame (the old general path
      // needed AVX2).
      Convolve_C(pristine, filter, radius, kAll, result);
      std::memcpy(t.Data(), result.Data(), t.PixelCount() * sizeof(uint32_t));
    }
    benchmark::ClobberMemory();
    return Seconds(t0);
  };
  TVsBefore& kept = VsBefore()[{filter.Name.Str(), w, h, state.range(2)}];
  std::vector<double> ratios;
  bool newFirst = false;
  for (auto _ : state) {
    newFirst = !newFirst;
    const double before0 = newFirst ? 0 : time(false);
    const double now = time(true);
    const double old = newFirst ? time(false) : before0;
    state.SetIterationTime(now);
    ratios.push_back(now / old);
    kept.Now = std::min(kept.Now, now);
    kept.Before = std::min(kept.Before, old);
  }
  ReportFloorRatio(state, w, h);
  kept.Ratios.insert(kept.Ratios.end(), ratios.begin(), ratios.end());
  char label[32];
  std::snprintf(label, sizeof label, "x_before=%.2f", Median(ratios));
  state.SetLabel(label);
}

// The kernels the program offers in each family: Gauss5x5 (the queue's usual one, integer), a
// mirrored and a non-mirrored 3x3 preset, and general float kernels (mirrored 5x5,
// non-mirrored 3x3 and 5x5).
const int kRegisteredVsBefore = [] {
  std::vector<ConvolutionFilter> kernels = {*FindConvolutionPreset("Gauss5x5"),
                                            *FindConvolutionPreset("Gauss3x3"),
                                            *FindConvolutionPreset("Emboss")};
  for (const ConvolutionFilter& f : GeneralKernels()) {
    const std::string name = f.Name.Str();
    if (name == "Gaussian5x5" || name == "Skewed3x3" || name == "Skewed5x5") kernels.push_back(f);
  }
  for (const ConvolutionFilter& f : kernels) {
    auto* b = benchmark::RegisterBenchmark(("Convolve_vs_before/" + f.Name.Str()).c_str(),
                                           ConvolveVsBefore, f);
    b->Args({640, 480, kAllCpuFlags})
        ->Args({1920, 1080, kAllCpuFlags})
        ->Args({3840, 2160, kAllCpuFlags})
        ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
        ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}();

void PrintVsBefore() {
  if (VsBefore().empty()) return;
  std::printf("\n%-14s %11s %6s %10s %10s %9s %9s\n", "kernel", "frame", "level", "before ms",
              "now ms", "best/best", "median");
  for (const auto& [key, r] : VsBefore()) {
    const auto& [name, w, h, mask] = key;
    char frame[32];
    std::snprintf(frame, sizeof frame, "%lldx%lld", static_cast<long long>(w),
                  static_cast<long long>(h));
    const auto m = static_cast<uint32_t>(mask);
    const char* level = m == kAllCpuFlags ? "full" : (m & kCpuAVX2) ? "AVX2" : "SSSE3";
    std::printf("%-14s %11s %6s %10.3f %10.3f %9.2f %9.2f\n", name.c_str(), frame, level,
                r.Before * 1e3, r.Now * 1e3, r.Now / r.Before, Median(r.Ratios));
  }
}

void PrintSummary() {
  PrintVsBefore();
  if (Results().empty()) return;
  std::printf("\n%-24s %11s %10s %12s %9s %9s\n", "kernel", "frame", "ours ms", "filter2D ms",
              "best/best", "median");
  for (const auto& [key, best] : Results()) {
    const auto& [name, w, h] = key;
    char frame[32];
    std::snprintf(frame, sizeof frame, "%lldx%lld", static_cast<long long>(w),
                  static_cast<long long>(h));
    if (!TAnchor::kPresent) {
      std::printf("%-24s %11s %10.3f %12s %9s\n", name.c_str(), frame, best.Ours * 1e3, "-", "-");
    } else {
      std::printf("%-24s %11s %10.3f %12.3f %9.2f %9.2f\n", name.c_str(), frame, best.Ours * 1e3,
                  best.Anchor * 1e3, best.Ours / best.Anchor, Median(best.Ratios));
    }
  }
}

}  // namespace
}  // namespace orvista::bench

int main(int argc, char** argv) {
  const int rc = orvista::bench::RunBenchmarks(argc, argv);
  orvista::bench::PrintSummary();
  return rc;
}
