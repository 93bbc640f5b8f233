// One V4L2 capture node opened for streaming: its descriptor, its current format and its
// memory-mapped buffers. Connect does everything a stream needs (open, take the current format,
// request, map and queue buffers, stream on); Disconnect undoes all of it and is safe after a
// failed or partial connect and when called twice.
//
// A device that vanishes while streaming (ENODEV or EIO on dequeue) is torn down at once: its
// buffers are unmapped and its descriptor closed; it reports Lost(), with the error in
// LostError(), until the next Connect.
//
// Capture thread: while a frame sink is set (SetFrameSink) and the device streams, a thread of
// the device's own polls the node (with a timeout, so it never holds up a stop), dequeues every
// buffer, hands it to the sink and keeps the newest one for the main thread's DequeueNewest,
// giving the one it kept before back to the driver. Gaps in the buffers' sequence numbers (frames
// the driver lost because no buffer was free) are told to the sink. A device found gone by the
// thread ends the thread; the next DequeueNewest tears the device down and reports Lost, on the
// main thread, as without a sink. Every main-thread call that changes the buffers (Disconnect,
// SetFormat, a loss) stops and joins the thread first; Connect and SetFormat start it again
// while a sink is set.
//
// Threads: every call on the main thread; the capture thread only runs the sink's calls and the
// dequeue/re-queue of buffers. Every system call goes through the seam of v4l2_syscalls.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/avicap/v4l2_controls.h"
#include "platform/avicap/v4l2_formats.h"

namespace orvista::avicap {

// The stream's negotiated format.
struct TV4L2Format {
  uint32_t PixelFormat = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t BytesPerLine = 0;
  uint32_t SizeImage = 0;
};

// One dequeued buffer: Data points into the mapping, valid until it is re-queued.
struct TV4L2Frame {
  const uint8_t* Data = nullptr;
  uint32_t BytesUsed = 0;  // never more than the mapped length
  uint32_t Index = 0;
  uint32_t Sequence = 0;  // the driver's frame number (set by the capture thread)
};

enum class TDequeueResult { Frame, NoFrame, Lost };

// What the capture thread hands on (see TV4L2Device::SetFrameSink).
class TV4L2FrameSink {
 public:
  virtual ~TV4L2FrameSink() = default;
  // Capture thread: a buffer just dequeued, in the stream's format; frame.Data is valid during
  // the call. Must return at once (the driver has only a few buffers).
  virtual void OnCaptured(const TV4L2Frame& frame, const TV4L2Format& format) noexcept = 0;
  // Capture thread: count frames the driver lost before the frame that comes next.
  virtual void OnDriverLost(uint64_t count) noexcept = 0;
};

// What a node is, from VIDIOC_QUERYCAP.
struct TV4L2Identity {
  std::string Card;     // the card name
  std::string Version;  // the driver version, "major.minor.patch"
  uint32_t DeviceCaps = 0;
};

// Queries /dev/video<number>: true, with the identity, only for a node that captures video
// (single-planar) and streams; the node is closed again before returning.
bool QueryCaptureNode(int number, TV4L2Identity& identity);

// "/dev/video<number>"
std::string NodePath(int number);

class TV4L2Device {
 public:
  static constexpr uint32_t kBufferCount = 4;

  TV4L2Device() = default;
  ~TV4L2Device() { Disconnect(); }
  TV4L2Device(const TV4L2Device&) = delete;
  TV4L2Device& operator=(const TV4L2Device&) = delete;

  // Opens /dev/video<number> and starts streaming in its current format. False when any step
  // fails; nothing stays open or mapped then.
  bool Connect(int number);
  // Stops the stream, unmaps every buffer, frees them and closes the node.
  void Disconnect();

  bool Connected() const { return Fd >= 0; }
  bool Streaming() const { return IsStreaming; }
  bool Lost() const { return WasLost; }
  // ENODEV (unplugged) or EIO (failed) while Lost(), else 0.
  int LostError() const { return WasLost ? LostErrno : 0; }
  bool HasOverlay() const;
  int DriverNumber() const { return Number; }
  const TV4L2Identity& Identity() const { return Id; }
  const TV4L2Format& Format() const { return Current; }
  // Changes on every connect, disconnect, loss and format change: a frame dequeued under one
  // generation may only be re-queued under the same.
  uint64_t Generation() const { return Gen; }

  // Without blocking: the newest filled buffer (older filled ones go straight back to the
  // device), NoFrame when none is ready (EAGAIN and EINTR included), Lost when the device is gone.
  // While the capture thread runs: the newest buffer it kept, taken from it (each at most once).
  TDequeueResult DequeueNewest(TV4L2Frame& frame);
  // Hands a dequeued buffer back to the device; false when it refused.
  bool Requeue(uint32_t index);

  // Sets the capture thread's receiver (null: none). The thread runs while a sink is set and the
  // device streams. After the call returns no thread is inside the previous sink or will call it.
  void SetFrameSink(TV4L2FrameSink* sink);
  bool Capturing() const { return CaptureThread.joinable(); }
  // How long the capture thread waits in one poll before it looks for a stop.
  static constexpr int kCapturePollMs = 10;

  // Controls of the open node (empty when not connected).
  std::vector<TV4L2Control> QueryControls();
  bool RefreshControl(TV4L2Control& control);
  // Empty on success, else the device's reason.
  std::string SetControl(const TV4L2Control& control, int64_t value);

  // Formats of the open node (empty when not connected).
  std::vector<TV4L2PixelFormat> EnumerateFormats();
  // Re-negotiates the stream: stream off, buffers freed, the new format (and frame interval),
  // buffers mapped again, stream on. The device may adjust the size; Format() then holds what it
  // chose. When the device refuses the format the previous one is restored. Empty on success,
  // else the device's reason.
  std::string SetFormat(const TV4L2FormatChoice& choice);

 private:
  bool ReadFormat();
  bool MapBuffers();
  void UnmapBuffers();
  bool StartStream();
  void StopStream();
  void MarkLost(int error);
  void StartCapture();
  // Stops and joins the capture thread and gives its kept buffer back; nothing when none runs.
  void JoinCapture();
  void CaptureLoop();
  TDequeueResult TakeNewest(TV4L2Frame& frame);

  struct TBuffer {
    void* Start = nullptr;
    size_t Length = 0;
  };
  int Fd = -1;
  int Number = -1;
  bool IsStreaming = false;
  bool WasLost = false;
  int LostErrno = 0;
  bool Requested = false;  // buffers were requested from the driver (REQBUFS count > 0)
  uint64_t Gen = 0;
  TV4L2Identity Id;
  TV4L2Format Current;
  std::vector<TBuffer> Buffers;
  std::vector<uint32_t> Filled;  // reused by DequeueNewest

  // The capture thread. Sink is written only while no thread runs.
  TV4L2FrameSink* Sink = nullptr;
  std::thread CaptureThread;
  std::atomic<bool> StopRequested{false};
  std::atomic<int> ThreadLostErrno{0};  // set by the thread when it found the device gone
  std::mutex NewestLock;
  int64_t NewestIndex = -1;  // guarded by NewestLock: the buffer the thread keeps, or -1
  uint32_t NewestUsed = 0;   // guarded by NewestLock
};

}  // namespace orvista::avicap
