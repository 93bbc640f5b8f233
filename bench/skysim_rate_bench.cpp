// The fast test camera from the streaming thread: the real pipeline orvistaskysrc -> capsfilter
// -> appsink, buffers counted in the appsink callback (see tests/platform/skysim/sky_rate_probe.h).
//
//   BM_SkyDeliver: not live, as fast as it goes (the loop of pre-rendered frames copied into each
//     buffer). "fps" is buffers per second after the loop is built; "x_memcpy" divides it by the
//     rate of a plain memcpy of the same frames (from a ring as large as the loop), so 1.00 means
//     the camera costs no more than copying its bytes once.
//   BM_SkyLive: live at the camera's top rate for 2 s: "fps" should equal the rate ("x_rate"
//     1.00) and "skipped" counts the frames it could not deliver in time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_frames.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_loop.h"
#include "sky_rate_probe.h"

namespace orvista::bench {
namespace {

using orvista::test::TSkyRateProbe;
using orvista::test::TSkyRunOptions;
using skysim::TSkyFormat;

struct TCase {
  const char* Format;
  TSkyFormat Sky;
  int Width, Height, TopRate;
  int64_t Buffers;  // delivered in a not-live run
};

constexpr TCase kCases[] = {
    {"GRAY8", TSkyFormat::GRAY8, 640, 480, 1000, 20000},
    {"BGR", TSkyFormat::BGR, 640, 480, 1000, 10000},
    {"BGR", TSkyFormat::BGR, 1920, 1080, 200, 2000},
    {"BGR", TSkyFormat::BGR, 3840, 2160, 60, 500},
};

// Frames per second of memcpy of frames of this size, taken in turn from a ring of the loop's
// size into one destination.
double MemcpyFramesPerSecond(const TCase& c) {
  const size_t bytes = skysim::PackedLayout(c.Sky, c.Width, c.Height).FrameBytes;
  const size_t count = static_cast<size_t>(skysim::SkyLoopFrameCount(bytes));
  const std::vector<uint8_t> ring = RandomBytes(bytes * count);
  std::vector<uint8_t> dst(bytes);
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    double seconds = 0;
    do {
      for (size_t k = 0; k < count; ++k, ++frames) {
        std::memcpy(dst.data(), ring.data() + k * bytes, bytes);
        benchmark::DoNotOptimize(dst.data());
      }
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.3);
    best = std::max(best, static_cast<double>(frames) / seconds);
  }
  return best;
}

TSkyRunOptions OptionsOf(const TCase& c) {
  TSkyRunOptions o;
  o.Format = c.Format;
  o.Width = c.Width;
  o.Height = c.Height;
  o.FpsNum = c.TopRate;
  return o;
}

void BM_SkyDeliver(benchmark::State& state) {
  const TCase& c = kCases[state.range(0)];
  state.SetLabel(std::string(c.Format) + " " + std::to_string(c.Width) + "x" +
                 std::to_string(c.Height));
  double fps = 0;
  for (auto _ : state) {
    TSkyRunOptions o = OptionsOf(c);
    o.Live = false;
    o.Buffers = c.Buffers;
    TSkyRateProbe probe(o);
    if (!probe.Start() || !probe.WaitForEnd(std::chrono::minutes(5))) {
      state.SkipWithError(("the pipeline failed: " + probe.BusError()).c_str());
      return;
    }
    fps = probe.ArrivalsPerSecond();
    state.SetIterationTime(static_cast<double>(c.Buffers) / fps);
  }
  const double memcpyFps = MemcpyFramesPerSecond(c);
  state.counters["fps"] = fps;
  state.counters["memcpy_fps"] = memcpyFps;
  state.counters["x_memcpy"] = fps / memcpyFps;
}
BENCHMARK(BM_SkyDeliver)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SkyLive(benchmark::State& state) {
  const TCase& c = kCases[state.range(0)];
  state.SetLabel(std::string(c.Format) + " " + std::to_string(c.Width) + "x" +
                 std::to_string(c.Height) + " at " + std::to_string(c.TopRate));
  double fps = 0;
  guint64 skipped = 0;
  for (auto _ : state) {
    TSkyRateProbe probe(OptionsOf(c));
    if (!probe.Start() || !probe.WaitForBuffers(1, std::chrono::minutes(1))) {
      state.SkipWithError(("the pipeline failed: " + probe.BusError()).c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    fps = probe.ArrivalsPerSecond();
    g_object_get(probe.Source(), "skipped", &skipped, nullptr);
    state.SetIterationTime(2.0);
  }
  state.counters["fps"] = fps;
  state.counters["x_rate"] = fps / c.TopRate;
  state.counters["skipped"] = static_cast<double>(skipped);
}
BENCHMARK(BM_SkyLive)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvista::bench

int main(int argc, char** argv) { return orvista::bench::RunBenchmarks(argc, argv); }
