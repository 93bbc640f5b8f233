// One SER recording: a new file in a folder, a bounded ring of preallocated frame slots, and
// one writer thread that drains the ring into the file with large sequential writes.
//
// Threads and calls:
//   - Start (any thread, usually the main thread) creates the file, writes its header (frame
//     count 0), fills the ring's memory and starts the writer thread.
//   - TryPush / TryPushWith: any number of producer threads at once (the camera graph's
//     streaming thread, the capture-driver thread, the main thread). They copy the frame into a
//     free slot and return at once: never blocking, never allocating, never waiting for the
//     writer. A frame that finds no free slot is dropped and counted (ring full).
//   - Stats, IsFinished, StopCause, Message, FreeBytes: any thread, at any time (atomics; Message
//     takes a short lock and is not for producers).
//   - Stop: any thread except the writer and except from inside OnFinished. Frames pushed before
//     Stop are all written; later ones are counted as "after stop". Stop waits for the writer to
//     finish the file (count in the header, trailer, fsync) and joins it. Idempotent; the
//     destructor calls it. No producer may be inside TryPush when the object is destroyed.
//
// The recording ends by itself (IsFinished() becomes true, the file is complete and OnFinished
// runs on the writer thread) when a frame or time limit is reached, when a pushed frame's format
// or size differs from the recording's, or when a write fails (a full disk). It never starts a
// new file; the owner calls Stop (or destroys it) to join the thread and reads Message().
//
// Counting: every TryPush call counts in FramesOffered and lands in exactly one other counter,
// so once the file is complete
//   FramesOffered = FramesWritten + DroppedRingFull + RefusedFormat + DroppedAfterStop
//                   + LostWriteError
// (while recording, the frames still in the ring make up the difference).
//
// The file: header, frames, trailer of per-frame UTC ticks (see ser_format.h). While recording
// the header's frame count is 0; at the end it is the number of whole frames in the file. After
// a write error the file is cut back to its last whole frame and the count and trailer say
// exactly what is there (if even the trailer cannot be written, the file has none, which SER
// readers accept). A file left by a crash keeps count 0: RepairSerFile (ser_repair.h) rebuilds it.
// The trailer's time stamps are kept by the writer until the end (8 bytes a frame).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record/frame_ring.h"
#include "record/record_file_ops.h"
#include "record/ser_format.h"

namespace orvista::record {

// What one frame is: its size, colour layout and bits per sample (8 or 16 bits per sample in
// memory; 1..8 bits per plane are one byte, 9..16 two bytes in the machine's byte order).
struct TFrameFormat {
  int32_t Width = 0;
  int32_t Height = 0;
  TSerColorId ColorId = TSerColorId::Mono;
  int32_t BitsPerPlane = 8;
  bool operator==(const TFrameFormat&) const = default;
};

// A frame as a source holds it. Data points to Size bytes that stay valid during the call only.
// Rows are RowStride bytes apart (0: packed, exactly one row's bytes); BottomUp says the first
// row in memory is the picture's bottom row (the file's rows are always top row first).
struct TFrameView {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  TFrameFormat Format;
  size_t RowStride = 0;
  bool BottomUp = false;
};

struct TRecordingOptions {
  std::string Folder;  // must exist and be writable; the file is created in it
  std::string Device;  // for the file name
  TFrameFormat Format;
  std::string Observer, Instrument, Telescope;  // header texts (40 bytes each at most)
  int64_t StartUtcTicks = 0;                    // start time in ticks (file name, header); 0: now
  int64_t MaxFrames = 0;                        // stop after this many frames written; 0: no limit
  double MaxSeconds = 0;                        // stop after this long since Start; 0: no limit
  size_t RingBytes = size_t{256} << 20;  // memory for the ring (at least 2 slots, at most 4096)
  TRecordFileOps* FileOps = nullptr;     // the file's system calls; nullptr: the kernel's
  // Called once on the writer thread when the file is complete (after the fsync), whatever the
  // cause. Must not call Stop or destroy the recording; post to the owner's thread instead.
  std::function<void()> OnFinished;
};

enum class TStopCause {
  None,           // still recording
  Requested,      // Stop was called
  FrameLimit,     // MaxFrames written
  TimeLimit,      // MaxSeconds elapsed
  FormatChanged,  // a pushed frame had another size or format (or too few bytes)
  WriteFailed,    // a write to the file failed (disk full, I/O error)
};

enum class TPushResult { Queued, RingFull, Refused, AfterStop };

struct TRecordingStats {
  uint64_t FramesOffered = 0;  // TryPush calls (the source's delivery: its rate is the camera's)
  uint64_t FramesWritten = 0;
  uint64_t BytesWritten = 0;  // frame bytes in the file (header and trailer not counted)
  uint64_t DroppedRingFull = 0;
  uint64_t RefusedFormat = 0;
  uint64_t DroppedAfterStop = 0;
  uint64_t LostWriteError = 0;    // queued, but the file could take them no more
  uint64_t SourceDropped = 0;     // reported by the source (AddSourceDrops)
  double ElapsedSeconds = 0;      // since Start; frozen when the file is complete
  double MegabytesPerSecond = 0;  // BytesWritten / 1e6 / ElapsedSeconds
};

class TSerRecording {
 public:
  struct TStartResult {
    std::unique_ptr<TSerRecording> Recording;  // null when the recording could not start
    std::string Error;                         // why, with the system's reason; empty on success
  };
  static TStartResult Start(const TRecordingOptions& options);

  ~TSerRecording();
  TSerRecording(const TSerRecording&) = delete;
  TSerRecording& operator=(const TSerRecording&) = delete;

  // Producer side (any thread). Copies the frame into a free slot; utcTicks is its time of
  // arrival (SerTicksNowUtc() or the device's own time stamp in the same base).
  TPushResult TryPush(const TFrameView& frame, int64_t utcTicks);
  // Like TryPush, but fill(uint8_t* slot) writes the frame's FrameBytes() bytes straight into
  // the slot (a conversion without a copy in between, e.g. ConvertBGRAToBGR24 or
  // TYuvToBGR24::Decode). format must equal the recording's; fill must not throw and must
  // return (the writer waits for a claimed slot before it can finish the file).
  template <class Fill>
  TPushResult TryPushWith(const TFrameFormat& format, int64_t utcTicks, Fill&& fill);

  // Frames the source itself reports lost (e.g. gaps in the device's sequence numbers).
  void AddSourceDrops(uint64_t count) {
    source_dropped_.fetch_add(count, std::memory_order_relaxed);
  }

  void Stop();

  TRecordingStats Stats() const;
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  TStopCause StopCause() const { return static_cast<TStopCause>(cause_.load()); }
  // Empty while recording; then what ended it, for the user: "Recording stopped: 1000 frames
  // recorded", "Recording stopped: cannot write \"<file>\": No space left on device", ...
  std::string Message() const;
  // Free space on the disk that holds the file, in bytes (-1 when it cannot be read).
  int64_t FreeBytes() const;

  const std::string& Path() const { return path_; }
  const TFrameFormat& Format() const { return format_; }
  size_t FrameBytes() const { return frame_bytes_; }
  size_t SlotCount() const { return ring_->SlotCount(); }

 private:
  TSerRecording(const TRecordingOptions& options, int fd, std::string path, size_t slots);

  bool Admit(const TFrameFormat& format, bool enoughBytes, size_t size, TPushResult& result);
  template <class Fill>
  TPushResult Queue(int64_t utcTicks, Fill&& fill);
  void Published();
  void RequestEnd(TStopCause cause);
  void Wake();
  void WriterMain();
  size_t WriteBatch(size_t count, int& error);
  void Finish(int writeError);
  double NowSeconds() const;

  TRecordingOptions options_;
  TFrameFormat format_;
  size_t frame_bytes_;
  size_t row_bytes_;
  TRecordFileOps* ops_;
  int fd_;
  int wake_fd_ = -1;
  std::string path_;
  std::unique_ptr<TFrameRing> ring_;
  std::vector<int64_t> times_;  // writer thread: the trailer
  std::vector<iovec> iov_;      // writer thread: one batch
  size_t batch_frames_ = 1;     // frames per writev at most
  int64_t start_steady_ns_ = 0;

  std::atomic<int> cause_{static_cast<int>(TStopCause::None)};
  std::atomic<bool> finished_{false};
  std::atomic<bool> writer_sleeping_{false};
  std::atomic<int64_t> end_steady_ns_{0};
  std::atomic<uint64_t> offered_{0}, frames_written_{0}, bytes_written_{0};
  std::atomic<uint64_t> dropped_full_{0}, refused_{0}, after_stop_{0}, lost_write_{0};
  std::atomic<uint64_t> source_dropped_{0};
  // The first refused frame: what it was (for the message).
  std::atomic<int32_t> refused_width_{0}, refused_height_{0}, refused_color_{0}, refused_bits_{0};
  std::atomic<uint64_t> refused_size_{0};

  mutable std::mutex message_lock_;
  std::string message_;
  std::mutex stop_lock_;
  std::thread writer_;
};

template <class Fill>
TPushResult TSerRecording::TryPushWith(const TFrameFormat& format, int64_t utcTicks, Fill&& fill) {
  TPushResult result;
  if (!Admit(format, true, frame_bytes_, result)) return result;
  return Queue(utcTicks, fill);
}

template <class Fill>
TPushResult TSerRecording::Queue(int64_t utcTicks, Fill&& fill) {
  TFrameRing::TTicket ticket;
  switch (ring_->TryClaim(ticket)) {
    case TFrameRing::TClaim::Full:
      dropped_full_.fetch_add(1, std::memory_order_relaxed);
      return TPushResult::RingFull;
    case TFrameRing::TClaim::Closed:
      after_stop_.fetch_add(1, std::memory_order_relaxed);
      return TPushResult::AfterStop;
    case TFrameRing::TClaim::Ok:
      break;
  }
  fill(ticket.Data);
  ring_->Publish(ticket, utcTicks);
  Published();
  return TPushResult::Queued;
}

}  // namespace orvista::record
