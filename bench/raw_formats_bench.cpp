// The NV12, GREY and Y16 decoders into the working frame, and NV12 against libyuv's NV12ToARGB
// (a benchmark-only yardstick) timed in turns over the same frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_frames.h"
#include "image/cpu_flags.h"
#include "image/mono_decoders.h"
#include "image/semiplanar_decoders.h"

#if ORVISTA_HAVE_LIBYUV
#include <libyuv/convert_argb.h>
#endif

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

template <int kKind>  // 0 NV12, 1 GREY, 2 Y16
void BM_Decode(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const size_t bytes = kKind == 0   ? NV12FrameBytes(t)
                       : kKind == 1 ? GreyFrameBytes(t)
                                    : Y16FrameBytes(t);
  const auto raw = RandomBytes(bytes);
  const auto size = static_cast<uint32_t>(raw.size());
  for (auto _ : state) {
    if constexpr (kKind == 0) DecodeNV12(raw.data(), size, t);
    if constexpr (kKind == 1) DecodeGrey(raw.data(), size, t);
    if constexpr (kKind == 2) DecodeY16(raw.data(), size, t, 4);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Decode<0>)->Name("BM_NV12ToRGB")->Apply(StandardSizes);
BENCHMARK(BM_Decode<1>)->Name("BM_GreyToRGB")->Apply(StandardSizes);
BENCHMARK(BM_Decode<2>)->Name("BM_Y16ToRGB")->Apply(StandardSizes);

#if ORVISTA_HAVE_LIBYUV
// Each iteration times DecodeNV12 and libyuv::NV12ToARGB over the same frame into the same
// texture, in turns (alternating which goes first), so both see the same machine load. The row's
// time is ours; the label "x_libyuv" is the median of ours / libyuv's (goal: at most 1.00). The
// third argument masks the CPU set for our decoder (libyuv picks its own routines).
void BM_NV12_vs_libyuv(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  t.SetSize(w, h);
  const auto raw = RandomBytes(NV12FrameBytes(t));
  const auto size = static_cast<uint32_t>(raw.size());
  uint8_t* dst = reinterpret_cast<uint8_t*>(t.Data());
  using Clock = std::chrono::steady_clock;
  auto ours = [&] {
    const auto t0 = Clock::now();
    DecodeNV12(raw.data(), size, t);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  auto theirs = [&] {
    const auto t0 = Clock::now();
    libyuv::NV12ToARGB(raw.data(), w, raw.data() + static_cast<size_t>(w) * h, w, dst, 4 * w, w, h);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    const double before = oursFirst ? 0 : theirs();
    const double now = ours();
    const double yardstick = oursFirst ? theirs() : before;
    state.SetIterationTime(now);
    ratios.push_back(now / yardstick);
  }
  ReportFloorRatio(state, w, h);
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  char label[32];
  std::snprintf(label, sizeof label, "x_libyuv=%.2f", ratios[ratios.size() / 2]);
  state.SetLabel(label);
}
BENCHMARK(BM_NV12_vs_libyuv)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();
#endif

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
