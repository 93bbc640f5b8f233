// The histogram counted in bands by helper threads: the same counts as one thread at every frame
// size around the band boundaries and with any number of helpers, call after call. Also run under
// ThreadSanitizer (label tsan).
#include "pipeline/histogram_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace orvista {
namespace {

TEST(HistogramCounter, BandsGiveTheCountsOfTheWholeFrame) {
  std::mt19937 random(7);
  std::vector<uint32_t> frame(1920 * 1080 + 37);
  for (uint32_t& p : frame) p = random();
  for (int helpers : {0, 1, 3, 7}) {
    THistogramCounter counter(helpers);
    EXPECT_EQ(counter.Helpers(), helpers);
    for (size_t n :
         {size_t{0}, size_t{1}, THistogramCounter::kMinPixelsPerThread * 2 - 1,
          THistogramCounter::kMinPixelsPerThread * 3 + 65, size_t{640 * 480}, frame.size()}) {
      THistogram expected;
      HistogramPixels_C(frame.data(), n, expected);
      // Twice: the helpers come back for the next call.
      for (int round = 0; round < 2; ++round) {
        THistogram got;
        got.Counts[1][3] = 77;  // replaced
        counter.Count(frame.data(), n, got);
        ASSERT_EQ(got, expected) << helpers << " helpers, n=" << n << " round " << round;
      }
    }
  }
}

// Started, the caller goes on; Finish waits for the bands. A second Start drops the first count;
// Finish without a count changes nothing.
TEST(HistogramCounter, StartedCountsAreFinishedLater) {
  std::vector<uint32_t> frame(1280 * 720, 0x00102030u);
  std::vector<uint32_t> other(640 * 480, 0x00FFFFFFu);
  THistogramCounter counter(3);
  THistogram got;
  EXPECT_FALSE(counter.Running());
  EXPECT_EQ(counter.Finish(got), 0u);
  counter.Start(frame.data(), frame.size());
  EXPECT_TRUE(counter.Running());
  counter.Start(other.data(), other.size());
  while (!counter.Ready()) {
  }
  EXPECT_EQ(counter.Finish(got), other.size());
  EXPECT_FALSE(counter.Running());
  EXPECT_EQ(got.Counts[THistogram::kRed][255], other.size());
  // Destroyed with a count under way: finished, then the helpers are joined.
  counter.Start(frame.data(), frame.size());
}

// Other counts run on the same helpers: every part once, all done on return, a started count
// finished first; without helpers the one part runs on the caller.
TEST(HistogramCounter, RunPartsRunsEveryPartOnceAndWaitsForAll) {
  for (int helpers : {0, 1, 3, 7}) {
    SCOPED_TRACE(helpers);
    THistogramCounter counter(helpers);
    const std::vector<uint32_t> pixels(1 << 20, 0x00102030u);
    counter.Start(pixels.data(), pixels.size());
    for (size_t asked : {size_t{1}, size_t{3}, size_t{16}}) {
      const size_t expected = std::clamp<size_t>(asked, 1, std::max(helpers, 1));
      std::vector<int> runs(16, 0);
      std::vector<uint64_t> sums(16, 0);
      counter.RunParts(asked, [&](size_t part, size_t parts) {
        EXPECT_EQ(parts, expected);
        ++runs[part];
        for (size_t i = part; i < pixels.size(); i += parts) sums[part] += pixels[i] & 0xFF;
      });
      EXPECT_FALSE(counter.Running());
      uint64_t total = 0;
      for (size_t p = 0; p < runs.size(); ++p) {
        EXPECT_EQ(runs[p], p < expected ? 1 : 0) << p;
        total += sums[p];
      }
      EXPECT_EQ(total, 0x30u * pixels.size());
    }
    // The counter still counts afterwards.
    THistogram h;
    counter.Count(pixels.data(), pixels.size(), h);
    EXPECT_EQ(h.Counts[THistogram::kRed][0x10], pixels.size());
  }
}

}  // namespace
}  // namespace orvista
