// The synthetic pattern source on its real timer: frames keep coming after a tick failed.
#include "capture/pattern_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvista {
namespace {

// Runs the Qt event loop in rounds of up to 10 ms until done() holds, because the source's timer
// ticks arrive only while events are processed. Returns false once more than ms milliseconds have
// passed.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST(PatternSource, ATickWhoseHandlerThrowsIsReportedOnceAndFramesComeAgain) {
  TzelPatternVideoAquisitionLayer s;
  s.RefreshDevices();
  std::vector<std::string> errors;
  s.SetOnError([&](const std::string& m) { errors.push_back(m); });
  int calls = 0;
  int delivered = 0;
  s.SetOnFrame([&](int32_t w, int32_t h, uint32_t fourcc, const uint8_t*, uint32_t size) {
    // Calls 1 to 3 throw the same text, which must give one entry in errors. Deliveries count from
    // call 4.
    if (++calls <= 3) throw std::runtime_error("no room for the frame");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(fourcc, 0u);
    EXPECT_EQ(size, 640u * 480u * 3u);
    ++delivered;
  });
  s.SelectDevice(0);
  EXPECT_FALSE(s.DeviceInfo().empty());
  ASSERT_TRUE(WaitUntil([&] { return delivered >= 2; }));
  EXPECT_EQ(errors, std::vector<std::string>{"Synthetic Pattern: no room for the frame"});
  s.Stop();
  // The count is taken after Stop(), so a tick in the ten event rounds below would raise calls
  // above it.
  const int after = calls;
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(calls, after);
}

}  // namespace
}  // namespace orvista
