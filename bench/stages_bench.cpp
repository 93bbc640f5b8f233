// Subtraction, stacking, flat correction, 2x2 grouping and amplification, beside the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "before/amplify_before.h"
#include "before/bin_before.h"
#include "before/flat_before.h"
#include "before/overlay_before.h"
#include "before/stack_before.h"
#include "before/subtract_before.h"
#include "bench_frames.h"
#include "image/channel_shift.h"
#include "image/cpu_flags.h"
#include "image/frame_decoders.h"
#include "image/overlay_canvas.h"
#include "pipeline/flat_correction.h"
#include "pipeline/frame_stacker.h"
#include "pipeline/stack_kernels.h"
#include "pipeline/subtract_filter.h"

namespace orvista::bench {
namespace {

ORVISTA_FLOOR_BENCHMARK();

// The floor of the stages that read a second frame-sized array beside the frame they rewrite
// (flat correction reads the factors, progressive stacking the new frame): an in-place pass
// over one frame that also reads a second one. Such a stage's goal is its x_floor over this row's.
void FloorInPlacePlusRead(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t, other;
  FillRandom(t, static_cast<int32_t>(w), static_cast<int32_t>(h), 1);
  FillRandom(other, static_cast<int32_t>(w), static_cast<int32_t>(h), 2);
  for (auto _ : state) {
    uint32_t* p = t.Data();
    const uint32_t* q = other.Data();
    for (size_t i = 0; i < t.PixelCount(); ++i) p[i] += q[i];
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(FloorInPlacePlusRead)->Name("Floor/in-place+read")->Apply(StandardSizes);

#define SIZE_ARGS                                       \
  const int64_t w = state.range(0), h = state.range(1); \
  const int32_t w32 = static_cast<int32_t>(w), h32 = static_cast<int32_t>(h)

template <void (*Routine)(const uint32_t*, const uint32_t*, uint32_t*, size_t)>
void BM_Subtract(benchmark::State& state) {
  SIZE_ARGS;
  TRGBTexture a, r;
  FillRandom(a, w32, h32, 1);
  FillRandom(r, w32, h32, 2);
  for (auto _ : state) {
    Routine(a.Data(), r.Data(), a.Data(), a.PixelCount());
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Subtract<SubtractPixels_C>)->Name("BM_Subtract_C")->Apply(StandardSizes);
BENCHMARK(BM_Subtract<SubtractPixels>)->Name("BM_Subtract_plain")->Apply(StandardSizes);
BENCHMARK(BM_Subtract<SubtractPixelsBefore>)
    ->Name("BM_Subtract_plain_before")
    ->Apply(StandardSizes);
BENCHMARK(BM_Subtract<SubtractPixels_MMX>)->Name("BM_Subtract_MMX")->Apply(StandardSizes);
BENCHMARK(BM_Subtract<SubtractBytes_AVX2>)->Name("BM_Subtract_bytes_AVX2")->Apply(StandardSizes);
BENCHMARK(BM_Subtract<SubtractBytes_AVX512>)
    ->Name("BM_Subtract_bytes_AVX512")
    ->Apply(StandardSizes);

// Times the new routine and today's (kept in before/) in turns over the same data, the order
// alternating, so both see the same machine load. The row's time is the new routine's; its label
// gives the medians of both ("before", "new", in microseconds) and the median of new / old over
// the iterations ("x_before"; the goal is at most 1.10).
template <class TNew, class TBefore>
void TimeAgainstBefore(benchmark::State& state, TNew runNew, TBefore runBefore) {
  using Clock = std::chrono::steady_clock;
  auto time = [](auto&& routine) {
    const auto t0 = Clock::now();
    routine();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios, nows, befores;
  bool newFirst = false;
  for (auto _ : state) {
    newFirst = !newFirst;
    const double before0 = newFirst ? 0 : time(runBefore);
    const double now = time(runNew);
    const double before = newFirst ? time(runBefore) : before0;
    state.SetIterationTime(now);
    ratios.push_back(now / before);
    nows.push_back(now);
    befores.push_back(before);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  char label[80];
  std::snprintf(label, sizeof label, "before=%.1fus new=%.1fus x_before=%.2f",
                1e6 * median(befores), 1e6 * median(nows), median(ratios));
  state.SetLabel(label);
}

// The plain subtraction's Highway body against today's routine (AVX2 build of the byte-wide C,
// the baseline build below AVX2), in place as the queue runs it. The third argument masks the
// CPU set: both routines then run that level.
void BM_Subtract_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture a, r;
  FillRandom(a, w32, h32, 1);
  FillRandom(r, w32, h32, 2);
  const size_t n = a.PixelCount();
  TimeAgainstBefore(
      state, [&] { SubtractPixels(a.Data(), r.Data(), a.Data(), n); },
      [&] { SubtractPixelsBefore(a.Data(), r.Data(), a.Data(), n); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then 1080p at the AVX2 and SSSE3 levels (against the old AVX2
// and baseline builds).
BENCHMARK(BM_Subtract_vs_before)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

// The colour overlay's dispatch against today's routine (table loads, AVX-512 VBMI byte permutes
// where present), over the same frame in turns; the third argument masks the CPU set.
void BM_Overlay_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, w32, h32);
  TRGBOverlayCanvas canvas;
  canvas.Red = {0.3f, 0.1f, 1.4f};
  canvas.Green = {-0.2f, 0.0f, 0.8f};
  canvas.Blue = {0.5f, -0.1f, 2.2f};
  canvas.Apply();  // builds the tables (no texture)
  auto maps = std::make_unique<TOverlayMaps>();
  ComposeOverlayMaps(canvas.Tables, *maps);
  const size_t n = t.PixelCount();
  TimeAgainstBefore(
      state, [&] { OverlayPixels(t.Data(), n, canvas.Tables, *maps); },
      [&] { OverlayPixelsBefore(t.Data(), n, canvas.Tables, *maps); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then 1080p at the AVX3 level without VBMI and at the AVX2 and
// SSSE3 levels (table loads, old and new).
BENCHMARK(BM_Overlay_vs_before)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags & ~uint32_t{kCpuAVX512VBMI}})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

// The plain dark subtraction as the queue runs it: straight after the frame's decoder. Only the
// subtraction is timed (the decoder runs with the timer paused), so each row compares with
// BM_Subtract_plain; a decoder that leaves the upper halves of the vector registers dirty makes
// the SSE code of the subtraction pay for it here, four to five times over.
enum class TRawFormat { BGR24, I420, YUY2 };

template <TRawFormat Format>
void BM_DecodeThenSubtract(benchmark::State& state) {
  SIZE_ARGS;
  TRGBTexture work, dark;
  work.SetSize(w32, h32);
  FillRandom(dark, w32, h32, 2);
  const size_t n = work.PixelCount();
  const size_t bytes =
      Format == TRawFormat::BGR24 ? 3 * n : (Format == TRawFormat::I420 ? n + n / 2 : 2 * n);
  const auto raw = RandomBytes(bytes, 3);
  const auto size = static_cast<uint32_t>(raw.size());
  for (auto _ : state) {
    state.PauseTiming();
    if (Format == TRawFormat::BGR24) DecodeBGR24(raw.data(), size, work);
    if (Format == TRawFormat::I420) DecodeI420(raw.data(), size, work);
    if (Format == TRawFormat::YUY2) DecodeYUY2(raw.data(), size, work);
    benchmark::ClobberMemory();
    state.ResumeTiming();
    SubtractPixels(work.Data(), dark.Data(), work.Data(), n);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_DecodeThenSubtract<TRawFormat::BGR24>)
    ->Name("QueueOrder/BGR24_then_Subtract_C")
    ->Apply(StandardSizes);
BENCHMARK(BM_DecodeThenSubtract<TRawFormat::I420>)
    ->Name("QueueOrder/I420_then_Subtract_C")
    ->Apply(StandardSizes);
BENCHMARK(BM_DecodeThenSubtract<TRawFormat::YUY2>)
    ->Name("QueueOrder/YUY2_then_Subtract_C")
    ->Apply(StandardSizes);

// CombineStack over 20 buffers, against reading 20 frames once ("x_floor" counts 20 passes).
template <bool Minimum, bool Reference>
void BM_Combine20(benchmark::State& state) {
  SIZE_ARGS;
  std::vector<std::unique_ptr<TRGBTexture>> ring;
  std::vector<const uint32_t*> frames;
  for (uint32_t k = 0; k < 20; ++k) {
    ring.push_back(std::make_unique<TRGBTexture>());
    FillRandom(*ring.back(), w32, h32, k + 1);
    frames.push_back(ring.back()->Data());
  }
  TRGBTexture out;
  out.SetSize(w32, h32);
  // The working memory the stacking ring keeps, as the queue combines.
  TCombineScratch scratch;
  scratch.Reserve(20);
  for (auto _ : state) {
    if (Minimum && Reference)
      CombineMinimum_C(frames.data(), 20, 1.0f, out.Data(), out.PixelCount());
    else if (Minimum)
      CombineMinimum(frames.data(), 20, 1.0f, out.Data(), out.PixelCount(), scratch);
    else if (Reference)
      CombineAverage_C(frames.data(), 20, 0.05f, out.Data(), out.PixelCount());
    else
      CombineAverage(frames.data(), 20, 0.05f, out.Data(), out.PixelCount(), scratch);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h, 20.0);
}
BENCHMARK(BM_Combine20<false, true>)->Name("BM_CombineAverage20_C")->Apply(StandardSizes);
BENCHMARK(BM_Combine20<false, false>)->Name("BM_CombineAverage20")->Apply(StandardSizes);
BENCHMARK(BM_Combine20<true, false>)->Name("BM_CombineMinimum20")->Apply(StandardSizes);
BENCHMARK(BM_Combine20<true, true>)->Name("BM_CombineMinimum20_C")->Apply(StandardSizes);

// Reading 20 frames once: the memory reference for the combination.
void BM_Read20Frames(benchmark::State& state) {
  SIZE_ARGS;
  std::vector<std::unique_ptr<TRGBTexture>> ring;
  for (uint32_t k = 0; k < 20; ++k) {
    ring.push_back(std::make_unique<TRGBTexture>());
    FillRandom(*ring.back(), w32, h32, k + 1);
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& t : ring)
      for (size_t i = 0; i < t->PixelCount(); ++i) sum += t->Image.Pixels[i];
    benchmark::DoNotOptimize(sum);
  }
  ReportFloorRatio(state, w, h, 20.0);
}
BENCHMARK(BM_Read20Frames)->Apply(StandardSizes);

#if defined(__x86_64__)
// The same 20 frames read with 64-byte loads, each frame's lines fetched 1024 pixels ahead (on into
// the next frame near the end of one): the fastest single-stream read found on this machine, 15 to
// 25 % below BM_Read20Frames, whose 16-byte loads of the baseline build keep fewer lines in flight.
// A stricter yardstick beside the combination's goal row.
__attribute__((target("avx512f"))) uint64_t ReadFramesWide(
    const std::vector<std::unique_ptr<TRGBTexture>>& ring) {
  constexpr size_t kAhead = 1024;
  __m512i sum = _mm512_setzero_si512();
  for (size_t k = 0; k < ring.size(); ++k) {
    const uint32_t* p = ring[k]->Data();
    const size_t n = ring[k]->PixelCount();
    const uint32_t* next = k + 1 < ring.size() ? ring[k + 1]->Data() : nullptr;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      if (i + kAhead < n)
        _mm_prefetch(p + i + kAhead, _MM_HINT_T0);
      else if (next != nullptr && i + kAhead - n < ring[k + 1]->PixelCount())
        _mm_prefetch(next + (i + kAhead - n), _MM_HINT_T0);
      sum = _mm512_add_epi32(sum, _mm512_loadu_si512(p + i));
    }
    for (; i < n; ++i) sum = _mm512_add_epi32(sum, _mm512_set1_epi32(static_cast<int>(p[i])));
  }
  alignas(64) uint32_t lanes[16];
  _mm512_store_si512(lanes, sum);
  _mm256_zeroupper();
  uint64_t total = 0;
  for (uint32_t v : lanes) total += v;
  return total;
}

void BM_Read20FramesWide(benchmark::State& state) {
  SIZE_ARGS;
  if ((DetectedCpuFlags() & kCpuAVX512VBMI) == 0) {
    state.SkipWithError("no AVX-512 on this processor");
    return;
  }
  std::vector<std::unique_ptr<TRGBTexture>> ring;
  for (uint32_t k = 0; k < 20; ++k) {
    ring.push_back(std::make_unique<TRGBTexture>());
    FillRandom(*ring.back(), w32, h32, k + 1);
  }
  for (auto _ : state) benchmark::DoNotOptimize(ReadFramesWide(ring));
  ReportFloorRatio(state, w, h, 20.0);
}
BENCHMARK(BM_Read20FramesWide)->Apply(StandardSizes);
#endif

template <void (*Routine)(uint32_t*, size_t, int32_t)>
void BM_Amplify(benchmark::State& state) {
  SIZE_ARGS;
  TRGBTexture t;
  FillRandom(t, w32, h32);
  for (auto _ : state) {
    Routine(t.Data(), t.PixelCount(), 1);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Amplify<AmplifyPixels_C>)->Name("BM_Amplify_C")->Apply(StandardSizes);
BENCHMARK(BM_Amplify<AmplifyPixelsBefore>)->Name("BM_Amplify_before")->Apply(StandardSizes);
BENCHMARK(BM_Amplify<AmplifyPixels>)->Name("BM_Amplify")->Apply(StandardSizes);

// The Highway body against the hand-written routines it replaced, side by side
// (TimeAgainstBefore: both over the same frame in turns; the row's time is the new routine's, the
// label the medians of both and "x_before", new / old, goal at most 1.10).
// The third argument masks the CPU set: both routines then run that level.
void BM_Amplify_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, w32, h32);
  TimeAgainstBefore(
      state, [&] { AmplifyPixels(t.Data(), t.PixelCount(), 1); },
      [&] { AmplifyPixelsBefore(t.Data(), t.PixelCount(), 1); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then the lower levels at 1080p: the old AVX2 routine against
// Highway's AVX2 target, the old SSE2 one against its SSSE3 target.
BENCHMARK(BM_Amplify_vs_before)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

template <void (*Routine)(uint32_t*, const float*, size_t)>
void BM_FlatCorrect(benchmark::State& state) {
  SIZE_ARGS;
  TRGBTexture t, flat, display;
  FillRandom(t, w32, h32, 1);
  FillRandom(display, w32, h32, 2);
  flat.SetSize(w32, h32);
  std::vector<float> factors;
  CaptureFlatFrame(display, flat, factors);
  for (auto _ : state) {
    Routine(t.Data(), factors.data(), t.PixelCount());
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_FlatCorrect<FlatCorrectPixels_C>)->Name("BM_FlatCorrect_C")->Apply(StandardSizes);
// The old hand-written routines beside the Highway body: bench_stacking's
// BM_FlatCorrect_vs_before times both in turns.
BENCHMARK(BM_FlatCorrect<FlatCorrectPixelsBefore>)
    ->Name("BM_FlatCorrect_before")
    ->Apply(StandardSizes);
BENCHMARK(BM_FlatCorrect<FlatCorrectPixels>)->Name("BM_FlatCorrect")->Apply(StandardSizes);

template <void (*Routine)(uint32_t*, int32_t, int32_t)>
void BM_Bin2x2(benchmark::State& state) {
  SIZE_ARGS;
  TRGBTexture t;
  FillRandom(t, w32, h32);
  for (auto _ : state) {
    Routine(t.Data(), w32, h32);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Bin2x2<BinPixels2x2_C>)->Name("BM_Bin2x2_C")->Apply(StandardSizes);
BENCHMARK(BM_Bin2x2<BinPixels2x2Before>)->Name("BM_Bin2x2_before")->Apply(StandardSizes);
BENCHMARK(BM_Bin2x2<BinPixels2x2Rows>)->Name("BM_Bin2x2")->Apply(StandardSizes);

// The Highway body against the hand-written routines it replaced, timed in turns over the same
// frame as BM_Amplify_vs_before (TimeAgainstBefore: before, new, x_before). The grouping of a
// grouped frame costs what the first did (same loads, same stores).
void BM_Bin2x2_vs_before(benchmark::State& state) {
  SIZE_ARGS;
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  FillRandom(t, w32, h32);
  TimeAgainstBefore(
      state, [&] { BinPixels2x2Rows(t.Data(), w32, h32); },
      [&] { BinPixels2x2Before(t.Data(), w32, h32); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then 1080p at the AVX2 and SSSE3 levels.
BENCHMARK(BM_Bin2x2_vs_before)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({3840, 2160, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

// Blend counts: 7 (an early frame of a run) and, in the "_long" rows, 200 (late in a run).
template <void (*Routine)(uint32_t*, const uint32_t*, size_t, int32_t), int32_t Count = 7>
void BM_Progressive(benchmark::State& state) {
  SIZE_ARGS;
  TRGBTexture display, frame;
  FillRandom(display, w32, h32, 1);
  FillRandom(frame, w32, h32, 2);
  for (auto _ : state) {
    Routine(display.Data(), frame.Data(), display.PixelCount(), Count);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Progressive<AccumulatePixels_C>)->Name("BM_Progressive_C")->Apply(StandardSizes);
BENCHMARK(BM_Progressive<AccumulatePixels>)->Name("BM_Progressive")->Apply(StandardSizes);
BENCHMARK(BM_Progressive<AccumulatePixels, 200>)->Name("BM_Progressive_long")->Apply(StandardSizes);
// The old hand-written routines (bench_stacking's BM_Progressive_vs_before times both in turns).
BENCHMARK(BM_Progressive<AccumulatePixelsBefore>)
    ->Name("BM_Progressive_before")
    ->Apply(StandardSizes);
BENCHMARK(BM_Progressive<AccumulatePixelsBefore, 200>)
    ->Name("BM_Progressive_before_long")
    ->Apply(StandardSizes);

// The red/blue shift in place at the CPU level of the last argument. Offsets (red x, y; blue
// x, y) by case: 0 both down, 1 opposite ways as the queue benchmark sets them, 2 red within its
// row, 3 both up, 4 both straight down, 5 none (every pixel merged with itself: the floor of the
// merge).
void BM_ChannelShift(benchmark::State& state) {
  SIZE_ARGS;
  static const TChannelShift kCases[] = {{1, 2, -2, 1, true, true}, {1, 2, -2, -1, true, true},
                                         {2, 0, 1, -1, true, true}, {1, -2, -2, -1, true, true},
                                         {0, 2, 0, 1, true, true},  {0, 0, 0, 0, true, true}};
  const TChannelShift& s = kCases[state.range(2)];
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(3)));
  TRGBTexture t;
  FillRandom(t, w32, h32);
  std::vector<uint32_t> ring;
  for (auto _ : state) {
    ShiftChannelsInPlace(t, s, ring);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_ChannelShift)
    ->Args({1920, 1080, 1, kAllCpuFlags})
    ->Args({3840, 2160, 0, kAllCpuFlags})
    ->Args({3840, 2160, 1, kAllCpuFlags})
    ->Args({3840, 2160, 2, kAllCpuFlags})
    ->Args({3840, 2160, 1, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({3840, 2160, 3, kAllCpuFlags})
    ->Args({3840, 2160, 4, kAllCpuFlags})
    ->Args({3840, 2160, 5, kAllCpuFlags})
    ->Name("BM_ChannelShift")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
