// The main window's filter graph: it numbers the filters, detects the processor's SIMD features,
// hands the SIMD choice to every filter and keeps the frame handler's running time averages.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/cpu_features.h"
#include "pipeline/date_time.h"
#include "pipeline/image_filter.h"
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

  // The frame handler's six time points: start, start, decoded, render start, render end, end.
  void RecordTimings(TDateTime p1, TDateTime p2, TDateTime p3, TDateTime p4, TDateTime p5,
                     TDateTime p6);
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
