// The desktop source: one grab + fit + frame delivery of the whole desktop into a 640 x 480
// output (goal: under 5 ms for a 1280 x 1024 desktop), and the raw screen copy through shared
// memory and through XGetImage. Needs an X display; run it as
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_desktop_grab
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <string>

#include "bench_frames.h"
#include "capture/desktop_source.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_screen_grabber.h"
#include "platform/x11/x11_window_geometry.h"

namespace orvista::bench {
namespace {

// Grab, fit and deliver "Desktop Window" at 640 x 480, scaled, with the cursor.
void BM_DesktopGrabFitDeliver(benchmark::State& state) {
  TzelDesktopVideoAquisitionLayer source;
  if (!source.HasDisplay()) {
    state.SkipWithError("no X display: run under xvfb-run -s \"-screen 0 1280x1024x24\"");
    return;
  }
  auto display = x11::TX11Display::Open();
  const x11::TRect screen =
      display ? x11::GetScreenRect(*display).value_or(x11::TRect{}) : x11::TRect{};
  int64_t frames = 0;
  uint32_t bytes = 0;
  source.SetOnFrame([&](int32_t, int32_t, uint32_t, const uint8_t* data, uint32_t size) {
    benchmark::DoNotOptimize(data);
    bytes = size;
    ++frames;
  });
  source.RefreshDevices();
  source.SelectDeviceByName("Desktop Window");
  source.CloseDevice(0);  // the benchmark drives the grabs itself, not the timer
  for (auto _ : state) source.Grab();
  if (bytes != 640u * 480u * 3u) state.SkipWithError("no 640 x 480 frame was delivered");
  state.SetLabel("screen " + std::to_string(screen.Width) + "x" + std::to_string(screen.Height));
  state.counters["frames"] = static_cast<double>(frames);
  ReportFloorRatio(state, screen.Width, screen.Height);
}
BENCHMARK(BM_DesktopGrabFitDeliver)->Unit(benchmark::kMillisecond);

// The raw copy of the whole screen into a bitmap: Arg 1 = shared memory, 0 = XGetImage.
void BM_ScreenGrab(benchmark::State& state) {
  auto display = x11::TX11Display::Open();
  if (!display) {
    state.SkipWithError("no X display: run under xvfb-run -s \"-screen 0 1280x1024x24\"");
    return;
  }
  const x11::TRect screen = x11::GetScreenRect(*display).value_or(x11::TRect{});
  x11::TX11ScreenGrabber grabber(*display, state.range(0) != 0);
  x11::TBitmap32 out;
  for (auto _ : state) {
    if (!grabber.Grab(screen, out)) {
      state.SkipWithError("the server refused the grab");
      break;
    }
    benchmark::DoNotOptimize(out.Pixels.data());
  }
  if (state.range(0) != 0 && !grabber.UsingSharedMemory())
    state.SkipWithError("MIT-SHM is not available on this display");
  state.SetLabel("screen " + std::to_string(screen.Width) + "x" + std::to_string(screen.Height));
  ReportFloorRatio(state, screen.Width, screen.Height);
}
BENCHMARK(BM_ScreenGrab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvista::bench

int main(int argc, char** argv) {
  // The source's grab timer needs a Qt event dispatcher on this thread.
  QCoreApplication app(argc, argv);
  return orvista::bench::RunBenchmarks(argc, argv);
}
