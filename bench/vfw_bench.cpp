// The capture-driver source: one preview tick (non-blocking dequeue -> frame event -> re-queue)
// on the fake camera, for YUY2, I420 and BGR3 frames, and the BGR3 row turn alone beside a plain
// frame copy. Goals: no copy for YUY2/I420 and no allocation per frame ("allocs" = 0); the row
// turn within 1.2x of a frame copy ("x_copy").
//
// "x_floor" is the time per frame against one in-place pass over the frame's pixels; the fake
// camera writes nothing into its buffers here, so the figures are the source's own cost.
#include <benchmark/benchmark.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bench_frames.h"
#include "capture/vfw_source.h"
#include "capture_test_support.h"
#include "fake_v4l2_camera.h"
#include "platform/avicap/v4l2_format_map.h"

// Every allocation of the process is counted, so a benchmark can show it makes none per frame.
namespace {
std::atomic<uint64_t> Allocations{0};
}
void* operator new(size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace orvista::bench {
namespace {

using namespace avicap;

// Seconds of one memcpy of bytes (minimum of several runs).
double CopySeconds(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void SetCopyRatio(benchmark::State& state, size_t bytes) {
  state.counters["x_copy"] =
      benchmark::Counter(CopySeconds(bytes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Tick(benchmark::State& state, uint32_t pixelFormat) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  test::FakeV4L2Camera cam;
  TV4L2SyscallsScope scope(cam);
  test::FakeNode node = test::FakeV4L2Camera::Webcam();
  node.Current.pixelformat = pixelFormat;
  node.Current.width = w;
  node.Current.height = h;
  test::FakeLayout(node.Current, 0);
  node.Fill = [](uint8_t*, const v4l2_pix_format&, uint32_t) {};  // the camera's work is not ours
  cam.AddNode(0, node);
  cam.ScriptFrames();

  test::ManualTimers timers;
  TzelVFWVideoAquisitionLayer source;
  source.SetPreviewTimerFactory(timers.Factory());
  uint32_t delivered = 0;
  source.SetOnFrame([&](int32_t, int32_t, uint32_t, const uint8_t* data, uint32_t size) {
    benchmark::DoNotOptimize(data);
    delivered = size;
  });
  source.RefreshDevices();
  source.SelectDevice(0);
  cam.Produce(1);
  timers.Fire();  // the first frame sizes the reused buffers
  if (delivered == 0) {
    state.SkipWithError("no frame was delivered");
    return;
  }
  const uint64_t before = Allocations.load();
  for (auto _ : state) {
    cam.Produce(1);
    timers.Fire();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(Allocations.load() - before) /
                                                static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * delivered);
  ReportFloorRatio(state, w, h);
  if (pixelFormat == kPixBGR3) SetCopyRatio(state, delivered);
}

void BM_TickYUY2(benchmark::State& state) { Tick(state, kPixYUYV); }
void BM_TickI420(benchmark::State& state) { Tick(state, kPixYU12); }
void BM_TickBGR3(benchmark::State& state) { Tick(state, kPixBGR3); }

// The row turn alone, and the copy it is held against.
void BM_TurnRowsBGR3(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(w) * h * 3);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    PackRows(kPixBGR3, w, h, 0, src.data(), dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(src.size()));
  SetCopyRatio(state, src.size());
}

void BM_FrameCopyBGR3(benchmark::State& state) {
  const size_t bytes =
      static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 3;
  const std::vector<uint8_t> src = RandomBytes(bytes);
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_TickYUY2)->Name("VfwTick/YUY2")->Apply(StandardSizes);
BENCHMARK(BM_TickI420)->Name("VfwTick/I420")->Apply(StandardSizes);
BENCHMARK(BM_TickBGR3)->Name("VfwTick/BGR3")->Apply(StandardSizes);
BENCHMARK(BM_TurnRowsBGR3)->Name("TurnRows/BGR3")->Apply(StandardSizes);
BENCHMARK(BM_FrameCopyBGR3)->Name("FrameCopy/BGR3")->Apply(StandardSizes);
ORVISTA_FLOOR_BENCHMARK();

}  // namespace
}  // namespace orvista::bench

BENCHMARK_MAIN();
