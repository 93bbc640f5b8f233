// The main window's "Perf Counters" and "Use SIMD" toggles, driven with real mouse clicks: the
// performance counters window over the queue's filter graph, and the SIMD switch of its
// subtraction filters.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include "diagnostics/perf_counters_dlg.h"
#include "diagnostics/perf_format.h"
#include "diagnostics/perf_widgets.h"
#include "main_form_test_support.h"
#include "pipeline/subtract_filter.h"
#include "theme/image_button.h"
#include "theme/option_button.h"

namespace orvista {
namespace {

using namespace test;

bool Exposed(QWidget* w) { return w && w->windowHandle() && w->windowHandle()->isExposed(); }

// The column whose bullet a row shows (0 FPU, 1 MMX, 2 SSE), -1 when not exactly one shows.
int BulletColumn(const Tfrm_PerfCountersDLG::TPerfRow& row) {
  int column = -1;
  for (int c = 0; c < 3; ++c)
    if (!row.Bullets[c]->isHidden()) {
      if (column >= 0) return -1;
      column = c;
    }
  return column;
}

// Pressed, the toggle opens the window over the window's graph; a second press within 500 ms is
// ignored; after the tick it closes the window, which goes once the click has been handled.
TEST(MainFormPerf, PerfCountersToggleOpensAndClosesTheWindow) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* perf = Child<TzelOptionButton>(window, "btn_PerformanceCounters");
  ASSERT_EQ(PerfCountersWindow(), nullptr);

  Click(perf);
  EXPECT_TRUE(perf->isChecked());
  EXPECT_FALSE(perf->isEnabled());
  QPointer<Tfrm_PerfCountersDLG> shown = PerfCountersWindow();
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(WaitFor([&] { return Exposed(shown); }));
  EXPECT_EQ(shown->Graph(), &window.Processor().ProcessingGraph());
  EXPECT_TRUE(window.isEnabled());  // not modal: the main window goes on working

  Click(perf);  // within 500 ms: ignored
  EXPECT_TRUE(perf->isChecked());
  EXPECT_EQ(PerfCountersWindow(), shown.data());
  EXPECT_TRUE(shown->isVisible());

  ASSERT_TRUE(WaitFor([&] { return perf->isEnabled(); }, 2000));
  Click(perf);
  EXPECT_FALSE(perf->isChecked());
  EXPECT_EQ(PerfCountersWindow(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return shown.isNull(); }, 2000));
}

// The window's own close button leaves the toggle up (and held for 500 ms like a click on it),
// so the next press opens the window again.
TEST(MainFormPerf, TheWindowsCloseButtonPutsTheToggleUp) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* perf = Child<TzelOptionButton>(window, "btn_PerformanceCounters");
  Click(perf);
  QPointer<Tfrm_PerfCountersDLG> shown = PerfCountersWindow();
  ASSERT_TRUE(WaitFor([&] { return Exposed(shown); }));
  ASSERT_TRUE(WaitFor([&] { return perf->isEnabled(); }, 2000));

  Click(shown->Frame().CloseButton());
  EXPECT_FALSE(perf->isChecked());
  EXPECT_FALSE(perf->isEnabled());
  EXPECT_EQ(PerfCountersWindow(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return shown.isNull(); }, 2000));

  ASSERT_TRUE(WaitFor([&] { return perf->isEnabled(); }, 2000));
  Click(perf);
  EXPECT_TRUE(perf->isChecked());
  QPointer<Tfrm_PerfCountersDLG> again = PerfCountersWindow();
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(WaitFor([&] { return Exposed(again); }));
  // Left open: it goes with the main window.
}

// "Use SIMD" hands the processor's features to the subtraction filters (the MMX routine runs)
// and takes them back; the window shows the routine in use and the frame handler's times.
TEST(MainFormPerf, UseSimdSwitchesTheSubtractionRoutine) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  TFrameProcessor& queue = window.Processor();
  const TzelImageGraph& graph = queue.ProcessingGraph();
  ASSERT_TRUE(graph.HasMMX);  // every x86-64 processor
  auto* simd = Child<TzelOptionButton>(window, "btn_UseSIMD");
  Click(Child(window, "btn_PerformanceCounters"));
  Tfrm_PerfCountersDLG* perf = PerfCountersWindow();
  ASSERT_NE(perf, nullptr);

  const struct {
    bool down;
    TProcessRoutine routine;
    int column;
  } steps[] = {
      {false, SubtractScalar, Tfrm_PerfCountersDLG::kFPU},  // at start, before any press
      {true, SubtractMMX, Tfrm_PerfCountersDLG::kMMX},
      {false, SubtractScalar, Tfrm_PerfCountersDLG::kFPU},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (i > 0) {
      ASSERT_TRUE(WaitFor([&] { return simd->isEnabled(); }, 2000));
      Click(simd);
    }
    EXPECT_EQ(simd->isChecked(), steps[i].down);
    EXPECT_EQ(graph.SIMDEnabled, steps[i].down);
    ASSERT_EQ(graph.Count(), 3);
    for (const TzelImageSubtractFilter* f :
         {&queue.DarkFilter(), &queue.BiasFilter(), &queue.SecondaryDarkFilter()}) {
      EXPECT_EQ(f->UseMMX, steps[i].down) << f->Caption;
      EXPECT_FALSE(f->UseSSE || f->UseSSE2 || f->UseSSE3) << f->Caption;
      EXPECT_EQ(f->OnProcess, steps[i].routine) << f->Caption << " step " << i;
    }
    perf->tmrTimer();
    ASSERT_EQ(perf->Rows().size(), 3u);
    for (const auto& row : perf->Rows()) EXPECT_EQ(BulletColumn(row), steps[i].column) << i;
  }

  // Frames through the queue: the window shows the frame handler's own averages.
  QTest::keyClick(Child(window, "cb_Devices"), Qt::Key_Down);  // header
  QTest::keyClick(Child(window, "cb_Devices"), Qt::Key_Down);  // "Camera A"
  for (int i = 0; i < 5; ++i) w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  ASSERT_EQ(queue.FrameCount(), 5);
  ASSERT_GT(graph.TotalTime.Average, 0.0f);
  perf->tmrTimer();
  EXPECT_EQ(perf->lbl_perf_FrameDecode->text().toStdString(),
            FormatPerfTime(graph.DecodeTime.Average));
  EXPECT_EQ(perf->lbl_perf_FlipTime->text().toStdString(),
            FormatPerfTime(graph.RenderTime.Average));
  EXPECT_EQ(perf->shp_perf_FrameDecode->width(),
            PerfBarWidth(graph.DecodeTime.Average, graph.TotalTime.Average));
  EXPECT_EQ(perf->lbl_perf_FlipTime->y(), 104);
  EXPECT_EQ(perf->lbl_perf_UnregisteredFrameTime->y(), 124);
  ClosePerfCounters();
}

}  // namespace
}  // namespace orvista
