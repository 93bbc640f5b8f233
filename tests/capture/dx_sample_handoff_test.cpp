// The streaming-thread hand-off: newest sample only, each at most once, never waited for, and
// one buffer for a stream of one size. The threaded case also runs under ThreadSanitizer.
#include "capture/dx_sample_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "image/fourcc.h"

namespace orvista {
namespace {

// A packed YUY2 sample whose every byte is value.
struct TFilledSample {
  std::vector<uint8_t> Bytes;
  gstgraph::TGraphSample Sample;
  TFilledSample(int32_t w, int32_t h, uint8_t value)
      : Bytes(static_cast<size_t>(w) * h * 2, value) {
    Sample.Width = w;
    Sample.Height = h;
    Sample.FourCC = kFourCC_YUY2;
    Sample.PlaneCount = 1;
    Sample.Planes[0] = {Bytes.data(), w * 2, w * 2, h};
  }
};

struct TDelivered {
  int32_t W = 0, H = 0;
  uint32_t Code = 0;
  std::vector<uint8_t> Bytes;
};

bool DeliverInto(TzelSampleHandOff& handOff, TDelivered& out) {
  return handOff.Deliver([&](int32_t w, int32_t h, uint32_t code, const uint8_t* d, uint32_t n) {
    out = {w, h, code, std::vector<uint8_t>(d, d + n)};
  });
}

TEST(DxSampleHandOff, NewestSampleOnceAndOneBufferPerSize) {
  TzelSampleHandOff handOff;
  TDelivered got;
  EXPECT_FALSE(DeliverInto(handOff, got));  // nothing yet

  ASSERT_TRUE(handOff.OnSample(TFilledSample(4, 2, 1).Sample));
  ASSERT_TRUE(handOff.OnSample(TFilledSample(4, 2, 2).Sample));  // replaces the undelivered one
  ASSERT_TRUE(DeliverInto(handOff, got));
  EXPECT_EQ(got.W, 4);
  EXPECT_EQ(got.H, 2);
  EXPECT_EQ(got.Code, kFourCC_YUY2);
  EXPECT_EQ(got.Bytes, std::vector<uint8_t>(16, 2));
  EXPECT_FALSE(DeliverInto(handOff, got));  // delivered once only

  for (uint8_t v = 3; v < 50; ++v) ASSERT_TRUE(handOff.OnSample(TFilledSample(4, 2, v).Sample));
  EXPECT_EQ(handOff.AllocationCount(), 1u);
  ASSERT_TRUE(handOff.OnSample(TFilledSample(2, 2, 7).Sample));  // smaller: same buffer
  ASSERT_TRUE(DeliverInto(handOff, got));
  EXPECT_EQ(got.Bytes, std::vector<uint8_t>(8, 7));
  EXPECT_EQ(handOff.AllocationCount(), 1u);
  ASSERT_TRUE(handOff.OnSample(TFilledSample(8, 2, 9).Sample));  // larger: grows once
  EXPECT_EQ(handOff.AllocationCount(), 2u);
  // Every sample counts as received; each one overwritten before a delivery took it counts as
  // replaced: the first of the first pair, the first 46 of the loop, and the loop's last one
  // (overwritten by the 2 x 2 sample). The delivered ones and the last are not.
  EXPECT_EQ(handOff.ReceivedCount(), 2u + 47u + 1u + 1u);
  EXPECT_EQ(handOff.ReplacedCount(), 1u + 47u);

  // A closed device's sample is never delivered later; it counts as replaced, so every sample
  // received is accounted for (replaced or delivered; none dropped here).
  handOff.Discard();
  EXPECT_FALSE(DeliverInto(handOff, got));
  EXPECT_EQ(handOff.ReplacedCount(), 1u + 47u + 1u);
  EXPECT_EQ(handOff.ReceivedCount(), handOff.ReplacedCount() + 2u);  // two delivered
  handOff.Discard();  // nothing waiting: nothing more counted
  EXPECT_EQ(handOff.ReplacedCount(), 1u + 47u + 1u);
}

TEST(DxSampleHandOff, ASampleDuringDeliveryIsDroppedAndAThrowingHandlerDoesNotGetItAgain) {
  TzelSampleHandOff handOff;
  ASSERT_TRUE(handOff.OnSample(TFilledSample(2, 1, 5).Sample));
  bool storedDuringDelivery = true;
  ASSERT_TRUE(handOff.Deliver([&](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) {
    storedDuringDelivery = handOff.OnSample(TFilledSample(2, 1, 6).Sample);
    // The main thread re-entering (a message loop inside the handler) skips its tick.
    EXPECT_FALSE(handOff.Deliver([](auto...) { ADD_FAILURE() << "delivered re-entrantly"; }));
  }));
  EXPECT_FALSE(storedDuringDelivery);
  EXPECT_EQ(handOff.DroppedCount(), 1u);
  TDelivered got;
  EXPECT_FALSE(DeliverInto(handOff, got));  // the dropped sample is lost, not delivered

  ASSERT_TRUE(handOff.OnSample(TFilledSample(2, 1, 8).Sample));
  EXPECT_THROW(handOff.Deliver([](auto...) { throw std::runtime_error("handler failed"); }),
               std::runtime_error);
  EXPECT_FALSE(DeliverInto(handOff, got));
  ASSERT_TRUE(handOff.OnSample(TFilledSample(2, 1, 9).Sample));  // the lock was released
  ASSERT_TRUE(DeliverInto(handOff, got));
  EXPECT_EQ(got.Bytes, std::vector<uint8_t>(4, 9));
}

// A producer thread storing numbered samples as fast as it can while the main thread delivers:
// every delivered frame is whole (one number throughout), every sample is either stored or
// dropped, and neither side ever waits.
TEST(DxSampleHandOff, ConcurrentProducerNeverTearsAFrame) {
  TzelSampleHandOff handOff;
  std::atomic<bool> done{false};
  uint32_t attempts = 0;
  std::thread producer([&] {
    std::vector<TFilledSample> samples;
    for (int v = 0; v < 8; ++v) samples.emplace_back(64, 16, static_cast<uint8_t>(v));
    // A main thread that spins on Deliver can hold the flag nearly all the time: go on until some
    // samples got through, so the delivery side has something to tear.
    for (uint32_t k = 1; k <= 20000 || handOff.StoredCount() < 100; ++k) {
      TFilledSample& s = samples[k % samples.size()];
      s.Bytes.assign(s.Bytes.size(), static_cast<uint8_t>(k));
      handOff.OnSample(s.Sample);
      attempts = k;
    }
    done.store(true);
  });
  int delivered = 0;
  bool torn = false;
  auto deliver = [&] {
    handOff.Deliver([&](int32_t, int32_t, uint32_t, const uint8_t* d, uint32_t n) {
      for (uint32_t i = 1; i < n; ++i) torn |= d[i] != d[0];
      ++delivered;
    });
  };
  while (!done.load()) {
    deliver();
    std::this_thread::yield();
  }
  producer.join();
  deliver();  // the newest stored sample is still waiting
  EXPECT_FALSE(torn);
  EXPECT_GT(delivered, 0);
  EXPECT_EQ(handOff.StoredCount() + handOff.DroppedCount(), attempts);
  EXPECT_EQ(handOff.AllocationCount(), 1u);
}

}  // namespace
}  // namespace orvista
