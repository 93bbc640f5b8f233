// The in-place red/blue shift: its Highway body against the hand-written routines it replaced
// (bench/before/), and against a same-process pass that reads and writes the frame once with
// 256-bit vectors (the shift's goal at 640 x 480 and 1080p: at most 1.5 times that pass).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shift_bench.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace orvista::bench::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One in-place pass over count pixels (each plus 0x00010101) in 256-bit vectors; false, having
// done nothing, at targets without them.
inline bool Pass256(uint32_t* p, size_t count) {
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  const hn::CappedTag<uint32_t, 8> d;
  const auto one = hn::Set(d, 0x00010101u);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto a = hn::LoadU(d, p + i), b = hn::LoadU(d, p + i + 8);
    hn::StoreU(hn::Add(a, one), d, p + i);
    hn::StoreU(hn::Add(b, one), d, p + i + 8);
  }
  for (; i < count; ++i) p[i] += 0x00010101u;
  return true;
#else
  (void)p;
  (void)count;
  return false;
#endif
}

}  // namespace orvista::bench::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "before/channel_shift_before.h"
#include "bench_frames.h"
#include "image/channel_shift.h"
#include "image/cpu_flags.h"

namespace orvista::bench {

HWY_EXPORT(Pass256);

namespace {

ORVISTA_FLOOR_BENCHMARK();

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The 256-bit pass alone, beside the floor (x_floor).
void Floor256(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (auto _ : state) {
    if (!HWY_DYNAMIC_DISPATCH(Pass256)(t.Data(), t.PixelCount())) {
      state.SkipWithError("no 256-bit vectors");
      return;
    }
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(Floor256)->Name("Floor/in-place-256bit")->Apply(StandardSizes);

// Offsets (red x, y; blue x, y) by case: 0 opposite ways as the queue benchmark sets them, 1 both
// down, 2 opposite the other way, 3 red within its row, 4 both up, 5 both straight down, 6 both
// within their rows reading opposite ways (each row copied first).
const TChannelShift kCases[] = {{2, 1, -1, -2, true, true},  {1, 2, -2, 1, true, true},
                                {1, 2, -2, -1, true, true},  {2, 0, 1, -1, true, true},
                                {1, -2, -2, -1, true, true}, {0, 2, 0, 1, true, true},
                                {3, 0, -2, 0, true, true}};

// The Highway body against the old routines and the 256-bit pass, timed in turns over the same
// frame in every iteration, so all three see the same machine load. The row's time is the new
// routine's; its label gives the medians of the old and new times, "x_before" (new / old, goal at
// most 1.10) and "x_pass256" (new / the 256-bit pass, goal at most 1.5 at 640 x 480 and 1080p),
// each the median of the per-iteration ratios. The third argument is the offset case, the
// fourth the CPU mask (both routines run that level).
void BM_Shift_vs_before(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  const TChannelShift& s = kCases[state.range(2)];
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(3)));
  TRGBTexture t;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h));
  std::vector<uint32_t> ringNew, ringOld;
  bool pass256 = true;  // false at levels without 256-bit vectors: no x_pass256
  using Clock = std::chrono::steady_clock;
  auto time = [&](int which) {
    const auto t0 = Clock::now();
    if (which == 0)
      ShiftChannelsInPlace(t, s, ringNew);
    else if (which == 1)
      ShiftChannelsInPlaceBefore(t, s, CpuFlags(), ringOld);
    else
      pass256 = HWY_DYNAMIC_DISPATCH(Pass256)(t.Data(), t.PixelCount());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> news, olds, byOld, byPass;
  int turn = 0;
  for (auto _ : state) {
    double times[3];
    for (int k = 0; k < 3; ++k) {
      const int which = (turn + k) % 3;
      times[which] = time(which);
    }
    turn = (turn + 1) % 3;
    state.SetIterationTime(times[0]);
    news.push_back(times[0]);
    olds.push_back(times[1]);
    byOld.push_back(times[0] / times[1]);
    byPass.push_back(times[0] / times[2]);
  }
  ReportFloorRatio(state, w, h);
  char pass[32] = "-";
  if (pass256) std::snprintf(pass, sizeof pass, "%.2f", Median(byPass));
  char label[128];
  std::snprintf(label, sizeof label, "before=%.1fus new=%.1fus x_before=%.2f x_pass256=%s",
                Median(olds) * 1e6, Median(news) * 1e6, Median(byOld), pass);
  state.SetLabel(label);
}
// The queue's offsets at every size at the full level, the other cases at 1080p and 4K, then
// the queue's offsets at 1080p at the AVX2 level and at SSSE3 (against the old SSE2 rows).
void ShiftArgs(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}, {3840, 2160}})
    b->Args({w, h, 0, kAllCpuFlags});
  for (int c = 1; c < 7; ++c) {
    b->Args({1920, 1080, c, kAllCpuFlags});
    b->Args({3840, 2160, c, kAllCpuFlags});
  }
  b->Args({1920, 1080, 0, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2});
  b->Args({1920, 1080, 0, kCpuSSE2 | kCpuSSSE3});
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Shift_vs_before)->Apply(ShiftArgs);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();

#endif  // HWY_ONCE
