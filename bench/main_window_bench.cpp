// The main window's own load on the main thread: the real window with the real desktop source at
// 640 x 480 (grabbing every 100 ms, its preview on an X11 surface when Qt runs on xcb), the event
// loop running for a second per iteration. Counters:
//   main_cpu_pct      processor time of the main thread per wall-clock time, everything included;
//   outside_queue_pct the same without the time inside the queue's frame handler: the window, the
//                     screen painting, the desktop grab and Qt's own work;
//   frames_per_s      frames the queue handled.
// Needs an X display: xvfb-run -a build/bench/bench_main_window
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/main_form.h"
#include "capture/desktop_source.h"
#include "folders/folder_resolver.h"
#include "platform/x11/x11_preview_surface.h"
#include "product_info.h"
#include "setup/zel_setup.h"

namespace {

// Runs the event loop as the program does (blocking while nothing happens) for ms milliseconds.
void RunEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_MainWindowDesktop640(benchmark::State& state) {
  using namespace orvista;
  QTemporaryDir home;
  const TFolderResolver folders({{{"HOME", home.path().toStdString()}}, "/nonexistent/Orvista"});
  {
    // The program counts as installed where it "runs" (/nonexistent), so the window starts
    // normally instead of showing the setup wizard.
    TSetupDescription record{product::kMaker, product::kName, "Orvista", product::kVersion,
                             "/nonexistent"};
    const std::string setupFolder = folders.ApplicationData() + "/zelnora/Orvista";
    std::filesystem::create_directories(setupFolder);
    std::ofstream(setupFolder + "/setup.xml", std::ios::binary) << SetupXmlText(record);
  }
  auto desktopSource = std::make_unique<TzelDesktopVideoAquisitionLayer>();
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    desktopSource->SetPreviewSurfaceFactory(x11::MakeX11PreviewSurfaceFactory());
  TzelSourceSet sources;
  sources.Add(std::move(desktopSource));
  Tfrm_MainForm window(std::move(sources), folders);
  window.show();
  auto* devices = window.findChild<QComboBox*>(QStringLiteral("cb_Devices"));
  const int desktop = devices->findText(QStringLiteral("Desktop Window"));
  if (desktop < 0) {
    state.SkipWithError("no desktop device (no X display?)");
    return;
  }
  devices->setCurrentIndex(desktop);
  emit devices->activated(desktop);
  // Settle: the first grabs, the window's first paints.
  RunEventLoop(500);

  double wallMs = 0, cpuMs = 0, queueMs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = ThreadCpuMs();
    const double queue0 = window.ProcessFrameCpuMs;
    const int64_t frames0 = window.FramesHandled;
    QElapsedTimer wall;
    wall.start();
    RunEventLoop(1000);
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    state.SetIterationTime(elapsed / 1e3);
    wallMs += elapsed;
    cpuMs += ThreadCpuMs() - cpu0;
    queueMs += window.ProcessFrameCpuMs - queue0;
    frames += window.FramesHandled - frames0;
  }
  state.counters["main_cpu_pct"] = 100.0 * cpuMs / wallMs;
  state.counters["outside_queue_pct"] = 100.0 * (cpuMs - queueMs) / wallMs;
  state.counters["frames_per_s"] = 1e3 * static_cast<double>(frames) / wallMs;
}
BENCHMARK(BM_MainWindowDesktop640)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
