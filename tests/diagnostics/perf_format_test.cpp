// The performance window's number format, bar widths and capability text.
#include "diagnostics/perf_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline/image_graph.h"

namespace orvista {
namespace {

TEST(PerfFormat, TwoSignificantDigitsWithoutExponentBelowAMillion) {
  const struct {
    float ms;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {8.0f, "8"},
      {29.333334f, "29"},
      {35.26f, "35"},
      {40.0f, "40"},
      {123.4f, "120"},
      {99.7f, "100"},  // rounds up into the next decade
      {0.5f, "0.5"},
      {1.25f, "1.2"},  // exactly halfway: to even
      {1.75f, "1.8"},
      {0.0123f, "0.012"},
      {0.00012f, "0.00012"},
      {0.0000123f, "1.2E-5"},
      {123456.0f, "120000"},
      {999999.0f, "1E6"},
      {1234567.0f, "1.2E6"},
      {3.0e12f, "3E12"},
      {-2.5f, "-2.5"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPerfTime(c.ms), c.text) << c.ms;
}

TEST(PerfFormat, BarWidthIsTheShareOf128RoundedHalfToEven) {
  const struct {
    float value;
    float total;
    int width;
  } cases[] = {
      {0.0f, 0.0f, 8},      // nothing measured yet
      {35.0f, 0.0f, 8},     // still nothing: the total decides
      {40.0f, 40.0f, 128},  // the whole frame
      {10.0f, 40.0f, 32},
      {2.5f, 128.0f, 2},  // halves to even
      {3.5f, 128.0f, 4},
      {0.0f, 40.0f, 0},
      {-1.0f, 40.0f, 0},
      {1.0e30f, 1.0e-30f, kPerfBarMaxWidth},  // a share far beyond the frame stays finite
      {std::numeric_limits<float>::quiet_NaN(), 40.0f, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PerfBarWidth(c.value, c.total), c.width) << c.value << " / " << c.total;
}

TEST(PerfFormat, CapabilityTextListsTheDetectedFeaturesInOrder) {
  const struct {
    TCpuFeatures features;
    const char* text;
  } cases[] = {
      {{true, true, true, true, false}, "CpuID, MMX, SSE, SSE2"},
      {{true, true, true, true, true}, "CpuID, MMX, SSE, SSE2, SSE3"},
      {{true, false, false, false, false}, "CpuID"},
      {{true, false, true, false, true}, "CpuID, SSE, SSE3"},
      {{false, false, false, false, false}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CpuCapabilityText(TzelImageGraph(c.features)), c.text);
}

}  // namespace
}  // namespace orvista
