// One recording as the window runs it: a TSerRecording plus what turns the frames of a source
// or of the screen into the file's frames.
//
// Two kinds:
//   - Camera frames: the session is the source's frame tap (frame_tap.h). Every frame the
//     device delivers is converted on the device's own thread straight into a ring slot
//     (TryPushWith / TryPush): code 0 (bottom-up BGR24) -> BGR rows top row first, "YUY2" /
//     "I420" -> BGR24 with the session's one converter (made at start, so nothing allocates per
//     frame), "GREY" / "Y800" -> MONO 8, "Y16 " -> MONO 16, the Bayer codes -> the SER Bayer ids
//     at 8 or 16 bits. The format is fixed at start from the source format the window saw last;
//     a tap frame of another size or code ends the recording (the file stays valid, Message says
//     what changed) and no new file is started.
//   - Processed frames: PushScreen takes the picture as shown (32-bit pixels, byte 0 blue,
//     top row first) and records it as BGR24.
//
// Threads: Start, PushScreen, Stop, destruction on the owner's thread (the main thread);
// TakeFrame on the device's thread (see the tap contract); Recording(), TapFrames(),
// LastArrivalTicks() from any thread. The owner unsets the tap on the source before it destroys
// the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "record/frame_tap.h"
#include "record/record_conversions.h"
#include "record/ser_recording.h"

namespace orvista::record {

// What a source delivers: the frame event's size and code (bits for raw 16-bit formats).
struct TSourceFormat {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  bool operator==(const TSourceFormat&) const = default;
};

// The SER frame a source format is recorded as, or nothing when the code cannot be recorded
// (MJPG, unknown codes, impossible sizes).
std::optional<TFrameFormat> SerFormatOfSource(const TSourceFormat& source);

// "640 x 480 YUY2", "640 x 480 BGR" (code 0): for messages.
std::string SourceFormatText(const TSourceFormat& source);

class TRecordingSession : public TzelFrameTap {
 public:
  enum class TKind { CameraFrames, ProcessedFrames };

  struct TStartResult {
    std::unique_ptr<TRecordingSession> Session;  // null when the recording could not start
    std::string Error;                           // why, for the user; empty on success
  };
  // options.Format is ignored: it follows from source (camera frames) or is BGR 8 of the screen
  // size (processed frames: source.Width / Height, FourCC ignored).
  static TStartResult Start(TKind kind, const TSourceFormat& source, TRecordingOptions options);

  ~TRecordingSession() override;
  TRecordingSession(const TRecordingSession&) = delete;
  TRecordingSession& operator=(const TRecordingSession&) = delete;

  // The tap: camera frames only (a processed-frames session ignores tap frames).
  void TakeFrame(const TzelTapFrame& frame) noexcept override;

  // Processed frames: the screen picture, pixels 0x00RRGGBB, width * height of them, top row
  // first. A picture of another size ends the recording like a changed camera format. A camera
  // session refuses it and records on.
  TPushResult PushScreen(const uint32_t* pixels, int32_t width, int32_t height, int64_t utcTicks);

  TKind Kind() const { return kind_; }
  const TSourceFormat& Source() const { return source_; }
  TSerRecording& Recording() { return *recording_; }
  const TSerRecording& Recording() const { return *recording_; }
  void Stop() { recording_->Stop(); }
  // What ended the recording, for the user (empty while it runs): the recording's message, or,
  // when a tap frame of another size or code ended it, "Recording stopped: the camera's frames
  // changed from 640 x 480 YUY2 to 800 x 600 YUY2 (12 frames written)".
  std::string Message() const;

  // Frames offered to the session (tap frames or screen pictures), and the arrival times of the
  // first and the last one: the readout's frames per second.
  uint64_t OfferedFrames() const { return offered_.load(std::memory_order_acquire); }
  int64_t LastArrivalTicks() const { return last_ticks_.load(std::memory_order_acquire); }
  int64_t FirstArrivalTicks() const { return first_ticks_.load(std::memory_order_acquire); }
  // YUY2 / I420 frames dropped because another thread was using the one converter (only when
  // several sources call the tap at once, which the window never does).
  uint64_t ConverterBusyDrops() const { return busy_.load(std::memory_order_relaxed); }

 private:
  TRecordingSession(TKind kind, const TSourceFormat& source, const TFrameFormat& format,
                    std::unique_ptr<TSerRecording> recording);
  // Pushes a frame the recording must refuse, so it ends with a message naming what arrived.
  void RefuseFrame(const TFrameFormat& arrived, size_t size, int64_t utcTicks);
  void Offered(int64_t utcTicks);

  TKind kind_;
  TSourceFormat source_;
  TFrameFormat format_;
  std::unique_ptr<TYuvToBGR24> yuv_;  // YUY2 / I420 sessions only
  std::atomic_flag yuv_busy_;         // held by the thread converting into yuv_'s frame
  std::atomic<uint64_t> busy_{0};
  std::unique_ptr<TSerRecording> recording_;
  std::atomic<uint64_t> offered_{0};
  std::atomic<int64_t> last_ticks_{0};
  std::atomic<int64_t> first_ticks_{0};
  // The first tap frame of another source format (written once, before the recording is told).
  std::atomic<int> changed_{0};  // 0 none, 1 being written, 2 changed_to_ holds it
  TSourceFormat changed_to_;
};

}  // namespace orvista::record
