// The INDI source's frame hand-off between a producer thread (as the library's network thread)
// and the main thread's deliveries: newest wins, each frame at most once and whole, drops
// counted, messages beside frames. Also run under ThreadSanitizer.
#include "capture/indi_frame_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "image/fourcc.h"

namespace orvista {
namespace {

TEST(IndiFrameHandOff, DeliversOnlyTheNewestFrameOnceAndCountsTheOthers) {
  TzelIndiFrameHandOff handOff;
  std::vector<uint8_t> a(12, 1), b(12, 2);
  EXPECT_TRUE(handOff.OnFrame(4, 3, kFourCC_GREY, a.data(), 12));
  EXPECT_TRUE(handOff.OnFrame(4, 3, kFourCC_GREY, b.data(), 12));
  int calls = 0;
  auto deliver = [&](int32_t w, int32_t h, uint32_t code, const uint8_t* data, uint32_t size) {
    ++calls;
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(code, kFourCC_GREY);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(data[11], 2);
  };
  auto noError = [](std::string_view m) { ADD_FAILURE() << m; };
  EXPECT_TRUE(handOff.Deliver(deliver, noError));
  EXPECT_FALSE(handOff.Deliver(deliver, noError));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(handOff.StoredCount(), 2u);
  EXPECT_EQ(handOff.ReplacedCount(), 1u);
  EXPECT_EQ(handOff.AllocationCount(), 1u);
  // A message waits beside a frame and comes first; Discard forgets both.
  std::vector<std::string> order;
  handOff.OnFrame(4, 3, kFourCC_GREY, a.data(), 12);
  handOff.OnError("the FITS file is truncated");
  handOff.Deliver(
      [&](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) { order.push_back("frame"); },
      [&](std::string_view m) { order.push_back(std::string(m)); });
  EXPECT_EQ(order, (std::vector<std::string>{"the FITS file is truncated", "frame"}));
  handOff.OnFrame(4, 3, kFourCC_GREY, a.data(), 12);
  handOff.OnError("x");
  const uint64_t replaced = handOff.ReplacedCount();
  handOff.Discard();
  EXPECT_FALSE(handOff.Deliver(deliver, noError));
  // The forgotten frame never reached the frame event: counted as replaced; nothing waits now.
  EXPECT_EQ(handOff.ReplacedCount(), replaced + 1);
  handOff.Discard();
  EXPECT_EQ(handOff.ReplacedCount(), replaced + 1);
}

TEST(IndiFrameHandOff, AHandlerThatThrowsDoesNotGetTheSameFrameAgain) {
  TzelIndiFrameHandOff handOff;
  std::vector<uint8_t> a(8, 7);
  handOff.OnFrame(8, 1, kFourCC_GREY, a.data(), 8);
  auto thrower = [](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) {
    throw std::runtime_error("handler");
  };
  EXPECT_THROW(handOff.Deliver(thrower, [](std::string_view) {}), std::runtime_error);
  EXPECT_FALSE(handOff.Deliver(thrower, [](std::string_view) {}));
  // The buffer was released: the next frame is taken.
  EXPECT_TRUE(handOff.OnFrame(8, 1, kFourCC_GREY, a.data(), 8));
}

TEST(IndiFrameHandOff, AProducerThreadAndDeliveriesNeverMixFramesOrWait) {
  // Every frame is filled with its own number (and carries it as its width): a delivered frame
  // whose bytes differ was torn, one delivered twice or out of order broke the newest rule.
  constexpr int kFrames = 4000;
  constexpr uint32_t kSize = 64 * 1024;
  TzelIndiFrameHandOff handOff;
  std::atomic<bool> done{false};
  // The largest frame first, before anyone delivers: the buffer is allocated once.
  std::vector<uint8_t> first(kSize, 1);
  ASSERT_TRUE(handOff.OnFrame(1, 1, kFourCC_Y16, first.data(), kSize));
  std::thread producer([&] {
    std::vector<uint8_t> frame(kSize);
    for (int n = 2; n <= kFrames; ++n) {
      std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(n));
      if (n % 97 == 0) handOff.OnError("frame " + std::to_string(n) + " is broken");
      handOff.OnFrame(n, 1, kFourCC_Y16, frame.data(), n % 2 ? kSize : kSize / 2);
    }
    done.store(true);
  });
  int last = 0;
  uint64_t delivered = 0, messages = 0;
  bool torn = false, repeated = false;
  auto deliver = [&](int32_t w, int32_t, uint32_t, const uint8_t* data, uint32_t size) {
    ++delivered;
    if (w <= last) repeated = true;
    last = w;
    for (uint32_t i = 0; i < size; i += 4099)
      if (data[i] != static_cast<uint8_t>(w)) torn = true;
    if (size != (w % 2 ? kSize : kSize / 2)) torn = true;
  };
  while (!done.load()) handOff.Deliver(deliver, [&](std::string_view) { ++messages; });
  producer.join();
  handOff.Deliver(deliver, [&](std::string_view) { ++messages; });
  EXPECT_FALSE(torn);
  EXPECT_FALSE(repeated);
  EXPECT_GT(delivered, 0u);
  // Every frame is stored, dropped or replaced exactly once... stored ones are delivered or
  // replaced (the last one was delivered after the join).
  EXPECT_EQ(handOff.StoredCount() + handOff.DroppedCount(), static_cast<uint64_t>(kFrames));
  EXPECT_EQ(handOff.StoredCount(), delivered + handOff.ReplacedCount());
  EXPECT_EQ(handOff.AllocationCount(), 1u);
  EXPECT_LE(messages, static_cast<uint64_t>(kFrames / 97));
}

}  // namespace
}  // namespace orvista
