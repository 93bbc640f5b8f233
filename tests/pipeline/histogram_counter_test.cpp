// The histogram counted in bands by helper threads: the same counts as one thread at every frame
// size around the band boundaries and with any number of helpers, call after call. Also run under
// ThreadSanitizer (label tsan).
#include "pipeline/histogram_counter.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvista
