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

// Whether a shift by (dx, dy) leaves any pixel of a w x h frame with a source.
bool Reaches(int64_t dx, int64_t dy, int64_t w, int64_t h) {
  return dx > -w && dx < w && dy > -h && dy < h;
}

// Where one channel's values of the output row come from. For a column x in [First, Last) the
// value is Pixels[x - Dx] (a row of whole pixels: another row of the frame, the row itself or
// its copy) or Bytes[x - Dx] (that channel's byte in a ring row); outside that range, or with no
// source, the pixel keeps its own value. Carried: the row itself at x - Dx, 0 < Dx <= 16, taken
// from the vector of the previous step (AVX-512 only).
enum TSourceKind : int { kNoSource = 0, kPixelRow = 1, kByteRow = 2, kCarried = 3 };

struct TChannelSource {
  int Kind = kNoSource;
  const uint32_t* Pixels = nullptr;
  const uint8_t* Bytes = nullptr;
  int64_t Dx = 0;
  int64_t First = 0;
  int64_t Last = 0;
};

// One output row. Out is written in place from Own (Out itself or a copy of it). SaveRed and
// SaveBlue, unless null, receive that channel's byte of every Own pixel (ring rows that later
// rows read). Ahead is a row that is only fetched into the cache as the merge goes.
struct TRowJob {
  uint32_t* Out = nullptr;
  const uint32_t* Own = nullptr;
  TChannelSource Red, Blue;
  uint8_t* SaveRed = nullptr;
  uint8_t* SaveBlue = nullptr;
  uint32_t* SaveOwn = nullptr;  // a ring row of whole pixels that receives Own, or null
  int64_t Width = 0;
  const uint32_t* Ahead = nullptr;
};

// Columns [from, to) one pixel at a time (the reference level, and the ends of the SSE2 and
// AVX2 rows), in pieces where each channel either has its source throughout or nowhere. Never
// sees a carried source.
void MergeRow_C(const TRowJob& j, int64_t from, int64_t to) {
  int64_t cuts[6] = {from, to, j.Red.First, j.Red.Last, j.Blue.First, j.Blue.Last};
  std::sort(cuts, cuts + 6);
  for (int i = 0; i + 1 < 6; ++i) {
    const int64_t a = std::max(from, cuts[i]), b = std::min(to, cuts[i + 1]);
    if (a >= b) continue;
    auto source = [&](const TChannelSource& c, const uint32_t*& pixels, const uint8_t*& bytes) {
      pixels = nullptr;
      bytes = nullptr;
      if (c.Kind == kNoSource || a < c.First || b > c.Last) return;
      if (c.Kind == kByteRow)
        bytes = c.Bytes + (a - c.Dx);
      else
        pixels = c.Pixels + (a - c.Dx);
    };
    const uint32_t *redPixels, *bluePixels;
    const uint8_t *redBytes, *blueBytes;
    source(j.Red, redPixels, redBytes);
    source(j.Blue, bluePixels, blueBytes);
    for (int64_t x = a; x < b; ++x) {
      const int64_t k = x - a;
      const uint32_t own = j.Own[x];
      const uint32_t red = redPixels  ? redPixels[k]
                           : redBytes ? static_cast<uint32_t>(redBytes[k]) << 16
                                      : own;
      const uint32_t blue = bluePixels ? bluePixels[k] : blueBytes ? blueBytes[k] : own;
      if (j.SaveRed) j.SaveRed[x] = static_cast<uint8_t>(own >> 16);
      if (j.SaveBlue) j.SaveBlue[x] = static_cast<uint8_t>(own);
      if (j.SaveOwn) j.SaveOwn[x] = own;
      j.Out[x] = (own & ~(kRedBits | kBlueBits)) | (red & kRedBits) | (blue & kBlueBits);
    }
  }
}

// The columns the vector bodies handle in whole steps of 16 pixels: from the first 64-byte
// boundary of Out where every channel has its source to the last whole step before one of them
// ends. Sets lo == hi == 0 when there is no whole step.
void BodyRange(const TRowJob& j, int64_t& lo, int64_t& hi) {
  int64_t first = 0, last = j.Width;
  for (const TChannelSource* c : {&j.Red, &j.Blue}) {
    if (c->Kind == kNoSource) continue;
    first = std::max(first, c->First);
    last = std::min(last, c->Last);
  }
  lo =
      first + static_cast<int64_t>(((64 - (reinterpret_cast<uintptr_t>(j.Out + first) & 63)) & 63) /
                                   sizeof(uint32_t));
  hi = lo + std::max<int64_t>(0, last - lo) / 16 * 16;
  if (hi == lo) lo = hi = 0;
}

#if defined(__x86_64__)
inline void PrefetchLine(const uint32_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

// SSE2: four pixels a vector, four vectors a step.
inline __m128i ExpandBytes_SSE2(const uint8_t* p, int shift) {
  int32_t four;
  std::memcpy(&four, p, sizeof(four));
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
  return shift ? _mm_slli_epi32(v, 16) : v;
}
inline void StoreBytes_SSE2(uint8_t* p, __m128i v, int shift) {
  if (shift) v = _mm_srli_epi32(v, 16);
  v = _mm_and_si128(v, _mm_set1_epi32(0xFF));
  v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const int32_t four = _mm_cvtsi128_si32(v);
  std::memcpy(p, &four, sizeof(four));
}
template <int RK>
inline __m128i Fetch_SSE2(const TChannelSource& c, int64_t x, __m128i own, int shift) {
  if constexpr (RK == kPixelRow)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.Pixels + (x - c.Dx)));
  else if constexpr (RK == kByteRow)
    return ExpandBytes_SSE2(c.Bytes + (x - c.Dx), shift);
  else
    return own;
}
template <int RK, int BK, bool Saves>
void MergeBody_SSE2(const TRowJob& job, int64_t lo, int64_t hi) {
  const TRowJob j = job;  // kept in registers (see MergeRow_AVX512)
  const __m128i red = _mm_set1_epi32(static_cast<int>(kRedBits));
  const __m128i blue = _mm_set1_epi32(static_cast<int>(kBlueBits));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~(kRedBits | kBlueBits)));
  for (int64_t x0 = lo; x0 < hi; x0 += 16) {
    PrefetchLine(j.Ahead + x0);
    for (int64_t x = x0; x < x0 + 16; x += 4) {
      const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.Own + x));
      const __m128i r = Fetch_SSE2<RK>(j.Red, x, o, 16);
      const __m128i b = Fetch_SSE2<BK>(j.Blue, x, o, 0);
      if (Saves && j.SaveRed) StoreBytes_SSE2(j.SaveRed + x, o, 16);
      if (Saves && j.SaveBlue) StoreBytes_SSE2(j.SaveBlue + x, o, 0);
      if (Saves && j.SaveOwn) _mm_storeu_si128(reinterpret_cast<__m128i*>(j.SaveOwn + x), o);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(j.Out + x),
                       _mm_or_si128(_mm_and_si128(o, keep),
                                    _mm_or_si128(_mm_and_si128(r, red), _mm_and_si128(b, blue))));
    }
  }
}

// AVX2: eight pixels a vector, two vectors a step.
ORVISTA_TARGET_AVX2 inline __m256i ExpandBytes_AVX2(const uint8_t* p, int shift) {
  const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return shift ? _mm256_slli_epi32(v, 16) : v;
}
ORVISTA_TARGET_AVX2 inline void StoreBytes_AVX2(uint8_t* p, __m256i v, int shift) {
  // Byte `shift / 8` of each pixel to the low four bytes of each 128-bit half.
  const __m256i pick =
      shift ? _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6,
                               10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)
            : _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                               12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i s = _mm256_shuffle_epi8(v, pick);
  const __m128i eight =
      _mm_unpacklo_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), eight);
}
template <int RK>
ORVISTA_TARGET_AVX2 inline __m256i Fetch_AVX2(const TChannelSource& c, int64_t x, __m256i own,
                                              int shift) {
  if constexpr (RK == kPixelRow)
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.Pixels + (x - c.Dx)));
  else if constexpr (RK == kByteRow)
    return ExpandBytes_AVX2(c.Bytes + (x - c.Dx), shift);
  else
    return own;
}
template <int RK, int BK, bool Saves>
ORVISTA_TARGET_AVX2 void MergeBody_AVX2(const TRowJob& job, int64_t lo, int64_t hi) {
  const TRowJob j = job;  // kept in registers (see MergeRow_AVX512)
  const __m256i red = _mm256_set1_epi32(static_cast<int>(kRedBits));
  const __m256i blue = _mm256_set1_epi32(static_cast<int>(kBlueBits));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~(kRedBits | kBlueBits)));
  for (int64_t x0 = lo; x0 < hi; x0 += 16) {
    PrefetchLine(j.Ahead + x0);
    for (int64_t x = x0; x < x0 + 16; x += 8) {
      const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.Own + x));
      const __m256i r = Fetch_AVX2<RK>(j.Red, x, o, 16);
      const __m256i b = Fetch_AVX2<BK>(j.Blue, x, o, 0);
      if (Saves && j.SaveRed) StoreBytes_AVX2(j.SaveRed + x, o, 16);
      if (Saves && j.SaveBlue) StoreBytes_AVX2(j.SaveBlue + x, o, 0);
      if (Saves && j.SaveOwn) _mm256_storeu_si256(reinterpret_cast<__m256i*>(j.SaveOwn + x), o);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(j.Out + x),
          _mm256_or_si256(_mm256_and_si256(o, keep),
                          _mm256_or_si256(_mm256_and_si256(r, red), _mm256_and_si256(b, blue))));
    }
  }
  _mm256_zeroupper();  // before the scalar tail
}

// AVX-512: the whole row in steps of 16 pixels from Out's 64-byte boundary at or before column
// 0. Steps that are not whole (the row's two ends, where a channel's source starts or ends)
// use masks: lanes outside the row are neither read nor written, lanes outside a channel's
// columns keep their own value.
#define ORVISTA_TARGET_AVX512 __attribute__((target("avx512f")))
ORVISTA_TARGET_AVX512 inline __mmask16 Lanes(int64_t x, int64_t lo, int64_t hi) {
  lo = std::max(lo, x);
  hi = std::min(hi, x + 16);
  if (hi <= lo) return 0;
  return static_cast<__mmask16>(((1u << (hi - lo)) - 1u) << (lo - x));
}
// p + i elements, for addresses a masked access may form outside the row.
inline const void* Offset(const void* p, int64_t elements, size_t size) {
  return reinterpret_cast<const void*>(
      reinterpret_cast<uintptr_t>(p) +
      static_cast<uintptr_t>(elements * static_cast<int64_t>(size)));
}
// Every lane. The shifts and conversions below use their masked forms with it: the same
// instructions as the plain forms, for which GCC 12 warns about an undefined pass-through operand.
constexpr __mmask16 kAll = 0xFFFF;
// The channel's 16 values at x, lanes outside its columns (Lanes, when not Whole) from own.
template <int K, bool Whole>
ORVISTA_TARGET_AVX512 inline __m512i Fetch_AVX512(const TChannelSource& c, int64_t x, __m512i own,
                                                  __m512i previous, __mmask16 lanes, int shift) {
  if constexpr (K == kNoSource) {
    return own;
  } else if constexpr (K == kPixelRow) {
    if constexpr (Whole) return _mm512_loadu_si512(c.Pixels + (x - c.Dx));
    return _mm512_mask_loadu_epi32(own, lanes, Offset(c.Pixels, x - c.Dx, sizeof(uint32_t)));
  } else {
    if (!Whole && lanes == 0) return own;
    __m512i v;
    if constexpr (K == kByteRow) {
      // At least one lane is inside the row: the 16 bytes lie within the ring row's margins.
      v = _mm512_maskz_cvtepu8_epi32(
          kAll, _mm_loadu_si128(static_cast<const __m128i*>(Offset(c.Bytes, x - c.Dx, 1))));
      if (shift) v = _mm512_maskz_slli_epi32(kAll, v, 16);
    } else {
      // Lane i takes lane i - Dx of own, or of the previous step's own below lane 0.
      const __m512i index = _mm512_sub_epi32(
          _mm512_setr_epi32(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
          _mm512_set1_epi32(static_cast<int>(c.Dx)));
      v = _mm512_permutex2var_epi32(previous, index, own);
    }
    if constexpr (Whole) return v;
    return _mm512_mask_mov_epi32(own, lanes, v);
  }
}
// One step of 16 pixels at x; previous holds the step before's own pixels and receives these.
template <int RK, int BK, bool Whole>
ORVISTA_TARGET_AVX512 inline void Step_AVX512(const TRowJob& j, int64_t x, __m512i& previous) {
  const __m512i red = _mm512_set1_epi32(static_cast<int>(kRedBits));
  const __m512i blue = _mm512_set1_epi32(static_cast<int>(kBlueBits));
  PrefetchLine(static_cast<const uint32_t*>(Offset(j.Ahead, x, sizeof(uint32_t))));
  const __mmask16 row = Whole ? 0xFFFF : Lanes(x, 0, j.Width);
  __m512i o;
  if constexpr (Whole)
    o = _mm512_loadu_si512(j.Own + x);
  else
    o = _mm512_maskz_loadu_epi32(row, Offset(j.Own, x, sizeof(uint32_t)));
  const __mmask16 redLanes = Whole ? 0xFFFF : Lanes(x, j.Red.First, j.Red.Last) & row;
  const __mmask16 blueLanes = Whole ? 0xFFFF : Lanes(x, j.Blue.First, j.Blue.Last) & row;
  const __m512i r = Fetch_AVX512<RK, Whole>(j.Red, x, o, previous, redLanes, 16);
  const __m512i b = Fetch_AVX512<BK, Whole>(j.Blue, x, o, previous, blueLanes, 0);
  // Ring rows have 64 bytes of margin on each side, which take the lanes outside the row.
  if (j.SaveRed)
    _mm_storeu_si128(static_cast<__m128i*>(const_cast<void*>(Offset(j.SaveRed, x, 1))),
                     _mm512_maskz_cvtepi32_epi8(kAll, _mm512_maskz_srli_epi32(kAll, o, 16)));
  if (j.SaveBlue)
    _mm_storeu_si128(static_cast<__m128i*>(const_cast<void*>(Offset(j.SaveBlue, x, 1))),
                     _mm512_maskz_cvtepi32_epi8(kAll, o));
  previous = o;
  // 0xD8: C ? B : A, bit by bit.
  const __m512i merged =
      _mm512_ternarylogic_epi32(_mm512_ternarylogic_epi32(o, r, red, 0xD8), b, blue, 0xD8);
  if constexpr (Whole)
    _mm512_store_si512(j.Out + x, merged);
  else
    _mm512_mask_storeu_epi32(const_cast<void*>(Offset(j.Out, x, sizeof(uint32_t))), row, merged);
}
template <int RK, int BK>
ORVISTA_TARGET_AVX512 void MergeRow_AVX512(const TRowJob& job) {
  // A local copy: the byte stores could alias the caller's, which would reload every field on
  // every step.
  const TRowJob j = job;
  int64_t lo, hi;
  BodyRange(j, lo, hi);
  __m512i previous = _mm512_setzero_si512();
  // The first step starts at Out's 64-byte boundary at or before column 0 (frames are 4-byte
  // aligned), so every whole step stores to one cache line.
  int64_t x = -static_cast<int64_t>((reinterpret_cast<uintptr_t>(j.Out) & 63) / sizeof(uint32_t));
  if (hi > lo) {
    for (; x < lo; x += 16) Step_AVX512<RK, BK, false>(j, x, previous);
    for (; x < hi; x += 16) Step_AVX512<RK, BK, true>(j, x, previous);
  }
  for (; x < j.Width; x += 16) Step_AVX512<RK, BK, false>(j, x, previous);
  _mm256_zeroupper();
}
#undef ORVISTA_TARGET_AVX512
#endif

using TRowFunction = void (*)(const TRowJob&);

template <int RK, int BK>
void MergeRowLevel_C(const TRowJob& j) {
  MergeRow_C(j, 0, j.Width);
}
#if defined(__x86_64__)
template <int RK, int BK>
void MergeRowLevel_SSE2(const TRowJob& j) {
  int64_t lo, hi;
  BodyRange(j, lo, hi);
  MergeRow_C(j, 0, lo);
  if (j.SaveRed || j.SaveBlue || j.SaveOwn)
    MergeBody_SSE2<RK, BK, true>(j, lo, hi);
  else
    MergeBody_SSE2<RK, BK, false>(j, lo, hi);
  MergeRow_C(j, hi, j.Width);
}
template <int RK, int BK>
void MergeRowLevel_AVX2(const TRowJob& j) {
  int64_t lo, hi;
  BodyRange(j, lo, hi);
  MergeRow_C(j, 0, lo);
  if (j.SaveRed || j.SaveBlue || j.SaveOwn)
    MergeBody_AVX2<RK, BK, true>(j, lo, hi);
  else
    MergeBody_AVX2<RK, BK, false>(j, lo, hi);
  MergeRow_C(j, hi, j.Width);
}
template <int RK, int BK>
void MergeRowLevel_AVX512(const TRowJob& j) {
  MergeRow_AVX512<RK, BK>(j);
}
#endif

// The row routine of one CPU level for the two channels' source kinds (carried sources only at
// the AVX-512 level).
template <template <int, int> class TLevel>
struct TRowTable {
  template <int RK>
  static TRowFunction ForBlue(int blue) {
    switch (blue) {
      case kPixelRow:
        return TLevel<RK, kPixelRow>::Run;
      case kByteRow:
        return TLevel<RK, kByteRow>::Run;
      case kCarried:
        return TLevel<RK, kCarried>::Run;
      default:
        return TLevel<RK, kNoSource>::Run;
    }
  }
  static TRowFunction For(int red, int blue) {
    switch (red) {
      case kPixelRow:
        return ForBlue<kPixelRow>(blue);
      case kByteRow:
        return ForBlue<kByteRow>(blue);
      case kCarried:
        return ForBlue<kCarried>(blue);
      default:
        return ForBlue<kNoSource>(blue);
    }
  }
};
template <int RK, int BK>
struct TLevelC {
  static void Run(const TRowJob& j) { MergeRowLevel_C<RK, BK>(j); }
};
#if defined(__x86_64__)
// A carried kind never reaches the SSE2 and AVX2 tables (they copy the row instead); it maps to
// the reference there only so that the tables compile.
template <int RK, int BK>
struct TLevelSSE2 {
  static void Run(const TRowJob& j) {
    if constexpr (RK == kCarried || BK == kCarried)
      MergeRow_C(j, 0, j.Width);
    else
      MergeRowLevel_SSE2<RK, BK>(j);
  }
};
template <int RK, int BK>
struct TLevelAVX2 {
  static void Run(const TRowJob& j) {
    if constexpr (RK == kCarried || BK == kCarried)
      MergeRow_C(j, 0, j.Width);
    else
      MergeRowLevel_AVX2<RK, BK>(j);
  }
};
template <int RK, int BK>
struct TLevelAVX512 {
  static void Run(const TRowJob& j) { MergeRowLevel_AVX512<RK, BK>(j); }
};
#endif

// Every ring row has this many bytes before column 0 and after the last column, so a 16-byte
// access that holds at least one column of the row stays inside the ring.
constexpr int64_t kRingMargin = 64;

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

void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& s, uint32_t cpuFlags,
                          std::vector<uint32_t>& Ring) {
  const int64_t w = Frame.Width();
  const int64_t h = Frame.Height();
  if (w <= 0 || h <= 0) return;
  // A channel that is not shifted, whose offset reaches no pixel or whose offset is zero keeps
  // its values.
  struct TChannel {
    bool On;
    int64_t Dx, Dy;
    bool InRing = false;   // reads rows already written: from its ring of saved bytes
    int64_t Slots = 0;     // ring rows
    bool Carried = false;  // reads its own row to the left, from the previous vector
    uint8_t* RingRows = nullptr;
  };
  TChannel red{s.Red && Reaches(s.RedX, s.RedY, w, h) && (s.RedX != 0 || s.RedY != 0), s.RedX,
               s.RedY};
  TChannel blue{s.Blue && Reaches(s.BlueX, s.BlueY, w, h) && (s.BlueX != 0 || s.BlueY != 0),
                s.BlueX, s.BlueY};
  if (!red.On && !blue.On) return;

  // A channel moving along the walk (down while the rows are written top to bottom) reads rows
  // already written: while each row is merged it is saved to a ring of |dy| + 1 rows, where the
  // later rows read it. A channel moving against the walk reads rows not yet written, straight
  // from the frame. At the AVX-512 level the ring keeps only that channel's byte: a quarter of
  // the row, which stays in the first-level cache where the frame's other rows do not, for one
  // narrowing per save. So there the walk goes along the channels' moves (up when no channel
  // moves down and one moves up), and every channel reads its ring. Below AVX-512 the packing
  // would cost more than the memory it saves: one ring keeps whole pixels for both channels,
  // and the walk goes against the moves (up when no channel moves up and one moves down), so
  // only channels moving opposite ways need the ring. With opposite moves the walk goes down.
  // A channel that stays in its row and reads to the left reads columns already written: at
  // the AVX-512 level from the previous vector when it moves at most 16 columns, otherwise from
  // a copy of the row made before it is written.
  const bool anyUp = (red.On && red.Dy < 0) || (blue.On && blue.Dy < 0);
  const bool anyDown = (red.On && red.Dy > 0) || (blue.On && blue.Dy > 0);
  const bool avx512 = (cpuFlags & kCpuAVX512VBMI) != 0;
  const int64_t step = (avx512 ? anyUp && !anyDown : anyDown && !anyUp) ? -1 : 1;
  const int64_t ringStride = (w + 2 * kRingMargin + 63) / 64 * 64;
  bool copyRow = false;
  int64_t look = 0;        // how many rows ahead of the walk a channel reads from the frame
  int64_t ringBytes = 0;   // byte rings (AVX-512)
  int64_t pixelSlots = 0;  // rows of the whole-pixel ring (below AVX-512)
  for (TChannel* c : {&red, &blue}) {
    if (!c->On) continue;
    c->InRing = c->Dy * step > 0;
    if (c->InRing) {
      if (avx512) {
        c->Slots = c->Dy * step + 1;
        ringBytes += c->Slots * ringStride;
      } else {
        pixelSlots = std::max(pixelSlots, c->Dy * step + 1);
      }
    }
    if (c->Dy * step < 0) look = std::max(look, -c->Dy * step);
    const bool readsLeft = c->Dy == 0 && c->Dx > 0;
    c->Carried = readsLeft && avx512 && c->Dx <= 16;
    copyRow = copyRow || (readsLeft && !c->Carried);
  }
  const int64_t pixelStride = (w + 15) / 16 * 16;
  const int64_t pixelBytes = pixelSlots * pixelStride * static_cast<int64_t>(sizeof(uint32_t));
  const int64_t copyBytes = copyRow ? pixelStride * static_cast<int64_t>(sizeof(uint32_t)) : 0;
  Ring.resize(static_cast<size_t>((ringBytes + pixelBytes + copyBytes + 64) / 4 + 1));
  uint8_t* area = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Ring.data()) + 63) &
                                             ~static_cast<uintptr_t>(63));
  red.RingRows = area;
  blue.RingRows = area + red.Slots * ringStride;
  uint32_t* pixelRing = reinterpret_cast<uint32_t*>(area + ringBytes);
  uint32_t* copy = pixelRing + pixelSlots * pixelStride;

  TRowFunction (*table)(int, int) = &TRowTable<TLevelC>::For;
#if defined(__x86_64__)
  if (avx512)
    table = &TRowTable<TLevelAVX512>::For;
  else if (cpuFlags & kCpuAVX2)
    table = &TRowTable<TLevelAVX2>::For;
  else if (cpuFlags & kCpuSSE2)
    table = &TRowTable<TLevelSSE2>::For;
#endif

  uint32_t* frame = Frame.Data();
  for (int64_t i = 0; i < h; ++i) {
    const int64_t y = step > 0 ? i : h - 1 - i;
    TRowJob job;
    job.Out = frame + y * w;
    job.Own = job.Out;
    job.Width = w;
    if (copyRow) {
      std::memcpy(copy, job.Out, static_cast<size_t>(w) * sizeof(uint32_t));
      job.Own = copy;
    }
    auto sourceOf = [&](const TChannel& c) {
      TChannelSource src;
      const int64_t row = y - c.Dy;
      if (!c.On || row < 0 || row >= h) return src;
      src.Dx = c.Dx;
      src.First = std::max<int64_t>(0, c.Dx);
      src.Last = std::min<int64_t>(w, w + c.Dx);
      if (c.InRing && pixelSlots > 0) {
        src.Kind = kPixelRow;
        src.Pixels = pixelRing + (row % pixelSlots) * pixelStride;
      } else if (c.InRing) {
        src.Kind = kByteRow;
        src.Bytes = c.RingRows + (row % c.Slots) * ringStride + kRingMargin;
      } else if (row == y && c.Carried) {
        src.Kind = kCarried;
      } else {
        src.Kind = kPixelRow;
        src.Pixels = row == y ? job.Own : frame + row * w;
      }
      return src;
    };
    job.Red = sourceOf(red);
    job.Blue = sourceOf(blue);
    if (pixelSlots > 0) job.SaveOwn = pixelRing + (y % pixelSlots) * pixelStride;
    if (red.InRing && red.Slots > 0)
      job.SaveRed = red.RingRows + (y % red.Slots) * ringStride + kRingMargin;
    if (blue.InRing && blue.Slots > 0)
      job.SaveBlue = blue.RingRows + (y % blue.Slots) * ringStride + kRingMargin;
    // The row the next output row reads for the first time from the frame: fetching it while
    // this one is merged keeps a frame larger than the caches from stalling at the start of
    // every row (the hardware follows one sequential stream, not a jump to another row).
    const int64_t aheadRow = y + step * (look + 1);
    job.Ahead = aheadRow >= 0 && aheadRow < h ? frame + aheadRow * w : job.Own;
    table(job.Red.Kind, job.Blue.Kind)(job);
  }
}

}  // namespace orvista
