// How a source reports failures of its own entries (timer ticks, callbacks): caught, reported once
// per device in words for the user, and the source runs on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "capture/video_source.h"
#include "scripted_source.h"

namespace orvista {
namespace {

using test::MakeBGR24Frame;
using test::TScriptedVideoSource;

// The handler keeps a pointer to this log, so the log must stay at its address for as long as the
// source can report.
struct ErrorLog {
  std::vector<std::string> Messages;
  void Attach(TzelAbstractVideoAquisitionLayer& s) {
    s.SetOnError([this](const std::string& m) { Messages.push_back(m); });
  }
};

TEST(SourceErrors, AFailingHandlerIsReportedOnceAndTheNextTickDelivers) {
  TScriptedVideoSource s;
  ErrorLog errors;
  errors.Attach(s);
  int failuresLeft = 3;
  int delivered = 0;
  s.SetOnFrame([&](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) {
    if (failuresLeft > 0) {
      --failuresLeft;
      throw std::runtime_error("handler failed");
    }
    ++delivered;
  });
  s.SelectDevice(0);
  const auto frame = MakeBGR24Frame(1, 1, {0x102030});
  // RunEntry takes the place of a timer tick and catches what the handler throws. Ticks 1 to 3
  // fail with the same text and give one message; ticks 4 and 5 deliver.
  for (int tick = 0; tick < 5; ++tick) s.RunEntry([&] { s.Deliver(frame); });
  EXPECT_EQ(errors.Messages, std::vector<std::string>{"Scripted: handler failed"});
  EXPECT_EQ(delivered, 2);
}

TEST(SourceErrors, EachDistinctFailureIsReportedAndSelectingADeviceStartsAfresh) {
  TScriptedVideoSource s({"A", "B"});
  ErrorLog errors;
  errors.Attach(s);
  s.SelectDevice(0);
  EXPECT_FALSE(s.RunEntry([] { throw std::runtime_error("one"); }));
  EXPECT_FALSE(s.RunEntry([] { throw std::runtime_error("one"); }));
  // An allocation failure is reported in fixed words, "out of memory", and a thrown value that is
  // no std::exception, such as 42, as "unknown error".
  EXPECT_FALSE(s.RunEntry([] { throw std::bad_alloc(); }));
  EXPECT_FALSE(s.RunEntry([] { throw 42; }));
  EXPECT_TRUE(s.RunEntry([] {}));
  // The successful entry just before does not clear the remembered message, so this repeat stays
  // silent.
  EXPECT_FALSE(s.RunEntry([] { throw 42; }));  // still the last one reported
  // Selecting a device forgets the last message. The same failure is then reported again, which
  // accounts for the second "unknown error" in the list.
  s.SelectDevice(1);
  EXPECT_FALSE(s.RunEntry([] { throw 42; }));
  EXPECT_EQ(errors.Messages,
            (std::vector<std::string>{"Scripted: one", "Scripted: out of memory",
                                      "Scripted: unknown error", "Scripted: unknown error"}));
}

TEST(SourceErrors, AHandlerThatThrowsOrNoHandlerLeavesTheSourceRunning) {
  TScriptedVideoSource s;
  s.SelectDevice(0);
  // Without a handler the exception is still caught, and the false result is the only sign of it.
  EXPECT_FALSE(s.RunEntry([] { throw std::runtime_error("nobody listens"); }));
  int reports = 0;
  s.SetOnError([&](const std::string&) {
    ++reports;
    throw std::runtime_error("the handler fails too");
  });
  // The text differs from the one before, so it cannot be dropped as a repeat. What the handler
  // throws must not leave RunEntry.
  EXPECT_FALSE(s.RunEntry([] { throw std::runtime_error("again"); }));
  EXPECT_EQ(reports, 1);
  // A handler that stops the source from inside the failing entry.
  s.SetOnError([&](const std::string&) { s.Stop(); });
  // The device is closed while the report is being made, so RunEntry has to return normally with
  // no device open. Device 0 is kept as the previous one.
  EXPECT_FALSE(s.RunEntry([] { throw std::runtime_error("stop me"); }));
  EXPECT_EQ(s.CurrentDevice(), -1);
  EXPECT_EQ(s.PreviousDevice(), 0);
}

TEST(SourceErrors, DeviceInfoBelongsToTheOpenDevice) {
  TScriptedVideoSource s({"A", "B"});
  EXPECT_EQ(s.DeviceInfo(), "");
  s.SelectDevice(0);
  s.SetDeviceInfo("camera A, 640x480");
  EXPECT_EQ(s.DeviceInfo(), "camera A, 640x480");
  s.SelectDevice(1);
  // The text is cleared on a change of device as well as on Stop(), so it cannot describe a device
  // that is no longer open.
  EXPECT_EQ(s.DeviceInfo(), "");
  s.SetDeviceInfo("camera B");
  s.Stop();
  EXPECT_EQ(s.DeviceInfo(), "");
}

}  // namespace
}  // namespace orvista
