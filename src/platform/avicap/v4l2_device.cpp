#include "platform/avicap/v4l2_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/avicap/v4l2_format_map.h"
#include "platform/avicap/v4l2_syscalls.h"

namespace orvista::avicap {
namespace {

// Non-blocking, so DQBUF returns EAGAIN instead of stalling the main thread when no buffer is
// filled.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;

uint32_t CapsOf(const v4l2_capability& cap) {
  // Many cameras have a second node for metadata: judge the node, not the whole card.
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

bool IsCaptureNode(uint32_t caps) {
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// QUERYCAP on an open node; false when it is not a streaming video capture node.
bool Identify(int fd, TV4L2Identity& identity) {
  v4l2_capability cap{};
  if (XIoctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  identity.DeviceCaps = CapsOf(cap);
  if (!IsCaptureNode(identity.DeviceCaps)) return false;
  const char* card = reinterpret_cast<const char*>(cap.card);
  identity.Card.assign(card, strnlen(card, sizeof cap.card));
  char version[32];
  // One byte for each part: 0x060102 becomes "6.1.2".
  std::snprintf(version, sizeof version, "%u.%u.%u", (cap.version >> 16) & 0xFF,
                (cap.version >> 8) & 0xFF, cap.version & 0xFF);
  identity.Version = version;
  return true;
}

bool IsGone(int error) { return error == ENODEV || error == EIO; }

}  // namespace

std::string NodePath(int number) { return "/dev/video" + std::to_string(number); }

bool QueryCaptureNode(int number, TV4L2Identity& identity) {
  const int fd = Sys().Open(NodePath(number).c_str(), kOpenFlags);
  if (fd < 0) return false;
  const bool ok = Identify(fd, identity);
  Sys().Close(fd);
  return ok;
}

bool TV4L2Device::HasOverlay() const { return (Id.DeviceCaps & V4L2_CAP_VIDEO_OVERLAY) != 0; }

bool TV4L2Device::Connect(int number) {
  Disconnect();
  Number = number;
  WasLost = false;
  ++Gen;
  Fd = Sys().Open(NodePath(number).c_str(), kOpenFlags);
  if (Fd < 0) return false;
  if (!Identify(Fd, Id) || !ReadFormat() || !MapBuffers() || !StartStream()) {
    Disconnect();
    return false;
  }
  StartCapture();
  return true;
}

void TV4L2Device::Disconnect() {
  JoinCapture();
  StopStream();
  UnmapBuffers();
  if (Fd >= 0) {
    Sys().Close(Fd);
    Fd = -1;
    ++Gen;
  }
}

bool TV4L2Device::ReadFormat() {
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (XIoctl(Fd, VIDIOC_G_FMT, &f) != 0) return false;
  Current = {f.fmt.pix.pixelformat, f.fmt.pix.width, f.fmt.pix.height, f.fmt.pix.bytesperline,
             f.fmt.pix.sizeimage};
  return true;
}

bool TV4L2Device::MapBuffers() {
  v4l2_requestbuffers req{};
  req.count = kBufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (XIoctl(Fd, VIDIOC_REQBUFS, &req) != 0) return false;
  // Set at once, so that a failure further down still makes UnmapBuffers() release the driver's
  // buffers. The driver may grant another count than requested, hence req.count is read again
  // below.
  Requested = true;
  if (req.count == 0 || req.count > 32) {
    UnmapBuffers();
    return false;
  }
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    void* start = MAP_FAILED;
    if (XIoctl(Fd, VIDIOC_QUERYBUF, &b) == 0 && b.length > 0)
      start = Sys().Mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, b.m.offset);
    if (start == MAP_FAILED) {
      UnmapBuffers();
      return false;
    }
    Buffers.push_back({start, b.length});
  }
  // The buffers are queued before StartStream(), so the driver has somewhere to write from the
  // first frame on.
  for (uint32_t i = 0; i < Buffers.size(); ++i) {
    if (!Requeue(i)) {
      UnmapBuffers();
      return false;
    }
  }
  // DequeueNewest() pushes at most one entry per buffer, so Filled does not have to grow during a
  // tick.
  Filled.reserve(Buffers.size());
  return true;
}

void TV4L2Device::UnmapBuffers() {
  // The mappings go before the request for 0 buffers, which a driver can refuse while memory is
  // still mapped.
  for (const TBuffer& b : Buffers) Sys().Munmap(b.Start, b.Length);
  Buffers.clear();
  if (Requested && Fd >= 0) {
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    XIoctl(Fd, VIDIOC_REQBUFS, &req);  // a vanished device refuses; its buffers go with it
  }
  Requested = false;
}

bool TV4L2Device::StartStream() {
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (XIoctl(Fd, VIDIOC_STREAMON, &type) != 0) return false;
  IsStreaming = true;
  return true;
}

void TV4L2Device::StopStream() {
  if (!IsStreaming) return;
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  XIoctl(Fd, VIDIOC_STREAMOFF, &type);  // fails only for a vanished device
  IsStreaming = false;
}

void TV4L2Device::MarkLost(int error) {
  JoinCapture();
  IsStreaming = false;  // no STREAMOFF: the device is gone
  UnmapBuffers();
  if (Fd >= 0) Sys().Close(Fd);
  Fd = -1;
  WasLost = true;
  LostErrno = error;
  ++Gen;
}

void TV4L2Device::SetFrameSink(TV4L2FrameSink* sink) {
  if (sink == Sink) return;
  JoinCapture();
  Sink = sink;
  StartCapture();
}

void TV4L2Device::StartCapture() {
  if (Sink == nullptr || !IsStreaming || CaptureThread.joinable()) return;
  StopRequested.store(false);
  ThreadLostErrno.store(0);
  NewestIndex = -1;
  CaptureThread = std::thread([this] { CaptureLoop(); });
}

void TV4L2Device::JoinCapture() {
  if (!CaptureThread.joinable()) return;
  StopRequested.store(true);
  CaptureThread.join();
  int64_t kept = -1;
  {
    std::lock_guard<std::mutex> hold(NewestLock);
    kept = NewestIndex;
    NewestIndex = -1;
  }
  // A device the thread found gone has no queue any more: MarkLost follows.
  if (kept >= 0 && ThreadLostErrno.load() == 0) Requeue(static_cast<uint32_t>(kept));
}

void TV4L2Device::CaptureLoop() {
  bool counted = false;
  uint32_t last = 0;
  auto requeue = [this](uint32_t index) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = index;
    if (XIoctl(Fd, VIDIOC_QBUF, &b) == 0 || !IsGone(errno)) return true;
    ThreadLostErrno.store(errno);
    return false;
  };
  while (!StopRequested.load()) {
    pollfd p{Fd, POLLIN, 0};
    if (Sys().Poll(&p, 1, kCapturePollMs) <= 0) continue;  // nothing yet, or EINTR
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (XIoctl(Fd, VIDIOC_DQBUF, &b) != 0) {
      const int error = errno;
      if (IsGone(error)) {
        ThreadLostErrno.store(error);
        return;
      }
      // EAGAIN: another poll. Anything else would wake every poll at once: wait a little.
      if (error != EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(kCapturePollMs));
      continue;
    }
    if (b.index >= Buffers.size()) continue;
    if (counted && b.sequence > last + 1) Sink->OnDriverLost(b.sequence - last - 1);
    counted = true;
    last = b.sequence;
    const TV4L2Frame frame{
        static_cast<const uint8_t*>(Buffers[b.index].Start),
        std::min<uint32_t>(b.bytesused, static_cast<uint32_t>(Buffers[b.index].Length)), b.index,
        b.sequence};
    Sink->OnCaptured(frame, Current);
    int64_t previous = -1;
    {
      std::lock_guard<std::mutex> hold(NewestLock);
      previous = NewestIndex;
      NewestIndex = b.index;
      NewestUsed = frame.BytesUsed;
    }
    if (previous >= 0 && !requeue(static_cast<uint32_t>(previous))) return;
  }
}

TDequeueResult TV4L2Device::TakeNewest(TV4L2Frame& frame) {
  if (const int error = ThreadLostErrno.load(); error != 0) {
    MarkLost(error);  // joins the thread first
    return TDequeueResult::Lost;
  }
  int64_t index = -1;
  uint32_t used = 0;
  {
    std::lock_guard<std::mutex> hold(NewestLock);
    index = NewestIndex;
    used = NewestUsed;
    NewestIndex = -1;
  }
  if (index < 0) return TDequeueResult::NoFrame;
  frame.Index = static_cast<uint32_t>(index);
  frame.Data = static_cast<const uint8_t*>(Buffers[frame.Index].Start);
  frame.BytesUsed = used;
  return TDequeueResult::Frame;
}

TDequeueResult TV4L2Device::DequeueNewest(TV4L2Frame& frame) {
  if (CaptureThread.joinable()) return TakeNewest(frame);
  if (!IsStreaming) return WasLost ? TDequeueResult::Lost : TDequeueResult::NoFrame;
  pollfd p{Fd, POLLIN, 0};
  if (Sys().Poll(&p, 1, 0) <= 0) return TDequeueResult::NoFrame;  // none ready, or EINTR
  Filled.clear();
  uint32_t newestUsed = 0;
  for (size_t n = 0; n < Buffers.size(); ++n) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (XIoctl(Fd, VIDIOC_DQBUF, &b) != 0) {
      if (IsGone(errno)) {
        MarkLost(errno);
        return TDequeueResult::Lost;
      }
      break;  // EAGAIN: no more filled buffers
    }
    if (b.index >= Buffers.size()) continue;
    Filled.push_back(b.index);
    newestUsed = std::min<uint32_t>(b.bytesused, static_cast<uint32_t>(Buffers[b.index].Length));
  }
  if (Filled.empty()) return TDequeueResult::NoFrame;
  // Older frames are dropped: the preview shows the newest one.
  for (size_t i = 0; i + 1 < Filled.size(); ++i)
    if (!Requeue(Filled[i]) && !IsStreaming) return TDequeueResult::Lost;
  frame.Index = Filled.back();
  frame.Data = static_cast<const uint8_t*>(Buffers[frame.Index].Start);
  frame.BytesUsed = newestUsed;
  return TDequeueResult::Frame;
}

bool TV4L2Device::Requeue(uint32_t index) {
  if (Fd < 0 || index >= Buffers.size()) return false;
  v4l2_buffer b{};
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  b.index = index;
  if (XIoctl(Fd, VIDIOC_QBUF, &b) == 0) return true;
  if (IsStreaming && IsGone(errno)) MarkLost(errno);  // joins the capture thread first
  return false;
}

std::vector<TV4L2Control> TV4L2Device::QueryControls() {
  // The qualifier is needed: inside the class the plain name would find this member function.
  return Fd >= 0 ? avicap::QueryControls(Fd) : std::vector<TV4L2Control>{};
}

bool TV4L2Device::RefreshControl(TV4L2Control& control) {
  return Fd >= 0 && avicap::RefreshControl(Fd, control);
}

std::string TV4L2Device::SetControl(const TV4L2Control& control, int64_t value) {
  if (Fd < 0) return std::strerror(ENODEV);
  return avicap::SetControl(Fd, control, value);
}

std::vector<TV4L2PixelFormat> TV4L2Device::EnumerateFormats() {
  return Fd >= 0 ? avicap::EnumerateFormats(Fd) : std::vector<TV4L2PixelFormat>{};
}

std::string TV4L2Device::SetFormat(const TV4L2FormatChoice& choice) {
  if (Fd < 0) return std::strerror(ENODEV);
  const TV4L2Format previous = Current;
  JoinCapture();
  StopStream();
  UnmapBuffers();  // the format cannot change while buffers exist
  ++Gen;

  std::string reason;
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.pixelformat = choice.PixelFormat;
  f.fmt.pix.width = choice.Width;
  f.fmt.pix.height = choice.Height;
  f.fmt.pix.field = V4L2_FIELD_ANY;
  if (XIoctl(Fd, VIDIOC_S_FMT, &f) != 0) {
    reason = std::strerror(errno);
    v4l2_format old{};
    old.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    old.fmt.pix.pixelformat = previous.PixelFormat;
    old.fmt.pix.width = previous.Width;
    old.fmt.pix.height = previous.Height;
    old.fmt.pix.field = V4L2_FIELD_ANY;
    XIoctl(Fd, VIDIOC_S_FMT, &old);
  } else if (choice.Interval.Numerator && choice.Interval.Denominator) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {choice.Interval.Numerator, choice.Interval.Denominator};
    if (XIoctl(Fd, VIDIOC_S_PARM, &parm) != 0)
      reason = std::string("frame interval: ") + std::strerror(errno);
  }
  if (!ReadFormat() || !MapBuffers() || !StartStream()) {
    const int error = errno;
    const std::string why = std::strerror(error);
    if (IsGone(error)) MarkLost(error);
    return reason.empty() ? why : reason;
  }
  StartCapture();
  return reason;
}

}  // namespace orvista::avicap
