// The camera-graph source's sample hand-off at 1920 x 1080 YUY2: the streaming thread's copy
// into the reused buffer beside a plain copy of the frame (goal: within 1.2 x, no allocation per
// sample once the size is stable), and the main thread's delivery attempt while a producer
// thread copies samples as fast as it can (it never waits: a busy buffer skips the tick).
//
// Counters: x_copy = time per sample / time of one plain copy of the frame's bytes;
// (printed with a time suffix, a plain ratio); allocs_per_sample = buffer allocations after the
// first sample, per sample. Delivery attempts that found the buffer busy simply return.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_frames.h"
#include "capture/dx_sample_handoff.h"
#include "image/fourcc.h"

namespace orvista::bench {
namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;
constexpr size_t kBytes = static_cast<size_t>(kW) * kH * 2;

// Seconds of one plain copy of the frame's bytes (minimum of several runs).
double CopySeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> a = RandomBytes(kBytes), b(kBytes);
    double best = 1e9;
    for (int i = 0; i < 30; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      std::memcpy(b.data(), a.data(), kBytes);
      benchmark::DoNotOptimize(b.data());
      best = std::min(best,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  }();
  return seconds;
}

void BM_FrameCopy(benchmark::State& state) {
  std::vector<uint8_t> a = RandomBytes(kBytes), b(kBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kBytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["x_copy"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * CopySeconds(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arg: bytes of padding after each row in the sample (0: packed, one block copy).
void BM_HandOffSample(benchmark::State& state) {
  const int32_t rowBytes = kW * 2;
  const int32_t stride = rowBytes + static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> plane = RandomBytes(static_cast<size_t>(stride) * kH);
  gstgraph::TGraphSample sample;
  sample.Width = kW;
  sample.Height = kH;
  sample.FourCC = kFourCC_YUY2;
  sample.PlaneCount = 1;
  sample.Planes[0] = {plane.data(), stride, rowBytes, kH};
  TzelSampleHandOff handOff;
  handOff.OnSample(sample);  // the one allocation of a stream of one size
  const uint64_t allocations = handOff.AllocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(handOff.OnSample(sample));
  state.counters["x_copy"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * CopySeconds(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_sample"] =
      static_cast<double>(handOff.AllocationCount() - allocations) / state.iterations();
}
BENCHMARK(BM_HandOffSample)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The main thread's tick while samples keep arriving: never waits for the copy in progress.
void BM_DeliverWhileStreaming(benchmark::State& state) {
  std::vector<uint8_t> plane = RandomBytes(kBytes);
  gstgraph::TGraphSample sample;
  sample.Width = kW;
  sample.Height = kH;
  sample.FourCC = kFourCC_YUY2;
  sample.PlaneCount = 1;
  sample.Planes[0] = {plane.data(), kW * 2, kW * 2, kH};
  TzelSampleHandOff handOff;
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    while (!stop.load(std::memory_order_relaxed)) handOff.OnSample(sample);
  });
  int64_t delivered = 0;
  for (auto _ : state) {
    delivered += handOff.Deliver([](int32_t, int32_t, uint32_t, const uint8_t* data, uint32_t) {
      benchmark::DoNotOptimize(data);
    });
  }
  stop.store(true);
  producer.join();
  state.counters["delivered"] = static_cast<double>(delivered);
  state.counters["samples"] = static_cast<double>(handOff.StoredCount());
}
BENCHMARK(BM_DeliverWhileStreaming)->Unit(benchmark::kNanosecond)->UseRealTime();

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
