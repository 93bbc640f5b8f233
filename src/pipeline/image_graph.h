// The main window's filter graph: it numbers the filters, detects the processor's SIMD features,
// hands the SIMD choice to every filter and keeps the frame handler's running time averages.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/cpu_features.h"
#include "pipeline/image_filter.h"
#include "pipeline/monotonic_clock.h"
#include "pipeline/timing_average.h"

namespace orvista {

class TzelImageGraph {
 public:
  // Detects the processor's features.
  TzelImageGraph();
  // Uses the given features instead (tests, and a forced reference path).
  explicit TzelImageGraph(const TCpuFeatures& features);
  virtual ~TzelImageGraph() = default;

  // Appends the filter and gives it the next Id, unless a filter with its (non-zero) Id is
  // already in the graph. The graph does not own the filters.
  void Add(TzelImageBaseFilter* filter);
  int32_t IndexOfId(int32_t id) const;
  int32_t Count() const { return static_cast<int32_t>(Filters.size()); }
  TzelImageBaseFilter* Items(int32_t i) const;

  // The frame handler's six readings of the monotonic clock: start, start, decoded, render start,
  // render end, end. Decode time p3 - p2, render time p5 - p4, total time p6 - p1.
  void RecordTimings(TMonotonicMs p1, TMonotonicMs p2, TMonotonicMs p3, TMonotonicMs p4,
                     TMonotonicMs p5, TMonotonicMs p6);
  // Total minus decode minus every filter's run time (averages); never negative.
  float UnaccountedTime() const;
  // 0: every filter back to its plain routines. 1: hand out the detected features (only when
  // at least one is present). Other modes change nothing.
  void SetSIMD(int32_t mode);

  std::vector<TzelImageBaseFilter*> Filters;
  bool CpuIdAvailable = false;
  bool HasMMX = false;
  bool HasSSE = false;
  bool HasSSE2 = false;
  bool HasSSE3 = false;
  bool SIMDEnabled = false;
  int32_t LastId = 0;
  TimingAverage DecodeTime;
  TimingAverage RenderTime;
  TimingAverage TotalTime;
};

}  // namespace orvista
