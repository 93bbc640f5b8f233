// The channel histogram: a hand-counted case, then random and uniform frames of many lengths
// (the vector tails) at every Highway target, counted exactly as the reference counts them.
#include "pipeline/histogram_kernels.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "image/cpu_flags.h"

namespace orvista {
namespace {

TEST(Histogram, CountsEachChannelsValuesAndIgnoresByteThree) {
  const std::vector<uint32_t> pixels = {0xFF000000u, 0x00FF0000u, 0x0000FF00u,
                                        0x000000FFu, 0x12345678u, 0xAB345678u};
  THistogram h;
  h.Counts[0][7] = 99;  // replaced, not added to
  HistogramPixels_C(pixels.data(), pixels.size(), h);
  EXPECT_EQ(h.Counts[THistogram::kBlue][0], 3u);
  EXPECT_EQ(h.Counts[THistogram::kBlue][0xFF], 1u);
  EXPECT_EQ(h.Counts[THistogram::kBlue][0x78], 2u);
  EXPECT_EQ(h.Counts[THistogram::kGreen][0xFF], 1u);
  EXPECT_EQ(h.Counts[THistogram::kGreen][0x56], 2u);
  EXPECT_EQ(h.Counts[THistogram::kRed][0xFF], 1u);
  EXPECT_EQ(h.Counts[THistogram::kRed][0x34], 2u);
  EXPECT_EQ(h.Counts[THistogram::kRed][0], 3u);
  EXPECT_EQ(h.Counts[0][7], 0u);
  for (const auto& channel : h.Counts)
    EXPECT_EQ(std::accumulate(channel.begin(), channel.end(), 0u), 6u);
}

TEST(Histogram, EveryTargetCountsExactlyAsTheReference) {
  std::mt19937 random(25);
  const auto frame = [&](size_t n, bool uniform) {
    std::vector<uint32_t> pixels(n);
    const uint32_t one = random();
    for (uint32_t& p : pixels) p = uniform ? one : static_cast<uint32_t>(random());
    return pixels;
  };
  // Every level this machine runs; where the flag set names none (a processor whose targets it
  // does not list), the target Highway picks by itself.
  std::vector<THighwayTargetLevel> levels = HighwayTargetLevels();
  if (levels.empty()) levels.push_back({"default", 0, CpuFlags()});
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{15}, size_t{16}, size_t{17},
        size_t{31}, size_t{33}, size_t{63}, size_t{65}, size_t{1000}, size_t{640 * 480 + 5}}) {
    for (bool uniform : {false, true}) {
      const std::vector<uint32_t> pixels = frame(n, uniform);
      THistogram expected;
      HistogramPixels_C(pixels.data(), n, expected);
      for (const THighwayTargetLevel& level : levels) {
        TCpuFlagScope scope(level.Flags);
        THistogram got;
        got.Counts[2][200] = 12345;  // replaced
        HistogramPixels(pixels.data(), n, got);
        ASSERT_EQ(got, expected) << level.Name << " n=" << n << " uniform=" << uniform;
      }
    }
  }
  // A start that is not on a vector boundary.
  const std::vector<uint32_t> pixels = frame(4099, false);
  THistogram expected;
  HistogramPixels_C(pixels.data() + 1, 4098, expected);
  for (const THighwayTargetLevel& level : levels) {
    TCpuFlagScope scope(level.Flags);
    THistogram got;
    HistogramPixels(pixels.data() + 1, 4098, got);
    ASSERT_EQ(got, expected) << level.Name << " misaligned";
  }
}

}  // namespace
}  // namespace orvista
