// The rate meter over readings of the running counters, and the readout's text.
#include "app/rate_readout.h"

#include <gtest/gtest.h>

#include "image/fourcc.h"

namespace orvista {
namespace {

TEST(RateMeter, RatesOverTheLastTwoSecondsAndCountsSinceTheReset) {
  TRateMeter meter;
  meter.Reset({1000, 500, 40, 2, 7, 1});
  EXPECT_LT(meter.CameraFps(), 0);  // one reading: not known yet
  meter.Add({1100, 600, 45, 2, 7, 1});
  EXPECT_LT(meter.CameraFps(), 0);  // too short a span
  // 1 s at 1000 frames/s arriving, 50 processed.
  meter.Add({2000, 1500, 90, 3, 900, 1});
  EXPECT_DOUBLE_EQ(meter.CameraFps(), 1000.0);
  EXPECT_DOUBLE_EQ(meter.ProcessedFps(), 50.0);
  // The camera slows to 100 frames/s: after two more seconds only the new rate is seen.
  for (int64_t ms = 2500; ms <= 4500; ms += 500)
    meter.Add({ms, 1500 + static_cast<uint64_t>(ms - 2000) / 10, 90, 3, 900, 1});
  EXPECT_DOUBLE_EQ(meter.CameraFps(), 100.0);
  EXPECT_DOUBLE_EQ(meter.ProcessedFps(), 0.0);
  const TRateCounters since = meter.SinceReset();
  EXPECT_EQ(since.Arrived, 1250u);
  EXPECT_EQ(since.Processed, 50u);
  EXPECT_EQ(since.QueueBusy, 1u);
  EXPECT_EQ(since.HandOff, 893u);
  EXPECT_EQ(since.RingFull, 0u);

  EXPECT_EQ(RateReadoutText(true, 1920, 1080, kFourCC_YUY2, meter),
            QStringLiteral("YUY2 1920x1080 | cam 100.0 fps | proc 0.0 fps | drops: queue 1, "
                           "hand-off 893, ring 0"));
  meter.Reset({5000, 0, 0, 0, 0, 0});
  EXPECT_EQ(RateReadoutText(false, 0, 0, 0, meter),
            QStringLiteral("cam - fps | proc - fps | drops: queue 0, hand-off 0, ring 0"));
  EXPECT_EQ(FourCCText(0), QStringLiteral("BGR"));
  EXPECT_EQ(FourCCText(MakeFourCC('Y', '1', '6', ' ')), QStringLiteral("Y16"));
  EXPECT_EQ(FourCCText(0x01323159u), QStringLiteral("Y12?"));
}

}  // namespace
}  // namespace orvista
