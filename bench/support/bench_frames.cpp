#include "bench_frames.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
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
  // Iteration-invariant rate, inverted: the library divides the measured time by iterations *
  // floor, which is the time per iteration / floor. Only the console's way of showing a rate
  // ("3.42s", "980m/s") is wrong for a ratio; FloorRatioConsole shows the number itself.
  state.counters["x_floor"] = benchmark::Counter(
      floor, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

namespace {

// The standard console, with "x_floor" moved from the counters into the row's label as a plain
// ratio. Where the floor row of the same size ran in this process (every program registers it
// first), each ratio is taken against that row rather than against the floor measured once at
// start-up: both are then timed the same way under the same machine load, and the floor row
// reads 1.00. Without it (a filter left it out) the start-up floor is used.
class FloorRatioConsole : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      const auto it = run.counters.find("x_floor");
      if (it == run.counters.end()) continue;
      double ratio = it->second.value;
      char text[48];
      if (run.run_type == Run::RT_Aggregate && run.aggregate_unit == benchmark::kPercentage) {
        std::snprintf(text, sizeof text, "x_floor=%.2f%%", ratio * 100.0);
      } else {
        // Means and medians compare with the floor's mean and median; a spread only with itself.
        const bool comparable = run.aggregate_name.empty() || run.aggregate_name == "mean" ||
                                run.aggregate_name == "median";
        const std::string key = run.run_name.args + "/" + run.aggregate_name;
        if (run.run_name.function_name == kFloorName && comparable) FloorRows[key] = ratio;
        if (const auto floor = FloorRows.find(key); comparable && floor != FloorRows.end())
          ratio /= floor->second;
        std::snprintf(text, sizeof text, "x_floor=%.2f", ratio);
      }
      run.report_label = run.report_label.empty() ? text : run.report_label + " " + text;
      run.counters.erase(it);
    }
    ConsoleReporter::ReportRuns(shown);
  }

 private:
  static constexpr const char* kFloorName = "Floor/in-place";
  std::map<std::string, double> FloorRows;  // start-up ratio of the floor row, by size
};

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int RunBenchmarks(int argc, char** argv) {
  // Another output format or an explicit colour choice on the command line: the library's own
  // console and reporters, unchanged.
  bool plainConsole = true;
  for (int i = 1; i < argc; ++i) {
    if ((StartsWith(argv[i], "--benchmark_format=") &&
         std::strcmp(argv[i], "--benchmark_format=console") != 0) ||
        StartsWith(argv[i], "--benchmark_color") ||
        StartsWith(argv[i], "--benchmark_counters_tabular"))
      plainConsole = false;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (plainConsole) {
    FloorRatioConsole console(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                    : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&console);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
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
