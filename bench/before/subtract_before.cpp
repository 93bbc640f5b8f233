/*
 * Subtracts one frame from another channel by channel, stopping at zero. The entry point at the
 * end takes the AVX2 path if CpuFlags() reports it, otherwise the baseline. Both run the same
 * 16-pixel block body and leave the remaining pixels to the per-pixel loop; the AVX2 path also
 * runs that loop first, until the output is aligned.
 */
#include "subtract_before.h"

#include <algorithm>
#include <cstring>

#include "image/cpu_flags.h"
#include "image/rgb_texture.h"
#include "image/simd_support.h"

namespace orvista::bench {
namespace {

// The channels are widened to int so that a negative difference can be clamped: 10 - 30 gives 0,
// not 236.
inline uint32_t SubtractOne(uint32_t a, uint32_t b) {
  const int r = std::max(0, static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b)));
  const int g = std::max(0, static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b)));
  const int bl = std::max(0, static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b)));
  return MakePixel(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(bl));
}

constexpr size_t kBlockPixels = 16;

// Forced inline so that the body is compiled with the instruction set of each caller.
__attribute__((always_inline)) inline void SubtractBlockPlain(const uint32_t* in,
                                                              const uint32_t* frame,
                                                              uint32_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(in);
  const auto* b = reinterpret_cast<const uint8_t*>(frame);
  // All 64 differences are held here before any pixel is written, so out may be the same block as
  // in.
  uint8_t d[4 * kBlockPixels];
  for (size_t k = 0; k < sizeof d; ++k) d[k] = a[k] > b[k] ? static_cast<uint8_t>(a[k] - b[k]) : 0;
  for (size_t k = 0; k < kBlockPixels; ++k) {
    uint32_t p;
    std::memcpy(&p, d + 4 * k, 4);
    // The byte loop subtracted the top byte too; the mask clears it.
    p &= 0x00FFFFFFu;
    std::memcpy(out + k, &p, 4);
  }
}

void SubtractPixelsPerPixel(const uint32_t* in, const uint32_t* frame, uint32_t* out,
                            size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = SubtractOne(in[i], frame[i]);
}

void SubtractPixelsBaseline(const uint32_t* in, const uint32_t* frame, uint32_t* out,
                            size_t count) {
  const size_t whole = WholeSteps(count, kBlockPixels);
  for (size_t i = 0; i < whole; i += kBlockPixels) SubtractBlockPlain(in + i, frame + i, out + i);
  SubtractPixelsPerPixel(in + whole, frame + whole, out + whole, count - whole);
}

#if ORVISTA_X86

// Pixels to handle before out reaches a multiple of bytes, which must be a power of two. With
// bytes 32 and an address 20 past a boundary, 12 bytes remain, so 3 pixels.
size_t LeadPixels(const uint32_t* out, size_t bytes, size_t count) {
  const auto address = reinterpret_cast<uintptr_t>(out);
  // Steps of whole pixels can never align such an address.
  if (address % 4 != 0) return 0;
  return std::min(count, ((0 - address) & (bytes - 1)) / 4);
}

// count must be a multiple of 16, or the last block runs past the end.
ORVISTA_TARGET_AVX2 void SubtractPixelsBlocks_AVX2(const uint32_t* in, const uint32_t* frame,
                                                   uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; i += kBlockPixels) SubtractBlockPlain(in + i, frame + i, out + i);
  // Avoids a transition penalty in SSE code that runs afterwards.
  _mm256_zeroupper();
}

void SubtractPixels_AVX2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  const size_t lead = LeadPixels(out, 32, count);
  SubtractPixelsPerPixel(in, frame, out, lead);
  // An index from the start of the row, lead included: count 40 and lead 3 give 35, leaving 5
  // pixels for the tail.
  const size_t whole = lead + WholeSteps(count - lead, kBlockPixels);
  SubtractPixelsBlocks_AVX2(in + lead, frame + lead, out + lead, whole - lead);
  SubtractPixelsPerPixel(in + whole, frame + whole, out + whole, count - whole);
}

#endif

}  // namespace

void SubtractPixelsBefore(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
#if ORVISTA_X86
  if (CpuFlags() & kCpuAVX2) return SubtractPixels_AVX2(in, frame, out, count);
#endif
  SubtractPixelsBaseline(in, frame, out, count);
}

}  // namespace orvista::bench
