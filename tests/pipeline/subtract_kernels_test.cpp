// The subtraction's pixel routines against their definitions: every byte pair in every channel,
// short counts, misaligned frames, at every kernel level.
#include "pipeline/subtract_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "image/cpu_flags.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::CpuLevels;

// Every (in, frame) byte pair in every channel, byte 3 set on both sides, out separate and in
// place, over a count that leaves a tail: the plain routine clears byte 3 and clamps each colour
// at 0; the routine of the SIMD switch (every level) saturates all four bytes.
TEST(SubtractPixels, EveryBytePairInEveryChannelAtEveryLevel) {
  const size_t n = 65536 + 21;
  std::vector<uint32_t> in(n), frame(n), plain(n), saturated(n);
  auto sub = [](uint32_t a, uint32_t b, int shift) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(std::max(0, x - y)) << shift;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = i & 0xFF, y = (i >> 8) & 0xFF;
    in[i] = x | (y << 8) | ((x ^ y) << 16) | (((x * 7) & 0xFF) << 24);
    frame[i] = y | (x << 8) | (y << 16) | (((x + y) & 0xFF) << 24);
    plain[i] = sub(in[i], frame[i], 0) | sub(in[i], frame[i], 8) | sub(in[i], frame[i], 16);
    saturated[i] = plain[i] | sub(in[i], frame[i], 24);
  }
  using TRoutine = void (*)(const uint32_t*, const uint32_t*, uint32_t*, size_t);
  struct Case {
    const char* Name;
    TRoutine Routine;
    const std::vector<uint32_t>& Expected;
  };
  const Case cases[] = {
    {"plain", SubtractPixels_C, plain},
    {"bytes", SubtractBytes_C, saturated},
#if ORVISTA_HAVE_SUBTRACT_MMX
    {"MMX", SubtractBytes_MMX, saturated},
    {"SSE2", SubtractBytes_SSE2, saturated},
#endif
  };
  auto check = [&](const Case& c, const std::string& level) {
    std::vector<uint32_t> out(n, 0xDEADBEEFu);
    c.Routine(in.data(), frame.data(), out.data(), n);
    ASSERT_EQ(out, c.Expected) << c.Name << " " << level;
    std::vector<uint32_t> inPlace = in;
    c.Routine(inPlace.data(), frame.data(), inPlace.data(), n);
    ASSERT_EQ(inPlace, c.Expected) << c.Name << " " << level << " in place";
  };
  for (const Case& c : cases) check(c, "");
#if ORVISTA_HAVE_SUBTRACT_MMX
  const uint32_t have = DetectedCpuFlags();
  if (have & kCpuAVX2) check({"AVX2", SubtractBytes_AVX2, saturated}, "");
  if (have & kCpuAVX3) check({"AVX512", SubtractBytes_AVX512, saturated}, "");
#endif
  // Both filter routines at every level: each Highway target for the plain one, every width the
  // switch's routine picks from the flags.
  for (const auto& [level, flags] : CpuLevels()) {
    TCpuFlagScope scope(flags);
    check({"plain", SubtractPixels, plain}, level);
#if ORVISTA_HAVE_SUBTRACT_MMX
    check({"switch", SubtractPixels_MMX, saturated}, level);
#endif
    // Misaligned frames: the vector body starts after a few pixels done by the reference; in
    // and frame apart by any number of pixels.
    for (size_t offset : {1u, 3u, 7u, 13u}) {
      std::vector<uint32_t> shifted(n + offset, 0u), expected(n + offset, 0u);
      std::copy(in.begin(), in.end(), shifted.begin() + static_cast<std::ptrdiff_t>(offset));
      std::copy(plain.begin(), plain.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
      SubtractPixels(shifted.data() + offset, frame.data(), shifted.data() + offset, n);
      ASSERT_EQ(shifted, expected) << level << " offset " << offset;
    }
  }
}

// Short counts reach only the head, the tails and the smallest whole steps, at every alignment
// of out within a cache line.
TEST(SubtractPixels, ShortCountsAtEveryLevel) {
  std::mt19937 rng(11);
  for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 33u, 63u, 64u, 65u, 130u}) {
    std::vector<uint32_t> in(n), frame(n);
    for (size_t i = 0; i < n; ++i) {
      in[i] = static_cast<uint32_t>(rng());
      frame[i] = static_cast<uint32_t>(rng());
    }
    std::vector<uint32_t> expected(n), plain(n);
    SubtractBytes_C(in.data(), frame.data(), expected.data(), n);
    for (size_t i = 0; i < n; ++i) {
      plain[i] = expected[i] & 0x00FFFFFFu;
    }
    std::vector<uint32_t> out(n);
    SubtractPixels_C(in.data(), frame.data(), out.data(), n);
    EXPECT_EQ(out, plain) << n;
    for (const auto& [level, flags] : CpuLevels()) {
      TCpuFlagScope scope(flags);
      alignas(64) uint32_t buffer[130 + 16];
      for (size_t start = 0; start < 16; ++start) {
        std::fill(std::begin(buffer), std::end(buffer), 0xDEADBEEFu);
        SubtractPixels(in.data(), frame.data(), buffer + start, n);
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), buffer + start))
            << n << " " << level << " start " << start;
        ASSERT_TRUE(
            std::all_of(buffer, buffer + start, [](uint32_t p) { return p == 0xDEADBEEFu; }));
        ASSERT_TRUE(std::all_of(buffer + start + n, std::end(buffer),
                                [](uint32_t p) { return p == 0xDEADBEEFu; }));
      }
#if ORVISTA_HAVE_SUBTRACT_MMX
      std::fill(out.begin(), out.end(), 0u);
      SubtractPixels_MMX(in.data(), frame.data(), out.data(), n);
      EXPECT_EQ(out, expected) << n << " " << level;
#endif
    }
  }
}

}  // namespace
}  // namespace orvista
