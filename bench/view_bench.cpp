// The live view's per-frame costs on the main thread, against the memory floor (one in-place
// pass over a frame of the same size, x_floor) and, for the histogram, OpenCV's calcHist on the
// same pixels (x_opencv, when OpenCV is installed):
//   BM_Histogram_C / BM_Histogram     the channel histogram of a frame: the reference and the
//                                     Highway body at the level the machine runs (and at each
//                                     lower level, _SSE4 ...);
//   BM_Histogram_OpenCV               calcHist over the three channels of the BGRA frame;
//   BM_HistogramCounter               the count in bands on the helper threads: ms from the start
//                                     to the counts, start_ms what the main thread spends (the
//                                     window starts a count and takes it once it is ready);
//   BM_PaintFit / BM_Paint2x          img_screen painting the queue's screen image into its
//                                     640 x 480 through the view mapping (fitted, zoomed 2x),
//                                     exactly the widget's paint event.
// Every row also reports ms, the milliseconds of one call. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstring>

#include "app/screen_widgets.h"
#include "app/view_transform.h"
#include "bench_frames.h"
#include "image/cpu_flags.h"
#include "pipeline/histogram_counter.h"
#include "pipeline/histogram_kernels.h"

#ifdef ORVISTA_HAVE_OPENCV
// OpenCV's headers mix enumeration types in arithmetic; not ours to mend.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop
#endif

namespace {

using namespace orvista;
using namespace orvista::bench;

void ReportMs(benchmark::State& state, double seconds) {
  state.counters["ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}

// A night sky: nearly every pixel the same dark grey within a level or two, as a planet or a
// star field leaves most of the frame (state.range(2) == 1), or random bytes (0).
void FillFrame(TRGBTexture& frame, int64_t w, int64_t h, bool sky) {
  FillRandom(frame, static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!sky) return;
  uint32_t* p = frame.Data();
  for (int64_t i = 0; i < w * h; ++i) {
    const uint32_t noise = (p[i] & 0x03u);
    p[i] = (i % 50 == 0) ? (p[i] & 0x00FFFFFFu) : (0x0C0C0Cu + noise * 0x010101u);
  }
}

template <void (*Histogram)(const uint32_t*, size_t, THistogram&)>
void BM_Histogram(benchmark::State& state, uint32_t flags) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture frame;
  FillFrame(frame, w, h, state.range(2) == 1);
  TCpuFlagScope scope(flags);
  THistogram histogram;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Histogram(frame.Data(), static_cast<size_t>(w * h), histogram);
    benchmark::DoNotOptimize(histogram);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ReportFloorRatio(state, w, h);
  ReportMs(state, seconds);
#ifdef ORVISTA_HAVE_OPENCV
  // The yardstick in the same run.
  cv::Mat bgra(static_cast<int>(h), static_cast<int>(w), CV_8UC4, frame.Data());
  cv::Mat hist;
  const int size[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  const auto cvStart = std::chrono::steady_clock::now();
  constexpr int kRuns = 10;
  for (int r = 0; r < kRuns; ++r)
    for (int c = 0; c < 3; ++c) {
      const int channel[] = {c};
      cv::calcHist(&bgra, 1, channel, cv::Mat(), hist, 1, size, ranges);
    }
  const double cvSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - cvStart).count() / kRuns;
  state.counters["x_opencv"] = seconds / static_cast<double>(state.iterations()) / cvSeconds;
#endif
}

// 1080p and 4K, random and night-sky frames.
void HistogramRows(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Args({3840, 2160, 0})->Args({3840, 2160, 1});
}

void RegisterHistograms() {
  benchmark::RegisterBenchmark("BM_Histogram_C", BM_Histogram<HistogramPixels_C>, CpuFlags())
      ->Apply(HistogramRows);
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    benchmark::RegisterBenchmark((std::string("BM_Histogram_") + level.Name).c_str(),
                                 BM_Histogram<HistogramPixels>, level.Flags)
        ->Apply(HistogramRows);
}

void BM_HistogramCounter(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture frame;
  FillRandom(frame, static_cast<int32_t>(w), static_cast<int32_t>(h));
  THistogramCounter counter;
  THistogram counts;
  double seconds = 0;
  double startSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    counter.Start(frame.Data(), static_cast<size_t>(w * h));
    const auto started = std::chrono::steady_clock::now();
    counter.Finish(counts);
    const auto end = std::chrono::steady_clock::now();
    startSeconds += std::chrono::duration<double>(started - start).count();
    seconds += std::chrono::duration<double>(end - start).count();
    benchmark::DoNotOptimize(counts);
  }
  state.counters["helpers"] = counter.Helpers();
  // What the main thread spends: the start (the window takes the counts once they are ready).
  state.counters["start_ms"] = startSeconds * 1e3 / static_cast<double>(state.iterations());
  ReportFloorRatio(state, w, h);
  ReportMs(state, seconds);
}

void BM_Paint(benchmark::State& state, TViewZoom zoom) {
  const int64_t w = state.range(0), h = state.range(1);
  QImage screen(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  TRGBTexture frame;
  FillRandom(frame, static_cast<int32_t>(w), static_cast<int32_t>(h));
  std::memcpy(screen.bits(), frame.Data(), static_cast<size_t>(w * h) * 4);
  TViewTransform mapping({640, 480}, QSize(static_cast<int>(w), static_cast<int>(h)));
  mapping.SetZoom(zoom);
  TScreenImage widget(screen, mapping, "img_screen", nullptr);
  widget.resize(640, 480);
  QImage target(640, 480, QImage::Format_RGB32);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    widget.render(&target);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(target.constBits());
  }
  ReportFloorRatio(state, w, h);
  ReportMs(state, seconds);
}

}  // namespace

ORVISTA_FLOOR_BENCHMARK();
BENCHMARK(BM_HistogramCounter)->Apply(StandardSizes);
BENCHMARK_CAPTURE(BM_Paint, Fit, TViewZoom::Fit)->Name("BM_PaintFit")->Apply(StandardSizes);
BENCHMARK_CAPTURE(BM_Paint, Two, TViewZoom::Two)->Name("BM_Paint2x")->Apply(StandardSizes);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterHistograms();
  return RunBenchmarks(argc, argv);
}
