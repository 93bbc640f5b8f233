/*
 * Numbers the filters, spreads the SIMD choice over them and works out the time that neither
 * decoding nor a filter explains. SetSIMD reaches just the filters present at the call, so one
 * added later keeps its own flags until the next call. Filters are held as raw pointers and must
 * outlive their use here.
 */
#include "pipeline/image_graph.h"

#include <algorithm>

namespace orvista {

TzelImageGraph::TzelImageGraph() : TzelImageGraph(DetectCpuFeatures()) {}

TzelImageGraph::TzelImageGraph(const TCpuFeatures& f)
    : CpuIdAvailable(f.CpuIdAvailable),
      HasMMX(f.HasMMX),
      HasSSE(f.HasSSE),
      HasSSE2(f.HasSSE2),
      HasSSE3(f.HasSSE3) {}

void TzelImageGraph::Add(TzelImageBaseFilter* filter) {
  if (filter == nullptr) return;
  // Id 0 means not yet numbered; ++LastId makes the first Id 1.
  if (filter->Id != 0 && IndexOfId(filter->Id) >= 0) return;
  Filters.push_back(filter);
  filter->Id = ++LastId;
}

int32_t TzelImageGraph::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < Filters.size(); ++i)
    if (Filters[i]->Id == id) return static_cast<int32_t>(i);
  return -1;
}

TzelImageBaseFilter* TzelImageGraph::Items(int32_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return Filters[static_cast<size_t>(i)];
}

void TzelImageGraph::RecordTimings(TMonotonicMs p1, TMonotonicMs p2, TMonotonicMs p3,
                                   TMonotonicMs p4, TMonotonicMs p5, TMonotonicMs p6) {
  DecodeTime.Update(static_cast<float>(p3 - p2));
  RenderTime.Update(static_cast<float>(p5 - p4));
  TotalTime.Update(static_cast<float>(p6 - p1));
}

// Render time stays in the result: averages of 40 total, 10 decode and filters of 12 and 5 leave
// 13.
float TzelImageGraph::UnaccountedTime() const {
  float t = TotalTime.Average - DecodeTime.Average;
  for (const TzelImageBaseFilter* f : Filters) t -= f->RunTime.Average;
  return std::max(t, 0.0f);
}

void TzelImageGraph::SetSIMD(int32_t mode) {
  if (mode == 0) {
    for (TzelImageBaseFilter* f : Filters) {
      f->SetUseMMX(false);
      f->SetUseSSE(false);
      f->SetUseSSE2(false);
      f->SetUseSSE3(false);
    }
    SIMDEnabled = false;
  } else if (mode == 1) {
    if (!(HasMMX || HasSSE || HasSSE2 || HasSSE3)) {
      SIMDEnabled = false;
      return;
    }
    for (TzelImageBaseFilter* f : Filters) {
      // Each setter selects again at once, so an override sees the complete set of flags only at
      // the fourth call.
      f->SetUseMMX(HasMMX);
      f->SetUseSSE(HasSSE);
      f->SetUseSSE2(HasSSE2);
      f->SetUseSSE3(HasSSE3);
    }
    SIMDEnabled = true;
  }
}

}  // namespace orvista
