// The vector bodies of the YUV and BGR24 decoders, compiled once per Highway target by
// decoder_kernels.cpp (foreach_target.h includes this file again for each target, hence the
// toggle guard instead of #pragma once). Give the same bytes as the references in
// frame_decoders.cpp.
#if defined(ORVISTA_IMAGE_DECODER_KERNELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_DECODER_KERNELS_INL_H_
#undef ORVISTA_IMAGE_DECODER_KERNELS_INL_H_
#else
#define ORVISTA_IMAGE_DECODER_KERNELS_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "image/kernel_tuning.h"
#include "image/yuv_rule.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Highway's one-lane scalar target has no pixel pairs in a vector: there every entry returns
// false (or 0 pixels done) and the references do all the work.
#if HWY_TARGET != HWY_SCALAR

// One 16-bit lane per pixel (or pixel pair), and the bytes that fill those lanes.
using D16 = hn::ScalableTag<int16_t>;
using DU16 = hn::RebindToUnsigned<D16>;
using DByte = hn::Rebind<uint8_t, D16>;
using V16 = hn::Vec<D16>;

// ---- YUV to RGB in 16-bit lanes -----------------------------------------------------------------
//
// The reference formula splits exactly into 16-bit arithmetic: 298 = 256 + 42, 409 = 512 - 103,
// 208 = 256 - 48 and 516 = 512 + 4, and the multiples of 256 leave the floor division by 256
// unchanged, so with C = Y - 16, D = U - 128, E = V - 128
//   R = C + 2E + ((42C - 103E + 128) >> 8)
//   G = C - E + ((42C - 100D + 48E + 128) >> 8)
//   B = C + 2D + ((42C + 4D + 128) >> 8)
// with arithmetic shifts, every intermediate within -19400..29100 (frame_decoders_test checks
// all 2^24 inputs). The chroma parts, with the luma offset folded in (2E - 16, 128 - 672 - 103E,
// ...), are computed once per pixel pair (once per two rows for I420); each channel is then
// Y + part1 + ((42Y + part2) >> 8), clamped to 0..255.

// A multiplier the optimiser must not see as a constant: it turns a 16-bit multiply by 42, 48,
// 100 or 103 into a chain of three to five shifts and adds, which made YUY2 at 1080p take 2.0
// times the old routine. An empty asm statement that claims to change the register hides it.
HWY_INLINE V16 Multiplier(D16 d, int16_t k) {
  V16 v = hn::Set(d, k);
// GCC only: Clang's inline assembler does not take vector operands tied this way.
#if HWY_COMPILER_GCC_ACTUAL && HWY_ARCH_X86
  __asm__("" : "+v"(v.raw));
#elif HWY_COMPILER_GCC_ACTUAL && HWY_TARGET == HWY_NEON
  __asm__("" : "+w"(v.raw));
#endif
  return v;
}

// The clamp to 0..255 by saturation: a channel's first part carries kClampBias = 32767 - 255, its
// sum saturates at 32767 (255 after the bias) and the bias is taken off by an unsigned saturating
// subtraction, which stops at 0. Two saturating adds and that subtraction replace two plain adds,
// a minimum and a maximum (YUY2 at AVX3 took 1.26 times the old routine with them).
constexpr int16_t kClampBias = 32767 - 255;

// From U and V (0..255) directly, the offsets folded: RE = 2V - 272, RT = 12640 - 103V,
// GE = 112 - V, GT = 6112 - 100U + 48V, BE = 2U - 272, BT = 4U - 1056; RE, GE and BE carry
// kClampBias (at most 32750).
// (Given back through references: SVE vectors cannot be members of a struct.)
HWY_INLINE void ChromaTerms(D16 d, V16 u, V16 v, V16& re, V16& rt, V16& ge, V16& gt, V16& be,
                            V16& bt) {
  const V16 k272 = hn::Set(d, static_cast<int16_t>(kClampBias - 272));
  re = hn::Add(hn::Add(v, v), k272);
  rt = hn::Sub(hn::Set(d, 12640), hn::Mul(v, Multiplier(d, 103)));
  ge = hn::Sub(hn::Set(d, static_cast<int16_t>(kClampBias + 112)), v);
  gt = hn::Add(hn::Sub(hn::Set(d, 6112), hn::Mul(u, Multiplier(d, 100))),
               hn::Mul(v, Multiplier(d, 48)));
  be = hn::Add(hn::Add(u, u), k272);
  bt = hn::Sub(hn::ShiftLeft<2>(u), hn::Set(d, 1056));
}

// One channel: Y + e + ((42Y + k) >> 8) clamped to 0..255, with l = 42Y and e carrying
// kClampBias. The first saturating add is exact unless e + ((42Y + k) >> 8) exceeds 255, and then
// the channel does too (Y >= 0), so the result is 255 either way.
HWY_INLINE V16 Channel(D16 d, V16 y, V16 l, V16 e, V16 k) {
  const DU16 du;
  const V16 biased = hn::SaturatedAdd(hn::SaturatedAdd(e, hn::ShiftRight<8>(hn::Add(l, k))), y);
  return hn::BitCast(d,
                     hn::SaturatedSub(hn::BitCast(du, biased), hn::Set(du, uint16_t{kClampBias})));
}

// The pixel of luma y as two 16-bit lanes: blue | green << 8 and red (byte 3 still 0).
// The chroma parts are computed here from u and v; where two rows share them (I420) the
// compiler computes them once.
HWY_INLINE void PixelHalves(D16 d, V16 y, V16 u, V16 v, V16& bg, V16& r) {
  V16 re, rt, ge, gt, be, bt;
  ChromaTerms(d, u, v, re, rt, ge, gt, be, bt);
  const V16 l = hn::Mul(y, Multiplier(d, 42));
  r = Channel(d, y, l, re, rt);
  bg = hn::Or(Channel(d, y, l, be, bt), hn::ShiftLeft<8>(Channel(d, y, l, ge, gt)));
}

// Stores the pixels of one vector (lane i is pixel i: its luma and chroma parts) at out; byte 3
// written 0, or kept from what out held.
template <bool kKeep>
HWY_INLINE void StorePixels(D16 d, V16 y, V16 u, V16 v, uint32_t* out) {
  const DU16 du;
  V16 bg, r;
  PixelHalves(d, y, u, v, bg, r);
  auto* words = reinterpret_cast<uint16_t*>(out);
  auto red = hn::BitCast(du, r);
  if constexpr (kKeep) {
    hn::Vec<DU16> oldBG, oldRX;
    hn::LoadInterleaved2(du, words, oldBG, oldRX);
    red = hn::Or(red, hn::And(oldRX, hn::Set(du, uint16_t{0xFF00})));
  }
  hn::StoreInterleaved2(hn::BitCast(du, bg), red, du, words);
}

// The low 16 bits of each 32-bit lane copied into both halves: one chroma sample per pixel pair
// becomes one per pixel.
template <class V32>
HWY_INLINE V16 PerPixel(D16 d, V32 pairs) {
  return hn::BitCast(d, hn::Or(pairs, hn::ShiftLeft<16>(pairs)));
}

// The first vector step, in pixels (a multiple of unit), from which the stores start on a cache
// line, after one unaligned step at 0 of `step` pixels (0: no such step is needed). Frames are
// 16-byte aligned and their rows start anywhere; without this every 64-byte store of a wide
// target would straddle two cache lines.
HWY_INLINE size_t AlignedFrom(const uint32_t* dst, size_t step, size_t unit) {
  const auto address = reinterpret_cast<uintptr_t>(dst);
  if (address % 4 != 0) return step;
  const size_t lead = (64 - address % 64) % 64 / 4;
  return lead % unit == 0 && lead <= step ? lead : step;
}

// The positions of the vector steps over [0, count) in steps of `lanes` (count >= lanes): one at
// 0, then the aligned ones from `from` (at most `lanes`), the last one ending at count,
// overlapping the one before. The decoders only write their output, so an overlap writes the
// same bytes again. Used as `TStepWalk s(...); do { step(s.K); } while (s.Next());`, with the
// step an always-inlined function (a lambda called from a helper stayed a call per step).
struct TStepWalk {
  size_t K = 0, Count, Lanes, From;
  TStepWalk(size_t count, size_t lanes, size_t from) : Count(count), Lanes(lanes), From(from) {}
  bool Next() {
    if (K + Lanes >= Count) return false;
    K = K == 0 && From != 0 ? From : K + Lanes;
    if (K + Lanes > Count) K = Count - Lanes;
    return true;
  }
};

#endif  // HWY_TARGET != HWY_SCALAR

// In place: pixels [0, done) of (Y, U, V) in bytes (2, 1, 0) converted, byte 3 kept; whole
// vectors only (an overlap would convert twice), the caller converts the rest.
inline size_t ConvertYUVVectors(uint32_t* pixels, size_t count) {
#if HWY_TARGET == HWY_SCALAR
  (void)pixels;
  (void)count;
  return 0;
#else
  const D16 d;
  const DU16 du;
  const DByte d8;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::Vec<DByte> v, u, y, x;
    hn::LoadInterleaved4(d8, reinterpret_cast<const uint8_t*>(pixels + i), v, u, y, x);
    V16 bg, r;
    PixelHalves(d, hn::PromoteTo(d, y), hn::PromoteTo(d, u), hn::PromoteTo(d, v), bg, r);
    const auto rx = hn::Or(hn::BitCast(du, r), hn::ShiftLeft<8>(hn::PromoteTo(du, x)));
    hn::StoreInterleaved2(hn::BitCast(du, bg), rx, du, reinterpret_cast<uint16_t*>(pixels + i));
  }
  return i;
#endif
}

// YUY2: `pairs` pixel pairs (four bytes Y0 U Y1 V each) into dst; false where the caller decodes
// them. An odd last pixel is the caller's. The bytes are read as 16-bit lanes, one per pixel:
// the low byte is its luma, and U and V are spread to both pixels of their pair by byte lookups
// within each 16-byte block.
template <bool kKeep>
HWY_INLINE bool YUY2PairsAs(const uint8_t* src, uint32_t* dst, size_t pairs) {
#if HWY_TARGET == HWY_SCALAR
  (void)src;
  (void)dst;
  (void)pairs;
  return false;
#else
  const D16 d;
  const DU16 du;
  const hn::Repartition<uint8_t, D16> d8;
  const size_t lanes = hn::Lanes(d);  // pixels per step
  const size_t count = 2 * pairs;
  if (count < lanes) return false;
  // Per 16-byte block (8 pixels): the byte of each pixel's U and V into its 16-bit lane (an index
  // with the top bit set gives 0).
  alignas(16) static constexpr uint8_t kU[16] = {1, 128, 1, 128, 5,  128, 5,  128,
                                                 9, 128, 9, 128, 13, 128, 13, 128};
  alignas(16) static constexpr uint8_t kV[16] = {3,  128, 3,  128, 7,  128, 7,  128,
                                                 11, 128, 11, 128, 15, 128, 15, 128};
  const auto spreadU = hn::LoadDup128(d8, kU), spreadV = hn::LoadDup128(d8, kV);
  const auto lowByte = hn::Set(du, uint16_t{0x00FF});
  TStepWalk s(count, lanes, AlignedFrom(dst, lanes, 2));
  do {
    const auto bytes = hn::LoadU(d8, src + 2 * s.K);
    StorePixels<kKeep>(d, hn::BitCast(d, hn::And(hn::BitCast(du, bytes), lowByte)),
                       hn::BitCast(d, hn::TableLookupBytesOr0(bytes, spreadU)),
                       hn::BitCast(d, hn::TableLookupBytesOr0(bytes, spreadV)), dst + s.K);
  } while (s.Next());
  return true;
#endif
}

inline bool DecodeYUY2Vectors(const uint8_t* src, uint32_t* dst, size_t pairs, bool keep) {
  return keep ? YUY2PairsAs<true>(src, dst, pairs) : YUY2PairsAs<false>(src, dst, pairs);
}

// I420: the whole frame (w and h even, data holding it), row pair by row pair, the chroma parts
// of each vector shared by both rows. Rows narrower than a vector take the rule here, in this
// target's code.
template <bool kKeep>
HWY_INLINE bool I420FrameAs(const uint8_t* data, size_t w, size_t h, uint32_t* out) {
#if HWY_TARGET == HWY_SCALAR
  (void)data;
  (void)w;
  (void)h;
  (void)out;
  return false;
#else
  const D16 d;
  const DByte d8;
  const hn::Repartition<uint32_t, D16> d32;
  const hn::Rebind<uint8_t, decltype(d32)> dQuarter;  // one chroma byte per 32-bit lane
  const size_t lanes = hn::Lanes(d);                  // pixels per step
  const size_t n = w * h, pairs = w / 2;
  // Width-specific (BM_I420_vs_before at AVX3): with 512-bit vectors a frame of more than
  // kDecoderRowByRowBytes of output goes one row after the other, each computing the chroma parts
  // again, as the old AVX-512 routine did: fewer memory streams at once, 0.99-1.01 of the old
  // routine at 4K against 1.24-1.33 for both rows together; smaller frames go by row pairs (1080p
  // 0.98 against 1.11-1.15 row by row). Below AVX3 row pairs are faster (AVX2 at 1080p
  // 1.07-1.21 against 1.44).
  const bool rowByRow =
      (HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL) && 4 * n > kDecoderRowByRowBytes;
  const hn::RebindToUnsigned<D16> du;
  for (size_t cy = 0; cy < h / 2; ++cy) {
    const uint8_t* y0 = data + 2 * cy * w;
    const uint8_t* y1 = y0 + w;
    const uint8_t* u = data + n + cy * pairs;
    const uint8_t* v = data + n + n / 4 + cy * pairs;
    uint32_t* row0 = out + 2 * cy * w;
    uint32_t* row1 = row0 + w;
    if (w < lanes) {
      for (size_t x = 0; x < w; ++x) {
        const int cu = u[x / 2], cv = v[x / 2];
        yuv::Store(row0[x], yuv::ToRGB(y0[x], cu, cv), kKeep);
        yuv::Store(row1[x], yuv::ToRGB(y1[x], cu, cv), kKeep);
      }
      continue;
    }
    if (rowByRow) {
      for (int row = 0; row < 2; ++row) {
        const uint8_t* luma = row == 0 ? y0 : y1;
        uint32_t* dst = row == 0 ? row0 : row1;
        TStepWalk s(w, lanes, AlignedFrom(dst, lanes, 2));
        do {
          const size_t x = s.K;
          const V16 cu = PerPixel(d, hn::PromoteTo(d32, hn::LoadU(dQuarter, u + x / 2)));
          const V16 cv = PerPixel(d, hn::PromoteTo(d32, hn::LoadU(dQuarter, v + x / 2)));
          StorePixels<kKeep>(d, hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, luma + x))), cu, cv,
                             dst + x);
        } while (s.Next());
      }
      continue;
    }
    // The next row pair's luma is fetched ahead: the pair's rows start new memory streams, which
    // the hardware does not fetch ahead on its own (a 4K frame took 1.35 times the old routine).
    const bool ahead = cy + 1 < h / 2;
    TStepWalk s(w, lanes, AlignedFrom(row0, lanes, 2));
    do {
      const size_t x = s.K;
      if (ahead) {
        hwy::Prefetch(y0 + 2 * w + x);
        hwy::Prefetch(y0 + 3 * w + x);
      }
      const V16 cu = PerPixel(d, hn::PromoteTo(d32, hn::LoadU(dQuarter, u + x / 2)));
      const V16 cv = PerPixel(d, hn::PromoteTo(d32, hn::LoadU(dQuarter, v + x / 2)));
      StorePixels<kKeep>(d, hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, y0 + x))), cu, cv,
                         row0 + x);
      StorePixels<kKeep>(d, hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, y1 + x))), cu, cv,
                         row1 + x);
    } while (s.Next());
  }
  return true;
#endif
}

inline bool DecodeI420Vectors(const uint8_t* data, size_t w, size_t h, uint32_t* out, bool keep) {
  return keep ? I420FrameAs<true>(data, w, h, out) : I420FrameAs<false>(data, w, h, out);
}

// ---- BGR24 --------------------------------------------------------------------------------------

// The whole bottom-up frame (the last source row becomes the top row): three interleaved byte
// planes in, four out. Rows narrower than a vector take the rule here.
template <bool kKeep>
HWY_INLINE bool BGR24FrameAs(const uint8_t* data, size_t w, size_t h, uint32_t* out) {
#if HWY_TARGET == HWY_SCALAR
  (void)data;
  (void)w;
  (void)h;
  (void)out;
  return false;
#else
  const hn::ScalableTag<uint8_t> d8;
  const size_t lanes = hn::Lanes(d8);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = data + (h - 1 - y) * w * 3;
    uint32_t* row = out + y * w;
    if (w < lanes) {
      for (size_t x = 0; x < w; ++x) {
        const uint32_t colour = static_cast<uint32_t>(src[3 * x]) |
                                (static_cast<uint32_t>(src[3 * x + 1]) << 8) |
                                (static_cast<uint32_t>(src[3 * x + 2]) << 16);
        yuv::Store(row[x], colour, kKeep);
      }
      continue;
    }
#if HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SSE4
    // The one width-specific part of the decoders (BM_BGR24_vs_before at the SSSE3 level, 1080p):
    // on 128-bit x86 vectors one byte shuffle of a 16-byte load makes four pixels, 0.9-1.0 times
    // the old SSSE3 routine, where the three-plane load and four-plane store took 1.8. Each load
    // reads 4 bytes past the 12 it uses, so the last 2 to 5 pixels of a row take the rule.
    if (w >= 6) {
      const hn::Full128<uint8_t> dq;
      const hn::Full128<uint32_t> dp;
      alignas(16) static constexpr uint8_t kSpread[16] = {0, 1, 2, 128, 3, 4,  5,  128,
                                                          6, 7, 8, 128, 9, 10, 11, 128};
      const auto spread = hn::Load(dq, kSpread);
      size_t x = 0;
      for (; x + 4 + 2 <= w; x += 4) {
        auto p = hn::BitCast(dp, hn::TableLookupBytesOr0(hn::LoadU(dq, src + 3 * x), spread));
        if constexpr (kKeep) {
          p = hn::Or(p, hn::And(hn::LoadU(dp, row + x), hn::Set(dp, 0xFF000000u)));
        }
        hn::StoreU(p, dp, row + x);
      }
      for (; x < w; ++x) {
        const uint32_t colour = static_cast<uint32_t>(src[3 * x]) |
                                (static_cast<uint32_t>(src[3 * x + 1]) << 8) |
                                (static_cast<uint32_t>(src[3 * x + 2]) << 16);
        yuv::Store(row[x], colour, kKeep);
      }
      continue;
    }
#endif
    auto* bytes = reinterpret_cast<uint8_t*>(row);
    // The next source row lies before this one in memory: fetched ahead, a 64-byte line per
    // step.
    const uint8_t* next = y + 1 < h ? src - 3 * w : nullptr;
    TStepWalk s(w, lanes, AlignedFrom(row, lanes, 1));
    do {
      const size_t x = s.K;
      if (next != nullptr) {
        for (size_t line = 0; line < 3 * lanes; line += 64) hwy::Prefetch(next + 3 * x + line);
      }
      hn::Vec<decltype(d8)> b, g, r, fourth;
      hn::LoadInterleaved3(d8, src + 3 * x, b, g, r);
      if constexpr (kKeep) {
        hn::Vec<decltype(d8)> ob, og, orr;
        hn::LoadInterleaved4(d8, bytes + 4 * x, ob, og, orr, fourth);
      } else {
        fourth = hn::Zero(d8);
      }
      hn::StoreInterleaved4(b, g, r, fourth, d8, bytes + 4 * x);
    } while (s.Next());
  }
  return true;
#endif
}

inline bool DecodeBGR24Vectors(const uint8_t* data, size_t w, size_t h, uint32_t* out, bool keep) {
  return keep ? BGR24FrameAs<true>(data, w, h, out) : BGR24FrameAs<false>(data, w, h, out);
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_DECODER_KERNELS_INL_H_
