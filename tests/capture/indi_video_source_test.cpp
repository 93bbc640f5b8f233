// The INDI camera source against a real INDI server: indiserver with the camera simulator, started
// by each test on a free local port and stopped by it. Exposures are kept short (0.02 s).
#include "capture/indi_video_source.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "counting_tap.h"
#include "image/fourcc.h"
#include "indi_test_server.h"

namespace orvista {
namespace {

using indi::test::kSimulatorCamera;
using indi::test::TIndiTestServer;

// What one frame event reported, kept after the event returns. The pixels themselves are not kept,
// only their first two bytes as First.
struct TFrame {
  int32_t Width, Height;
  uint32_t FourCC;
  uint32_t Size;
  uint16_t First;  // the first sample
};

// Processes Qt events on the test's own thread until done() holds, since frames and errors reach
// the handlers there. done() is tried before the clock, so a condition that already holds returns
// true without processing any event; after ms it gives up with false.
bool RunUntil(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The count includes the "." and ".." entries and, for /proc/self/fd, the descriptor opendir
// itself holds. These extras are the same in each call, so only the difference between two counts
// means something. A folder that cannot be opened counts as 0.
int CountEntries(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own server, source
// and empty lists. Server is declared first and so is destroyed last, after the source that talks
// to it.
class IndiSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs against a server that did not
    // start.
    ASSERT_TRUE(Server.Running()) << Server.Failure();
    Make();
  }

  void Make() {
    Source = std::make_unique<TzelIndiVideoAquisitionLayer>();
    Source->SetServer("localhost", Server.Port());
    Source->SetOnFrame(
        [this](int32_t w, int32_t h, uint32_t code, const uint8_t* data, uint32_t size) {
          // The first two bytes are joined low byte first: 0x34, 0x12 becomes 0x1234. In an 8-bit
          // frame this joins two neighbouring pixels, so First is one sample only for 16-bit
          // codes.
          Frames.push_back({w, h, code, size, static_cast<uint16_t>(data[0] | (data[1] << 8))});
        });
    Source->SetOnError([this](const std::string& m) { Errors.push_back(m); });
  }

  // Lists the server's cameras and opens the simulator in mode; false when it does not open.
  bool Open(TzelIndiVideoAquisitionLayer::TCaptureMode mode, double exposure = 0.02) {
    // The index from FindDevice refers to the list that RefreshDevices builds, so the refresh has
    // to come first. Mode and exposure are set between the open and Start, so the first frames
    // already follow them.
    Source->RefreshDevices();
    const int32_t camera = Source->FindDevice(kSimulatorCamera);
    if (camera < 0) return false;
    Source->SelectDevice(camera);
    if (!Source->IsOpen()) return false;
    Source->SetCaptureMode(mode);
    Source->SetExposureSeconds(exposure);
    Source->Start();
    return Source->Running();
  }

  // Waits for that many frames beyond those already recorded: with 3 in the list, WaitFrames(2)
  // returns once there are 5 or more. Frames is not cleared, so tests can call it again and again.
  bool WaitFrames(size_t more) {
    const size_t target = Frames.size() + more;
    return RunUntil([&] { return Frames.size() >= target; });
  }

  TIndiTestServer Server;
  std::unique_ptr<TzelIndiVideoAquisitionLayer> Source;
  std::vector<TFrame> Frames;
  std::vector<std::string> Errors;
};

TEST_F(IndiSource, ListsTheCameraAfterTheOtherSourcesHeadersAndTheServerEntryLast) {
  Source->RefreshDevices();
  // One camera plus the server entry, which closes the list and also stays when no camera is
  // found.
  ASSERT_EQ(Source->DeviceCount(), 2);
  EXPECT_EQ(Source->GetDevice(0).Name, kSimulatorCamera);
  EXPECT_EQ(Source->GetDevice(1).Name,
            "INDI server localhost:" + std::to_string(Server.Port()) + "...");
  EXPECT_EQ(Source->Name(), "INDI Camera Acquisition");
}

TEST_F(IndiSource, ExposuresArriveWithTheSimulatorsSizeAndDepthAndReachTheTapUnscaled) {
  test::TCountingTap tap(true);
  Source->SetFrameTap(&tap);
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures)) << Errors.front();
  ASSERT_TRUE(WaitFrames(3));
  // 16-bit samples take two bytes, so a full frame is 1280 * 1024 * 2 = 2621440 bytes.
  for (const TFrame& f : Frames) {
    EXPECT_EQ(f.Width, 1280);
    EXPECT_EQ(f.Height, 1024);
    EXPECT_EQ(FourCCChars(f.FourCC), "Y16 ");
    EXPECT_EQ(f.Size, 1280u * 1024u * 2u);
  }
  EXPECT_NE(Source->DeviceInfo().find("1280 x 1024, 16-bit mono, exposures of 0.02 s"),
            std::string::npos)
      << Source->DeviceInfo();
  // Detached before its records are read and before the local tap goes out of scope, while Source
  // lives on in the fixture.
  Source->SetFrameTap(nullptr);
  // Every frame the event saw went through the tap first, with the same bytes.
  const auto taken = tap.Taken();
  // At least as many, not exactly as many: a frame can pass the tap and still be replaced by a
  // newer one before the event sees it.
  ASSERT_GE(taken.size(), Frames.size());
  EXPECT_EQ(taken[0].BitsPerSample, 16);
  EXPECT_EQ(taken[0].Size, 1280u * 1024u * 2u);
  // Looks for the last delivered frame among the tap's records by its first sample, joined in the
  // same byte order as in the fixture's handler.
  bool seen = false;
  for (const auto& t : taken)
    seen |= static_cast<uint16_t>(t.Bytes[0] | (t.Bytes[1] << 8)) == Frames.back().First;
  EXPECT_TRUE(seen);
  EXPECT_EQ(Source->TapDroppedCount(), 0u);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(IndiSource, TheVideoStreamDeliversItsRawFrames) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Stream)) << Errors.front();
  EXPECT_TRUE(Source->CanStream());
  ASSERT_TRUE(WaitFrames(3));
  EXPECT_EQ(Frames.back().Width, 1280);
  EXPECT_EQ(Frames.back().Height, 1024);
  EXPECT_EQ(FourCCChars(Frames.back().FourCC), "GREY");  // the driver streams 8 bits
  EXPECT_EQ(Frames.back().Size, 1280u * 1024u);
  // MJPG stream frames keep their code and bytes; the size is the JPEG's own.
  ASSERT_TRUE(Source->SetSwitch("CCD_STREAM_ENCODER", "MJPEG", true));
  // Raw frames already under way may still arrive after the switch, so this waits for the code to
  // change instead of checking the next frame.
  ASSERT_TRUE(RunUntil([&] { return FourCCChars(Frames.back().FourCC) == "MJPG"; }));
  EXPECT_EQ(Frames.back().Width, 1280);
  EXPECT_LT(Frames.back().Size, 1280u * 1024u);
  Source->SetSwitch("CCD_STREAM_ENCODER", "RAW", true);
}

TEST_F(IndiSource, FrameCountsSayWhatArrivedAndWhatTheHandOffDiscarded) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Stream)) << Errors.front();
  ASSERT_TRUE(WaitFrames(1));
  // The baseline: the counts run on from the opening, so the checks below use differences from
  // here.
  const TzelFrameCounts before = Source->FrameCounts();
  const size_t delivered = Frames.size();
  // The main thread does not tick while the network thread keeps storing: every frame but the
  // newest is replaced in the hand-off.
  const uint64_t received = Source->FramesReceived();
  // RunUntil would process events and so deliver frames; this loop may only sleep, or nothing
  // would pile up in the hand-off.
  QElapsedTimer clock;
  clock.start();
  while (Source->FramesReceived() < received + 4 && clock.elapsed() < 15000) QThread::msleep(20);
  ASSERT_TRUE(WaitFrames(1));
  Source->Stop();  // joins the network thread: nothing arrives any more
  const TzelFrameCounts after = Source->FrameCounts();
  const uint64_t arrived = after.Arrived - before.Arrived;
  const uint64_t discarded = after.HandOffDiscarded - before.HandOffDiscarded;
  const uint64_t shown = Frames.size() - delivered;
  EXPECT_GE(arrived, 4u);
  // Of four frames stored with no delivery between them, only the newest survives, so at least 4 -
  // 1 = 3 are discarded.
  EXPECT_GE(discarded, 3u);
  EXPECT_EQ(after.Arrived, Source->FramesReceived());
  EXPECT_EQ(after.HandOffDiscarded,
            Source->HandOff().DroppedCount() + Source->HandOff().ReplacedCount());
  // Each frame that arrived was shown or discarded (also one still waiting at the stop).
  EXPECT_EQ(shown + discarded, arrived);
}

TEST_F(IndiSource, ABinningChangeReachesTheNextFrames) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures));
  ASSERT_TRUE(WaitFrames(1));
  // Both elements one after the other, as a dialog sends them: the second keeps the first.
  ASSERT_TRUE(Source->SetNumber("CCD_BINNING", "HOR_BIN", 2));
  ASSERT_TRUE(Source->SetNumber("CCD_BINNING", "VER_BIN", 2));
  // Exposures begun before the change still arrive at 1280, so the check starts at the first frame
  // seen with the new width.
  ASSERT_TRUE(RunUntil([&] { return Frames.back().Width == 640; }));
  const size_t binned = Frames.size() - 1;
  ASSERT_TRUE(WaitFrames(2));
  for (size_t i = binned; i < Frames.size(); ++i) {
    EXPECT_EQ(Frames[i].Width, 640);
    // The height halves only through VER_BIN, so 1024 / 2 = 512 shows that the second element took
    // effect without undoing the first.
    EXPECT_EQ(Frames[i].Height, 512);
    EXPECT_EQ(Frames[i].Size, 640u * 512u * 2u);
  }
  EXPECT_NE(Source->DeviceInfo().find("640 x 512"), std::string::npos);
  // The exposure time reaches the next exposures and the device info.
  ASSERT_TRUE(Source->SetNumber("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0.03));
  ASSERT_TRUE(WaitFrames(2));
  EXPECT_NE(Source->DeviceInfo().find("exposures of 0.03 s"), std::string::npos)
      << Source->DeviceInfo();
}

TEST_F(IndiSource, ARefusalKeepsTheMessageThatCameWithItWhateverTheDriverSaysLater) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures));
  ASSERT_TRUE(WaitFrames(1));
  // Reads the property afresh on each call; a name that is not found gives a default property
  // instead of an access past the end.
  auto property = [&](const std::string& name) {
    const std::vector<indi::TIndiProperty> found = Source->ControlProperties({name});
    return found.empty() ? indi::TIndiProperty() : found.front();
  };
  // Binning 3 is refused with a message; then a frame wider than the chip, refused with another.
  const uint64_t binningAlerts = property("CCD_BINNING").Alerts;
  // VER_BIN is still 1, which is why the refusal speaks of 3x1.
  ASSERT_TRUE(Source->SetNumber("CCD_BINNING", "HOR_BIN", 3));
  ASSERT_TRUE(RunUntil([&] { return property("CCD_BINNING").Alerts > binningAlerts; }));
  EXPECT_EQ(property("CCD_BINNING").AlertMessage, "3x1 binning is not supported.");
  const std::string said = Source->DriverMessage();
  // The chip is 1280 wide. This second refusal replaces the driver's newest message, while the
  // binning property must keep its own.
  ASSERT_TRUE(Source->SetNumber("CCD_FRAME", "WIDTH", 5000));
  ASSERT_TRUE(RunUntil([&] { return Source->DriverMessage() != said; }));
  // The driver's newest message (what the dialog showed before) is now about the frame.
  EXPECT_NE(Source->DriverMessage(), "3x1 binning is not supported.");
  EXPECT_EQ(property("CCD_BINNING").State, indi::TIndiState::Alert);
  EXPECT_EQ(property("CCD_BINNING").AlertMessage, "3x1 binning is not supported.");
}

TEST_F(IndiSource, AColourCamerasExposuresArriveInItsBayerCode) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures));
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_EQ(FourCCChars(Frames.back().FourCC), "Y16 ");
  // The simulator's colour sensor writes BAYERPAT into its FITS files.
  ASSERT_TRUE(Source->SetSwitch("SIMULATE_BAYER", "INDI_ENABLED", true));
  // Mono exposures under way at the switch may still come first.
  ASSERT_TRUE(RunUntil([&] { return Frames.back().FourCC != kFourCC_Y16; }));
  EXPECT_EQ(FourCCChars(Frames.back().FourCC), "RG16");
  // A Bayer frame still holds one 16-bit sample per pixel, so its size equals the mono frame's.
  EXPECT_EQ(Frames.back().Size, 1280u * 1024u * 2u);
  EXPECT_NE(Source->DeviceInfo().find("16-bit Bayer RGGB"), std::string::npos)
      << Source->DeviceInfo();
}

TEST_F(IndiSource, ACompressedFrameIsReportedAndTheNextFramesAreRead) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures));
  ASSERT_TRUE(WaitFrames(1));
  ASSERT_TRUE(Source->SetSwitch("CCD_COMPRESSION", "INDI_ENABLED", true));
  ASSERT_TRUE(RunUntil([&] { return !Errors.empty(); }));
  EXPECT_NE(Errors.front().find("switch the camera's compression off"), std::string::npos)
      << Errors.front();
  // rfind with position 0 matches only at the start, so this is a prefix test: the message must
  // begin with the source's and the camera's names.
  EXPECT_EQ(Errors.front().rfind("INDI Camera Acquisition: CCD Simulator: ", 0), 0u)
      << Errors.front();
  // An unreadable frame is reported but does not stop the camera, unlike a lost connection.
  EXPECT_TRUE(Source->Running());
  ASSERT_TRUE(Source->SetSwitch("CCD_COMPRESSION", "INDI_DISABLED", true));
  const size_t before = Frames.size();
  ASSERT_TRUE(RunUntil([&] { return Frames.size() >= before + 2; }));
}

TEST_F(IndiSource, AServerKilledMidStreamStopsTheSourceWithAMessageAndItReconnects) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Stream));
  ASSERT_TRUE(WaitFrames(2));
  Server.Kill();
  ASSERT_TRUE(RunUntil([&] { return !Source->Running(); }, 10000));
  EXPECT_FALSE(Source->IsOpen());
  ASSERT_FALSE(Errors.empty());
  EXPECT_EQ(Errors.back(),
            "INDI Camera Acquisition: CCD Simulator stopped: the INDI server at "
            "localhost:" +
                std::to_string(Server.Port()) + " closed the connection");
  // No frame after the stop.
  const size_t after = Frames.size();
  // The condition never holds, so this simply processes events for 200 ms and gives a late frame
  // the chance to show up.
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(Frames.size(), after);

  // Without a server: an open failure that names the server.
  Source->SelectDevice(0);
  EXPECT_FALSE(Source->IsOpen());
  EXPECT_NE(Errors.back().find("cannot connect to the INDI server at localhost:"),
            std::string::npos)
      << Errors.back();
  Source->Stop();

  // Source keeps the address given in Make, so reconnecting relies on the server coming back on
  // the same port.
  ASSERT_TRUE(Server.Restart()) << Server.Failure();
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures));
  ASSERT_TRUE(WaitFrames(2));
  EXPECT_EQ(Frames.back().Width, 1280);
}

TEST_F(IndiSource, AHundredConnectsAndDisconnectsLeaveNoThreadOrFileBehind) {
  ASSERT_TRUE(Open(TzelIndiVideoAquisitionLayer::TCaptureMode::Exposures));
  ASSERT_TRUE(WaitFrames(1));
  // One full open and close comes before the baseline, so threads and files that are created once
  // and kept are already counted.
  Source->Stop();
  const int threads = CountEntries("/proc/self/task");
  const int files = CountEntries("/proc/self/fd");
  // The list is not refreshed in the loop, so this index stays valid for all the rounds.
  const int32_t camera = Source->FindDevice(kSimulatorCamera);
  for (int i = 0; i < 100; ++i) {
    Source->SelectDevice(camera);
    ASSERT_TRUE(Source->IsOpen()) << i << ": " << Errors.back();
    Source->Start();
    QCoreApplication::processEvents();
    Source->Stop();
  }
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), files);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  // And it still delivers.
  Source->SelectDevice(camera);
  Source->Start();
  EXPECT_TRUE(WaitFrames(1));
}

TEST_F(IndiSource, ACameraNotOnTheServerIsAnOpenFailure) {
  // Added by hand without a refresh, so it is the only entry and has index 0.
  Source->AddDevice("No Such Camera", std::make_shared<TzelVariant>("IndiCamera"));
  Source->SelectDevice(0);
  EXPECT_FALSE(Source->IsOpen());
  ASSERT_FALSE(Errors.empty());
  EXPECT_EQ(Errors.back(),
            "INDI Camera Acquisition: No Such Camera is not on the INDI server at "
            "localhost:" +
                std::to_string(Server.Port()));
  EXPECT_EQ(Source->SettingsDialogCount(), 0);
  Source->Stop();
}

TEST_F(IndiSource, AnUnreachableServerIsReportedWithItsReasonAndOnlyTheServerEntryIsListed) {
  // A port nobody listens on (the test server's, after it stopped) and a name that cannot resolve.
  const int port = Server.Port();
  Server.Kill();
  const struct {
    std::string Host;
    std::string Reason;
  } cases[] = {{"localhost", "Connection refused"}, {"nohost..x", ""}};
  for (const auto& c : cases) {
    // Each case must produce exactly one message, so those of the case before are removed.
    Errors.clear();
    Source->SetServer(c.Host, port);
    Source->RefreshDevices();
    // The count stays 1 in the second case too: a refresh replaces the old server entry instead of
    // adding another.
    ASSERT_EQ(Source->DeviceCount(), 1) << c.Host;
    EXPECT_EQ(Source->GetDevice(0).Name,
              "INDI server " + c.Host + ":" + std::to_string(port) + "...");
    ASSERT_EQ(Errors.size(), 1u) << c.Host;
    const std::string head = "INDI Camera Acquisition: INDI server " + c.Host + ":" +
                             std::to_string(port) + " not reachable: ";
    // Fatal, because substr below throws if the message is shorter than head.
    ASSERT_EQ(Errors[0].rfind(head, 0), 0u) << Errors[0];
    const std::string reason = Errors[0].substr(head.size());
    EXPECT_FALSE(reason.empty()) << c.Host;
    // The exact text is compared only where the case gives one; otherwise any reason that is not
    // empty will do.
    if (!c.Reason.empty()) {
      EXPECT_EQ(reason, c.Reason);
    }
  }
}

}  // namespace
}  // namespace orvista
