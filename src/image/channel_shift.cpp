// The red/blue shift: the reference, the plan of the in-place shift (walk, rings, pieces) and
// its dispatcher. The vector body for every Highway target is in channel_shift-inl.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/channel_shift.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/channel_shift-inl.h"

#if HWY_ONCE

#include <algorithm>
#include <cstring>

#include "image/channel_shift.h"
#include "image/channel_shift_plan.h"
#include "image/convolution_kernels.h"

namespace orvista {

HWY_EXPORT(ShiftFrame);

namespace {

// Whether a shift by (dx, dy) leaves any pixel of a w x h frame with a source.
bool Reaches(int64_t dx, int64_t dy, int64_t w, int64_t h) {
  return dx > -w && dx < w && dy > -h && dy < h;
}

// The pieces of a row between the points where a channel's source columns start or end, for
// each combination of source rows inside or outside the frame; the same for every row.
void PlanPieces(TShiftPlan& plan) {
  const int64_t w = plan.Width;
  for (int rv = 0; rv < 2; ++rv) {
    for (int bv = 0; bv < 2; ++bv) {
      const int64_t redFirst = rv ? std::max<int64_t>(0, plan.Red.Dx) : w;
      const int64_t redLast = rv ? std::min<int64_t>(w, w + plan.Red.Dx) : w;
      const int64_t blueFirst = bv ? std::max<int64_t>(0, plan.Blue.Dx) : w;
      const int64_t blueLast = bv ? std::min<int64_t>(w, w + plan.Blue.Dx) : w;
      int64_t cuts[6] = {0, redFirst, redLast, blueFirst, blueLast, w};
      std::sort(cuts, cuts + 6);
      TShiftPieces& pieces = plan.Pieces[rv][bv];
      for (int i = 0; i + 1 < 6; ++i) {
        if (cuts[i] >= cuts[i + 1]) continue;
        pieces.Items[pieces.Count++] = {cuts[i], cuts[i + 1],
                                        cuts[i] >= redFirst && cuts[i + 1] <= redLast,
                                        cuts[i] >= blueFirst && cuts[i + 1] <= blueLast};
      }
    }
  }
}

}  // namespace

void ShiftChannels_C(const TRGBTexture& Source, const TChannelShift& s, TRGBTexture& Result) {
  const int64_t w = Source.Width();
  const int64_t h = Source.Height();
  Result.SetSize(Source.Width(), Source.Height());
  Result.Depalettize();
  Result.Fill(0);
  const uint32_t* src = Source.Data();
  uint32_t* dst = Result.Data();
  for (int64_t y = 0; y < h; ++y) {
    const int64_t redRow = y - s.RedY;
    const int64_t blueRow = y - s.BlueY;
    const bool redValid = redRow >= 0 && redRow < h;
    const bool blueValid = blueRow >= 0 && blueRow < h;
    for (int64_t x = 0; x < w; ++x) {
      uint32_t p = src[y * w + x];
      const int64_t redX = x - s.RedX;
      if (s.Red && redValid && redX >= 0 && redX < w)
        p = (p & ~kRedBits) | (src[redRow * w + redX] & kRedBits);
      const int64_t blueX = x - s.BlueX;
      if (s.Blue && blueValid && blueX >= 0 && blueX < w)
        p = (p & ~kBlueBits) | (src[blueRow * w + blueX] & kBlueBits);
      dst[y * w + x] = p;
    }
  }
}

void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& s, std::vector<uint32_t>& Ring) {
  const int64_t w = Frame.Width();
  const int64_t h = Frame.Height();
  if (w <= 0 || h <= 0) return;
  TShiftPlan plan;
  plan.Frame = Frame.Data();
  plan.Width = w;
  plan.Height = h;
  // A channel that is not shifted, whose offset reaches no pixel or whose offset is zero keeps
  // its values.
  auto channel = [&](bool on, int64_t dx, int64_t dy) {
    TShiftChannelPlan c;
    c.On = on && Reaches(dx, dy, w, h) && (dx != 0 || dy != 0);
    if (c.On) {
      c.Dx = dx;
      c.Dy = dy;
    }
    return c;
  };
  plan.Red = channel(s.Red, s.RedX, s.RedY);
  plan.Blue = channel(s.Blue, s.BlueX, s.BlueY);
  if (!plan.Red.On && !plan.Blue.On) return;

  // The walk goes along the channels' moves (up when one moves up and none down): the frame is
  // then read in one stream and every channel that moves up or down reads the rows already
  // written from its ring. With opposite moves it goes along the channel that moves further
  // (down on a tie), and the other reads fewer rows ahead, straight from the frame.
  const int64_t ry = plan.Red.Dy, by = plan.Blue.Dy;
  const bool anyUp = ry < 0 || by<0, anyDown = ry> 0 || by > 0;
  if (anyUp && anyDown)
    plan.Step = -std::min(ry, by) > std::max(ry, by) ? -1 : 1;
  else
    plan.Step = anyUp ? -1 : 1;
  plan.Look = std::max<int64_t>({0, -ry * plan.Step, -by * plan.Step});
  // A channel that stays in its row and reads to the left reads columns not yet written when
  // the row is merged from its right end; when the other one reads its own row to the right,
  // the row is copied first instead. A walk up merges its rows from the right end wherever it
  // can, so the frame is read in one falling stream.
  auto readsOwnRow = [](const TShiftChannelPlan& c, int sign) {
    return c.On && c.Dy == 0 && c.Dx * sign > 0;
  };
  const bool readsLeft = readsOwnRow(plan.Red, 1) || readsOwnRow(plan.Blue, 1);
  const bool readsRight = readsOwnRow(plan.Red, -1) || readsOwnRow(plan.Blue, -1);
  plan.Leftward = (readsLeft || plan.Step < 0) && !readsRight;
  const bool copyRow = readsLeft && readsRight;

  // The ring of the channel moving along the walk (one byte per pixel: a 4K ring row is 3.8 KB)
  // and the row copy, each row on a cache line boundary.
  const int64_t stride = (w + 63) / 64 * 64;
  int64_t ringBytes = 0;
  for (TShiftChannelPlan* c : {&plan.Red, &plan.Blue}) {
    if (c->Dy * plan.Step <= 0) continue;
    c->Slots = c->Dy * plan.Step + 1;
    c->Stride = stride;
    ringBytes += c->Slots * stride;
  }
  const int64_t copyBytes = copyRow ? stride * static_cast<int64_t>(sizeof(uint32_t)) : 0;
  if (ringBytes + copyBytes > 0) {
    Ring.resize(static_cast<size_t>((ringBytes + copyBytes + 64) / 4 + 1));
    uint8_t* area = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Ring.data()) + 63) &
                                               ~static_cast<uintptr_t>(63));
    for (TShiftChannelPlan* c : {&plan.Red, &plan.Blue}) {
      if (c->Slots == 0) continue;
      c->Ring = area;
      area += c->Slots * stride;
    }
    if (copyRow) plan.Copy = reinterpret_cast<uint32_t*>(area);
  }
  PlanPieces(plan);
  HWY_DYNAMIC_DISPATCH(ShiftFrame)(plan);
}

}  // namespace orvista

#endif  // HWY_ONCE
