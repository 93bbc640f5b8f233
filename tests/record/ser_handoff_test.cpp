// The hand-off between producer threads and the writer, also run under ThreadSanitizer: frames
// from several threads at once arrive whole and in each thread's order, and every push is
// counted exactly once, including a stop in the middle of a burst.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "image/fourcc.h"
#include "record/recording_session.h"
#include "record/ser_recording.h"
#include "record_test_support.h"

namespace orvista::record {
namespace {

using test::ReadSerFile;
using test::TTempFolder;

// Every byte of a frame is the same function of (producer, sequence): a frame mixed from two
// pushes or written half-filled shows.
std::string Frame(size_t bytes, uint32_t producer, uint32_t seq) {
  std::string f(bytes, '\0');
  std::memcpy(f.data(), &producer, 4);
  std::memcpy(f.data() + 4, &seq, 4);
  for (size_t i = 8; i < bytes; ++i) f[i] = static_cast<char>((producer * 31 + seq * 7 + i) & 0xFF);
  return f;
}

struct TCounts {
  uint64_t queued = 0, full = 0, refused = 0, after = 0;
};

// Checks the file against what the producers were told.
void CheckFile(const std::string& path, const TFrameFormat& f, const TRecordingStats& s,
               uint64_t queued) {
  const auto file = ReadSerFile(path);
  ASSERT_EQ(static_cast<uint64_t>(file.Count), s.FramesWritten);
  ASSERT_EQ(file.Frames.size(), s.FramesWritten);
  EXPECT_TRUE(file.TrailerExact);
  EXPECT_EQ(queued, s.FramesWritten + s.LostWriteError);
  std::map<uint32_t, int64_t> last;
  for (size_t i = 0; i < file.Frames.size(); ++i) {
    uint32_t producer = 0, seq = 0;
    std::memcpy(&producer, file.Frames[i].data(), 4);
    std::memcpy(&seq, file.Frames[i].data() + 4, 4);
    ASSERT_EQ(file.Frames[i], Frame(test::FrameBytesOf(f), producer, seq)) << i;
    // The time stamp travels with its frame.
    EXPECT_EQ(file.Trailer[i], int64_t{producer} << 32 | seq) << i;
    auto it = last.find(producer);
    if (it != last.end()) {
      EXPECT_GT(static_cast<int64_t>(seq), it->second) << i;
    }
    last[producer] = seq;
  }
}

TEST(SerHandOff, ManyProducersEveryPushCountedOnce) {
  const TFrameFormat f{32, 16, TSerColorId::Mono, 8};
  TTempFolder dir;
  TRecordingOptions o;
  o.Folder = dir.Path();
  o.Device = "Handoff";
  o.Format = f;
  o.RingBytes = 8 * test::FrameBytesOf(f);  // small: many pushes find it full
  auto start = TSerRecording::Start(o);
  ASSERT_TRUE(start.Recording) << start.Error;
  TSerRecording& rec = *start.Recording;
  constexpr uint32_t kProducers = 4;
  constexpr uint32_t kPushes = 3000;
  std::vector<TCounts> counts(kProducers);
  std::vector<std::thread> threads;
  for (uint32_t p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (uint32_t i = 0; i < kPushes; ++i) {
        const std::string bytes = Frame(test::FrameBytesOf(f), p, i);
        switch (rec.TryPush(test::ViewOf(bytes, f), int64_t{p} << 32 | i)) {
          case TPushResult::Queued:
            ++counts[p].queued;
            break;
          case TPushResult::RingFull:
            ++counts[p].full;
            break;
          case TPushResult::Refused:
            ++counts[p].refused;
            break;
          case TPushResult::AfterStop:
            ++counts[p].after;
            break;
        }
      }
    });
  }
  // Readouts from another thread while it runs.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      const auto s = rec.Stats();
      EXPECT_LE(s.FramesWritten, uint64_t{kProducers} * kPushes);
      (void)rec.IsFinished();
      (void)rec.Message();
    }
  });
  for (auto& t : threads) t.join();
  rec.Stop();
  done = true;
  reader.join();
  TCounts total;
  for (const auto& c : counts) {
    total.queued += c.queued;
    total.full += c.full;
    total.refused += c.refused;
    total.after += c.after;
  }
  const auto s = rec.Stats();
  EXPECT_EQ(total.queued + total.full + total.refused + total.after,
            uint64_t{kProducers} * kPushes);
  EXPECT_EQ(s.DroppedRingFull, total.full);
  EXPECT_EQ(s.RefusedFormat, 0u);
  EXPECT_EQ(s.DroppedAfterStop, 0u);
  EXPECT_EQ(s.FramesWritten, total.queued);
  CheckFile(rec.Path(), f, s, total.queued);
}

// Stop while producers are still pushing: what got in is written, the rest is counted as after
// the stop, and nothing is counted twice or lost.
TEST(SerHandOff, StopDuringABurst) {
  const TFrameFormat f{64, 32, TSerColorId::Mono, 8};
  TTempFolder dir;
  TRecordingOptions o;
  o.Folder = dir.Path();
  o.Device = "Burst";
  o.Format = f;
  o.RingBytes = 64 * test::FrameBytesOf(f);
  auto start = TSerRecording::Start(o);
  ASSERT_TRUE(start.Recording) << start.Error;
  TSerRecording& rec = *start.Recording;
  constexpr uint32_t kProducers = 3;
  std::vector<TCounts> counts(kProducers);
  std::atomic<uint64_t> pushed{0};
  std::atomic<bool> quit{false};
  std::vector<std::thread> threads;
  for (uint32_t p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      const size_t bytes = test::FrameBytesOf(f);
      for (uint32_t i = 0; !quit.load(std::memory_order_relaxed); ++i) {
        const std::string frame = Frame(bytes, p, i);
        const TPushResult r = rec.TryPush(test::ViewOf(frame, f), int64_t{p} << 32 | i);
        pushed.fetch_add(1);
        if (r == TPushResult::Queued) ++counts[p].queued;
        if (r == TPushResult::RingFull) ++counts[p].full;
        if (r == TPushResult::AfterStop) ++counts[p].after;
      }
    });
  }
  while (pushed.load() < 2000) std::this_thread::yield();
  rec.Stop();
  EXPECT_TRUE(rec.IsFinished());
  const uint64_t writtenAtStop = rec.Stats().FramesWritten;
  const uint64_t pushedAtStop = pushed.load();
  while (pushed.load() < pushedAtStop + 300) std::this_thread::yield();  // the burst goes on
  quit = true;
  for (auto& t : threads) t.join();
  TCounts total;
  for (const auto& c : counts) {
    total.queued += c.queued;
    total.full += c.full;
    total.after += c.after;
  }
  const auto s = rec.Stats();
  EXPECT_EQ(s.FramesWritten, writtenAtStop);  // nothing is written after the stop
  EXPECT_EQ(total.queued + total.full + total.after, pushed.load());
  EXPECT_EQ(s.FramesOffered, pushed.load());
  EXPECT_EQ(s.DroppedAfterStop, total.after);
  EXPECT_GE(total.after, 300u);
  EXPECT_EQ(s.DroppedRingFull, total.full);
  CheckFile(rec.Path(), f, s, total.queued);
}

// The session as a frame tap: device threads convert YUY2 into the slots while the owner's
// thread reads the readout's values and then stops; one thread switches format half-way, which
// ends the recording for all of them. Every written frame is a whole decoded frame.
TEST(SessionHandoff, DeviceThreadsConvertWhileTheOwnerReadsAndStops) {
  TTempFolder dir;
  const TSourceFormat source{64, 32, MakeFourCC('Y', 'U', 'Y', '2')};
  TRecordingOptions o;
  o.Folder = dir.Path();
  o.Device = "Tap";
  o.RingBytes = 8 * 64 * 32 * 3;
  auto started = TRecordingSession::Start(TRecordingSession::TKind::CameraFrames, source, o);
  ASSERT_TRUE(started.Session) << started.Error;
  TRecordingSession& session = *started.Session;
  std::string yuy2(64 * 32 * 2, '\0');
  for (size_t i = 0; i < yuy2.size(); ++i) yuy2[i] = static_cast<char>(i % 2 ? 128 : 100);
  std::atomic<bool> go{false};
  std::vector<std::thread> devices;
  for (int t = 0; t < 3; ++t)
    devices.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 400; ++i) {
        TzelTapFrame f;
        f.Width = (t == 2 && i == 300) ? 32 : 64;
        f.Height = 32;
        f.FourCC = source.FourCC;
        f.Data = reinterpret_cast<const uint8_t*>(yuy2.data());
        f.Size = yuy2.size();
        f.UtcTicks = 1000 + i;
        session.TakeFrame(f);
      }
    });
  go = true;
  uint64_t seen = 0;
  while (!session.Recording().IsFinished() && seen < 1200) {
    seen = session.OfferedFrames();
    (void)session.LastArrivalTicks();
    (void)session.Recording().Stats();
  }
  for (std::thread& d : devices) d.join();
  session.Stop();
  EXPECT_EQ(session.OfferedFrames(), 1200u);
  const TRecordingStats s = session.Recording().Stats();
  // Every frame is counted once: written, dropped (ring full, converter busy), refused, late.
  EXPECT_EQ(s.FramesWritten + s.DroppedRingFull + session.ConverterBusyDrops() + s.RefusedFormat +
                s.DroppedAfterStop,
            1200u);
  const auto file = ReadSerFile(session.Recording().Path());
  ASSERT_EQ(static_cast<uint64_t>(file.Count), s.FramesWritten);
  for (const std::string& frame : file.Frames) ASSERT_EQ(frame, file.Frames.front());
  EXPECT_EQ(session.Recording().StopCause(), TStopCause::FormatChanged);
  EXPECT_NE(session.Message().find("to 32 x 32 YUY2"), std::string::npos) << session.Message();
}

}  // namespace
}  // namespace orvista::record
