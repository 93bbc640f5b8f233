// The vector body of the focus sums, compiled once per Highway target by focus_kernels.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Gives the same sums as FocusSums_C.
#if defined(ORVISTA_PIPELINE_FOCUS_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_FOCUS_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_FOCUS_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_FOCUS_KERNELS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/kernel_tuning.h"
#include "pipeline/focus_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sums the frame's steps into sums and returns true, or returns false having done nothing, where
// the caller runs the reference. greys holds two grey rows of width + 1 + n bytes, n the bytes of
// a vector of this target.
//
// Each row is turned into a row of grey bytes, then the steps between neighbouring greys are
// summed a whole vector of bytes at a time and the equal neighbours counted. A grey row holds the
// greys of the row's pixels from index 1, a copy of the first in front and a vector of copies of
// the last behind, so whole vectors of neighbour pairs cover every step; each pair with a copy is
// equal, adds nothing to the sum and is taken off the count like every equal pair. The steps of a
// row are taken while the next row's greys are made, in the same walk along the row: they read
// bytes stored a row earlier (loading bytes just stored by several narrower stores stalls on
// their forwarding), and the frame is read in one steady stream.
//
// Greys of two vectors of pixels at once: their low and high 16-bit halves in order (ConcatEven,
// ConcatOdd) give blue + green + red in 16-bit lanes, and the high 16 bits of that sum (at most
// 765) times 21846 are exactly the sum div 3 for every sum up to 765 (the tests check all of
// them). A row's last pixels are made by one overlapping step (rows narrower than that one pixel
// at a time).
//
// Highway's one-lane scalar target has no halves to pair; there the reference does all.
inline bool FocusVectors(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* greys,
                         TFocusSums& sums) {
#if HWY_TARGET == HWY_SCALAR
  (void)pixels;
  (void)width;
  (void)height;
  (void)greys;
  (void)sums;
  return false;
#else
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint16_t, decltype(d32)> d16;
  const hn::Rebind<uint8_t, decltype(d16)> dh8;  // one grey byte per 16-bit lane
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const hn::Repartition<uint64_t, decltype(d32)> d64;
  const size_t n16 = hn::Lanes(d16), n8 = hn::Lanes(d8);
  const size_t w = static_cast<size_t>(width);
  const size_t rowBytes = w + 1 + n8;
  const auto low = hn::Set(d16, uint16_t{0x00FF});
  const auto third = hn::Set(d16, uint16_t{21846});
  auto greysAt = [&](const uint32_t* p) {
    const auto a = hn::BitCast(d16, hn::LoadU(d32, p));
    const auto b = hn::BitCast(d16, hn::LoadU(d32, p + n16 / 2));
    const auto greenBlue = hn::ConcatEven(d16, b, a);
    const auto red = hn::And(hn::ConcatOdd(d16, b, a), low);
    const auto sum = hn::Add(hn::Add(hn::And(greenBlue, low), hn::ShiftRight<8>(greenBlue)), red);
    return hn::TruncateTo(dh8, hn::MulHigh(sum, third));
  };
  auto total = hn::Zero(d64);
  uint64_t equal = 0;
  auto steps = [&](const uint8_t* g) {
    const auto a = hn::LoadU(d8, g);
    const auto b = hn::LoadU(d8, g + 1);
    total = hn::Add(total, hn::SumsOf8(hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a))));
    equal += hn::CountTrue(d8, hn::Eq(a, b));
  };
  uint64_t positions = 0;
  for (int32_t y = 0; y <= height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * w;
    uint8_t* g = greys + (y & 1) * rowBytes;                   // row y's greys, made now
    const uint8_t* before = greys + ((y + 1) & 1) * rowBytes;  // row y - 1's, summed now
    const int32_t nextRow =
        std::min<int32_t>(y + static_cast<int32_t>(kFocusPrefetchRows), height - 1);
    const uint32_t* next = pixels + static_cast<size_t>(nextRow) * w;
    // Greys and steps in the same walk, so the frame is read in one steady stream.
    const size_t greyEnd = y < height && w >= n16 ? w / n16 * n16 : 0;
    const size_t stepEnd = y > 0 ? w : 0;
    size_t gx = 0, sx = 0;
    while (gx < greyEnd || sx < stepEnd) {
      for (size_t k = 0; k < 2 && gx < greyEnd; ++k, gx += n16) {
        // A row ahead, a cache line at a time: with the steps between the greys, the hardware
        // alone did not keep a frame beyond the last-level cache streaming (kFocusPrefetchRows).
        for (size_t line = 0; line < n16; line += 16) hwy::Prefetch(next + gx + line);
        hn::StoreU(greysAt(row + gx), dh8, g + 1 + gx);
      }
      if (sx < stepEnd) {
        steps(before + sx);
        sx += n8;
      }
    }
    positions += sx;
    if (y == height) break;
    if (w >= n16) {
      if (greyEnd < w) hn::StoreU(greysAt(row + w - n16), dh8, g + 1 + w - n16);
    } else {
      for (size_t x = 0; x < w; ++x) {
        const uint32_t p = row[x];
        g[1 + x] =
            static_cast<uint8_t>((((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3);
      }
    }
    g[0] = g[1];
    hn::StoreU(hn::Set(d8, g[w]), d8, g + w + 1);
  }
  sums.Sum += hn::GetLane(hn::SumOfLanes(d64, total));
  sums.Count += positions - equal;
  return true;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_FOCUS_KERNELS_INL_H_
