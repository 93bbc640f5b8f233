// The target search: the template, the reference search and the dispatcher of the vector body
// (target_search-inl.h), the Highway target this processor and the CPU mask admit chosen once per
// search.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the path must
// name this very file. The code under HWY_ONCE is still compiled only once.
#define HWY_TARGET_INCLUDE "pipeline/target_search.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/target_search-inl.h"

#if HWY_ONCE

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace orvista {

// Builds the table of per-target SearchMinSums functions that HWY_DYNAMIC_DISPATCH in SearchTarget
// picks from.
HWY_EXPORT(SearchMinSums);

namespace {
// The division truncates: 10, 20, 31 sum to 61 and give 20. The largest sum, 765, gives 255, so
// the result fits a byte.
inline uint32_t Grey(uint32_t p) {
  return (((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3;
}

// The 64-bit parameters keep left + size from overflowing for positions near the int32_t limit. A
// window that ends exactly at the right or bottom edge counts as inside.
bool WindowInside(const TRGBTexture& t, int64_t left, int64_t top, int64_t size) {
  return left >= 0 && top >= 0 && left + size <= t.Width() && top + size <= t.Height();
}

}  // namespace

bool ExtractTemplate(const TRGBTexture& Source, TRGBTexture& Template, int32_t Left, int32_t Top) {
  // Sizing comes before the window check, so a call that returns false can still have resized the
  // template.
  if (Template.Width() != kTemplateSize || Template.Height() != kTemplateSize) {
    Template.SetSize(kTemplateSize, kTemplateSize);
    Template.Depalettize();
  }
  if (!WindowInside(Source, Left, Top, kTemplateSize)) return false;
  const size_t w = static_cast<size_t>(Source.Width());
  for (int32_t i = 0; i < kTemplateSize; ++i) {
    const uint32_t* src =
        Source.Data() + static_cast<size_t>(Top + i) * w + static_cast<size_t>(Left);
    uint32_t* dst = Template.Data() + static_cast<size_t>(i) * kTemplateSize;
    // The multiplication copies the grey into the three low bytes, 0x14 becoming 0x141414, and the
    // mask keeps the destination's own top byte.
    for (int32_t k = 0; k < kTemplateSize; ++k)
      dst[k] = (dst[k] & 0xFF000000u) | (Grey(src[k]) * 0x00010101u);
  }
  return true;
}

int32_t TemplateDifference(const TRGBTexture& Template, const TRGBTexture& Candidate) {
  // The smaller pixel count bounds the loop. For two 64 x 64 templates the sum is at most 4096 *
  // 255 = 1044480, well within int32_t.
  const size_t n = std::min(Template.PixelCount(), Candidate.PixelCount());
  int32_t sum = 0;
  for (size_t i = 0; i < n; ++i)
    sum += std::abs(static_cast<int32_t>((Template.Data()[i] >> 16) & 0xFFu) -
                    static_cast<int32_t>((Candidate.Data()[i] >> 16) & 0xFFu));
  return sum;
}

void SearchTarget_C(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                    int32_t& NewX, int32_t& NewY) {
  TRGBTexture candidate;
  SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY, candidate);
}

void SearchTarget_C(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                    int32_t& NewX, int32_t& NewY, TRGBTexture& candidate) {
  const int64_t x0 = X0, y0 = Y0;
  // The last position is formed in 64 bits and limited to int32_t, so an X0 near the maximum
  // cannot wrap to a negative position.
  NewX = static_cast<int32_t>(std::clamp<int64_t>(x0 + kSearchRadius, INT32_MIN, INT32_MAX));
  NewY = static_cast<int32_t>(std::clamp<int64_t>(y0 + kSearchRadius, INT32_MIN, INT32_MAX));
  // A last position outside the frame has no difference: any candidate inside beats it.
  int32_t best = std::numeric_limits<int32_t>::max();
  if (ExtractTemplate(Frame, candidate, NewX, NewY)) best = TemplateDifference(Template, candidate);
  for (int64_t dy = 0; dy < kTemplateSize; ++dy) {
    for (int64_t dx = 0; dx < kTemplateSize; ++dx) {
      const int64_t x = x0 + dx, y = y0 + dy;
      // Tested on the 64-bit position, before the casts below, which are exact only for a window
      // inside the frame. When every candidate is skipped, the result stays at the last position.
      if (!WindowInside(Frame, x, y, kTemplateSize)) continue;
      ExtractTemplate(Frame, candidate, static_cast<int32_t>(x), static_cast<int32_t>(y));
      const int32_t d = TemplateDifference(Template, candidate);
      if (d < best) {
        best = d;
        NewX = static_cast<int32_t>(x);
        NewY = static_cast<int32_t>(y);
      }
    }
  }
}

namespace {

// The grey values of the searched area, 127 x 127 bytes in rows of 128, the template's, and the
// vector body's sums of minima.
struct TSearchPlanes {
  // One byte more than the 127 greys of a row, which also starts each row on a 64-byte boundary.
  static constexpr int kStride = 128;
  alignas(64) uint8_t Area[kSearchSpan * kStride];
  alignas(64) uint8_t Template[kTemplateSize * kTemplateSize];
  uint32_t Mins[kTemplateSize * kTemplateSize];
};

bool PreparePlanes(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                   TSearchPlanes& p) {
  // All 127 x 127 pixels must be inside, as the vector body skips no candidates. A false return
  // leaves the planes unfilled, so they must not be used then.
  if (!WindowInside(Frame, X0, Y0, kSearchSpan)) return false;
  if (Template.Width() != kTemplateSize || Template.Height() != kTemplateSize) return false;
  const size_t w = static_cast<size_t>(Frame.Width());
  for (int32_t y = 0; y < kSearchSpan; ++y) {
    const uint32_t* src = Frame.Data() + static_cast<size_t>(Y0 + y) * w + static_cast<size_t>(X0);
    uint8_t* dst = p.Area + y * TSearchPlanes::kStride;
    for (int32_t x = 0; x < kSearchSpan; ++x) dst[x] = static_cast<uint8_t>(Grey(src[x]));
    dst[kSearchSpan] = 0;
  }
  // Takes the red byte alone, as TemplateDifference does, so both searches compare the same
  // template values.
  for (int32_t i = 0; i < kTemplateSize * kTemplateSize; ++i)
    p.Template[i] = static_cast<uint8_t>((Template.Data()[i] >> 16) & 0xFFu);
  return true;
}

// Walks the candidates in the defined order with their differences: a + b - 2 min(a, b) summed,
// the sums of the area's greys under each window by sliding sums (columns over 64 rows, then 64
// columns), the template's once.
void PickBest(const TSearchPlanes& p, int32_t X0, int32_t Y0, int32_t& NewX, int32_t& NewY) {
  constexpr int kStride = TSearchPlanes::kStride;
  uint32_t templateSum = 0;
  for (uint8_t v : p.Template) templateSum += v;
  uint32_t column[kSearchSpan];
  for (int c = 0; c < kSearchSpan; ++c) {
    column[c] = 0;
    for (int i = 0; i < kTemplateSize; ++i) column[c] += p.Area[i * kStride + c];
  }
  uint32_t difference[kTemplateSize * kTemplateSize];
  for (int dy = 0; dy < kTemplateSize; ++dy) {
    if (dy > 0) {
      // Moves each column sum down one row: the entering grey is added, the leaving one
      // subtracted. A negative step wraps in uint32_t and still ends exact: 100 + 5 - 9 gives 96.
      for (int c = 0; c < kSearchSpan; ++c)
        column[c] +=
            p.Area[(dy + kTemplateSize - 1) * kStride + c] - p.Area[(dy - 1) * kStride + c];
    }
    uint32_t window = 0;
    for (int c = 0; c < kTemplateSize; ++c) window += column[c];
    for (int dx = 0; dx < kTemplateSize; ++dx) {
      // At dx = 1 column 64 enters and column 0 leaves; at dx = 63 the entering column is 126, the
      // last one.
      if (dx > 0) window += column[dx + kTemplateSize - 1] - column[dx - 1];
      const int k = dy * kTemplateSize + dx;
      // For one pixel pair of 10 and 7 this is 10 + 7 - 2 * 7 = 3. It cannot go below zero, since
      // the minimum exceeds neither value.
      difference[k] = window + templateSum - 2 * p.Mins[k];
    }
  }
  // The last position first: a candidate moves the result only with a smaller difference.
  uint32_t best = difference[kSearchRadius * kTemplateSize + kSearchRadius];
  int32_t bx = kSearchRadius, by = kSearchRadius;
  for (int32_t dy = 0; dy < kTemplateSize; ++dy) {
    for (int32_t dx = 0; dx < kTemplateSize; ++dx) {
      const uint32_t d = difference[dy * kTemplateSize + dx];
      // Strictly smaller, as in SearchTarget_C, so that ties resolve to the same position in both
      // searches.
      if (d < best) {
        best = d;
        bx = dx;
        by = dy;
      }
    }
  }
  NewX = X0 + bx;
  NewY = Y0 + by;
}

}  // namespace

void SearchTarget(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                  int32_t& NewX, int32_t& NewY) {
  TRGBTexture candidate;
  SearchTarget(Frame, Template, X0, Y0, NewX, NewY, candidate);
}

void SearchTarget(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                  int32_t& NewX, int32_t& NewY, TRGBTexture& Candidate) {
  TSearchPlanes planes;  // about 36 KB
  // The order matters: PreparePlanes fills what SearchMinSums reads, and PickBest needs the sums
  // it stores. If either returns false, the reference below does the whole search.
  if (PreparePlanes(Frame, Template, X0, Y0, planes) &&
      HWY_DYNAMIC_DISPATCH(SearchMinSums)(planes.Area, TSearchPlanes::kStride, planes.Template,
                                          planes.Mins)) {
    PickBest(planes, X0, Y0, NewX, NewY);
    return;
  }
  SearchTarget_C(Frame, Template, X0, Y0, NewX, NewY, Candidate);
}

}  // namespace orvista

#endif  // HWY_ONCE
