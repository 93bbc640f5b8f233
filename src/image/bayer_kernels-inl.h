// The vector bodies of the Bayer decoder, compiled once per Highway target by bayer_kernels.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Give the same bytes as DebayerBilinear_C and ScaleSamples16_C.
#if defined(ORVISTA_IMAGE_BAYER_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_BAYER_KERNELS_INL_H_
#undef ORVISTA_IMAGE_BAYER_KERNELS_INL_H_
#else
#define ORVISTA_IMAGE_BAYER_KERNELS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "image/bayer_rule.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Converts words [0, done) of src (little-endian, 2 bytes each) to bytes and returns done: whole
// vectors only, the caller converts the rest. Words are loaded as bytes and reinterpreted, so src
// needs no alignment (every Highway target is little-endian).
inline size_t ScaleSamples16Vectors(const uint8_t* src, size_t count, uint32_t shift,
                                    uint8_t* dst) {
#if HWY_TARGET == HWY_SCALAR
  (void)src;
  (void)count;
  (void)shift;
  (void)dst;
  return 0;
#else
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint16_t, decltype(d8)> d16;
  const hn::Repartition<int16_t, decltype(d8)> di16;
  const hn::Rebind<uint8_t, decltype(d16)> dHalf;
  const size_t lanes = hn::Lanes(d16);
  const int bits = static_cast<int>(shift > 8 ? 8 : shift);
  const auto max = hn::Set(d16, uint16_t{255});
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto v = hn::BitCast(d16, hn::LoadU(d8, src + 2 * i));
    const auto m = hn::Min(hn::ShiftRightSame(v, bits), max);
    hn::StoreU(hn::DemoteTo(dHalf, hn::BitCast(di16, m)), dHalf, dst + i);
  }
  return i;
#endif
}

// (a + b + c + d + 2) >> 2 in byte lanes, from ab = mean(a, b) and cd = mean(c, d) rounded up:
// with A = ab + cd, the sum is 2A less the two rounding bits, so the result is mean(ab, cd) less
// one exactly when A is odd and either pair had a rounding bit.
template <class D, class V>
HWY_INLINE V Mean4Bytes(D d, V a, V b, V c, V e) {
  const V ab = hn::AverageRound(a, b), ce = hn::AverageRound(c, e);
  const V fix = hn::And(hn::And(hn::Xor(ab, ce), hn::Or(hn::Xor(a, b), hn::Xor(c, e))),
                        hn::Set(d, uint8_t{1}));
  return hn::Sub(hn::AverageRound(ab, ce), fix);
}

// Bilinear pixels [1, done) of one row of w samples, with its rows above and below (mirrored by
// the caller); returns done, and the caller takes pixel 0 and [done, w) by the rule. Each vector
// reads one sample left and right of its own, so the last vector ends before column w - 1; rows
// narrower than a vector and two columns are left to the rule.
inline size_t BilinearRowVectors(const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                 size_t w, bool red, uint32_t parity, uint32_t* out) {
#if HWY_TARGET == HWY_SCALAR
  (void)up;
  (void)mid;
  (void)down;
  (void)w;
  (void)red;
  (void)parity;
  (void)out;
  return 1;
#else
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  // Lane i is column x + i with x odd (lanes is even): non-green where (1 + i) % 2 == parity.
  const auto siteBit = hn::And(hn::Iota(d, 0), hn::Set(d, uint8_t{1}));
  const auto own = hn::Eq(siteBit, hn::Set(d, static_cast<uint8_t>(parity == 0 ? 1 : 0)));
  const auto zero = hn::Zero(d);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
  auto step = [&](size_t x, decltype(own) isOwn) {
    const auto c = hn::LoadU(d, mid + x);
    const auto l = hn::LoadU(d, mid + x - 1), r = hn::LoadU(d, mid + x + 1);
    const auto u = hn::LoadU(d, up + x), dn = hn::LoadU(d, down + x);
    const auto across = hn::AverageRound(l, r), upDown = hn::AverageRound(u, dn);
    const auto sides = Mean4Bytes(d, l, r, u, dn);
    const auto diagonals = Mean4Bytes(d, hn::LoadU(d, up + x - 1), hn::LoadU(d, up + x + 1),
                                      hn::LoadU(d, down + x - 1), hn::LoadU(d, down + x + 1));
    const auto rowColour = hn::IfThenElse(isOwn, c, across);
    const auto green = hn::IfThenElse(isOwn, sides, c);
    const auto otherColour = hn::IfThenElse(isOwn, diagonals, upDown);
    if (red) {
      hn::StoreInterleaved4(otherColour, green, rowColour, zero, d, bytes + 4 * x);
    } else {
      hn::StoreInterleaved4(rowColour, green, otherColour, zero, d, bytes + 4 * x);
    }
  };
  if (w < lanes + 2) return 1;
  // One step at column 1, then steps whose stores start on a cache line (the frame's rows start
  // anywhere within one), overlapping the first (the same bytes again); lane 0 of a step at an
  // even column is a site of the other kind.
  step(1, own);
  const size_t misaligned = reinterpret_cast<uintptr_t>(bytes + 4) % 64;
  size_t x = 1 + (misaligned % 4 == 0 ? (64 - misaligned) % 64 / 4 : 0);
  const auto ownHere = x % 2 == 1 ? own : hn::Not(own);
  for (; x + lanes + 1 <= w; x += lanes) step(x, ownHere);
  // The last columns by one more step ending at column w - 2, overlapping the one before.
  const size_t last = w - 1 - lanes;
  if (x < w - 1) step(last, last % 2 == 1 ? own : hn::Not(own));
  return w - 1;
#endif
}

// The whole frame: rows walked top to bottom, the mirrored rows above and below each; 16-bit
// frames converted a row ahead into a ring of three rows (row k in slot k % 3), so each sample
// is converted once. Borders and tails take the rule here, in this target's code.
inline void DebayerBilinearFrame(const uint8_t* data, size_t w, size_t h, uint8_t layout,
                                 bool sixteen, uint32_t shift, uint8_t* ring, uint32_t* out) {
  size_t converted = 0;
  auto row = [&](size_t y) -> const uint8_t* {
    return sixteen ? ring + (y % 3) * w : data + y * w;
  };
  for (size_t y = 0; y < h; ++y) {
    if (sixteen) {
      const size_t need = y + 1 < h ? y + 1 : y;
      for (; converted <= need; ++converted) {
        const uint8_t* src = data + 2 * converted * w;
        uint8_t* dst = ring + (converted % 3) * w;
        const size_t done = ScaleSamples16Vectors(src, w, shift, dst);
        for (size_t i = done; i < w; ++i) dst[i] = bayer::Scale16(src + 2 * i, shift);
      }
    }
    const auto yi = static_cast<ptrdiff_t>(y);
    const uint8_t* up = row(bayer::Mirror(yi - 1, h));
    const uint8_t* mid = row(y);
    const uint8_t* down = row(bayer::Mirror(yi + 1, h));
    const bool red = bayer::RowIsRed(layout, y);
    const uint32_t parity = bayer::RowParity(layout, y);
    uint32_t* dst = out + y * w;
    dst[0] = bayer::BilinearPixel(up, mid, down, w, red, parity, 0);
    const size_t done = BilinearRowVectors(up, mid, down, w, red, parity, dst);
    for (size_t x = done; x < w; ++x)
      dst[x] = bayer::BilinearPixel(up, mid, down, w, red, parity, x);
  }
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_BAYER_KERNELS_INL_H_
