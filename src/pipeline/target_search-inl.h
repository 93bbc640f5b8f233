// The vector body of the target search, compiled once per Highway target by target_search.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once).
#if defined(ORVISTA_PIPELINE_TARGET_SEARCH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_TARGET_SEARCH_INL_H_
#undef ORVISTA_PIPELINE_TARGET_SEARCH_INL_H_
#else
#define ORVISTA_PIPELINE_TARGET_SEARCH_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "image/kernel_tuning.h"
#include "pipeline/target_search.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// For every candidate (dx, dy) of the search, 0 <= dx, dy < 64, stores in mins[dy * 64 + dx] the
// sum over the 64 x 64 template pixels of min(template grey, area grey under it) and returns
// true; returns false having stored nothing, where the caller runs the reference. area: the
// searched area's greys, kSearchSpan rows of stride bytes (stride >= 128: every row readable to
// byte 127); tmpl: the template's 4096 greys, row after row.
//
// The caller turns these into the differences exactly: |a - b| = a + b - 2 min(a, b), and the
// sums of a and of b over a window are cheap sliding sums. kSearchCandidatesPerPass neighbouring
// candidates at once: each template vector is loaded once for all of them, and their sums are
// independent chains.
//
// Highway's one-lane scalar target would take one byte a step; there the reference does all.
inline bool SearchMinSums(const uint8_t* area, size_t stride, const uint8_t* tmpl, uint32_t* mins) {
#if HWY_TARGET == HWY_SCALAR
  (void)area;
  (void)stride;
  (void)tmpl;
  (void)mins;
  return false;
#else
  const hn::CappedTag<uint8_t, kTemplateSize> d8;  // a template row is at most one vector
  const hn::Repartition<uint64_t, decltype(d8)> d64;
  const size_t n = hn::Lanes(d8);
  // Four named sums: SVE's vectors cannot be array elements.
  static_assert(kSearchCandidatesPerPass == 4, "the body keeps four sums");
  constexpr int kBlock = 4;
  for (int32_t dy = 0; dy < kTemplateSize; ++dy) {
    for (int32_t dx = 0; dx < kTemplateSize; dx += kBlock) {
      auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64), acc2 = hn::Zero(d64), acc3 = hn::Zero(d64);
      const uint8_t* a0 = area + static_cast<size_t>(dy) * stride + static_cast<size_t>(dx);
      for (int32_t i = 0; i < kTemplateSize; ++i) {
        const uint8_t* a = a0 + static_cast<size_t>(i) * stride;
        const uint8_t* t = tmpl + static_cast<size_t>(i) * kTemplateSize;
        for (size_t c = 0; c < static_cast<size_t>(kTemplateSize); c += n) {
          const auto tc = hn::LoadU(d8, t + c);
          acc0 = hn::Add(acc0, hn::SumsOf8(hn::Min(hn::LoadU(d8, a + c), tc)));
          acc1 = hn::Add(acc1, hn::SumsOf8(hn::Min(hn::LoadU(d8, a + 1 + c), tc)));
          acc2 = hn::Add(acc2, hn::SumsOf8(hn::Min(hn::LoadU(d8, a + 2 + c), tc)));
          acc3 = hn::Add(acc3, hn::SumsOf8(hn::Min(hn::LoadU(d8, a + 3 + c), tc)));
        }
      }
      uint32_t* out = mins + dy * kTemplateSize + dx;
      out[0] = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc0)));
      out[1] = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc1)));
      out[2] = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc2)));
      out[3] = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc3)));
    }
  }
  return true;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_TARGET_SEARCH_INL_H_
