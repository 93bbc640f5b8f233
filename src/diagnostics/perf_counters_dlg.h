// The performance counters window: a small non-modal window that shows, twice a second, the
// running time averages of the frame handler and of every filter of a filter graph as numbers
// (milliseconds) and bars (128 pixels for the whole frame time), the routine each filter runs
// (a bullet in the FPU, MMX or SSE column) and the processor's SIMD capabilities.
//
// Layout (themed frame, 573 x 330 outer size, client coordinates):
//   top 4     column headings "FPU" (184-208), "MMX" (208-240), "SSE" (240-264) in orange, each
//             centred in its column, "Perf (msec)" right-aligned ending at 328; the headings'
//             face is a pixel smaller than the rows' so each stands clear of the next
//   top 24    "Frame Capture & Decoding": lbl_caption_perf_FrameDecode (13), lbl_perf_FrameDecode
//             (184, 144 wide, right-aligned), shp_perf_FrameDecode (336, 8 x 16)
//   top 44 + 20 i   one row per filter at position i: its caption, time, bar and bullets at
//             188, 212, 244
//   below the rows  "Image Flip Time" (render time), then "Unregistered FrameTime" (the time no
//             stage accounts for), each with its lbl_perf_ and shp_perf_ controls
//   top 248   "CPU Capabilities:" (184) and lbl_CPU_Capabilities (285), italic
// img_smallbullet is the hidden bullet picture the rows copy; tmr ticks every 500 ms.
//
// Threads: main (GUI) thread only. The window reads the graph's averages without a lock: they
// are written by the frame handler on the same thread.
#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "theme/themed_window.h"

class QLabel;

namespace orvista {

class TPerfBar;
class TzelImageGraph;

class Tfrm_PerfCountersDLG : public TzelThemedDialog {
 public:
  static constexpr int kRefreshMs = 500;
  static constexpr int kFirstRowTop = 44;
  static constexpr int kRowStep = 20;
  // Columns of the bullets: FPU, MMX, SSE.
  static constexpr std::array<int, 3> kBulletLeft{188, 212, 244};
  enum TBulletColumn { kFPU = 0, kMMX = 1, kSSE = 2 };

  // The window over graph (none: it shows only its fixed content); the capability text is built
  // here, once. The graph must outlive the last refresh (the window never reads it otherwise).
  explicit Tfrm_PerfCountersDLG(const TzelImageGraph* graph, QWidget* parent = nullptr);

  const TzelImageGraph* Graph() const { return ShownGraph; }

  // One display row per filter of the graph, in the order the rows were created; a row's place
  // on the window follows its filter's position in the graph.
  struct TPerfRow {
    int32_t Id = 0;
    QLabel* Name = nullptr;
    QLabel* Time = nullptr;
    TPerfBar* Bar = nullptr;
    std::array<QLabel*, 3> Bullets{};
    bool Stale = false;
  };
  const std::vector<TPerfRow>& Rows() const { return DisplayRows; }

  // The refresh, run by every tick of tmr: rows created, placed and removed per filter Id, times
  // and bars from the graph's averages. Does nothing without a graph.
  void tmrTimer();

  // What the frame's close button (and Escape) does instead of closing the window itself.
  // ShowPerfCounters binds it; unbound, the window closes as ClosePerfCounters would.
  std::function<void()> OnCloseButton;

  QLabel* lbl_caption_perf_FrameDecode;
  QLabel* lbl_perf_FrameDecode;
  TPerfBar* shp_perf_FrameDecode;
  QLabel* lbl_caption_perf_FlipTime;
  QLabel* lbl_perf_FlipTime;
  TPerfBar* shp_perf_FlipTime;
  QLabel* lbl_caption_perf_UnregisteredFrameTime;
  QLabel* lbl_perf_UnregisteredFrameTime;
  TPerfBar* shp_perf_UnregisteredFrameTime;
  QLabel* lbl_CPU_Capabilities;
  QLabel* img_smallbullet;
  QTimer tmr;

 protected:
  // Both the frame's close button and Escape end here.
  void reject() override;
  // A switch of the palette draws the bullets again in its colours.
  bool event(QEvent* event) override;

 private:
  TPerfRow CreateRow(const QString& caption, int32_t id);
  void PlaceRow(TPerfRow& row, int top);
  static void DestroyRow(TPerfRow& row);

  const TzelImageGraph* ShownGraph;
  std::vector<TPerfRow> DisplayRows;
};

// Creates the performance counters window over graph as a tool window of parent and shows it
// without blocking; onCloseButton becomes its OnCloseButton (none: the close button closes it).
// While a window created here is open, the call only shows that window again. Answers the
// window.
Tfrm_PerfCountersDLG* ShowPerfCounters(const TzelImageGraph& graph, QWidget* parent = nullptr,
                                       std::function<void()> onCloseButton = {});
// Hides the window created by ShowPerfCounters and destroys it once the event being handled has
// finished, so the request may come from the window's own close button. Safe when none is open.
void ClosePerfCounters();
// The window ShowPerfCounters created and ClosePerfCounters has not closed, or nullptr.
Tfrm_PerfCountersDLG* PerfCountersWindow();

}  // namespace orvista
