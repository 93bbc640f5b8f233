// The vector body of the in-place red/blue shift, compiled once per Highway target by
// channel_shift.cpp (foreach_target.h includes this file again for each target, hence the toggle
// guard instead of #pragma once). Walks a TShiftPlan and gives the same bytes as
// ShiftChannels_C.
#if defined(ORVISTA_IMAGE_CHANNEL_SHIFT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_CHANNEL_SHIFT_INL_H_
#undef ORVISTA_IMAGE_CHANNEL_SHIFT_INL_H_
#else
#define ORVISTA_IMAGE_CHANNEL_SHIFT_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/channel_shift_plan.h"
#include "image/kernel_tuning.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Count pixels of one piece of a row: Out written from Own (Out itself or the row's copy) and
// each channel's source, that channel's bits chosen by its mask (kRedBits, kBlueBits or 0 where
// it has no source). A channel reads whole pixels (Red, Blue: a row of the frame or Own, already
// moved by the channel's Dx) or, with its ring, its bytes of a saved row (RedBytes, BlueBytes);
// a ring channel also saves its byte of every Own pixel (SaveRed, SaveBlue). Ahead is a row that
// is only fetched into the cache as the merge goes.
struct TShiftRun {
  uint32_t* Out;
  const uint32_t* Own;
  const uint32_t* Red;
  const uint32_t* Blue;
  const uint8_t* RedBytes;
  const uint8_t* BlueBytes;
  uint8_t* SaveRed;
  uint8_t* SaveBlue;
  uint32_t RedMask, BlueMask;
  int64_t Count;
  const uint32_t* Ahead;
  bool Leftward;
  // Each step's vector is stored only after the next step has read its sources: a channel
  // reading its own row less than a vector to the left then reads values as they were.
  bool Delayed;
};

// Merges one piece. A piece of at least one vector goes in whole vectors: its first and last
// vectors (the last may overlap the one before it) are merged before all others and stored after
// them, so every value is read before the piece writes it and the saves receive only values as
// they were; the steps between start on the frame's vector boundary (one cache line per store at
// 512 bits) and go right to left when Leftward, so that a channel reading its own row to the left
// reads columns not yet written. Shorter pieces go one pixel at a time in the same order.
template <bool kRedRing, bool kBlueRing>
HWY_INLINE void MergeRun(const TShiftRun& run) {
  const TShiftRun r = run;  // kept in registers: the stores could alias the caller's copy
  const hn::ScalableTag<uint32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int64_t n = static_cast<int64_t>(hn::Lanes(d));
  const int64_t count = r.Count;
  if (count < n) {
    const uint32_t keep = ~(r.RedMask | r.BlueMask);
    for (int64_t k = 0; k < count; ++k) {
      const int64_t i = r.Leftward ? count - 1 - k : k;
      const uint32_t own = r.Own[i];
      const uint32_t red = kRedRing ? static_cast<uint32_t>(r.RedBytes[i]) << 16 : r.Red[i];
      const uint32_t blue = kBlueRing ? r.BlueBytes[i] : r.Blue[i];
      if (kRedRing) r.SaveRed[i] = static_cast<uint8_t>(own >> 16);
      if (kBlueRing) r.SaveBlue[i] = static_cast<uint8_t>(own);
      r.Out[i] = (own & keep) | (red & r.RedMask) | (blue & r.BlueMask);
    }
    return;
  }
  const auto redMask = hn::Set(d, r.RedMask);
  const auto blueMask = hn::Set(d, r.BlueMask);
  const auto keepMask = hn::Set(d, ~(r.RedMask | r.BlueMask));
  auto merge = [&](int64_t i) {
    const auto own = hn::LoadU(d, r.Own + i);
    decltype(hn::Zero(d)) red, blue;
    if constexpr (kRedRing) {
      red = hn::ShiftLeft<16>(hn::PromoteTo(d, hn::LoadU(d8, r.RedBytes + i)));
      hn::StoreU(hn::TruncateTo(d8, hn::ShiftRight<16>(own)), d8, r.SaveRed + i);
    } else {
      red = hn::LoadU(d, r.Red + i);
    }
    if constexpr (kBlueRing) {
      blue = hn::PromoteTo(d, hn::LoadU(d8, r.BlueBytes + i));
      hn::StoreU(hn::TruncateTo(d8, own), d8, r.SaveBlue + i);
    } else {
      blue = hn::LoadU(d, r.Blue + i);
    }
    // Bit by bit (IfVecThenElse chooses whole lanes at some targets).
    return hn::OrAnd(hn::OrAnd(hn::And(own, keepMask), red, redMask), blue, blueMask);
  };
  // The steps between the held vectors: from the first vector boundary of Out (at most a cache
  // line) after column 0, one cache line of Ahead fetched per group of steps.
  const int64_t align = std::min<int64_t>(n, 16);
  const int64_t misaligned =
      static_cast<int64_t>(reinterpret_cast<uintptr_t>(r.Out) / sizeof(uint32_t)) % align;
  const int64_t lowest = misaligned == 0 ? n : align - misaligned;
  const int64_t group = std::max<int64_t>(1, 16 / n);
  const auto first = merge(0);
  const auto last = merge(count - n);
  if (r.Delayed) {
    int64_t i = lowest;
    if (i + n <= count) {
      auto held = merge(i);
      int64_t at = i;
      for (i += n; i + n <= count; i += n) {
        hwy::Prefetch(r.Ahead + i);
        const auto next = merge(i);
        hn::StoreU(held, d, r.Out + at);
        held = next;
        at = i;
      }
      hn::StoreU(held, d, r.Out + at);
    }
    hwy::Prefetch(r.Ahead + count - 1);
  } else if (!r.Leftward) {
    int64_t i = lowest;
    for (; i + group * n <= count; i += group * n) {
      hwy::Prefetch(r.Ahead + i);
      for (int64_t k = 0; k < group; ++k) hn::StoreU(merge(i + k * n), d, r.Out + i + k * n);
    }
    for (; i + n <= count; i += n) hn::StoreU(merge(i), d, r.Out + i);
    hwy::Prefetch(r.Ahead + count - 1);
  } else if (count - n >= lowest) {
    int64_t i = lowest + (count - n - lowest) / n * n;  // the highest step
    for (; i - (group - 1) * n >= lowest; i -= group * n) {
      hwy::Prefetch(r.Ahead + i - (group - 1) * n);
      for (int64_t k = 0; k < group; ++k) hn::StoreU(merge(i - k * n), d, r.Out + i - k * n);
    }
    for (; i >= lowest; i -= n) hn::StoreU(merge(i), d, r.Out + i);
    hwy::Prefetch(r.Ahead);
  }
  hn::StoreU(first, d, r.Out);
  hn::StoreU(last, d, r.Out + count - n);
}

// Every row of the plan, in the walk's order, each in its pieces.
template <bool kRedRing, bool kBlueRing>
HWY_NOINLINE void ShiftRows(const TShiftPlan& plan) {
  const int64_t w = plan.Width, h = plan.Height;
  struct TSource {
    bool Valid = false;
    const uint32_t* Pixels = nullptr;  // the source row (not moved by Dx)
    const uint8_t* Bytes = nullptr;    // the ring row read
    uint8_t* Save = nullptr;           // the ring row saved
  };
  // Both channels in their own rows, reading opposite ways: with both offsets under a vector, the
  // row is merged left to right with each step stored one step late (the channel reading to the
  // left then reads values as they were), and the pieces shorter than a vector (at the row's
  // ends) are merged into heldPixels first and stored last, so no piece reads another's output.
  // Wider offsets read the left-reading channel from the row copied first.
  const int64_t n = static_cast<int64_t>(hn::Lanes(hn::ScalableTag<uint32_t>()));
  const bool delayed =
      plan.Copy != nullptr && std::abs(plan.Red.Dx) < n && std::abs(plan.Blue.Dx) < n;
  const uint32_t* const copy = delayed ? nullptr : plan.Copy;
  // The short pieces of a delayed row: fewer than n pixels each, at most five.
  HWY_ALIGN uint32_t heldPixels[5 * HWY_MAX_BYTES / sizeof(uint32_t)];
  // Each ring's slot of the row being saved, y mod Slots, kept along the walk.
  int64_t redSlot = plan.Red.Ring != nullptr ? (plan.Step > 0 ? 0 : h - 1) % plan.Red.Slots : 0;
  int64_t blueSlot = plan.Blue.Ring != nullptr ? (plan.Step > 0 ? 0 : h - 1) % plan.Blue.Slots : 0;
  for (int64_t i = 0; i < h; ++i) {
    const int64_t y = plan.Step > 0 ? i : h - 1 - i;
    uint32_t* out = plan.Frame + y * w;
    const uint32_t* own = out;
    // The channel reading its own row to the left reads the copy; the row itself and the other
    // channel, reading to the right, only columns not yet written.
    if (copy != nullptr) std::memcpy(plan.Copy, out, static_cast<size_t>(w) * sizeof(uint32_t));
    // The row the next output row first reads from the frame: the hardware follows one
    // sequential stream, not a jump to another row, so it is fetched while this one is merged.
    const int64_t aheadRow = y + plan.Step * (plan.Look + kShiftPrefetchRows);
    const uint32_t* ahead = aheadRow >= 0 && aheadRow < h ? plan.Frame + aheadRow * w : own;
    auto sourceOf = [&](const TShiftChannelPlan& c, int64_t& slot) {
      TSource s;
      const int64_t row = y - c.Dy;
      s.Valid = c.On && row >= 0 && row < h;
      s.Pixels = own;
      if (c.Ring != nullptr) {
        // Row y - Dy = y - Step * (Slots - 1) is in the slot of row y + Step, the next one saved.
        int64_t next = slot + plan.Step;
        next = next == c.Slots ? 0 : next < 0 ? c.Slots - 1 : next;
        s.Save = c.Ring + slot * c.Stride;
        // Without a source the bytes read are masked off: any row of the ring will do.
        s.Bytes = s.Valid ? c.Ring + next * c.Stride : s.Save;
        slot = next;
      } else if (s.Valid) {
        s.Pixels = row != y ? plan.Frame + row * w : copy != nullptr && c.Dx > 0 ? copy : own;
      }
      return s;
    };
    const TSource red = sourceOf(plan.Red, redSlot), blue = sourceOf(plan.Blue, blueSlot);
    const TShiftPieces& pieces = plan.Pieces[red.Valid][blue.Valid];
    int64_t heldCount = 0;
    struct {
      int64_t First, Count, At;
    } heldPieces[5];
    size_t heldPieceCount = 0;
    auto mergePiece = [&](const TShiftPiece& p) {
      const int64_t a = p.First;
      TShiftRun run;
      run.Out = out + a;
      if (delayed && p.Last - a < n) {
        heldPieces[heldPieceCount++] = {a, p.Last - a, heldCount};
        run.Out = heldPixels + heldCount;
        heldCount += p.Last - a;
      }
      run.Own = own + a;
      run.Red = p.Red ? red.Pixels + (a - plan.Red.Dx) : own + a;
      run.Blue = p.Blue ? blue.Pixels + (a - plan.Blue.Dx) : own + a;
      run.RedBytes = kRedRing ? (p.Red ? red.Bytes + (a - plan.Red.Dx) : red.Save + a) : nullptr;
      run.BlueBytes =
          kBlueRing ? (p.Blue ? blue.Bytes + (a - plan.Blue.Dx) : blue.Save + a) : nullptr;
      run.SaveRed = kRedRing ? red.Save + a : nullptr;
      run.SaveBlue = kBlueRing ? blue.Save + a : nullptr;
      run.RedMask = p.Red ? 0x00FF0000u : 0u;
      run.BlueMask = p.Blue ? 0x000000FFu : 0u;
      run.Count = p.Last - a;
      run.Ahead = ahead + a;
      run.Leftward = plan.Leftward;
      run.Delayed = delayed;
      MergeRun<kRedRing, kBlueRing>(run);
    };
    if (delayed) {
      // The short pieces into heldPixels first, then the one piece of a vector or more.
      for (size_t k = 0; k < pieces.Count; ++k)
        if (pieces.Items[k].Last - pieces.Items[k].First < n) mergePiece(pieces.Items[k]);
      for (size_t k = 0; k < pieces.Count; ++k)
        if (pieces.Items[k].Last - pieces.Items[k].First >= n) mergePiece(pieces.Items[k]);
    } else {
      for (size_t k = 0; k < pieces.Count; ++k)
        mergePiece(pieces.Items[plan.Leftward ? pieces.Count - 1 - k : k]);
    }
    for (size_t k = 0; k < heldPieceCount; ++k)
      std::memcpy(out + heldPieces[k].First, heldPixels + heldPieces[k].At,
                  static_cast<size_t>(heldPieces[k].Count) * sizeof(uint32_t));
  }
}

// Shifts the plan's frame.
inline void ShiftFrame(const TShiftPlan& plan) {
  if (plan.Red.Ring != nullptr && plan.Blue.Ring != nullptr)
    ShiftRows<true, true>(plan);
  else if (plan.Red.Ring != nullptr)
    ShiftRows<true, false>(plan);
  else if (plan.Blue.Ring != nullptr)
    ShiftRows<false, true>(plan);
  else
    ShiftRows<false, false>(plan);
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_CHANNEL_SHIFT_INL_H_
