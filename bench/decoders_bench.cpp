// Decoding raw camera frames into the working frame, beside the in-place memory floor.
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "image/frame_decoders.h"

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

void BM_DecodeBGR24(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 3));
  for (auto _ : state) {
    DecodeBGR24(raw.data(), static_cast<uint32_t>(raw.size()), t);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_DecodeBGR24)->Apply(StandardSizes);

void BM_I420ToRGB(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 3 / 2));
  for (auto _ : state) {
    DecodeI420(raw.data(), static_cast<uint32_t>(raw.size()), t);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_I420ToRGB)->Apply(StandardSizes);

void BM_YUY2ToRGB(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 2));
  for (auto _ : state) {
    DecodeYUY2(raw.data(), static_cast<uint32_t>(raw.size()), t);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_YUY2ToRGB)->Apply(StandardSizes);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
