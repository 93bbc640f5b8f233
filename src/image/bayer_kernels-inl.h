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
#include "image/hwy_ops-inl.h"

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
  const V ab = RoundedMean(a, b), ce = RoundedMean(c, e);
  const V fix = hn::And(hn::And(hn::Xor(ab, ce), hn::Or(hn::Xor(a, b), hn::Xor(c, e))),
                        hn::Set(d, uint8_t{1}));
  return hn::Sub(RoundedMean(ab, ce), fix);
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
    const auto across = RoundedMean(l, r), upDown = RoundedMean(u, dn);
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

// ---- Edge-aware -------------------------------------------------------------------------------
//
// One pixel per 16-bit lane (the reference's sums need up to 12 bits and a sign); the clamp to
// 0..255 is the saturating narrowing to bytes at the store.

// Edge-aware green of columns [2, w - 2) of one row (rows two up to two down mirrored by the
// caller), the vectors' last one overlapping the one before; false where the row is too narrow
// (the caller takes every column by the rule).
inline bool EdgeAwareGreenRowVectors(const uint8_t* upUp, const uint8_t* up, const uint8_t* mid,
                                     const uint8_t* down, const uint8_t* downDown, size_t w,
                                     uint32_t parity, uint8_t* green) {
#if HWY_TARGET == HWY_SCALAR
  (void)upUp;
  (void)up;
  (void)mid;
  (void)down;
  (void)downDown;
  (void)w;
  (void)parity;
  (void)green;
  return false;
#else
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  if (w < lanes + 4) return false;
  // Lane i is column x + i: a red or blue site where (x + i) % 2 == parity.
  const auto laneBit = hn::And(hn::Iota(d, 0), hn::Set(d, int16_t{1}));
  const auto siteAtEven = hn::Eq(laneBit, hn::Set(d, static_cast<int16_t>(parity)));
  const auto two = hn::Set(d, int16_t{2});
  auto load = [&](const uint8_t* p) { return hn::PromoteTo(d, hn::LoadU(d8, p)); };
  auto step = [&](size_t x) {
    const auto c = load(mid + x);
    const auto l = load(mid + x - 1), r = load(mid + x + 1);
    const auto ll = load(mid + x - 2), rr = load(mid + x + 2);
    const auto u = load(up + x), dn = load(down + x);
    const auto uu = load(upUp + x), dd = load(downDown + x);
    const auto c2 = hn::Add(c, c);
    const auto curveH = hn::Sub(c2, hn::Add(ll, rr)), curveV = hn::Sub(c2, hn::Add(uu, dd));
    const auto gradH = hn::Add(hn::Abs(hn::Sub(l, r)), hn::Abs(curveH));
    const auto gradV = hn::Add(hn::Abs(hn::Sub(u, dn)), hn::Abs(curveV));
    const auto estH = hn::Add(hn::ShiftLeft<1>(hn::Add(l, r)), curveH);
    const auto estV = hn::Add(hn::ShiftLeft<1>(hn::Add(u, dn)), curveV);
    const auto along = hn::IfThenElse(hn::Lt(gradH, gradV), hn::ShiftRight<2>(hn::Add(estH, two)),
                                      hn::ShiftRight<2>(hn::Add(estV, two)));
    const auto tie = hn::ShiftRight<3>(hn::Add(hn::Add(estH, estV), hn::Add(two, two)));
    const auto g = hn::IfThenElse(hn::Eq(gradH, gradV), tie, along);
    const auto site = x % 2 == 0 ? siteAtEven : hn::Not(siteAtEven);
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(site, g, c)), d8, green + x);
  };
  size_t x = 2;
  for (; x + lanes + 2 <= w; x += lanes) step(x);
  if (x < w - 2) step(w - 2 - lanes);
  return true;
#endif
}

// Edge-aware pixels of columns [1, w - 1) of one row from the samples and greens of the row and
// those above and below (mirrored by the caller); false where the row is too narrow.
inline bool EdgeAwareRowVectors(const uint8_t* sUp, const uint8_t* s, const uint8_t* sDown,
                                const uint8_t* gUp, const uint8_t* g, const uint8_t* gDown,
                                size_t w, bool red, uint32_t parity, uint32_t* out) {
#if HWY_TARGET == HWY_SCALAR
  (void)sUp;
  (void)s;
  (void)sDown;
  (void)gUp;
  (void)g;
  (void)gDown;
  (void)w;
  (void)red;
  (void)parity;
  (void)out;
  return false;
#else
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  if (w < lanes + 2) return false;
  const auto laneBit = hn::And(hn::Iota(d, 0), hn::Set(d, int16_t{1}));
  const auto siteAtEven = hn::Eq(laneBit, hn::Set(d, static_cast<int16_t>(parity)));
  const auto one = hn::Set(d, int16_t{1}), two = hn::Set(d, int16_t{2});
  const auto zero8 = hn::Zero(d8);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
  auto load = [&](const uint8_t* p) { return hn::PromoteTo(d, hn::LoadU(d8, p)); };
  // The colour difference (sample - green) at column x of a row.
  auto diff = [&](const uint8_t* sr, const uint8_t* gr, size_t x) {
    return hn::Sub(load(sr + x), load(gr + x));
  };
  auto step = [&](size_t x) {
    const auto gc = load(g + x);
    const auto diagonals = hn::Add(hn::Add(diff(sUp, gUp, x - 1), diff(sUp, gUp, x + 1)),
                                   hn::Add(diff(sDown, gDown, x - 1), diff(sDown, gDown, x + 1)));
    const auto across = hn::Add(diff(s, g, x - 1), diff(s, g, x + 1));
    const auto upDown = hn::Add(diff(sUp, gUp, x), diff(sDown, gDown, x));
    const auto site = x % 2 == 0 ? siteAtEven : hn::Not(siteAtEven);
    const auto own =
        hn::IfThenElse(site, load(s + x), hn::Add(gc, hn::ShiftRight<1>(hn::Add(across, one))));
    const auto other = hn::Add(gc, hn::IfThenElse(site, hn::ShiftRight<2>(hn::Add(diagonals, two)),
                                                  hn::ShiftRight<1>(hn::Add(upDown, one))));
    const auto own8 = hn::DemoteTo(d8, own), other8 = hn::DemoteTo(d8, other);
    const auto g8 = hn::DemoteTo(d8, gc);
    if (red) {
      hn::StoreInterleaved4(other8, g8, own8, zero8, d8, bytes + 4 * x);
    } else {
      hn::StoreInterleaved4(own8, g8, other8, zero8, d8, bytes + 4 * x);
    }
  };
  size_t x = 1;
  for (; x + lanes + 1 <= w; x += lanes) step(x);
  if (x < w - 1) step(w - 1 - lanes);
  return true;
#endif
}

// The whole edge-aware frame from a byte mosaic: the greens of each row made one row ahead into
// a ring of three rows (row k in slot k % 3), so the colours of row y find the greens of rows
// y - 1, y and y + 1 (mirrored) there. Borders and narrow rows take the rule here, in this
// target's code.
inline void DebayerEdgeAwareFrame(const uint8_t* data, size_t w, size_t h, uint8_t layout,
                                  uint8_t* ring, uint32_t* out) {
  auto row = [&](ptrdiff_t y) { return data + bayer::Mirror(y, h) * w; };
  auto greens = [&](ptrdiff_t y) { return ring + (bayer::Mirror(y, h) % 3) * w; };
  size_t made = 0;  // green rows [0, made) are made
  for (size_t y = 0; y < h; ++y) {
    for (const size_t need = y + 1 < h ? y + 1 : y; made <= need; ++made) {
      const auto k = static_cast<ptrdiff_t>(made);
      const uint8_t *upUp = row(k - 2), *up = row(k - 1), *mid = row(k), *down = row(k + 1),
                    *downDown = row(k + 2);
      const uint32_t parity = bayer::RowParity(layout, made);
      uint8_t* green = ring + (made % 3) * w;
      const bool vectors =
          EdgeAwareGreenRowVectors(upUp, up, mid, down, downDown, w, parity, green);
      for (size_t x = 0; x < w; x = vectors && x == 1 && w > 4 ? w - 2 : x + 1)
        green[x] = bayer::EdgeAwareGreenPixel(upUp, up, mid, down, downDown, w, parity, x);
    }
    const auto yi = static_cast<ptrdiff_t>(y);
    const uint8_t *sUp = row(yi - 1), *s = row(yi), *sDown = row(yi + 1);
    const uint8_t *gUp = greens(yi - 1), *g = greens(yi), *gDown = greens(yi + 1);
    const bool red = bayer::RowIsRed(layout, y);
    const uint32_t parity = bayer::RowParity(layout, y);
    uint32_t* dst = out + y * w;
    const bool vectors = EdgeAwareRowVectors(sUp, s, sDown, gUp, g, gDown, w, red, parity, dst);
    for (size_t x = 0; x < w; x = vectors && x == 0 && w > 2 ? w - 1 : x + 1)
      dst[x] = bayer::EdgeAwarePixel(sUp, s, sDown, gUp, g, gDown, w, red, parity, x);
  }
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_BAYER_KERNELS_INL_H_
