// The in-place red/blue shift as it was before its Highway body: hand-written SSE2, AVX2 and
// AVX-512 row routines chosen by offset signs, the CPU level and the frame size. Kept in the
// benchmarks only, as the side-by-side row the Highway body is measured against.
#include "channel_shift_before.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "image/channel_shift.h"
#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"
#include "image/simd_support.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista::bench {
namespace {

// Whether a shift by (dx, dy) leaves any pixel of a w x h frame with a source.
bool Reaches(int64_t dx, int64_t dy, int64_t w, int64_t h) {
  return dx > -w && dx < w && dy > -h && dy < h;
}

#if defined(__x86_64__)
// The AVX-512 rows. Where one channel's values of the output row come from. For a column x in
// [First, Last) the value is Pixels[x - Dx] (a row of whole pixels: another row of the frame, the
// row itself or its copy) or Bytes[x - Dx] (that channel's byte in a ring row); outside that range,
// or with no source, the pixel keeps its own value. Carried: the row itself at x - Dx, 0 < Dx <=
// 16, taken from the vector of the previous step (AVX-512 only).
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
  int64_t Width = 0;
  const uint32_t* Ahead = nullptr;
};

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

inline void PrefetchLine(const uint32_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}
#else
inline void PrefetchLine(const uint32_t* p) { __builtin_prefetch(p, 0, 3); }
#endif

// Below AVX-512 a row is merged in pieces where each channel has its source throughout or
// nowhere. count pixels of Out merged from Own and the channels' sources: a row of whole pixels
// (Red, Blue: another row of the frame, a ring row, the row itself or its copy; a channel
// without a source in the piece reads the pixel itself) or that channel's bytes in a ring row
// (RedBytes, BlueBytes, unless null). SaveRed and SaveBlue, unless null, receive that
// channel's byte of every Own pixel, Save every Own pixel. Ahead, unless null, is only fetched
// into the cache as the merge goes. Leftward: the pixels are merged from the right end to the
// left, so that a channel reading Out's own row to the left (Red or Blue below Out, Own == Out)
// reads columns not yet written.
struct TPixelPiece {
  uint32_t* Out;
  const uint32_t* Own;
  const uint32_t* Red;
  const uint32_t* Blue;
  const uint8_t* RedBytes;
  const uint8_t* BlueBytes;
  uint8_t* SaveRed;
  uint8_t* SaveBlue;
  uint32_t* Save;
  int64_t Count;
  const uint32_t* Ahead;
  bool Leftward;
};

void MergePixels_C(const TPixelPiece& p) {
  for (int64_t k = 0; k < p.Count; ++k) {
    const int64_t i = p.Leftward ? p.Count - 1 - k : k;
    const uint32_t own = p.Own[i];
    const uint32_t red = p.RedBytes ? static_cast<uint32_t>(p.RedBytes[i]) << 16 : p.Red[i];
    const uint32_t blue = p.BlueBytes ? p.BlueBytes[i] : p.Blue[i];
    if (p.SaveRed) p.SaveRed[i] = static_cast<uint8_t>(own >> 16);
    if (p.SaveBlue) p.SaveBlue[i] = static_cast<uint8_t>(own);
    if (p.Save) p.Save[i] = own;
    p.Out[i] = (own & ~(kRedBits | kBlueBits)) | (red & kRedBits) | (blue & kBlueBits);
  }
}

// The vector levels merge a piece of at least one vector in whole vectors: the piece's first
// vector is merged before the others and stored after them, and its last vector, which may
// overlap the step before it, is merged before that step and stored after it (leftward the same
// with first and last exchanged). So every value is read before the piece writes it, Save
// receives only values as they were, and no pixel of a piece of a vector or more goes one at a
// time (done so, the sixteen-pixel ends of the rows cost a fifth of the shift at 1080p); shorter
// pieces go to the reference. The steps start right after the first vector wherever Out lies:
// starting them on Out's vector boundary instead measured no faster, and up to 10% slower at 4K
// with a ring of whole pixels.
#if defined(__x86_64__)
// Mode: which of RedBytes, BlueBytes, SaveRed, SaveBlue and Save the piece uses.
enum TMergeMode : int {
  kRedBytes = 1,
  kBlueBytes = 2,
  kSaveRed = 4,
  kSaveBlue = 8,
  kSavePixels = 16
};
inline int ModeOf(const TPixelPiece& p) {
  return (p.RedBytes ? kRedBytes : 0) | (p.BlueBytes ? kBlueBytes : 0) |
         (p.SaveRed ? kSaveRed : 0) | (p.SaveBlue ? kSaveBlue : 0) | (p.Save ? kSavePixels : 0);
}
template <int Mode>
inline __m128i Merge_SSE2(const TPixelPiece& p, int64_t i) {
  const __m128i red = _mm_set1_epi32(static_cast<int>(kRedBits));
  const __m128i blue = _mm_set1_epi32(static_cast<int>(kBlueBits));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~(kRedBits | kBlueBits)));
  const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.Own + i));
  static_assert((Mode & ~kSavePixels) == 0, "the SSE2 level keeps whole pixels");
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.Red + i));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.Blue + i));
  if (Mode & kSavePixels) _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Save + i), o);
  return _mm_or_si128(_mm_and_si128(o, keep),
                      _mm_or_si128(_mm_and_si128(r, red), _mm_and_si128(b, blue)));
}
template <int Mode>
void MergeVectors_SSE2(const TPixelPiece& piece) {
  const TPixelPiece p = piece;  // kept in registers: the stores could alias the caller's copy
  const int64_t count = p.Count;
  const __m128i first = Merge_SSE2<Mode>(p, 0);
  int64_t i = 4;
  // Four vectors (one cache line of Ahead) a step, up to the last vector.
  for (; i + 16 <= count - 4; i += 16) {
    if (p.Ahead) PrefetchLine(p.Ahead + i);
    for (int64_t k = i; k < i + 16; k += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + k), Merge_SSE2<Mode>(p, k));
  }
  if (p.Ahead) PrefetchLine(p.Ahead + count - 1);
  for (; i + 4 <= count - 4; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + i), Merge_SSE2<Mode>(p, i));
  const __m128i last = Merge_SSE2<Mode>(p, count - 4);
  if (i < count - 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + i), Merge_SSE2<Mode>(p, i));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + count - 4), last);
}
template <int Mode>
void MergeVectorsLeftward_SSE2(const TPixelPiece& piece) {
  const TPixelPiece p = piece;
  const int64_t count = p.Count;
  const __m128i last = Merge_SSE2<Mode>(p, count - 4);
  int64_t i = count - 8;
  // Four vectors a step, [i - 12, i + 4), down to the first vector.
  for (; i - 12 >= 4; i -= 16) {
    if (p.Ahead) PrefetchLine(p.Ahead + i - 12);
    for (int64_t k = i; k > i - 16; k -= 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + k), Merge_SSE2<Mode>(p, k));
  }
  if (p.Ahead) PrefetchLine(p.Ahead);
  for (; i >= 4; i -= 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + i), Merge_SSE2<Mode>(p, i));
  const __m128i first = Merge_SSE2<Mode>(p, 0);
  if (i > 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + i), Merge_SSE2<Mode>(p, i));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p.Out + count - 4), last);
}
// The SSE2 level keeps a ring of whole pixels: without byte shuffles, narrowing and widening
// the bytes took longer than the memory they save (4K 1.86 ms against 1.29).
void MergePixels_SSE2(const TPixelPiece& p) {
  if (p.Count < 4) return MergePixels_C(p);
  if (p.Save)
    p.Leftward ? MergeVectorsLeftward_SSE2<kSavePixels>(p) : MergeVectors_SSE2<kSavePixels>(p);
  else
    p.Leftward ? MergeVectorsLeftward_SSE2<0>(p) : MergeVectors_SSE2<0>(p);
}

ORVISTA_TARGET_AVX2 inline __m256i LoadBytes_AVX2(const uint8_t* p, int shift) {
  const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return shift ? _mm256_slli_epi32(v, 16) : v;
}
ORVISTA_TARGET_AVX2 inline void SaveBytes_AVX2(uint8_t* p, __m256i v, int shift) {
  // Byte shift / 8 of each pixel to the low four bytes of each 128-bit half, then the two
  // halves' four bytes together.
  const __m256i pick =
      shift ? _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6,
                               10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)
            : _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                               12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i eight = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick),
                                                    _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(eight));
}
template <int Mode>
ORVISTA_TARGET_AVX2 inline __m256i Merge_AVX2(const TPixelPiece& p, int64_t i) {
  const __m256i red = _mm256_set1_epi32(static_cast<int>(kRedBits));
  const __m256i blue = _mm256_set1_epi32(static_cast<int>(kBlueBits));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~(kRedBits | kBlueBits)));
  const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.Own + i));
  static_assert((Mode & kSavePixels) == 0, "the AVX2 level keeps bytes");
  const __m256i r = (Mode & kRedBytes)
                        ? LoadBytes_AVX2(p.RedBytes + i, 16)
                        : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.Red + i));
  const __m256i b = (Mode & kBlueBytes)
                        ? LoadBytes_AVX2(p.BlueBytes + i, 0)
                        : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.Blue + i));
  if (Mode & kSaveRed) SaveBytes_AVX2(p.SaveRed + i, o, 16);
  if (Mode & kSaveBlue) SaveBytes_AVX2(p.SaveBlue + i, o, 0);
  return _mm256_or_si256(_mm256_and_si256(o, keep),
                         _mm256_or_si256(_mm256_and_si256(r, red), _mm256_and_si256(b, blue)));
}
template <int Mode>
ORVISTA_TARGET_AVX2 void MergeVectors_AVX2(const TPixelPiece& piece) {
  const TPixelPiece p = piece;  // kept in registers: the stores could alias the caller's copy
  const int64_t count = p.Count;
  const __m256i first = Merge_AVX2<Mode>(p, 0);
  int64_t i = 8;
  // Two vectors (one cache line of Ahead) a step, up to the last vector.
  for (; i + 16 <= count - 8; i += 16) {
    if (p.Ahead) PrefetchLine(p.Ahead + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i), Merge_AVX2<Mode>(p, i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i + 8), Merge_AVX2<Mode>(p, i + 8));
  }
  if (p.Ahead) PrefetchLine(p.Ahead + count - 1);
  for (; i + 8 <= count - 8; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i), Merge_AVX2<Mode>(p, i));
  const __m256i last = Merge_AVX2<Mode>(p, count - 8);
  if (i < count - 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i), Merge_AVX2<Mode>(p, i));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + count - 8), last);
  _mm256_zeroupper();
}
template <int Mode>
ORVISTA_TARGET_AVX2 void MergeVectorsLeftward_AVX2(const TPixelPiece& piece) {
  const TPixelPiece p = piece;
  const int64_t count = p.Count;
  const __m256i last = Merge_AVX2<Mode>(p, count - 8);
  int64_t i = count - 16;
  // Two vectors a step, [i - 8, i + 8), down to the first vector.
  for (; i - 8 >= 8; i -= 16) {
    if (p.Ahead) PrefetchLine(p.Ahead + i - 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i), Merge_AVX2<Mode>(p, i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i - 8), Merge_AVX2<Mode>(p, i - 8));
  }
  if (p.Ahead) PrefetchLine(p.Ahead);
  for (; i >= 8; i -= 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i), Merge_AVX2<Mode>(p, i));
  const __m256i first = Merge_AVX2<Mode>(p, 0);
  if (i > 0) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + i), Merge_AVX2<Mode>(p, i));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.Out + count - 8), last);
  _mm256_zeroupper();
}
// The bodies of every mode without whole-pixel saves, rightward or leftward.
using TMergeBody = void (*)(const TPixelPiece&);
template <int... Modes>
constexpr std::array<TMergeBody, sizeof...(Modes)> MergeBodies_AVX2(
    bool leftward, std::integer_sequence<int, Modes...>) {
  if (leftward) return {MergeVectorsLeftward_AVX2<Modes>...};
  return {MergeVectors_AVX2<Modes>...};
}
ORVISTA_TARGET_AVX2 void MergePixels_AVX2(const TPixelPiece& p) {
  if (p.Count < 8) return MergePixels_C(p);
  static constexpr auto kRightward =
      MergeBodies_AVX2(false, std::make_integer_sequence<int, kSavePixels>());
  static constexpr auto kLeftward =
      MergeBodies_AVX2(true, std::make_integer_sequence<int, kSavePixels>());
  (p.Leftward ? kLeftward : kRightward)[ModeOf(p)](p);
}
#endif

#if defined(__x86_64__)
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

#if defined(__x86_64__)
using TRowFunction = void (*)(const TRowJob&);

// The AVX-512 row routine for the two channels' source kinds.
template <int RK>
TRowFunction RowForBlue(int blue) {
  switch (blue) {
    case kPixelRow:
      return MergeRow_AVX512<RK, kPixelRow>;
    case kByteRow:
      return MergeRow_AVX512<RK, kByteRow>;
    case kCarried:
      return MergeRow_AVX512<RK, kCarried>;
    default:
      return MergeRow_AVX512<RK, kNoSource>;
  }
}
TRowFunction RowFor(int red, int blue) {
  switch (red) {
    case kPixelRow:
      return RowForBlue<kPixelRow>(blue);
    case kByteRow:
      return RowForBlue<kByteRow>(blue);
    case kCarried:
      return RowForBlue<kCarried>(blue);
    default:
      return RowForBlue<kNoSource>(blue);
  }
}
#endif

}  // namespace

namespace {

// Frames of more bytes than this are taken to be read from memory rather than from the
// last-level cache (a 4K frame is 33 MB, a 1080p frame 8 MB).
constexpr int64_t kStreamBytes = 16 << 20;

// A shifted channel as the in-place shift sees it: off when it keeps its values.
struct TChannel {
  bool On = false;
  int64_t Dx = 0, Dy = 0;
};

// Below AVX-512: each row is merged in pieces between the columns where a channel's source
// starts or ends.
void ShiftPieces(uint32_t* frame, int64_t w, int64_t h, const TChannel& red, const TChannel& blue,
                 void (*merge)(const TPixelPiece&), bool byteRings, std::vector<uint32_t>& Ring) {
  // A channel left alone reads the pixel itself (offset 0, 0).
  const int64_t redX = red.On ? red.Dx : 0, redY = red.On ? red.Dy : 0;
  const int64_t blueX = blue.On ? blue.Dx : 0, blueY = blue.On ? blue.Dy : 0;
  // A channel moving against the walk reads rows not yet written, straight from the frame; a
  // channel moving along it reads the rows already written from a ring where each row is saved
  // as it is merged. With byteRings (AVX2) each such channel has its own ring of its byte of the
  // rows, a quarter of the row that stays in the first-level cache (at 4K a ring of whole pixels
  // took half as long again). Otherwise one ring keeps whole pixels. The walk goes against the
  // moves (up when no channel moves up and one moves down), so that only opposite moves need a
  // ring; with byte rings on a frame larger than kStreamBytes it goes along them instead (up
  // when no channel moves down and one moves up), as at the AVX-512 level, so the frame is read
  // in one stream unless the moves are opposite: from memory, reading rows ahead besides the
  // row merged took a fifth longer, while from the cache the narrowing and widening cost more
  // than the rows. With opposite moves the walk goes down, or there along the channel that
  // moves further, so that the other reads fewer rows ahead. Walking up a frame from memory, the
  // rows are merged from right to left where no channel reads its own row to the right, so the
  // frame is read in one falling stream (at 4K 4-7% faster than each row rising). A channel that
  // stays in its row and reads to the left reads columns not yet written when the row is merged
  // from right to left; when the other channel stays in its row and reads to the right, the row is
  // copied first instead.
  const bool anyUp = redY < 0 || blueY < 0;
  const bool anyDown = redY > 0 || blueY > 0;
  const bool fromMemory = w * h * static_cast<int64_t>(sizeof(uint32_t)) > kStreamBytes;
  const bool along = byteRings && fromMemory;
  int64_t step = (along ? anyUp && !anyDown : anyDown && !anyUp) ? -1 : 1;
  if (along && anyUp && anyDown) step = -std::min(redY, blueY) > std::max(redY, blueY) ? -1 : 1;
  const int64_t look = std::max<int64_t>({0, -redY * step, -blueY * step});
  const bool readsLeft = (redY == 0 && redX > 0) || (blueY == 0 && blueX > 0);
  const bool readsRight = (redY == 0 && redX < 0) || (blueY == 0 && blueX < 0);
  const bool leftward = (readsLeft || (fromMemory && step < 0)) && !readsRight;
  const bool copyFirst = readsLeft && readsRight;
  // Ring rows: byteRings, one ring per channel moving along the walk (red's rows first); else
  // one ring of whole pixels. Ring rows and the copy start on 64-byte boundaries.
  const int64_t redSlots = redY * step > 0 ? redY * step + 1 : 0;
  const int64_t blueSlots = blueY * step > 0 ? blueY * step + 1 : 0;
  const int64_t pixelSlots = byteRings ? 0 : std::max(redSlots, blueSlots);
  const int64_t byteStride = (w + 63) / 64 * 64;
  const int64_t pixelStride = (w + 15) / 16 * 16;
  const int64_t ringBytes =
      byteRings ? (redSlots + blueSlots) * byteStride : pixelSlots * pixelStride * 4;
  const int64_t copyBytes = copyFirst ? pixelStride * 4 : 0;
  uint8_t* area = nullptr;
  if (ringBytes + copyBytes > 0) {
    Ring.resize(static_cast<size_t>((ringBytes + copyBytes + 64) / 4 + 1));
    area = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Ring.data()) + 63) &
                                      ~static_cast<uintptr_t>(63));
  }
  uint8_t* redRing = area;
  uint8_t* blueRing = byteRings ? area + redSlots * byteStride : nullptr;
  uint32_t* pixelRing = reinterpret_cast<uint32_t*>(area);
  uint32_t* copy = reinterpret_cast<uint32_t*>(area + ringBytes);

  // The pieces of a row between the points where a channel's source columns start or end, for
  // each combination of source rows inside or outside the frame; the same for every row.
  struct TPiece {
    int64_t First, Last;
    bool Red, Blue;
  };
  // At most five pieces between six cuts.
  struct TPieces {
    std::array<TPiece, 5> Items;
    size_t Count = 0;
    void push_back(const TPiece& p) { Items[Count++] = p; }
    size_t size() const { return Count; }
    const TPiece& operator[](size_t i) const { return Items[i]; }
  };
  TPieces pieces[2][2];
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

  for (int64_t i = 0; i < h; ++i) {
    const int64_t y = step > 0 ? i : h - 1 - i;
    // The row the next output row reads for the first time from the frame: fetching it while
    // this one is merged keeps a frame larger than the caches from stalling at the start of
    // every row (the hardware follows one sequential stream, not a jump to another row).
    const int64_t aheadRow = y + step * (look + 1);
    const uint32_t* ahead = aheadRow >= 0 && aheadRow < h ? frame + aheadRow * w : nullptr;
    uint32_t* out = frame + y * w;
    if (copyFirst) std::memcpy(copy, out, static_cast<size_t>(w) * sizeof(uint32_t));
    const uint32_t* own = copyFirst ? copy : out;
    // Each channel's source row as it was: the frame's, the row itself, a whole-pixel ring row
    // (Rows) or its byte ring row (Bytes); the channel has no source when it lies outside.
    struct TSource {
      bool Valid;
      const uint32_t* Row;
      const uint8_t* Bytes;
    };
    auto sourceOf = [&](int64_t dy, int64_t slots, const uint8_t* bytes) -> TSource {
      const int64_t row = y - dy;
      if (row < 0 || row >= h) return {false, own, nullptr};
      if (row == y) return {true, own, nullptr};
      if (slots == 0) return {true, frame + row * w, nullptr};
      if (byteRings) return {true, own, bytes + (row % slots) * byteStride};
      return {true, pixelRing + (row % pixelSlots) * pixelStride, nullptr};
    };
    const TSource r = sourceOf(redY, redSlots, redRing);
    const TSource b = sourceOf(blueY, blueSlots, blueRing);
    uint8_t* saveRed = byteRings && redSlots ? redRing + (y % redSlots) * byteStride : nullptr;
    uint8_t* saveBlue = byteRings && blueSlots ? blueRing + (y % blueSlots) * byteStride : nullptr;
    uint32_t* save = pixelSlots ? pixelRing + (y % pixelSlots) * pixelStride : nullptr;
    const TPieces& rowPieces = pieces[r.Valid][b.Valid];
    for (size_t k = 0; k < rowPieces.size(); ++k) {
      const TPiece& p = rowPieces[leftward ? rowPieces.size() - 1 - k : k];
      const int64_t a = p.First;
      const bool redBytes = p.Red && r.Bytes, blueBytes = p.Blue && b.Bytes;
      merge({out + a, own + a, p.Red && !redBytes ? r.Row + a - redX : own + a,
             p.Blue && !blueBytes ? b.Row + a - blueX : own + a,
             redBytes ? r.Bytes + a - redX : nullptr, blueBytes ? b.Bytes + a - blueX : nullptr,
             saveRed ? saveRed + a : nullptr, saveBlue ? saveBlue + a : nullptr,
             save ? save + a : nullptr, p.Last - a, ahead ? ahead + a : nullptr, leftward});
    }
  }
}

#if defined(__x86_64__)
// Every ring row has this many bytes before column 0 and after the last column, so a 16-byte
// access that holds at least one column of the row stays inside the ring.
constexpr int64_t kRingMargin = 64;

// At the AVX-512 level a ring keeps only one channel's byte: a quarter of the row, which stays
// in the first-level cache where the frame's other rows do not, for one narrowing per save. So
// the walk goes along the channels' moves (up when no channel moves down and one moves up), and
// every channel moving along it reads its own ring; with opposite moves the walk goes down. A
// channel that stays in its row and reads to the left reads columns already written: from the
// previous vector when it moves at most 16 columns, otherwise from a copy of the row made
// before it is written.
void ShiftBytes_AVX512(uint32_t* frame, int64_t w, int64_t h, const TChannel& redChannel,
                       const TChannel& blueChannel, std::vector<uint32_t>& Ring) {
  struct TRinged : TChannel {
    bool InRing = false;   // reads rows already written: from its ring of saved bytes
    int64_t Slots = 0;     // ring rows
    bool Carried = false;  // reads its own row to the left, from the previous vector
    uint8_t* RingRows = nullptr;
  };
  TRinged red{redChannel}, blue{blueChannel};
  const bool anyUp = (red.On && red.Dy < 0) || (blue.On && blue.Dy < 0);
  const bool anyDown = (red.On && red.Dy > 0) || (blue.On && blue.Dy > 0);
  const int64_t step = anyUp && !anyDown ? -1 : 1;
  const int64_t ringStride = (w + 2 * kRingMargin + 63) / 64 * 64;
  bool copyRow = false;
  int64_t look = 0;       // how many rows ahead of the walk a channel reads from the frame
  int64_t ringBytes = 0;  // byte rings
  for (TRinged* c : {&red, &blue}) {
    if (!c->On) continue;
    c->InRing = c->Dy * step > 0;
    if (c->InRing) {
      c->Slots = c->Dy * step + 1;
      ringBytes += c->Slots * ringStride;
    }
    if (c->Dy * step < 0) look = std::max(look, -c->Dy * step);
    const bool readsLeft = c->Dy == 0 && c->Dx > 0;
    c->Carried = readsLeft && c->Dx <= 16;
    copyRow = copyRow || (readsLeft && !c->Carried);
  }
  const int64_t copyBytes =
      copyRow ? (w + 15) / 16 * 16 * static_cast<int64_t>(sizeof(uint32_t)) : 0;
  Ring.resize(static_cast<size_t>((ringBytes + copyBytes + 64) / 4 + 1));
  uint8_t* area = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Ring.data()) + 63) &
                                             ~static_cast<uintptr_t>(63));
  red.RingRows = area;
  blue.RingRows = area + red.Slots * ringStride;
  uint32_t* copy = reinterpret_cast<uint32_t*>(area + ringBytes);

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
    auto sourceOf = [&](const TRinged& c) {
      TChannelSource src;
      const int64_t row = y - c.Dy;
      if (!c.On || row < 0 || row >= h) return src;
      src.Dx = c.Dx;
      src.First = std::max<int64_t>(0, c.Dx);
      src.Last = std::min<int64_t>(w, w + c.Dx);
      if (c.InRing) {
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
    if (red.InRing) job.SaveRed = red.RingRows + (y % red.Slots) * ringStride + kRingMargin;
    if (blue.InRing) job.SaveBlue = blue.RingRows + (y % blue.Slots) * ringStride + kRingMargin;
    // The row the next output row first reads from the frame (see ShiftPieces).
    const int64_t aheadRow = y + step * (look + 1);
    job.Ahead = aheadRow >= 0 && aheadRow < h ? frame + aheadRow * w : job.Own;
    RowFor(job.Red.Kind, job.Blue.Kind)(job);
  }
}
#endif

}  // namespace

void ShiftChannelsInPlaceBefore(TRGBTexture& Frame, const TChannelShift& s, uint32_t cpuFlags,
                                std::vector<uint32_t>& Ring) {
  const int64_t w = Frame.Width();
  const int64_t h = Frame.Height();
  if (w <= 0 || h <= 0) return;
  // A channel that is not shifted, whose offset reaches no pixel or whose offset is zero keeps
  // its values.
  const TChannel red{s.Red && Reaches(s.RedX, s.RedY, w, h) && (s.RedX != 0 || s.RedY != 0), s.RedX,
                     s.RedY};
  const TChannel blue{s.Blue && Reaches(s.BlueX, s.BlueY, w, h) && (s.BlueX != 0 || s.BlueY != 0),
                      s.BlueX, s.BlueY};
  if (!red.On && !blue.On) return;
  uint32_t* frame = Frame.Data();
#if defined(__x86_64__)
  // With opposite moves where the channel moving up moves further, a frame from memory is best
  // walked up with each row merged from its right end, which the AVX2 rows do and the AVX-512
  // rows do not (they only rise, and walk down there): at 4K with the queue's offsets, red (2, 1)
  // and blue (-1, -2), the AVX2 rows take 0.81 ms against 0.92.
  const bool upFurther = red.On && blue.On && red.Dy * blue.Dy < 0 &&
                         -std::min(red.Dy, blue.Dy) > std::max(red.Dy, blue.Dy);
  const bool fromMemory = w * h * static_cast<int64_t>(sizeof(uint32_t)) > kStreamBytes;
  if ((cpuFlags & kCpuAVX512VBMI) && !(upFurther && fromMemory && (cpuFlags & kCpuAVX2)))
    return ShiftBytes_AVX512(frame, w, h, red, blue, Ring);
  if (cpuFlags & kCpuAVX2) return ShiftPieces(frame, w, h, red, blue, MergePixels_AVX2, true, Ring);
  if (cpuFlags & kCpuSSE2)
    return ShiftPieces(frame, w, h, red, blue, MergePixels_SSE2, false, Ring);
#else
  (void)cpuFlags;
#endif
  ShiftPieces(frame, w, h, red, blue, MergePixels_C, false, Ring);
}

}  // namespace orvista::bench
