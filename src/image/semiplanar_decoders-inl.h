// The vector body of the NV12 and NV21 decoders, compiled once per Highway target by
// semiplanar_decoders.cpp (foreach_target.h includes this file again for each target, hence the
// toggle guard instead of #pragma once). It gives the same bytes as the reference.
#if defined(ORVISTA_IMAGE_SEMIPLANAR_DECODERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_SEMIPLANAR_DECODERS_INL_H_
#undef ORVISTA_IMAGE_SEMIPLANAR_DECODERS_INL_H_
#else
#define ORVISTA_IMAGE_SEMIPLANAR_DECODERS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "image/kernel_tuning.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

// The BT.601 formula of YUVToRGBPixel, exactly, in 16-bit lanes. With C = Y - 16, D = U - 128,
// E = V - 128 the reference computes (298C + 409E + 128) >> 8 and so on; 298 = 256 + 42,
// 409 = 512 - 103, 208 = 256 - 48 and 516 = 512 + 4, and the multiples of 256 leave the floor
// division unchanged, so
//   R = Y + (2E - 16) + ((42Y + (-544 - 103E)) >> 8)
//   G = Y + (-E - 16) + ((42Y + (-544 - 100D + 48E)) >> 8)
//   B = Y + (2D - 16) + ((42Y + (-544 + 4D)) >> 8)
// with arithmetic shifts and every intermediate within -19400..29100; the sums are then clamped
// to 0..255 (see kClampBias). The chroma parts are computed once per pixel column for both rows of
// a pair. The clamp to 0..255 by saturation: the first part of each channel carries kClampBias =
// 32767 - 255, the channel's sum saturates at 32767 (255 after the bias) and an unsigned saturating
// subtraction takes the bias off, stopping at 0: two saturating adds and one subtraction instead
// of two adds, a minimum and a maximum.
constexpr int16_t kClampBias = 32767 - 255;

// The chroma parts of the three channels (returned through references: scalable vectors cannot
// be members of a struct).
template <class D16, class V16>
HWY_INLINE void ChromaTerms(D16 d16, V16 u, V16 v, V16& re, V16& rt, V16& ge, V16& gt, V16& be,
                            V16& bt) {
  const V16 k128 = hn::Set(d16, int16_t{128});
  const V16 kBiased16 = hn::Set(d16, static_cast<int16_t>(kClampBias - 16));
  const V16 k544 = hn::Set(d16, int16_t{-544});
  const V16 d = hn::Sub(u, k128);
  const V16 e = hn::Sub(v, k128);
  re = hn::Add(hn::Add(e, e), kBiased16);
  rt = hn::Sub(k544, hn::Mul(e, hn::Set(d16, int16_t{103})));
  ge = hn::Sub(kBiased16, e);
  gt = hn::Add(hn::Sub(k544, hn::Mul(d, hn::Set(d16, int16_t{100}))),
               hn::Mul(e, hn::Set(d16, int16_t{48})));
  be = hn::Add(hn::Add(d, d), kBiased16);
  bt = hn::Add(k544, hn::ShiftLeft<2>(d));
}

// One channel: clamp(Y + e + ((42Y + k) >> 8)), l = 42Y, e carrying kClampBias. The first
// saturating add is exact unless e + ((42Y + k) >> 8) exceeds 255, and then the channel does too
// (Y >= 0): 255 either way.
template <class D16, class V16>
HWY_INLINE V16 Channel(D16 d16, V16 y, V16 l, V16 e, V16 k) {
  const hn::RebindToUnsigned<D16> du16;
  const V16 biased = hn::SaturatedAdd(hn::SaturatedAdd(e, hn::ShiftRight<8>(hn::Add(l, k))), y);
  return hn::BitCast(d16, hn::SaturatedSub(hn::BitCast(du16, biased),
                                           hn::Set(du16, static_cast<uint16_t>(kClampBias))));
}

// Lane order. A step covers 8B pixels of a row, B the vector's 128-bit blocks, in one vector of
// 16-bit lanes. The pixels leave it through the in-block interleave of (blue | green << 8) with
// red, whose lower half goes to the first 4B pixels and upper half to the next 4B. So block b's
// lanes 0..3 hold pixels 4b..4b+3 and its lanes 4..7 pixels 4B+4b..4B+4b+3: groups of four pixels
// (one 64-bit lane of luma, two chroma pairs) are loaded in order and their 64-bit lanes permuted
// from (0, 1, .., 2B-1) to (0, B, 1, B+1, ..). With one block the order is already right.
template <bool kPermute, class D64, class V64, class I64>
HWY_INLINE V64 ToStepOrder(D64 /*d64*/, V64 v, I64 idx) {
  if constexpr (kPermute) {
    return hn::TableLookupLanes(v, idx);
  } else {
    (void)idx;
    return v;
  }
}

// Decodes pixels [0, done) of one or two rows sharing a chroma row and returns done, a whole
// number of steps (even); the caller finishes the rows with the reference. row1/out1 null: one
// row (the last of an odd height).
template <bool kSwapUV, bool kPermute, bool kStream>
HWY_INLINE size_t SemiPlanarRows(const uint8_t* row0, const uint8_t* row1, const uint8_t* uv,
                                 uint32_t* out0, uint32_t* out1, size_t w) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RebindToUnsigned<decltype(d16)> du16;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  const hn::Repartition<uint64_t, decltype(d16)> d64;
  const hn::Rebind<uint8_t, decltype(d16)> d8;   // one luma byte per 16-bit lane
  const hn::Rebind<uint16_t, decltype(d32)> dp;  // one chroma pair per 32-bit lane
  const hn::Repartition<uint8_t, decltype(dp)> dpb;
  const size_t step = hn::Lanes(d16);
  const size_t blocks = hn::Lanes(d64) / 2;
  alignas(64) uint64_t order[HWY_MAX_BYTES / 8] = {};
  for (size_t i = 0; i < hn::Lanes(d64); ++i) order[i] = i % 2 == 0 ? i / 2 : blocks + i / 2;
  const auto idx = hn::SetTableIndices(d64, order);

  const auto lowByte = hn::Set(d32, 0xFFu);
  const auto k42 = hn::Set(d16, int16_t{42});
  auto luma = [&](const uint8_t* row) {
    const auto y = hn::BitCast(d64, hn::PromoteTo(du16, hn::LoadU(d8, row)));
    return hn::BitCast(d16, ToStepOrder<kPermute>(d64, y, idx));
  };
  using V16 = decltype(hn::Zero(d16));
  V16 re = hn::Zero(d16), rt = re, ge = re, gt = re, be = re, bt = re;
  auto store = [&](V16 y, uint32_t* out) {
    const auto l = hn::Mul(y, k42);
    const auto r = hn::BitCast(du16, Channel(d16, y, l, re, rt));
    const auto g = hn::BitCast(du16, Channel(d16, y, l, ge, gt));
    const auto b = hn::BitCast(du16, Channel(d16, y, l, be, bt));
    const auto bg = hn::Or(b, hn::ShiftLeft<8>(g));
    if (kStream && reinterpret_cast<uintptr_t>(out) % (step * 2) == 0) {
      hn::Stream(hn::ZipLower(d32, bg, r), d32, out);
      hn::Stream(hn::ZipUpper(d32, bg, r), d32, out + step / 2);
    } else {
      hn::StoreU(hn::ZipLower(d32, bg, r), d32, out);
      hn::StoreU(hn::ZipUpper(d32, bg, r), d32, out + step / 2);
    }
  };

  // Streaming stores need whole aligned vectors: one ordinary step at pixel 0, then the steps
  // from the first aligned pixel (the overlap is written twice with the same bytes).
  size_t lead = 0;
  if (kStream && w >= 2 * step) {
    const auto address = reinterpret_cast<uintptr_t>(out0);
    lead = address % 4 == 0 ? ((0 - address) & (step * 2 - 1)) / 4 : 0;
    if (lead % 2 != 0 || lead >= step) lead = 0;
  }
  auto stepAt = [&](size_t x) HWY_ATTR {
    // Chroma pairs as bytes U V (NV12) or V U (NV21) in the low half of 32-bit lanes, then each
    // pair's two values spread to the two 16-bit lanes of its pixels.
    const auto pairs = hn::PromoteTo(d32, hn::BitCast(dp, hn::LoadU(dpb, uv + x)));
    const auto ordered = hn::BitCast(d32, ToStepOrder<kPermute>(d64, hn::BitCast(d64, pairs), idx));
    const auto first = hn::And(ordered, lowByte);
    const auto second = hn::ShiftRight<8>(ordered);
    const auto u32 = kSwapUV ? second : first;
    const auto v32 = kSwapUV ? first : second;
    const auto u = hn::BitCast(d16, hn::Or(u32, hn::ShiftLeft<16>(u32)));
    const auto v = hn::BitCast(d16, hn::Or(v32, hn::ShiftLeft<16>(v32)));
    ChromaTerms(d16, u, v, re, rt, ge, gt, be, bt);
    store(luma(row0 + x), out0 + x);
    if (row1 != nullptr) store(luma(row1 + x), out1 + x);
  };
  if (lead > 0) stepAt(0);
  const size_t end = lead + (w - lead) / step * step;
  for (size_t x = lead; x < end; x += step) stepAt(x);
  return end;
}

#endif  // HWY_TARGET != HWY_SCALAR

// The tail rule: the reference's pixel (YUVToRGBPixel's formula) in this target's own code, so
// the body never ends in a call built for another target.
HWY_INLINE uint32_t SemiPlanarPixel(int y, int u, int v) {
  auto clamp = [](int x) { return static_cast<uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x)); };
  const int c = y - 16, d = u - 128, e = v - 128;
  return (clamp((298 * c + 409 * e + 128) >> 8) << 16) |
         (clamp((298 * c - 100 * d - 208 * e + 128) >> 8) << 8) |
         clamp((298 * c + 516 * d + 128) >> 8);
}

template <bool kSwapUV>
HWY_INLINE void SemiPlanarTail(const uint8_t* row, const uint8_t* uv, uint32_t* out, size_t from,
                               size_t w) {
  for (size_t x = from; x < w; ++x) {
    const uint8_t* pair = uv + (x & ~size_t{1});
    out[x] = SemiPlanarPixel(row[x], kSwapUV ? pair[1] : pair[0], kSwapUV ? pair[0] : pair[1]);
  }
}

// The whole frame of w x h pixels (data holds NV12FrameBytes of it) into pixels.
template <bool kSwapUV>
HWY_INLINE void SemiPlanarFrame(const uint8_t* data, uint32_t* pixels, size_t w, size_t h) {
  const size_t chromaRow = 2 * ((w + 1) / 2);
  const uint8_t* chroma = data + w * h;
  // A frame larger than the caches goes one row at a time (three memory streams instead of
  // five, the chroma row read twice): at 4K that is 8% faster, on frames that fit, 25% slower.
  const bool rowByRow = w * h * 4 > kDecoderRowByRowBytes;
  const size_t rowStep = rowByRow ? 1 : 2;
  for (size_t y = 0; y < h; y += rowStep) {
    const uint8_t* row0 = data + y * w;
    const uint8_t* row1 = !rowByRow && y + 1 < h ? row0 + w : nullptr;
    const uint8_t* uv = chroma + (y / 2) * chromaRow;
    uint32_t* out0 = pixels + y * w;
    uint32_t* out1 = row1 != nullptr ? out0 + w : nullptr;
    size_t done = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint64_t> d64;
    if (rowByRow) {
      done = hn::Lanes(d64) > 2
                 ? SemiPlanarRows<kSwapUV, true, true>(row0, row1, uv, out0, out1, w)
                 : SemiPlanarRows<kSwapUV, false, true>(row0, row1, uv, out0, out1, w);
    } else {
      done = hn::Lanes(d64) > 2
                 ? SemiPlanarRows<kSwapUV, true, false>(row0, row1, uv, out0, out1, w)
                 : SemiPlanarRows<kSwapUV, false, false>(row0, row1, uv, out0, out1, w);
    }
#endif
    SemiPlanarTail<kSwapUV>(row0, uv, out0, done, w);
    if (row1 != nullptr) SemiPlanarTail<kSwapUV>(row1, uv, out1, done, w);
  }
  if (rowByRow) hwy::FlushStream();
}

inline void NV12Frame(const uint8_t* data, uint32_t* pixels, size_t w, size_t h) {
  SemiPlanarFrame<false>(data, pixels, w, h);
}

inline void NV21Frame(const uint8_t* data, uint32_t* pixels, size_t w, size_t h) {
  SemiPlanarFrame<true>(data, pixels, w, h);
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_SEMIPLANAR_DECODERS_INL_H_
