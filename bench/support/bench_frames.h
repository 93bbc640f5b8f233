// Shared fixtures of the benchmarks: the three frame sizes, random frames, and the memory floor.
//
// Every benchmark reports the counter "x_floor": its time per iteration divided by the time of
// one in-place pass over a frame of the same size (read and write every pixel once), so figures
// read as ratios that hold across machines. The console shows it as a plain ratio with two
// decimals ("x_floor=3.42"), taken against the floor row of the same run where that ran, so the
// floor row itself reads 1.00. JSON output carries the ratio against the floor measured once at
// start-up.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/rgb_texture.h"

namespace orvista::bench {

// Registers the three standard sizes (640x480, 1920x1080, 3840x2160) as Args({w, h}).
void StandardSizes(benchmark::internal::Benchmark* b);

// Deterministic pseudo-random bytes and frames (byte 3 kept 0 in textures).
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed = 1);
void FillRandom(TRGBTexture& t, int32_t w, int32_t h, uint32_t seed = 1);

// Seconds of one in-place pass over w * h pixels (minimum of several runs, cached per size).
double FloorSeconds(int64_t w, int64_t h);
// Sets "x_floor" = time per iteration / FloorSeconds(w, h) * passes. Call after the loop.
void ReportFloorRatio(benchmark::State& state, int64_t w, int64_t h, double passes = 1.0);

// The floor itself, timed like the stages. The console compares every row of the same size with
// this one (see RunBenchmarks), so register it first.
void FloorInPlace(benchmark::State& state);

// The main() of every benchmark program: Google Benchmark's, with a console that prints
// "x_floor" as a plain ratio instead of a rate with unit prefixes.
int RunBenchmarks(int argc, char** argv);

}  // namespace orvista::bench

#define ORVISTA_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return ::orvista::bench::RunBenchmarks(argc, argv); }

// Registers FloorInPlace at the standard sizes in a benchmark program.
#define ORVISTA_FLOOR_BENCHMARK()           \
  BENCHMARK(::orvista::bench::FloorInPlace) \
      ->Name("Floor/in-place")              \
      ->Apply(::orvista::bench::StandardSizes)
