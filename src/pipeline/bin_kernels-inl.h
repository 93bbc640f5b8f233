// The vector body of the 2 x 2 grouping, compiled once per Highway target by bin_kernels.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Gives the same bytes as BinPixels2x2_C.
#if defined(ORVISTA_PIPELINE_BIN_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_BIN_KERNELS_INL_H_
#undef ORVISTA_PIPELINE_BIN_KERNELS_INL_H_
#else
#define ORVISTA_PIPELINE_BIN_KERNELS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Groups the whole frame (width x height pixels, every block of whole row pairs) and returns
// true, or returns false having touched nothing, where the caller runs the reference.
//
// Per row pair, whole vectors of blocks: saturating byte sums of the two rows, then of the two
// pixels of each block (in any order saturating sums equal the saturated total), the even pixel's
// sum copied to the odd one and byte 3 cleared. A row's last blocks, fewer than a vector, take the
// reference's rule here in this target's code, so the body calls no code built for another one.
//
// Highway's one-lane scalar target has no two pixels in a vector; there the reference does all.
inline bool BinVectors(uint32_t* pixels, int32_t width, int32_t height) {
#if HWY_TARGET == HWY_SCALAR
  (void)pixels;
  (void)width;
  (void)height;
  return false;
#else
  // The one width-specific line (bench_stages' BM_Bin2x2_vs_before, new / old routine): at
  // AVX-512 the body uses 256-bit vectors. With 512 bits a 4K frame (beyond the last-level cache)
  // took 1.26-1.37 times the old routine, with 256 bits 0.97; at 640 x 480 and 1080p 512 bits
  // gave 0.91-0.94 and 256 bits 1.02-1.05.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  const hn::CappedTag<uint32_t, 8> d32;
#else
  const hn::ScalableTag<uint32_t> d32;
#endif
  const hn::Repartition<uint8_t, decltype(d32)> d8;
  const hn::Repartition<uint64_t, decltype(d32)> d64;
  const size_t lanes = hn::Lanes(d32);
  const size_t step = lanes / 2;  // blocks per vector
  const size_t w = static_cast<size_t>(width);
  const size_t blocks = static_cast<size_t>(width / 2);
  const auto colour = hn::Set(d32, 0x00FFFFFFu);
  for (int32_t b = 0; b < height / 2; ++b) {
    uint32_t* row0 = pixels + 2 * static_cast<size_t>(b) * w;
    uint32_t* row1 = row0 + w;
    const bool ahead = b + 1 < height / 2;
    size_t c = 0;
    for (; c + step <= blocks; c += step) {
      // Each row pair starts two new streams, which the hardware does not fetch ahead on its own
      // for a frame larger than the caches: ask for the next pair's cache line (16 pixels) below
      // these blocks, once per line.
      if (ahead && c % 8 == 0) {
        hwy::Prefetch(row0 + 2 * w + 2 * c);
        hwy::Prefetch(row0 + 3 * w + 2 * c);
      }
      const auto a = hn::BitCast(d8, hn::LoadU(d32, row0 + 2 * c));
      const auto d = hn::BitCast(d8, hn::LoadU(d32, row1 + 2 * c));
      const auto s = hn::SaturatedAdd(a, d);
      const auto t = hn::SaturatedAdd(s, hn::BitCast(d8, hn::ShiftRight<32>(hn::BitCast(d64, s))));
      const auto out = hn::And(hn::DupEven(hn::BitCast(d32, t)), colour);
      hn::StoreU(out, d32, row0 + 2 * c);
      hn::StoreU(out, d32, row1 + 2 * c);
    }
    for (; c < blocks; ++c) {
      const uint32_t q[4] = {row0[2 * c], row0[2 * c + 1], row1[2 * c], row1[2 * c + 1]};
      uint32_t sum[3] = {0, 0, 0};
      for (uint32_t v : q) {
        for (int k = 0; k < 3; ++k) sum[k] += (v >> (8 * k)) & 0xFFu;
      }
      const uint32_t out =
          std::min(sum[0], 255u) | (std::min(sum[1], 255u) << 8) | (std::min(sum[2], 255u) << 16);
      row0[2 * c] = row0[2 * c + 1] = row1[2 * c] = row1[2 * c + 1] = out;
    }
  }
  return true;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_BIN_KERNELS_INL_H_
