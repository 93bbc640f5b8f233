// The vector body of the slot copy, compiled once per Highway target by slot_copy.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once).
#if defined(ORVISTA_RECORD_SLOT_COPY_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_RECORD_SLOT_COPY_INL_H_
#undef ORVISTA_RECORD_SLOT_COPY_INL_H_
#else
#define ORVISTA_RECORD_SLOT_COPY_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace orvista::record::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Copies the bytes from dst's first vector boundary on, four vectors a step, by streaming
// stores; returns where it stopped (the caller copies the rest plainly and fences). The bytes
// before the boundary are copied plainly here. Highway's scalar target streams nothing.
HWY_NOINLINE size_t StreamBytes(uint8_t* HWY_RESTRICT dst, const uint8_t* HWY_RESTRICT src,
                                size_t n) {
#if HWY_TARGET == HWY_SCALAR
  (void)dst, (void)src, (void)n;
  return 0;
#else
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  const size_t head = std::min(n, (0 - reinterpret_cast<uintptr_t>(dst)) & (N - 1));
  std::memcpy(dst, src, head);
  size_t i = head;
  for (; i + 4 * N <= n; i += 4 * N) {
    const auto a = hn::LoadU(d, src + i), b = hn::LoadU(d, src + i + N);
    const auto c = hn::LoadU(d, src + i + 2 * N), e = hn::LoadU(d, src + i + 3 * N);
    hn::Stream(a, d, dst + i);
    hn::Stream(b, d, dst + i + N);
    hn::Stream(c, d, dst + i + 2 * N);
    hn::Stream(e, d, dst + i + 3 * N);
  }
  return i;
#endif
}

}  // namespace orvista::record::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard
