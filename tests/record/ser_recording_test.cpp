// A recording from TryPush to the finished file: every format, row order, limits, a change of
// frame size, a full disk, a full ring, and many starts and stops.
#include "record/ser_recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "record_test_support.h"

namespace orvista::record {
namespace {

using test::PatternFrame;
using test::ReadSerFile;
using test::TTempFolder;
using test::ViewOf;

// The ring gets room for 16 frames of the given format. Tests that depend on another ring size set
// RingBytes again before they start.
TRecordingOptions Options(const std::string& folder, TFrameFormat format) {
  TRecordingOptions o;
  o.Folder = folder;
  o.Device = "Test Camera";
  o.Format = format;
  o.RingBytes = 16 * test::FrameBytesOf(format);
  return o;
}

// Uses EXPECT because an ASSERT can only return from a void function. On failure the caller gets a
// null pointer, so each test follows the call with ASSERT_TRUE(rec) before it touches the
// recording.
std::unique_ptr<TSerRecording> StartOrFail(const TRecordingOptions& o) {
  auto r = TSerRecording::Start(o);
  EXPECT_TRUE(r.Recording) << r.Error;
  return std::move(r.Recording);
}

// Waits (without a time limit of its own; ctest's timeout ends a hang) until the writer ends.
void WaitFinished(const TSerRecording& rec) {
  while (!rec.IsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Pushes frames; a full ring is retried so every frame gets in.
void PushAll(TSerRecording& rec, const std::vector<std::string>& frames, const TFrameFormat& f,
             int64_t firstTicks) {
  // Frame i is stamped firstTicks + i * 1000, so with firstTicks 100 three frames carry 100, 1100
  // and 2100. Callers rely on this when they check the trailer.
  for (size_t i = 0; i < frames.size(); ++i) {
    TPushResult r;
    // Only RingFull is tried again. Any other result leaves the loop and is judged below, so a
    // recording that has ended cannot keep this spinning.
    while ((r = rec.TryPush(ViewOf(frames[i], f), firstTicks + static_cast<int64_t>(i) * 1000)) ==
           TPushResult::RingFull) {
      std::this_thread::yield();
    }
    // A failed ASSERT leaves only this helper; the calling test runs on to its own checks.
    ASSERT_EQ(r, TPushResult::Queued) << i;
  }
}

// Takes eight formats through push, stop and read-back. Header fields, samples and time stamps are
// compared with what went in, and the file name and closing message are compared as exact text.
TEST(SerRecording, EveryFormatComesBackByteForByte) {
  const TFrameFormat formats[] = {
      {7, 5, TSerColorId::Mono, 8},      {7, 5, TSerColorId::Mono, 16},
      {8, 6, TSerColorId::BayerRGGB, 8}, {8, 6, TSerColorId::BayerGRBG, 12},
      {8, 6, TSerColorId::BayerGBRG, 8}, {8, 6, TSerColorId::BayerBGGR, 16},
      {5, 3, TSerColorId::BGR, 8},       {5, 3, TSerColorId::RGB, 16},
  };
  for (const TFrameFormat& f : formats) {
    SCOPED_TRACE(std::to_string(static_cast<int>(f.ColorId)) + "/" +
                 std::to_string(f.BitsPerPlane));
    TTempFolder dir;
    TRecordingOptions o = Options(dir.Path(), f);
    o.Observer = "Ann";
    o.Instrument = "Mono camera";
    o.Telescope = "C8";
    // 1799010245 seconds after the Unix epoch is 2027-01-03 21:04:05 UTC. A fixed start makes the
    // file name predictable: the colons of the time and the space in "Test Camera" both turn into
    // dashes.
    o.StartUtcTicks = SerTicksFromUnixNanos(int64_t{1799010245} * 1000000000);
    auto rec = StartOrFail(o);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Path(), dir / "2027-01-03T21-04-05Z_Test-Camera.ser");
    std::vector<std::string> frames;
    for (uint32_t i = 0; i < 40; ++i) frames.push_back(PatternFrame(f, i));
    // 40 frames go through 16 slots, so pushes may find the ring full and be repeated. Each such
    // attempt may raise DroppedRingFull, which is why that counter is missing from the sum of
    // zeros below.
    PushAll(*rec, frames, f, o.StartUtcTicks + 5);
    rec->Stop();
    EXPECT_EQ(rec->StopCause(), TStopCause::Requested);
    EXPECT_EQ(rec->Message(), "Recording stopped (40 frames written)");
    const TRecordingStats s = rec->Stats();
    EXPECT_EQ(s.FramesWritten, 40u);
    EXPECT_EQ(s.BytesWritten, 40 * test::FrameBytesOf(f));
    EXPECT_EQ(s.RefusedFormat + s.DroppedAfterStop + s.LostWriteError, 0u);  // full: retried

    const test::TSerFile file = ReadSerFile(rec->Path());
    EXPECT_EQ(file.FileId, "LUCAM-RECORDER");
    EXPECT_EQ(file.LuId, 0);
    EXPECT_EQ(file.ColorId, static_cast<int32_t>(f.ColorId));
    // The field is 0 for the 16-bit formats as well, while their sample bytes are still expected
    // back exactly as pushed.
    EXPECT_EQ(file.LittleEndian, 0);
    EXPECT_EQ(file.Width, f.Width);
    EXPECT_EQ(file.Height, f.Height);
    EXPECT_EQ(file.Depth, f.BitsPerPlane);
    EXPECT_EQ(file.Count, 40);
    EXPECT_EQ(file.Observer, "Ann");
    EXPECT_EQ(file.Instrument, "Mono camera");
    EXPECT_EQ(file.Telescope, "C8");
    EXPECT_EQ(file.DateTimeUtc, o.StartUtcTicks);
    // The expected local time comes from the same conversion the recorder's header offers, so the
    // check does not depend on the time zone of the machine.
    EXPECT_EQ(file.DateTime, SerLocalTicksFromUtc(o.StartUtcTicks));
    ASSERT_TRUE(file.TrailerExact);
    ASSERT_EQ(file.Frames.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
      EXPECT_EQ(file.Frames[i], frames[i]) << i;
      // The base is the start time plus 5, so a trailer filled from the header's time instead of
      // the pushed stamps would differ. Frame 2, for example, must carry start + 2005.
      EXPECT_EQ(file.Trailer[i], o.StartUtcTicks + 5 + static_cast<int64_t>(i) * 1000) << i;
    }
  }
}

// Bottom-up rows (the program's 24-bit frames) and padded rows land top row first, packed.
TEST(SerRecording, RowOrderAndPaddingOfTheSourceBuffer) {
  // A row is 3 pixels of 3 bytes, 9 bytes in all. A stride of 12 therefore leaves 3 bytes of
  // padding and a stride of 16 leaves 7; 0 stands for packed rows.
  const TFrameFormat f{3, 4, TSerColorId::BGR, 8};
  const size_t row = 9;
  const struct {
    size_t stride;
    bool bottomUp;
  } cases[] = {{0, true}, {12, false}, {16, true}};
  for (const auto& c : cases) {
    TTempFolder dir;
    auto rec = StartOrFail(Options(dir.Path(), f));
    ASSERT_TRUE(rec);
    const size_t stride = c.stride ? c.stride : row;
    // The filler 0x7F is above every picture byte (the largest is 3 * 16 + 8 = 56), so padding
    // that reached the file would show up in the comparison.
    std::string buffer(stride * 4, '\x7F');
    std::string expected;
    for (size_t y = 0; y < 4; ++y) {  // picture row y, top first
      // In a bottom-up buffer the top picture row lies last: with stride 16, row 0 starts at byte
      // 48 and row 3 at byte 0. The expected bytes are gathered in picture order whichever way the
      // buffer runs.
      const size_t at = (c.bottomUp ? 3 - y : y) * stride;
      for (size_t x = 0; x < row; ++x) buffer[at + x] = static_cast<char>(y * 16 + x);
      expected += buffer.substr(at, row);
    }
    TFrameView v = ViewOf(buffer, f);
    // Passes the 0 on instead of the computed 9, so that the recorder's own handling of packed
    // rows is tested too.
    v.RowStride = c.stride;
    v.BottomUp = c.bottomUp;
    EXPECT_EQ(rec->TryPush(v, 1), TPushResult::Queued);
    rec->Stop();
    const auto file = ReadSerFile(rec->Path());
    ASSERT_EQ(file.Frames.size(), 1u);
    EXPECT_EQ(file.Frames[0], expected) << c.stride << " " << c.bottomUp;
  }
}

// Two recordings that nobody stops: one ends by its frame count, the other by the clock.
TEST(SerRecording, FrameAndTimeLimitsEndTheRecordingByThemselves) {
  const TFrameFormat f{16, 8, TSerColorId::Mono, 8};
  {
    TTempFolder dir;
    TRecordingOptions o = Options(dir.Path(), f);
    o.MaxFrames = 5;
    // With 64 slots the 12 pushes below cannot fill the ring. The surplus then has to be counted
    // as after the stop, which makes the exact count of 8 possible.
    o.RingBytes = 64 * test::FrameBytesOf(f);
    // Declared before the recording, so it outlives the callback that refers to it. It is atomic
    // because the callback need not run on the test's thread.
    std::atomic<int> finishedCalls{0};
    o.OnFinished = [&] { ++finishedCalls; };
    auto rec = StartOrFail(o);
    ASSERT_TRUE(rec);
    const std::string frame = PatternFrame(f, 1);
    for (int i = 0; i < 12; ++i) rec->TryPush(ViewOf(frame, f), i);
    WaitFinished(*rec);
    EXPECT_EQ(rec->TryPush(ViewOf(frame, f), 99), TPushResult::AfterStop);
    // Stopping a recording that has already ended must change nothing: the callback count stays at
    // 1 and the cause stays FrameLimit.
    rec->Stop();
    EXPECT_EQ(finishedCalls.load(), 1);
    EXPECT_EQ(rec->StopCause(), TStopCause::FrameLimit);
    EXPECT_EQ(rec->Message(),
              "Recording stopped: the limit of 5 frames was reached (5 frames written)");
    const auto s = rec->Stats();
    EXPECT_EQ(s.FramesWritten, 5u);
    EXPECT_EQ(s.DroppedAfterStop, 8u);  // 7 beyond the limit, 1 after the end
    const auto file = ReadSerFile(rec->Path());
    EXPECT_EQ(file.Count, 5);
    EXPECT_TRUE(file.TrailerExact);
  }
  {
    TTempFolder dir;
    TRecordingOptions o = Options(dir.Path(), f);
    o.MaxSeconds = 0.05;
    auto rec = StartOrFail(o);
    ASSERT_TRUE(rec);
    const std::string frame = PatternFrame(f, 2);
    ASSERT_EQ(rec->TryPush(ViewOf(frame, f), 1), TPushResult::Queued);
    WaitFinished(*rec);  // no further frame needed to notice the time is up
    EXPECT_EQ(rec->StopCause(), TStopCause::TimeLimit);
    EXPECT_EQ(rec->Message(),
              "Recording stopped: the limit of 0.05 s was reached (1 frames written)");
    EXPECT_GE(rec->Stats().ElapsedSeconds, 0.05);
    // Read without a call to Stop: once IsFinished is true, the header must already hold the final
    // count.
    EXPECT_EQ(ReadSerFile(rec->Path()).Count, 1);
  }
}

// A frame of another size or format ends the recording; the file keeps the frames before it and
// no second file appears.
TEST(SerRecording, ChangedFrameStopsTheRecordingAndKeepsTheFile) {
  // One frame is 48 bytes. The first three cases change the width, the depth or the colour layout;
  // the last two keep the format but describe a buffer that cannot hold its rows.
  const TFrameFormat f{8, 6, TSerColorId::Mono, 8};
  const struct {
    TFrameFormat changed;
    size_t bytes;  // of the pushed buffer
    const char* message;
  } cases[] = {
      {{10, 6, TSerColorId::Mono, 8},
       60,
       "Recording stopped: the frames changed from 8 x 6 mono 8-bit to 10 x 6 mono 8-bit "
       "(3 frames written)"},
      {{8, 6, TSerColorId::Mono, 16},
       96,
       "Recording stopped: the frames changed from 8 x 6 mono 8-bit to 8 x 6 mono 16-bit "
       "(3 frames written)"},
      {{8, 6, TSerColorId::BayerRGGB, 8},
       48,
       "Recording stopped: the frames changed from 8 x 6 mono 8-bit to 8 x 6 Bayer RGGB 8-bit "
       "(3 frames written)"},
      {f, 47,
       "Recording stopped: a frame of 47 bytes arrived, too few for its rows of 8 x 6 mono "
       "8-bit (3 frames written)"},
      // Rows so far apart that their span wraps around: refused, nothing read.
      {f, 48,
       "Recording stopped: a frame of 48 bytes arrived, too few for its rows of 8 x 6 mono "
       "8-bit (3 frames written)"},
  };
  for (const auto& c : cases) {
    TTempFolder dir;
    auto rec = StartOrFail(Options(dir.Path(), f));
    ASSERT_TRUE(rec);
    std::vector<std::string> frames = {PatternFrame(f, 1), PatternFrame(f, 2), PatternFrame(f, 3)};
    PushAll(*rec, frames, f, 100);
    const std::string odd(c.bytes, 'x');
    TFrameView v = ViewOf(odd, c.changed);
    // Picks out the last case, as the Bayer case also has 48 bytes but another format. Six rows
    // have five gaps, and 5 * (SIZE_MAX / 5 + 1) wraps around to 4. With the last row's 8 bytes
    // the span would seem to be 12, which fits in 48, so a plain multiplication would let the
    // frame through.
    if (c.changed == f && c.bytes == 48) v.RowStride = SIZE_MAX / 5 + 1;
    // The push that ends the recording reports Refused and counts in RefusedFormat. A good frame
    // pushed later reports AfterStop and counts in DroppedAfterStop, so each counter ends at 1.
    EXPECT_EQ(rec->TryPush(v, 200), TPushResult::Refused);
    WaitFinished(*rec);
    EXPECT_EQ(rec->TryPush(ViewOf(frames[0], f), 300), TPushResult::AfterStop);
    rec->Stop();
    EXPECT_EQ(rec->StopCause(), TStopCause::FormatChanged);
    EXPECT_EQ(rec->Message(), c.message);
    const auto s = rec->Stats();
    EXPECT_EQ(s.RefusedFormat, 1u);
    EXPECT_EQ(s.DroppedAfterStop, 1u);
    const auto file = ReadSerFile(rec->Path());
    EXPECT_EQ(file.Count, 3);
    EXPECT_TRUE(file.TrailerExact);
    EXPECT_EQ(file.Frames, frames);
    // The new format must not open a file of its own.
    EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);
  }
}

// File calls that fail with ENOSPC once a number of bytes has gone to the file, as a disk that
// fills up: the write that crosses the limit is cut short there, the next one fails.
class TDiskFullOps : public TRecordFileOps {
 public:
  // The room covers the whole file, including the 178 bytes of the header.
  explicit TDiskFullOps(uint64_t room) : room_(room) {}
  ssize_t Writev(int fd, const iovec* iov, int count) override {
    size_t want = 0;
    for (int i = 0; i < count; ++i) want += iov[i].iov_len;
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    // Takes off what the system really wrote, not what was asked for, so a short write by the
    // kernel keeps the count right.
    if (want <= room_) {
      const ssize_t n = TRecordFileOps::Writev(fd, iov, count);
      if (n > 0) room_ -= static_cast<uint64_t>(n);
      return n;
    }
    // Write exactly the bytes that fit.
    std::vector<iovec> part;
    // Copies the buffer list up to the limit and shortens the last entry. With room for 350 bytes
    // and four frames of 100, the parts are 100, 100, 100 and 50.
    uint64_t left = room_;
    for (int i = 0; i < count && left > 0; ++i) {
      const size_t n = std::min<uint64_t>(left, iov[i].iov_len);
      part.push_back({iov[i].iov_base, n});
      left -= n;
    }
    const ssize_t n = TRecordFileOps::Writev(fd, part.data(), static_cast<int>(part.size()));
    if (n > 0) room_ -= static_cast<uint64_t>(n);
    return n;
  }
  ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) override {
    // Overwriting the header takes no room; bytes past the end do.
    if (offset < 178) return TRecordFileOps::Pwrite(fd, data, size, offset);
    // Unlike Writev, this is all or nothing: a request of 24 bytes with 23 left writes none of
    // them.
    if (room_ < size) {
      errno = ENOSPC;
      return -1;
    }
    room_ -= size;
    return TRecordFileOps::Pwrite(fd, data, size, offset);
  }
  int Ftruncate(int fd, off_t size) override {
    // The size has to be read before the cut. Shrinking 528 bytes to 478 gives 50 back, and that
    // is what lets three 8-byte stamps fit after a frame was cut.
    struct stat st {};
    ::fstat(fd, &st);
    if (size < st.st_size) room_ += static_cast<uint64_t>(st.st_size - size);
    return TRecordFileOps::Ftruncate(fd, size);
  }

 private:
  uint64_t room_;  // touched by the writer thread only (and by Start before it runs)
};

// The results do not depend on how many frames the writer hands over in one call, since the room
// is counted in bytes.
TEST(SerRecording, DiskFullPartWayLeavesAValidFile) {
  const TFrameFormat f{10, 10, TSerColorId::Mono, 8};  // 100-byte frames
  const struct {
    uint64_t room;  // bytes the disk takes
    int32_t frames;
    bool trailer;
  } cases[] = {
      {178 + 350, 3, true},        // the 4th frame is cut; freeing it leaves room for 3 stamps
      {178 + 300, 3, false},       // ends on a frame boundary; no room for the trailer
      {178 + 300 + 24, 3, true},   // exactly room for the trailer
      {178 + 300 + 23, 3, false},  // one byte short of the trailer
      {178 + 50, 0, false},        // not even one frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    TTempFolder dir;
    TDiskFullOps ops(c.room);
    TRecordingOptions o = Options(dir.Path(), f);
    // The recording keeps using this object while its writer runs, so ops is declared before rec
    // and destroyed after it.
    o.FileOps = &ops;
    auto rec = StartOrFail(o);
    ASSERT_TRUE(rec);
    std::vector<std::string> frames;
    for (uint32_t i = 0; i < 10; ++i) frames.push_back(PatternFrame(f, i));
    // The results are ignored because it depends on timing how many pushes get in before the disk
    // is full. The sum of the counters below accounts for all 10.
    for (size_t i = 0; i < frames.size(); ++i) rec->TryPush(ViewOf(frames[i], f), 1000 + i);
    WaitFinished(*rec);
    rec->Stop();
    EXPECT_EQ(rec->StopCause(), TStopCause::WriteFailed);
    const std::string reason = std::strerror(ENOSPC);
    std::string message = "Recording stopped: cannot write \"" + rec->Path() + "\": " + reason +
                          " (" + std::to_string(c.frames) + " frames written";
    // The note about time stamps appears only when there were frames whose stamps were lost. With
    // no frames written there is nothing to stamp, so the message ends after the count.
    if (!c.trailer && c.frames > 0) message += ", no time stamps: " + reason;
    EXPECT_EQ(rec->Message(), message + ")");
    const auto s = rec->Stats();
    EXPECT_EQ(s.FramesWritten, static_cast<uint64_t>(c.frames));
    EXPECT_EQ(s.FramesWritten + s.LostWriteError + s.DroppedRingFull + s.DroppedAfterStop, 10u);
    const auto file = ReadSerFile(rec->Path());
    EXPECT_EQ(file.Count, c.frames);
    // For the first case this is 178 + 300 + 24 = 502 bytes: the 50 bytes of the cut frame are
    // gone and the trailer starts right after frame 3.
    EXPECT_EQ(file.Size, 178u + 100u * c.frames + (c.trailer ? 8u * c.frames : 0u));
    ASSERT_EQ(file.Frames.size(), static_cast<size_t>(c.frames));
    for (int32_t i = 0; i < c.frames; ++i) EXPECT_EQ(file.Frames[i], frames[i]);
    if (c.trailer) {
      ASSERT_EQ(file.Trailer.size(), static_cast<size_t>(c.frames));
      for (int32_t i = 0; i < c.frames; ++i) EXPECT_EQ(file.Trailer[i], 1000 + i);
    }
  }
}

// The kernel's own refusal: a file size limit makes the system cut a write short and fail the
// next one (EFBIG), as a full disk does, with no seam in between.
TEST(SerRecording, KernelWriteFailureLeavesAValidFile) {
  const TFrameFormat f{10, 10, TSerColorId::Mono, 8};
  TTempFolder dir;
  std::vector<std::string> frames;
  for (uint32_t i = 0; i < 10; ++i) frames.push_back(PatternFrame(f, i));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
  // EFBIG instead.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  rlimit small = old;
  small.rlim_cur = 178 + 350;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path, message;
  TRecordingStats s;
  {
    auto rec = StartOrFail(Options(dir.Path(), f));
    // A plain if, because an ASSERT here would return with the file size limit and the signal
    // setting still in force for the tests that follow. Results are copied out and judged after
    // both are restored.
    if (rec) {
      for (size_t i = 0; i < frames.size(); ++i) rec->TryPush(ViewOf(frames[i], f), 1000 + i);
      WaitFinished(*rec);
      rec->Stop();
      path = rec->Path();
      message = rec->Message();
      s = rec->Stats();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  // The path stays empty if the recording did not start, and then the checks below would have no
  // file to read.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(message, "Recording stopped: cannot write \"" + path + "\": " + std::strerror(EFBIG) +
                         " (3 frames written)");
  EXPECT_EQ(s.FramesWritten, 3u);
  EXPECT_EQ(s.FramesWritten + s.LostWriteError + s.DroppedRingFull, 10u);
  const auto file = ReadSerFile(path);
  EXPECT_EQ(file.Count, 3);
  EXPECT_EQ(file.Size, 178u + 300u + 24u);  // the cut frame's room took the trailer
  ASSERT_TRUE(file.TrailerExact);
  EXPECT_EQ(file.Frames, (std::vector<std::string>{frames[0], frames[1], frames[2]}));
  EXPECT_EQ(file.Trailer, (std::vector<int64_t>{1000, 1001, 1002}));
}

// The disk takes 100 bytes, fewer than the 178 of the header, so the failure falls inside Start
// itself. The file begun by then must be gone again.
TEST(SerRecording, DiskFullAtTheHeaderRefusesToStartAndLeavesNothing) {
  TTempFolder dir;
  TDiskFullOps ops(100);
  TRecordingOptions o = Options(dir.Path(), {4, 4, TSerColorId::Mono, 8});
  o.FileOps = &ops;
  const auto r = TSerRecording::Start(o);
  EXPECT_FALSE(r.Recording);
  EXPECT_NE(r.Error.find(std::strerror(ENOSPC)), std::string::npos) << r.Error;
  EXPECT_TRUE(test::ListFolder(dir.Path()).empty());
}

// The error texts are compared whole. The cases cover a folder that does not exist, a zero width,
// a depth of 24 bits and a colour value outside the enumeration.
TEST(SerRecording, StartRefusesWhatItCannotRecord) {
  TTempFolder dir;
  const struct {
    std::string folder;
    TFrameFormat format;
    std::string error;
  } cases[] = {
      {dir / "gone",
       {4, 4, TSerColorId::Mono, 8},
       "Cannot record into \"" + dir / "gone" + "\": " + std::strerror(ENOENT)},
      {dir.Path(), {0, 4, TSerColorId::Mono, 8}, "Cannot record frames of 0 x 4 mono 8-bit"},
      {dir.Path(), {4, 4, TSerColorId::Mono, 24}, "Cannot record frames of 4 x 4 mono 24-bit"},
      {dir.Path(),
       {4, 4, static_cast<TSerColorId>(3), 8},
       "Cannot record frames of 4 x 4 unknown 8-bit"},
  };
  // Calls Start directly, since StartOrFail would report the expected refusal as a test failure.
  for (const auto& c : cases) {
    const auto r = TSerRecording::Start(Options(c.folder, c.format));
    EXPECT_FALSE(r.Recording);
    EXPECT_EQ(r.Error, c.error);
  }
  EXPECT_TRUE(test::ListFolder(dir.Path()).empty());
}

// The writer held inside its first write: pushes beyond the free slots are dropped and counted.
class TGateOps : public TRecordFileOps {
 public:
  // Holds only the second call, the first one that carries frame data; later calls pass straight
  // through. The mutex is released while waiting, so Open can set its flag.
  ssize_t Writev(int fd, const iovec* iov, int count) override {
    if (calls_++ == 1) {  // call 0 is the header
      std::unique_lock<std::mutex> lock(m_);
      entered_ = true;
      cv_.notify_all();
      // The condition covers wake-ups without cause and an Open that came before the wait.
      cv_.wait(lock, [&] { return open_; });
    }
    return TRecordFileOps::Writev(fd, iov, count);
  }
  // Once this returns the writer is inside its write and stays there until Open, so the state of
  // the ring no longer depends on timing.
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return entered_; });
  }
  // Must be called before Stop, which waits for the writer to end.
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::atomic<int> calls_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, open_ = false;
};

// The pushes run while the writer is held, and the gate opens only after them. A TryPush that
// waited for a free slot would therefore hang the test.
TEST(SerRecording, FullRingDropsAndCountsWithoutBlocking) {
  const TFrameFormat f{8, 8, TSerColorId::Mono, 8};
  TTempFolder dir;
  TGateOps ops;
  TRecordingOptions o = Options(dir.Path(), f);
  o.FileOps = &ops;
  o.RingBytes = 3 * test::FrameBytesOf(f);
  auto rec = StartOrFail(o);
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->SlotCount(), 3u);
  std::vector<std::string> frames;
  for (uint32_t i = 0; i < 8; ++i) frames.push_back(PatternFrame(f, i));
  ASSERT_EQ(rec->TryPush(ViewOf(frames[0], f), 0), TPushResult::Queued);
  ops.WaitEntered();  // frame 0 is being written and still holds its slot
  std::vector<TPushResult> results;
  // Frame 0 holds one of the three slots, frames 1 and 2 take the other two, and frames 3 to 7
  // find none free: 3 written and 5 dropped.
  for (size_t i = 1; i < frames.size(); ++i)
    results.push_back(rec->TryPush(ViewOf(frames[i], f), i));
  const std::vector<TPushResult> expected = {
      TPushResult::Queued,   TPushResult::Queued,   TPushResult::RingFull, TPushResult::RingFull,
      TPushResult::RingFull, TPushResult::RingFull, TPushResult::RingFull};
  EXPECT_EQ(results, expected);
  ops.Open();
  // Stop lets the writer finish what is queued, so frames 1 and 2 still reach the file.
  rec->Stop();
  const auto s = rec->Stats();
  EXPECT_EQ(s.FramesWritten, 3u);
  EXPECT_EQ(s.DroppedRingFull, 5u);
  const auto file = ReadSerFile(rec->Path());
  EXPECT_EQ(file.Frames, (std::vector<std::string>{frames[0], frames[1], frames[2]}));
}

// Reads the values of a recording that is still running: drops reported by the source add up (3 +
// 2 = 5), and the message stays empty until there is an end to report.
TEST(SerRecording, SourceDropsAndFreeSpaceAreReadable) {
  TTempFolder dir;
  auto rec = StartOrFail(Options(dir.Path(), {4, 4, TSerColorId::Mono, 8}));
  ASSERT_TRUE(rec);
  rec->AddSourceDrops(3);
  rec->AddSourceDrops(2);
  EXPECT_EQ(rec->Stats().SourceDropped, 5u);
  EXPECT_GT(rec->FreeBytes(), 0);
  EXPECT_EQ(rec->Message(), "");
  EXPECT_FALSE(rec->IsFinished());
}

// Starting and stopping leaves no thread, descriptor or memory behind.
TEST(SerRecording, TwoHundredStartsAndStopsLeaveNothingBehind) {
  const TFrameFormat f{64, 64, TSerColorId::Mono, 8};
  TTempFolder dir;
  const std::string frame = PatternFrame(f, 7);
  auto cycle = [&](int i) {
    TRecordingOptions o = Options(dir.Path(), f);
    o.RingBytes = size_t{4} << 20;  // 1024 slots: a leaked ring would show in the resident size
    // A device name of its own gives each cycle a distinct file name even when several start
    // within the same second. The file count at the end relies on this.
    o.Device = "Cam " + std::to_string(i);
    auto rec = StartOrFail(o);
    ASSERT_TRUE(rec);
    for (int k = 0; k < 3; ++k) rec->TryPush(ViewOf(frame, f), k);
    rec->Stop();
    // Shows that all three pushes got in, though their results are not looked at.
    ASSERT_EQ(rec->Stats().FramesWritten, 3u);
  };
  for (int i = 0; i < 10; ++i) cycle(i);  // settle allocator and thread caches
  // The baselines are taken after the first ten cycles, so what is set up once and kept is not
  // mistaken for a leak.
  const int fds = test::OpenDescriptorCount();
  const int threads = test::ThreadCount();
  const int64_t resident = test::ResidentBytes();
  for (int i = 10; i < 210; ++i) cycle(i);
  EXPECT_EQ(test::OpenDescriptorCount(), fds);
  EXPECT_EQ(test::ThreadCount(), threads);
  // 200 leaked rings would be 800 MB; the sanitizer's quarantine of freed blocks adds about 15.
  EXPECT_LT(test::ResidentBytes() - resident, int64_t{64} << 20);
  // The 10 warm-up cycles and the 200 measured ones each leave exactly one file.
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 210u);
}

}  // namespace
}  // namespace orvista::record
