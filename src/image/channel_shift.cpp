#include "image/channel_shift.h"

#include <algorithm>
#include <cstring>

#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"
#include "image/simd_support.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista {
namespace {

// Asks for the cache line holding p; only a hint.
inline void PrefetchLine(const uint32_t* p) { __builtin_prefetch(p, 0, 3); }

// Whether a shift by (dx, dy) leaves any pixel of a w x h frame with a source.
bool Reaches(int64_t dx, int64_t dy, int64_t w, int64_t h) {
  return dx > -w && dx < w && dy > -h && dy < h;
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

void MergeChannels_C(uint32_t* Out, const uint32_t* Own, const uint32_t* Red, const uint32_t* Blue,
                     uint32_t* Save, size_t count, const uint32_t* /*Ahead*/) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t own = Own[i], red = Red[i], blue = Blue[i];
    if (Save) Save[i] = own;
    Out[i] = (own & ~(kRedBits | kBlueBits)) | (red & kRedBits) | (blue & kBlueBits);
  }
}

#if defined(__x86_64__)
void MergeChannels_SSE2(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                        const uint32_t* Blue, uint32_t* Save, size_t count, const uint32_t* Ahead) {
  const __m128i red = _mm_set1_epi32(static_cast<int>(kRedBits));
  const __m128i blue = _mm_set1_epi32(static_cast<int>(kBlueBits));
  const __m128i own = _mm_set1_epi32(static_cast<int>(~(kRedBits | kBlueBits)));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    if (Ahead && (i & 15) == 0) PrefetchLine(Ahead + i);
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Own + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Red + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Blue + i));
    if (Save) _mm_storeu_si128(reinterpret_cast<__m128i*>(Save + i), o);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i),
                     _mm_or_si128(_mm_and_si128(o, own),
                                  _mm_or_si128(_mm_and_si128(r, red), _mm_and_si128(b, blue))));
  }
  MergeChannels_C(Out + i, Own + i, Red + i, Blue + i, Save ? Save + i : nullptr, count - i,
                  nullptr);
}

ORVISTA_TARGET_AVX2 void MergeChannels_AVX2(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                                            const uint32_t* Blue, uint32_t* Save, size_t count,
                                            const uint32_t* Ahead) {
  const __m256i red = _mm256_set1_epi32(static_cast<int>(kRedBits));
  const __m256i blue = _mm256_set1_epi32(static_cast<int>(kBlueBits));
  const __m256i own = _mm256_set1_epi32(static_cast<int>(~(kRedBits | kBlueBits)));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    if (Ahead && (i & 15) == 0) PrefetchLine(Ahead + i);
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Own + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Red + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Blue + i));
    if (Save) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Save + i), o);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(Out + i),
        _mm256_or_si256(_mm256_and_si256(o, own),
                        _mm256_or_si256(_mm256_and_si256(r, red), _mm256_and_si256(b, blue))));
  }
  _mm256_zeroupper();  // before the tail, which is not AVX code
  MergeChannels_C(Out + i, Own + i, Red + i, Blue + i, Save ? Save + i : nullptr, count - i,
                  nullptr);
}
// Sixteen pixels per step, each a bitwise select in one three-input logic instruction. The
// pixels before Out's first 64-byte boundary go to the reference: a 64-byte access across two
// cache lines costs about twice one inside a line.
__attribute__((target("avx512f"))) void MergeChannels_AVX512(uint32_t* Out, const uint32_t* Own,
                                                             const uint32_t* Red,
                                                             const uint32_t* Blue, uint32_t* Save,
                                                             size_t count, const uint32_t* Ahead) {
  const size_t head =
      std::min(count, ((64 - (reinterpret_cast<uintptr_t>(Out) & 63)) & 63) / sizeof(uint32_t));
  MergeChannels_C(Out, Own, Red, Blue, Save, head, nullptr);
  const __m512i red = _mm512_set1_epi32(static_cast<int>(kRedBits));
  const __m512i blue = _mm512_set1_epi32(static_cast<int>(kBlueBits));
  size_t i = head;
  for (; i + 16 <= count; i += 16) {
    if (Ahead) PrefetchLine(Ahead + i);
    const __m512i o = _mm512_loadu_si512(Own + i);
    const __m512i r = _mm512_loadu_si512(Red + i);
    const __m512i b = _mm512_loadu_si512(Blue + i);
    if (Save) _mm512_storeu_si512(Save + i, o);
    // 0xD8: C ? B : A, bit by bit.
    const __m512i withRed = _mm512_ternarylogic_epi32(o, r, red, 0xD8);
    _mm512_storeu_si512(Out + i, _mm512_ternarylogic_epi32(withRed, b, blue, 0xD8));
  }
  _mm256_zeroupper();  // before the tail, which is not AVX code
  if (Ahead && i < count) PrefetchLine(Ahead + i);
  MergeChannels_C(Out + i, Own + i, Red + i, Blue + i, Save ? Save + i : nullptr, count - i,
                  nullptr);
}
#else
void MergeChannels_SSE2(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                        const uint32_t* Blue, uint32_t* Save, size_t count, const uint32_t* Ahead) {
  MergeChannels_C(Out, Own, Red, Blue, Save, count, Ahead);
}
void MergeChannels_AVX2(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                        const uint32_t* Blue, uint32_t* Save, size_t count, const uint32_t* Ahead) {
  MergeChannels_C(Out, Own, Red, Blue, Save, count, Ahead);
}
void MergeChannels_AVX512(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                          const uint32_t* Blue, uint32_t* Save, size_t count,
                          const uint32_t* Ahead) {
  MergeChannels_C(Out, Own, Red, Blue, Save, count, Ahead);
}
#endif

void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& s, uint32_t cpuFlags,
                          std::vector<uint32_t>& Ring) {
  const int64_t w = Frame.Width();
  const int64_t h = Frame.Height();
  if (w <= 0 || h <= 0) return;
  // A channel whose offset reaches no pixel, or that is not shifted, keeps its values: it is
  // then read from the pixel itself (offset 0, 0).
  const bool red = s.Red && Reaches(s.RedX, s.RedY, w, h);
  const bool blue = s.Blue && Reaches(s.BlueX, s.BlueY, w, h);
  if (!red && !blue) return;
  const int64_t redX = red ? s.RedX : 0, redY = red ? s.RedY : 0;
  const int64_t blueX = blue ? s.BlueX : 0, blueY = blue ? s.BlueY : 0;

  // Rows are written top to bottom, so a channel moved down reads rows above the current one,
  // which are already written: the ring keeps the current row and the `back` rows above it,
  // saved by the merge as it overwrites them. When no channel moves up, the rows are instead
  // written bottom to top: every row a channel reads then lies above, still as it was, and is
  // read straight from the frame with no ring. (With the two channels moving opposite ways one
  // of them reads written rows in either order; top to bottom measures faster then.) A channel
  // that stays in its row (dy = 0) reads the current row at other columns, so that row is
  // copied to the ring before it is written.
  const int64_t downBack = std::max<int64_t>({0, redY, blueY});
  const bool noneUp = redY >= 0 && blueY >= 0;
  const int64_t step = noneUp && downBack > 0 ? -1 : 1;
  const int64_t back = step > 0 ? downBack : 0;
  const int64_t ringRows = back + 1;
  Ring.resize(static_cast<size_t>(ringRows * w));
  const bool copyFirst = (red && redY == 0 && redX != 0) || (blue && blueY == 0 && blueX != 0);

  // Written rows are read again only when back > 0; otherwise nothing is saved. Once copied, a
  // row needs no saving either, and saving into the ring would stall the loads that read it.
  const bool saveRows = back > 0 && !copyFirst;

  // The pieces of a row between the points where a channel's source columns start or end, for
  // each combination of source rows inside or outside the frame; the same for every row.
  struct TPiece {
    int64_t First, Last;
    bool Red, Blue;
  };
  std::vector<TPiece> pieces[2][2];
  for (int rv = 0; rv < 2; ++rv) {
    for (int bv = 0; bv < 2; ++bv) {
      const int64_t redFirst = rv ? std::max<int64_t>(0, redX) : w;
      const int64_t redLast = rv ? std::min<int64_t>(w, w + redX) : w;
      const int64_t blueFirst = bv ? std::max<int64_t>(0, blueX) : w;
      const int64_t blueLast = bv ? std::min<int64_t>(w, w + blueX) : w;
      int64_t cuts[6] = {0, redFirst, redLast, blueFirst, blueLast, w};
      std::sort(cuts, cuts + 6);
      for (int i = 0; i + 1 < 6; ++i) {
        if (cuts[i] >= cuts[i + 1]) continue;
        pieces[rv][bv].push_back({cuts[i], cuts[i + 1],
                                  cuts[i] >= redFirst && cuts[i + 1] <= redLast,
                                  cuts[i] >= blueFirst && cuts[i + 1] <= blueLast});
      }
    }
  }

  auto merge = (cpuFlags & kCpuAVX512VBMI) ? MergeChannels_AVX512
               : (cpuFlags & kCpuAVX2)     ? MergeChannels_AVX2
               : (cpuFlags & kCpuSSE2)     ? MergeChannels_SSE2
                                           : MergeChannels_C;
  uint32_t* frame = Frame.Data();
  // The row of the frame the next output row reads for the first time: the lowest source row
  // when walking down, the highest when walking up. Fetching it during this row keeps a frame
  // larger than the caches from stalling at the start of every row (the hardware fetches ahead
  // in one stream, but here each row starts a new one).
  const int64_t upMost = std::max<int64_t>(0, -std::min(redY, blueY));
  const int64_t aheadOffset = step > 0 ? 1 + upMost : -1 - downBack;
  for (int64_t i = 0; i < h; ++i) {
    const int64_t y = step > 0 ? i : h - 1 - i;
    const int64_t aheadRow = y + aheadOffset;
    const uint32_t* ahead = aheadRow >= 0 && aheadRow < h ? frame + aheadRow * w : nullptr;
    uint32_t* out = frame + y * w;
    uint32_t* saved = Ring.data() + (y % ringRows) * w;
    if (copyFirst) std::memcpy(saved, out, static_cast<size_t>(w) * sizeof(uint32_t));
    const uint32_t* own = copyFirst ? saved : out;
    uint32_t* save = saveRows ? saved : nullptr;
    // The source row of each channel as it was, or none when it lies outside the frame.
    auto sourceRow = [&](int64_t dy) -> const uint32_t* {
      const int64_t row = y - dy;
      if (row < 0 || row >= h) return nullptr;
      if (row == y) return own;
      const bool behind = step > 0 ? row < y : row > y;
      return behind ? Ring.data() + (row % ringRows) * w : frame + row * w;
    };
    const uint32_t* redRow = sourceRow(redY);
    const uint32_t* blueRow = sourceRow(blueY);
    for (const TPiece& p : pieces[redRow != nullptr][blueRow != nullptr]) {
      const int64_t a = p.First;
      merge(out + a, own + a, p.Red ? redRow + a - redX : own + a,
            p.Blue ? blueRow + a - blueX : own + a, save ? save + a : nullptr,
            static_cast<size_t>(p.Last - a), ahead ? ahead + a : nullptr);
    }
  }
}

}  // namespace orvista
