// The sky simulator's per-frame cost: rendering (seeing, drift, noise, quantisation) for each
// scene, and the packing into each output format, at the camera's three sizes. The goal is
// 1920 x 1080 at 30 frames per second on one core: render + pack under 33 ms. "fps" is the rate
// this alone would sustain; "x_floor" compares with one in-place pass over a frame.
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_renderer.h"

namespace orvista::bench {
namespace {

using namespace orvista::skysim;

void CameraSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(FloorInPlace)->Name("Floor/in-place")->Apply(CameraSizes);

template <TSkyScene Scene>
void BM_SkyRender(benchmark::State& state) {
  TSkySettings s;
  s.Scene = Scene;
  s.Width = static_cast<int32_t>(state.range(0));
  s.Height = static_cast<int32_t>(state.range(1));
  TSkyRenderer renderer;
  TSkyFrame frame;
  renderer.Prepare(s);
  for (int32_t level = 0; level < kBlurLevels; ++level) renderer.Level(level);  // steady state
  uint64_t k = 0;
  for (auto _ : state) {
    renderer.Render(s, k++, frame);
    benchmark::DoNotOptimize(frame.Bgr.data());
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ReportFloorRatio(state, state.range(0), state.range(1));
}
BENCHMARK(BM_SkyRender<TSkyScene::Planet>)->Name("BM_SkyRender/planet")->Apply(CameraSizes);
BENCHMARK(BM_SkyRender<TSkyScene::DoubleStar>)
    ->Name("BM_SkyRender/double-star")
    ->Apply(CameraSizes);
BENCHMARK(BM_SkyRender<TSkyScene::LunarTerminator>)->Name("BM_SkyRender/lunar")->Apply(CameraSizes);

enum class TPack { BGR, YUY2, I420 };

template <TPack Format>
void BM_SkyPack(benchmark::State& state) {
  TSkyFrame frame;
  frame.Width = static_cast<int32_t>(state.range(0));
  frame.Height = static_cast<int32_t>(state.range(1));
  frame.Bgr = RandomBytes(static_cast<size_t>(frame.Width) * frame.Height * 3u);
  const int32_t w = frame.Width, h = frame.Height;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3u);
  for (auto _ : state) {
    switch (Format) {
      case TPack::BGR:
        PackBGR(frame, {out.data(), 3 * w});
        break;
      case TPack::YUY2:
        PackYUY2(frame, {out.data(), 2 * w});
        break;
      case TPack::I420:
        PackI420(frame, {out.data(), w}, {out.data() + w * h, w / 2},
                 {out.data() + w * h * 5 / 4, w / 2});
        break;
    }
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_SkyPack<TPack::BGR>)->Name("BM_SkyPack/BGR")->Apply(CameraSizes);
BENCHMARK(BM_SkyPack<TPack::YUY2>)->Name("BM_SkyPack/YUY2")->Apply(CameraSizes);
BENCHMARK(BM_SkyPack<TPack::I420>)->Name("BM_SkyPack/I420")->Apply(CameraSizes);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
