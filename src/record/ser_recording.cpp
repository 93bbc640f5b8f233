/*
 * Records frames into one file: producers copy them into ring slots and a single writer thread
 * moves them to disk. Start checks the format, creates the file with a count of 0 and launches the
 * writer. A push passes Admit, then Queue claims, fills and publishes a slot, and Published wakes
 * a sleeping writer. WriterMain drains the ring through WriteBatch until it is closed and empty or
 * a write fails, then Finish completes the file. Both sides share the ring, the atomic counters
 * and cause_, where the first cause stays unless a write fails.
 */
#include "record/ser_recording.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "record/recording_file.h"
#include "record/slot_copy.h"

namespace orvista::record {
namespace {

static_assert(std::endian::native == std::endian::little,
              "16-bit samples are written as they lie in memory; the file's are little-endian");

// Frames handed to one writev: at most the kernel's IOV_MAX, and about 32 MB or a quarter of
// the ring (at least one frame), so slots go back to the producers while a long run is written.
constexpr size_t kMaxBatch = 1024;
constexpr size_t kBatchBytes = size_t{32} << 20;
constexpr size_t kMinSlots = 2;
constexpr size_t kMaxSlots = 4096;
// The writer sleeps at most this long without a wake-up (a safety net; producers wake it).
constexpr int kIdlePollMs = 50;

int64_t SteadyNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* ColorName(int32_t id) {
  switch (static_cast<TSerColorId>(id)) {
    case TSerColorId::Mono:
      return "mono";
    case TSerColorId::BayerRGGB:
      return "Bayer RGGB";
    case TSerColorId::BayerGRBG:
      return "Bayer GRBG";
    case TSerColorId::BayerGBRG:
      return "Bayer GBRG";
    case TSerColorId::BayerBGGR:
      return "Bayer BGGR";
    case TSerColorId::RGB:
      return "RGB";
    case TSerColorId::BGR:
      return "BGR";
  }
  return "unknown";
}

std::string FormatText(int32_t w, int32_t h, int32_t color, int32_t bits) {
  return std::to_string(w) + " x " + std::to_string(h) + " " + ColorName(color) + " " +
         std::to_string(bits) + "-bit";
}

std::string SecondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

}  // namespace

TSerRecording::TStartResult TSerRecording::Start(const TRecordingOptions& options) {
  TStartResult result;
  const TFrameFormat& f = options.Format;
  const size_t frameBytes = SerFrameBytes(f.Width, f.Height, f.ColorId, f.BitsPerPlane);
  // Checked before the file is created, so a bad format leaves nothing on disk. It also keeps zero
  // out of the divisions by frameBytes here and by Height in the constructor.
  if (!IsKnownSerColorId(static_cast<int32_t>(f.ColorId)) || frameBytes == 0) {
    result.Error = "Cannot record frames of " +
                   FormatText(f.Width, f.Height, static_cast<int32_t>(f.ColorId), f.BitsPerPlane);
    return result;
  }
  const int64_t startTicks = options.StartUtcTicks != 0 ? options.StartUtcTicks : SerTicksNowUtc();
  TCreatedFile file = CreateRecordingFile(options.Folder, startTicks, options.Device);
  if (file.Fd < 0) {
    result.Error = file.Error;
    return result;
  }
  // Undoes the file creation for the failures below. It closes file.Fd itself, so once a
  // TSerRecording holds that descriptor, its fd_ must be set to -1 first or the destructor would
  // close it again.
  auto abandon = [&](const std::string& error) {
    ::close(file.Fd);
    ::unlink(file.Path.c_str());
    result.Error = error;
  };

  TSerHeader header;
  header.ColorId = f.ColorId;
  header.Width = f.Width;
  header.Height = f.Height;
  header.BitsPerPlane = f.BitsPerPlane;
  header.Observer = options.Observer;
  header.Instrument = options.Instrument;
  header.Telescope = options.Telescope;
  header.DateTimeUtc = startTicks;
  header.DateTimeLocal = SerLocalTicksFromUtc(startTicks);
  const auto bytes = EncodeSerHeader(header);
  TRecordFileOps* ops = options.FileOps != nullptr ? options.FileOps : &SystemFileOps();
  iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  const ssize_t n = ops->Writev(file.Fd, &iov, 1);
  if (n != static_cast<ssize_t>(bytes.size())) {
    const int error = n < 0 ? errno : ENOSPC;
    abandon("Cannot write \"" + file.Path + "\": " + std::strerror(error));
    return result;
  }

  // With 256 MiB and 1920 x 1080 8-bit mono frames, 268435456 / 2073600 gives 129 slots. The lower
  // bound wins over RingBytes: frames larger than half of it still get two slots.
  const size_t slots = std::clamp(options.RingBytes / frameBytes, kMinSlots, kMaxSlots);
  std::unique_ptr<TSerRecording> rec;
  try {
    TRecordingOptions own = options;
    own.StartUtcTicks = startTicks;
    rec.reset(new TSerRecording(own, file.Fd, file.Path, slots));
  } catch (const std::bad_alloc&) {
    abandon("Cannot record: no memory for " + std::to_string(slots) + " frames of " +
            std::to_string(frameBytes) + " bytes");
    return result;
  }
  rec->wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (rec->wake_fd_ < 0) {
    const int error = errno;
    rec->fd_ = -1;
    abandon(std::string("Cannot record: ") + std::strerror(error));
    return result;
  }
  // Set before the thread starts, because WriterMain reads it without a lock.
  rec->start_steady_ns_ = SteadyNs();
  try {
    rec->writer_ = std::thread(&TSerRecording::WriterMain, rec.get());
  } catch (const std::system_error& e) {
    rec->fd_ = -1;
    abandon(std::string("Cannot record: ") + e.what());
    return result;
  }
  result.Recording = std::move(rec);
  return result;
}

// The initialisers run in member order and build on each other: frame_bytes_ needs format_, while
// row_bytes_ and ring_ need frame_bytes_. Reordering the members would break this.
TSerRecording::TSerRecording(const TRecordingOptions& options, int fd, std::string path,
                             size_t slots)
    : options_(options),
      format_(options.Format),
      frame_bytes_(
          SerFrameBytes(format_.Width, format_.Height, format_.ColorId, format_.BitsPerPlane)),
      row_bytes_(frame_bytes_ / static_cast<size_t>(format_.Height)),
      ops_(options.FileOps != nullptr ? options.FileOps : &SystemFileOps()),
      fd_(fd),
      path_(std::move(path)),
      ring_(std::make_unique<TFrameRing>(frame_bytes_, slots)) {
  iov_.reserve(kMaxBatch);
  const size_t cap = std::min(kBatchBytes, frame_bytes_ * ring_->SlotCount() / 4);
  // For 129 slots of 2073600 bytes the 32 MiB cap is below a quarter of the ring, so a batch is 16
  // frames. With two slots the quarter is half a frame, the division gives 0 and the clamp raises
  // it to 1.
  batch_frames_ = std::clamp<size_t>(cap / frame_bytes_, 1, kMaxBatch);
  times_.reserve(options.MaxFrames > 0 ? std::min<int64_t>(options.MaxFrames, 1 << 20) : 1 << 14);
}

// Stop comes first because the writer uses both descriptors until it is joined. Finish sets fd_ to
// -1 after closing the file, while wake_fd_ stays open until here so that a Stop after the
// writer's end can still call Wake.
TSerRecording::~TSerRecording() {
  Stop();
  if (fd_ >= 0) ::close(fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

// Counts the frame as offered and decides whether it may claim a slot. On false, result is set and
// the frame is already in its final counter. The closed test comes first, so a wrong format after
// the end counts as late, not refused.
bool TSerRecording::Admit(const TFrameFormat& format, bool enoughBytes, size_t size,
                          TPushResult& result) {
  offered_.fetch_add(1, std::memory_order_relaxed);
  if (ring_->IsClosed()) {
    after_stop_.fetch_add(1, std::memory_order_relaxed);
    result = TPushResult::AfterStop;
    return false;
  }
  if (format == format_ && enoughBytes) return true;
  refused_.fetch_add(1, std::memory_order_relaxed);
  int expected = static_cast<int>(TStopCause::None);
  // Only the producer that moves cause_ away from None stores its frame's description, so
  // simultaneous refusals do not mix their fields. The stores precede Close because closing lets
  // the writer go on to Finish, which reads them.
  if (cause_.compare_exchange_strong(expected, static_cast<int>(TStopCause::FormatChanged))) {
    refused_width_.store(format.Width, std::memory_order_relaxed);
    refused_height_.store(format.Height, std::memory_order_relaxed);
    refused_color_.store(static_cast<int32_t>(format.ColorId), std::memory_order_relaxed);
    refused_bits_.store(format.BitsPerPlane, std::memory_order_relaxed);
    refused_size_.store(size, std::memory_order_relaxed);
    ring_->Close();
    Wake();
  }
  result = TPushResult::Refused;
  return false;
}

// The last row needs no padding after it: with 3 rows of 10 bytes and a stride of 16, a view of 42
// bytes passes, as (42 - 10) / 2 = 16, while 41 bytes give 15 and are refused.
TPushResult TSerRecording::TryPush(const TFrameView& frame, int64_t utcTicks) {
  const size_t stride = frame.RowStride != 0 ? frame.RowStride : row_bytes_;
  const auto rows = static_cast<size_t>(format_.Height);
  // The view must hold every row of the recording's size; anything short is refused.
  // (Written without (rows - 1) * stride, which a wild stride could overflow.)
  const bool enough = frame.Data != nullptr && stride >= row_bytes_ && frame.Size >= row_bytes_ &&
                      (rows == 1 || (frame.Size - row_bytes_) / (rows - 1) >= stride);
  TPushResult result;
  if (!Admit(frame.Format, enough, frame.Size, result)) return result;
  return Queue(utcTicks, [&](uint8_t* dst) {
    if (stride == row_bytes_ && !frame.BottomUp) {
      CopyToSlot(dst, frame.Data, frame_bytes_);
      return;
    }
    for (size_t y = 0; y < rows; ++y) {
      // For a bottom-up picture of 3 rows, y = 0 reads source row 2. Copying row_bytes_ leaves the
      // stride's padding out of the slot.
      const size_t src = frame.BottomUp ? rows - 1 - y : y;
      std::memcpy(dst + y * row_bytes_, frame.Data + src * stride, row_bytes_);
    }
  });
}

// The slot was published with a sequentially consistent store and the writer checks for it
// with a sequentially consistent load after announcing that it sleeps: either this load sees
// the announcement or the writer sees the frame, so no wake-up is missed.
void TSerRecording::Published() {
  // The exchange lets one of several producers take the wake-up, so the others skip the system
  // call.
  if (writer_sleeping_.load(std::memory_order_seq_cst) && writer_sleeping_.exchange(false)) {
    Wake();
  }
}

// Raises the eventfd counter, which ends the writer's poll or makes its next one return at once.
// The result can be ignored: the write would fail with EAGAIN on a full counter, and then the
// descriptor is readable anyway.
void TSerRecording::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

// The first cause stays: a Stop after the frame limit still reports the limit. The cause is set
// before the ring closes, so a writer that ends on the closed ring finds a reason.
void TSerRecording::RequestEnd(TStopCause cause) {
  int expected = static_cast<int>(TStopCause::None);
  cause_.compare_exchange_strong(expected, static_cast<int>(cause));
  ring_->Close();
  Wake();
}

double TSerRecording::NowSeconds() const {
  return static_cast<double>(SteadyNs() - start_steady_ns_) * 1e-9;
}

// Concurrent callers wait on the lock; the first joins the writer and the others then find it no
// longer joinable.
void TSerRecording::Stop() {
  std::lock_guard<std::mutex> lock(stop_lock_);
  if (!writer_.joinable()) return;
  RequestEnd(TStopCause::Requested);
  writer_.join();
}

// Writes the oldest count slots and returns how many whole frames reached the file. The slots are
// released whatever the outcome; on failure error is set and the rest is counted as lost.
size_t TSerRecording::WriteBatch(size_t count, int& error) {
  iov_.clear();
  for (size_t i = 0; i < count; ++i) {
    iov_.push_back(iovec{const_cast<uint8_t*>(ring_->SlotData(i)), frame_bytes_});
  }
  const size_t total = count * frame_bytes_;
  size_t done = 0;
  size_t first = 0;
  while (done < total) {
    const ssize_t n = ops_->Writev(fd_, iov_.data() + first, static_cast<int>(count - first));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      // A write of nothing sets no errno and would repeat forever, so it ends the batch as an I/O
      // error.
      error = EIO;
      break;
    }
    // With three frames of 100 bytes and n = 250, two iovecs are skipped and the third is moved on
    // by 50 bytes, leaving 50 for the next call.
    done += static_cast<size_t>(n);
    // Skip the iovecs written whole and trim the one written in part.
    size_t left = static_cast<size_t>(n);
    while (left > 0 && left >= iov_[first].iov_len) left -= iov_[first++].iov_len;
    if (left > 0) {
      iov_[first].iov_base = static_cast<uint8_t*>(iov_[first].iov_base) + left;
      iov_[first].iov_len -= left;
    }
  }
  // If an error follows those 250 bytes, whole is 2, and Finish cuts the odd 50 bytes off the
  // file.
  const size_t whole = error != 0 ? done / frame_bytes_ : count;
  // Read before Release gives the slots back to producers. One time per whole frame keeps times_
  // in step with frames_written_.
  for (size_t i = 0; i < whole; ++i) times_.push_back(ring_->SlotTime(i));
  bytes_written_.fetch_add(whole * frame_bytes_, std::memory_order_relaxed);
  // Pairs with the acquire load in Stats: a reader that sees this count also sees at least its
  // bytes.
  frames_written_.fetch_add(whole, std::memory_order_release);
  if (whole < count) lost_write_.fetch_add(count - whole, std::memory_order_relaxed);
  ring_->Release(count);
  return whole;
}

// Each pass checks the limits, then writes a batch, or ends or sleeps when there is none. A closed
// ring alone does not end the loop, because slots claimed before the close must still be emptied.
void TSerRecording::WriterMain() {
  pthread_setname_np(pthread_self(), "ser-writer");
  int error = 0;
  const bool frameLimit = options_.MaxFrames > 0;
  const bool timeLimit = options_.MaxSeconds > 0;
  for (;;) {
    if (timeLimit && !ring_->IsClosed() && NowSeconds() >= options_.MaxSeconds) {
      RequestEnd(TStopCause::TimeLimit);
    }
    const uint64_t written = frames_written_.load(std::memory_order_relaxed);
    if (frameLimit && written >= static_cast<uint64_t>(options_.MaxFrames)) {
      // Everything queued beyond the limit is counted as arriving after the stop.
      RequestEnd(TStopCause::FrameLimit);
      const size_t extra = ring_->PublishedRun(kMaxBatch);
      after_stop_.fetch_add(extra, std::memory_order_relaxed);
      ring_->Release(extra);
      if (extra > 0) continue;
    } else {
      size_t want = batch_frames_;
      // Trims the last batch to the limit: with MaxFrames 1000, 990 written and batches of 16,
      // want becomes 10. The test above keeps the difference positive.
      if (frameLimit) want = std::min<uint64_t>(want, options_.MaxFrames - written);
      const size_t n = ring_->PublishedRun(want);
      if (n > 0) {
        WriteBatch(n, error);
        if (error != 0) break;
        continue;
      }
    }
    if (ring_->IsClosed()) {
      // A claimed slot may not be published yet, so an empty run does not prove the end; the read
      // position must reach the claimed count.
      if (ring_->ReadPosition() == ring_->ClaimedCount()) break;
      std::this_thread::yield();  // a producer is still filling a claimed slot
      continue;
    }
    // Announce first, then look again: a frame published just before the announcement woke nobody,
    // and this second look finds it. In the other order it could sit until the poll times out.
    writer_sleeping_.store(true, std::memory_order_seq_cst);
    if (!ring_->HasPublished() && !ring_->IsClosed()) {
      int timeout = kIdlePollMs;
      if (timeLimit) {
        const double left = options_.MaxSeconds - NowSeconds();
        // Rounding up avoids waking just short of the deadline and spinning on zero timeouts: 12.3
        // ms left gives 13. A deadline already passed gives 0.
        timeout = std::clamp(static_cast<int>(std::ceil(left * 1000)), 0, kIdlePollMs);
      }
      pollfd p{wake_fd_, POLLIN, 0};
      ::poll(&p, 1, timeout);
    }
    writer_sleeping_.store(false, std::memory_order_relaxed);
    // Resets the eventfd, since a counter above 0 would make later polls return at once. A wake-up
    // cleared here is not lost, because the loop goes back to check the ring.
    uint64_t drained = 0;
    [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &drained, sizeof drained);
  }
  if (error != 0) {
    // The file takes no more: what is queued or still arriving is lost, and counted.
    cause_.store(static_cast<int>(TStopCause::WriteFailed));
    // No new claims after this; the loop waits for producers still filling slots, so their frames
    // are counted before Finish runs.
    ring_->Close();
    for (;;) {
      const size_t n = ring_->PublishedRun(kMaxBatch);
      if (n > 0) {
        lost_write_.fetch_add(n, std::memory_order_relaxed);
        ring_->Release(n);
        continue;
      }
      if (ring_->ReadPosition() == ring_->ClaimedCount()) break;
      std::this_thread::yield();
    }
  }
  Finish(error);
}

// Runs on the writer thread once the ring is drained. The file is cut, completed, synced and
// closed before the message, finished_ and the callback announce it, in that order.
void TSerRecording::Finish(int writeError) {
  const uint64_t frames = frames_written_.load(std::memory_order_relaxed);
  const auto framesEnd = static_cast<off_t>(kSerHeaderBytes + frames * frame_bytes_);
  bool frameEndExact = true;
  if (writeError != 0 && ops_->Ftruncate(fd_, framesEnd) != 0) frameEndExact = false;

  int trailerError = 0;
  // The header field is a signed 32-bit number, so a larger count is stored as INT32_MAX and the
  // trailer is left out.
  const int32_t count = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
  uint8_t countBytes[4];
  for (int i = 0; i < 4; ++i)
    countBytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  if (ops_->Pwrite(fd_, countBytes, 4, 38) != 4 && writeError == 0) writeError = errno;
  // If the cut failed, part of a frame may still follow the whole ones, and a trailer would not
  // start where readers expect it.
  if (frameEndExact && frames > 0 && frames <= INT32_MAX) {
    std::vector<uint8_t> trailer(times_.size() * 8);
    for (size_t i = 0; i < times_.size(); ++i) {
      const auto u = static_cast<uint64_t>(times_[i]);
      for (int b = 0; b < 8; ++b) trailer[i * 8 + b] = static_cast<uint8_t>(u >> (8 * b));
    }
    size_t done = 0;
    while (done < trailer.size()) {
      const ssize_t n = ops_->Pwrite(fd_, trailer.data() + done, trailer.size() - done,
                                     framesEnd + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        trailerError = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // A trailer that does not fit is left out entirely: a part of one would be read as frames'
    // times that are wrong.
    if (trailerError != 0) ops_->Ftruncate(fd_, framesEnd);
  }
  if (ops_->Fsync(fd_) != 0 && writeError == 0) writeError = errno;
  if (::close(fd_) != 0 && writeError == 0) writeError = errno;
  fd_ = -1;
  end_steady_ns_.store(SteadyNs(), std::memory_order_relaxed);
  // Replaces an earlier cause such as Requested, as the sync or close can fail after a normal
  // stop.
  if (writeError != 0) cause_.store(static_cast<int>(TStopCause::WriteFailed));

  std::string text = "Recording stopped";
  switch (StopCause()) {
    case TStopCause::None:
    case TStopCause::Requested:
      break;
    case TStopCause::FrameLimit:
      text += ": the limit of " + std::to_string(options_.MaxFrames) + " frames was reached";
      break;
    case TStopCause::TimeLimit:
      text += ": the limit of " + SecondsText(options_.MaxSeconds) + " s was reached";
      break;
    case TStopCause::FormatChanged: {
      const int32_t w = refused_width_.load(), h = refused_height_.load();
      const int32_t c = refused_color_.load(), b = refused_bits_.load();
      // An unchanged format means the frame was refused for its byte count.
      if (TFrameFormat{w, h, static_cast<TSerColorId>(c), b} == format_) {
        text += ": a frame of " + std::to_string(refused_size_.load()) +
                " bytes arrived, too few for its rows of " + FormatText(w, h, c, b);
      } else {
        text += ": the frames changed from " +
                FormatText(format_.Width, format_.Height, static_cast<int32_t>(format_.ColorId),
                           format_.BitsPerPlane) +
                " to " + FormatText(w, h, c, b);
      }
      break;
    }
    case TStopCause::WriteFailed:
      text += ": cannot write \"" + path_ + "\": " + std::strerror(writeError);
      break;
  }
  text += " (" + std::to_string(frames) + " frames written";
  if (trailerError != 0) {
    text += std::string(", no time stamps: ") + std::strerror(trailerError);
  }
  text += ")";
  {
    // Stored before finished_ is set with release order, so a thread that sees IsFinished() true
    // also gets the final text.
    std::lock_guard<std::mutex> lock(message_lock_);
    message_ = std::move(text);
  }
  finished_.store(true, std::memory_order_release);
  if (options_.OnFinished) options_.OnFinished();
}

TRecordingStats TSerRecording::Stats() const {
  TRecordingStats s;
  s.FramesWritten = frames_written_.load(std::memory_order_acquire);
  s.FramesOffered = offered_.load(std::memory_order_relaxed);
  s.BytesWritten = bytes_written_.load(std::memory_order_relaxed);
  s.DroppedRingFull = dropped_full_.load(std::memory_order_relaxed);
  s.RefusedFormat = refused_.load(std::memory_order_relaxed);
  s.DroppedAfterStop = after_stop_.load(std::memory_order_relaxed);
  s.LostWriteError = lost_write_.load(std::memory_order_relaxed);
  s.SourceDropped = source_dropped_.load(std::memory_order_relaxed);
  const int64_t end = end_steady_ns_.load(std::memory_order_relaxed);
  // An end of 0 means Finish has not stopped the clock yet, so the time runs on.
  s.ElapsedSeconds = static_cast<double>((end != 0 ? end : SteadyNs()) - start_steady_ns_) * 1e-9;
  if (s.ElapsedSeconds > 0) {
    s.MegabytesPerSecond = static_cast<double>(s.BytesWritten) / 1e6 / s.ElapsedSeconds;
  }
  return s;
}

std::string TSerRecording::Message() const {
  std::lock_guard<std::mutex> lock(message_lock_);
  return message_;
}

int64_t TSerRecording::FreeBytes() const { return FreeDiskBytes(options_.Folder); }

}  // namespace orvista::record
