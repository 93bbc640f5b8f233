#include "image/channel_shift.h"

#include <algorithm>
#include <cstring>

#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvista {
namespace {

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

void CopyChannelBits_C(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits) {
  for (size_t i = 0; i < count; ++i) Out[i] = (Out[i] & ~bits) | (Source[i] & bits);
}

#if defined(__x86_64__)
void CopyChannelBits_SSE2(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits) {
  const __m128i mask = _mm_set1_epi32(static_cast<int>(bits));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i* o = reinterpret_cast<__m128i*>(Out + i);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + i));
    _mm_storeu_si128(
        o, _mm_or_si128(_mm_andnot_si128(mask, _mm_loadu_si128(o)), _mm_and_si128(mask, s)));
  }
  CopyChannelBits_C(Out + i, Source + i, count - i, bits);
}

__attribute__((target("avx2"))) void CopyChannelBits_AVX2(uint32_t* Out, const uint32_t* Source,
                                                          size_t count, uint32_t bits) {
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(bits));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i* o = reinterpret_cast<__m256i*>(Out + i);
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source + i));
    _mm256_storeu_si256(o, _mm256_or_si256(_mm256_andnot_si256(mask, _mm256_loadu_si256(o)),
                                           _mm256_and_si256(mask, s)));
  }
  CopyChannelBits_C(Out + i, Source + i, count - i, bits);
}
#else
void CopyChannelBits_SSE2(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits) {
  CopyChannelBits_C(Out, Source, count, bits);
}
void CopyChannelBits_AVX2(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits) {
  CopyChannelBits_C(Out, Source, count, bits);
}
#endif

void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& s, uint32_t cpuFlags,
                          std::vector<uint32_t>& Ring) {
  const int64_t w = Frame.Width();
  const int64_t h = Frame.Height();
  if (w <= 0 || h <= 0) return;
  struct TMove {
    int64_t Dx, Dy;
    uint32_t Bits;
  };
  TMove moves[2];
  int moveCount = 0;
  if (s.Red && Reaches(s.RedX, s.RedY, w, h)) moves[moveCount++] = {s.RedX, s.RedY, kRedBits};
  if (s.Blue && Reaches(s.BlueX, s.BlueY, w, h)) moves[moveCount++] = {s.BlueX, s.BlueY, kBlueBits};
  if (moveCount == 0) return;

  // Rows are written top to bottom, so a channel moved down reads rows above the current one,
  // which are already written: keep the last `back` rows (and the current one) as copies.
  int64_t back = 0;
  for (int i = 0; i < moveCount; ++i) back = std::max(back, moves[i].Dy);
  const int64_t ringRows = back + 1;
  Ring.resize(static_cast<size_t>(ringRows * w));

  auto copyBits = (cpuFlags & kCpuAVX2)   ? CopyChannelBits_AVX2
                  : (cpuFlags & kCpuSSE2) ? CopyChannelBits_SSE2
                                          : CopyChannelBits_C;
  uint32_t* frame = Frame.Data();
  for (int64_t y = 0; y < h; ++y) {
    uint32_t* out = frame + y * w;
    uint32_t* saved = Ring.data() + (y % ringRows) * w;
    std::memcpy(saved, out, static_cast<size_t>(w) * sizeof(uint32_t));
    for (int i = 0; i < moveCount; ++i) {
      const TMove& m = moves[i];
      const int64_t sourceRow = y - m.Dy;
      if (sourceRow < 0 || sourceRow >= h) continue;
      const uint32_t* source =
          sourceRow <= y ? Ring.data() + (sourceRow % ringRows) * w : frame + sourceRow * w;
      // Pixels x with a source column x - Dx inside the row.
      const int64_t first = std::max<int64_t>(0, m.Dx);
      const int64_t last = std::min<int64_t>(w, w + m.Dx);
      copyBits(out + first, source + first - m.Dx, static_cast<size_t>(last - first), m.Bits);
    }
  }
}

}  // namespace orvista
