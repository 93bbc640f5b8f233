#include "bench_frames.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

namespace orvista::bench {

void StandardSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  uint32_t x = seed * 2654435761u + 1u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

void FillRandom(TRGBTexture& t, int32_t w, int32_t h, uint32_t seed) {
  t.SetSize(w, h);
  const auto bytes = RandomBytes(t.PixelCount() * 4, seed);
  for (size_t i = 0; i < t.PixelCount(); ++i)
    t.Image.Pixels[i] = MakePixel(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]);
}

double FloorSeconds(int64_t w, int64_t h) {
  static std::map<std::pair<int64_t, int64_t>, double> cache;
  const auto key = std::make_pair(w, h);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::vector<uint32_t> frame(static_cast<size_t>(w * h), 0x00102030u);
  double best = 1e9;
  for (int run = 0; run < 30; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    uint32_t* p = frame.data();
    for (size_t i = 0; i < frame.size(); ++i) p[i] += 0x00010101u;
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  benchmark::DoNotOptimize(frame.data());
  cache[key] = best;
  return best;
}

void ReportFloorRatio(benchmark::State& state, int64_t w, int64_t h, double passes) {
  const double floor = FloorSeconds(w, h) * passes;
  // Iteration-invariant rate, inverted: elapsed / (iterations * floor) = per-iteration / floor.
  state.counters["x_floor"] = benchmark::Counter(
      floor, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FloorInPlace(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (auto _ : state) {
    uint32_t* p = t.Data();
    for (size_t i = 0; i < t.PixelCount(); ++i) p[i] += 0x00010101u;
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}

}  // namespace orvista::bench
