// The subtraction's routines: the plain one's definition and its dispatcher (the vector body of
// subtract_kernels-inl.h for every Highway target, the one this processor and the CPU mask admit
// chosen once per call), and the SIMD switch's routine, hand-written MMX and its wider x86 forms.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/subtract_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/subtract_kernels-inl.h"

#if HWY_ONCE

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/cpu_flags.h"
#include "image/rgb_texture.h"

#if ORVISTA_HAVE_SUBTRACT_MMX
#include <immintrin.h>
#endif

namespace orvista {
namespace {

inline uint32_t SubtractOne(uint32_t a, uint32_t b) {
  const int r = std::max(0, static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b)));
  const int g = std::max(0, static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b)));
  const int bl = std::max(0, static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b)));
  return MakePixel(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(bl));
}

// Every byte of a minus the same byte of b, 0 where it would go below 0.
inline uint32_t SubtractOneSaturated(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t x = (a >> shift) & 0xFFu, y = (b >> shift) & 0xFFu;
    r |= (x > y ? x - y : 0u) << shift;
  }
  return r;
}

// Pixels per block of the plain routine: 64 bytes, one cache line.
constexpr size_t kBlockPixels = 16;

// The plain routine's code for one block. Byte-wide "a > b ? a - b : 0" becomes saturating or
// masked byte subtraction in whatever registers the including function is compiled for. All
// reads come before the writes, so out may be in.
__attribute__((always_inline)) inline void SubtractBlockPlain(const uint32_t* in,
                                                              const uint32_t* frame,
                                                              uint32_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(in);
  const auto* b = reinterpret_cast<const uint8_t*>(frame);
  uint8_t d[4 * kBlockPixels];
  for (size_t k = 0; k < sizeof d; ++k) d[k] = a[k] > b[k] ? static_cast<uint8_t>(a[k] - b[k]) : 0;
  for (size_t k = 0; k < kBlockPixels; ++k) {
    uint32_t p;
    std::memcpy(&p, d + 4 * k, 4);
    p &= 0x00FFFFFFu;
    std::memcpy(out + k, &p, 4);
  }
}

void SubtractPixelsPerPixel(const uint32_t* in, const uint32_t* frame, uint32_t* out,
                            size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = SubtractOne(in[i], frame[i]);
}

}  // namespace

void SubtractPixels_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  const size_t whole = count - count % kBlockPixels;
  for (size_t i = 0; i < whole; i += kBlockPixels) SubtractBlockPlain(in + i, frame + i, out + i);
  SubtractPixelsPerPixel(in + whole, frame + whole, out + whole, count - whole);
}

void SubtractBytes_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = SubtractOneSaturated(in[i], frame[i]);
}

#if ORVISTA_HAVE_SUBTRACT_MMX

#define ORVISTA_SUBTRACT_AVX512BW \
  __attribute__((target("avx2,avx512f,avx512bw,prefer-vector-width=512")))

namespace {

// Pixels before out reaches a multiple of `bytes`, so that the vector stores fill whole cache
// lines (frames are allocated 16-byte aligned). The subtraction works in place, so these pixels go
// to the per-pixel code rather than to an overlapping vector step.
size_t LeadPixels(const uint32_t* out, size_t bytes, size_t count) {
  const auto address = reinterpret_cast<uintptr_t>(out);
  if (address % 4 != 0) return 0;
  return std::min(count, ((0 - address) & (bytes - 1)) / 4);
}

// Two pixels per step (8-byte registers); count is even. Leaves the FPU usable again.
void SubtractBytesBlocks_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out,
                             size_t count) {
  for (size_t i = 0; i < count; i += 2) {
    __m64 a, b;
    std::memcpy(&a, in + i, 8);
    std::memcpy(&b, frame + i, 8);
    const __m64 d = _mm_subs_pu8(a, b);
    std::memcpy(out + i, &d, 8);
  }
  _mm_empty();  // leave the FPU usable for the floating-point code that follows
}

// Sixteen pixels per step in four 128-bit registers; count is a multiple of 16.
void SubtractBytesBlocks_SSE2(const uint32_t* in, const uint32_t* frame, uint32_t* out,
                              size_t count) {
  for (size_t i = 0; i < count; i += 16) {
    __m128i d[4];
    for (int k = 0; k < 4; ++k)
      d[k] = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4 * k)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i + 4 * k)));
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4 * k), d[k]);
  }
}

// Thirty-two pixels per step in four 256-bit registers; count is a multiple of 32.
__attribute__((target("avx2"))) void SubtractBytesBlocks_AVX2(const uint32_t* in,
                                                              const uint32_t* frame, uint32_t* out,
                                                              size_t count) {
  for (size_t i = 0; i < count; i += 32) {
    __m256i d[4];
    for (int k = 0; k < 4; ++k)
      d[k] =
          _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8 * k)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i + 8 * k)));
    for (int k = 0; k < 4; ++k)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8 * k), d[k]);
  }
  _mm256_zeroupper();
}

// Sixty-four pixels per step in four 512-bit registers; count is a multiple of 64.
ORVISTA_SUBTRACT_AVX512BW void SubtractBytesBlocks_AVX512(const uint32_t* in, const uint32_t* frame,
                                                          uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; i += 64) {
    __m512i d[4];
    for (int k = 0; k < 4; ++k)
      d[k] = _mm512_subs_epu8(_mm512_loadu_si512(in + i + 16 * k),
                              _mm512_loadu_si512(frame + i + 16 * k));
    for (int k = 0; k < 4; ++k) _mm512_storeu_si512(out + i + 16 * k, d[k]);
  }
  _mm256_zeroupper();
}

using TSubtractRoutine = void (*)(const uint32_t*, const uint32_t*, uint32_t*, size_t);

// The per-pixel routine up to the first `Align`-byte boundary of out, the block body on the whole
// steps from there, the per-pixel routine on the rest.
template <TSubtractRoutine Blocks, size_t Step, size_t Align, TSubtractRoutine PerPixel>
void SubtractWith(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  const size_t lead = Align > 0 ? LeadPixels(out, Align, count) : 0;
  PerPixel(in, frame, out, lead);
  const size_t whole = lead + (count - lead) - (count - lead) % Step;
  Blocks(in + lead, frame + lead, out + lead, whole - lead);
  PerPixel(in + whole, frame + whole, out + whole, count - whole);
}

}  // namespace

void SubtractBytes_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  SubtractWith<SubtractBytesBlocks_MMX, 2, 0, SubtractBytes_C>(in, frame, out, count);
}
void SubtractBytes_SSE2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  SubtractWith<SubtractBytesBlocks_SSE2, 16, 0, SubtractBytes_C>(in, frame, out, count);
}
void SubtractBytes_AVX2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  SubtractWith<SubtractBytesBlocks_AVX2, 32, 32, SubtractBytes_C>(in, frame, out, count);
}
void SubtractBytes_AVX512(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  SubtractWith<SubtractBytesBlocks_AVX512, 64, 64, SubtractBytes_C>(in, frame, out, count);
}

void SubtractPixels_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  const uint32_t flags = CpuFlags();
  // AVX3 (AVX-512 F, VL, DQ, BW) covers the byte subtraction of the AVX-512 width.
  if ((flags & kCpuAVX3) && (flags & kCpuAVX2)) return SubtractBytes_AVX512(in, frame, out, count);
  if (flags & kCpuAVX2) return SubtractBytes_AVX2(in, frame, out, count);
  if (flags & kCpuSSE2) return SubtractBytes_SSE2(in, frame, out, count);
  SubtractBytes_MMX(in, frame, out, count);
}

#endif

HWY_EXPORT(SubtractVectors);

void SubtractPixels(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  const size_t done = HWY_DYNAMIC_DISPATCH(SubtractVectors)(in, frame, out, count);
  SubtractPixels_C(in + done, frame + done, out + done, count - done);
}

}  // namespace orvista

#endif  // HWY_ONCE
