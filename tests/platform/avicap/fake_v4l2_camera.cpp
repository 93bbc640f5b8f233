/*
 * Plays the part of V4L2 capture devices for tests: open, close, mmap, munmap, poll and ioctl are
 * answered from in-memory nodes instead of a kernel driver. Ioctl checks the descriptor, injected
 * failures and unplugging, then hands the request to Dispatch, which reads or changes the node's
 * state. Streaming needs buffers requested first, which makes the descriptor the node's owner;
 * mapped and queued buffers are then filled at dequeue time. Nodes, descriptors, mappings and
 * injected errors are shared under one recursive mutex, and Ready wakes a waiting Poll when
 * frames, queued buffers or an unplug may change its answer.
 */
#include "fake_v4l2_camera.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/avicap/v4l2_format_map.h"

namespace orvista::test {

using avicap::kPixBGR3;
using avicap::kPixYU12;
using avicap::kPixYUYV;

// Derives stride and image size from the pixel format, width and height already in pix, so those
// three must be set first. Tests call it as well as SetFormat, which keeps both views of the
// layout equal.
void FakeLayout(v4l2_pix_format& pix, uint32_t rowPadding) {
  const uint32_t w = pix.width, h = pix.height;
  if (pix.pixelformat == kPixYUYV) {
    pix.bytesperline = w * 2 + rowPadding;
    pix.sizeimage = pix.bytesperline * h;
  } else if (pix.pixelformat == kPixBGR3) {
    pix.bytesperline = w * 3 + rowPadding;
    pix.sizeimage = pix.bytesperline * h;
  } else if (pix.pixelformat == kPixYU12) {
    pix.bytesperline = w + rowPadding;
    // Each chroma plane has half the luma stride and half the rows, rounded up. 4 x 2 with 4 bytes
    // of padding gives a stride of 8 and 16 + 2 * 4 * 1 = 24 bytes.
    pix.sizeimage = pix.bytesperline * h + 2 * (pix.bytesperline / 2) * ((h + 1) / 2);
  } else if (pix.pixelformat == kFourCC_NV12 || pix.pixelformat == kFourCC_NV21) {
    pix.bytesperline = w + rowPadding;  // the chroma rows have the same stride
    // 6 x 3 with 4 bytes of padding: stride 10, three luma and two chroma rows, 50 bytes.
    pix.sizeimage = pix.bytesperline * (h + (h + 1) / 2);
  } else if (avicap::BitCountForPixelFormat(pix.pixelformat) == 8) {  // GREY, 8-bit Bayer
    pix.bytesperline = w + rowPadding;
    pix.sizeimage = pix.bytesperline * h;
  } else if (avicap::BitCountForPixelFormat(pix.pixelformat) == 16) {  // Y16, 16-bit Bayer
    pix.bytesperline = 2 * w + rowPadding;
    pix.sizeimage = pix.bytesperline * h;
  } else {
    // Compressed data has no rows, so there is no stride and the padding is ignored.
    pix.bytesperline = 0;
    pix.sizeimage = w * h;  // a compressed frame: at most this much
  }
  pix.field = V4L2_FIELD_NONE;
}

// Builds a node description only; nothing can be opened until AddNode stores it, so a test may
// change any field before that.
FakeNode FakeV4L2Camera::Webcam(const std::string& card) {
  FakeNode n;
  n.Card = card;
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {320, 240}};
  // Seconds per frame, not frames per second: 1/30 s and 1/15 s.
  const std::vector<v4l2_fract> rates = {{1, 30}, {1, 15}};
  // The first entry matters: SetFormat falls back to it when asked for a pixel format that is not
  // listed.
  n.Formats = {
      {kPixYUYV, "YUYV 4:2:2", false, sizes, false, {}, rates, false, {}},
      {MakeFourCC('M', 'J', 'P', 'G'), "Motion-JPEG", true, sizes, false, {}, rates, false, {}},
      {kPixYU12, "Planar YUV 4:2:0", false, sizes, false, {}, rates, false, {}},
      {kPixBGR3, "24-bit BGR 8-8-8", false, sizes, false, {}, rates, false, {}},
  };
  n.Current.pixelformat = kPixYUYV;
  n.Current.width = 640;
  n.Current.height = 480;
  FakeLayout(n.Current, 0);
  FakeControl user;
  user.Id = V4L2_CID_USER_CLASS;
  user.Type = V4L2_CTRL_TYPE_CTRL_CLASS;
  user.Name = "User Controls";
  // A class entry is a heading without a value: reading it is refused by its type, writing it by
  // the read-only flag.
  user.Flags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
  FakeControl brightness;
  brightness.Id = V4L2_CID_BRIGHTNESS;
  brightness.Name = "Brightness";
  brightness.Minimum = -64;
  brightness.Maximum = 64;
  brightness.Value = 0;
  FakeControl gain;
  gain.Id = V4L2_CID_GAIN;
  gain.Name = "Gain";
  gain.Maximum = 100;
  gain.Default = gain.Value = 32;
  FakeControl flip;
  flip.Id = V4L2_CID_HFLIP;
  flip.Type = V4L2_CTRL_TYPE_BOOLEAN;
  flip.Name = "Horizontal Flip";
  flip.Maximum = 1;
  FakeControl reset;
  reset.Id = V4L2_CID_DO_WHITE_BALANCE;
  reset.Type = V4L2_CTRL_TYPE_BUTTON;
  reset.Name = "Do White Balance";
  // The range check on setting skips buttons, so a maximum of 0 does not stop a press with another
  // value.
  reset.Maximum = 0;
  FakeControl camera;
  camera.Id = V4L2_CID_CAMERA_CLASS;
  camera.Type = V4L2_CTRL_TYPE_CTRL_CLASS;
  camera.Name = "Camera Controls";
  camera.Flags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
  FakeControl autoExposure;
  autoExposure.Id = V4L2_CID_EXPOSURE_AUTO;
  autoExposure.Type = V4L2_CTRL_TYPE_MENU;
  autoExposure.Name = "Auto Exposure";
  autoExposure.Minimum = 0;
  autoExposure.Maximum = 3;
  autoExposure.Menu = {"Auto Mode", "Manual Mode", "", "Aperture Priority Mode"};
  autoExposure.Default = autoExposure.Value = 3;
  // Setting this control to 3 marks the absolute exposure inactive; another accepted value makes
  // it active again.
  autoExposure.Governs = V4L2_CID_EXPOSURE_ABSOLUTE;
  autoExposure.AutoValue = 3;
  FakeControl exposure;
  exposure.Id = V4L2_CID_EXPOSURE_ABSOLUTE;
  exposure.Name = "Exposure Time, Absolute";
  exposure.Minimum = 3;
  exposure.Maximum = 2047;
  exposure.Default = exposure.Value = 250;
  // Matches the starting state of Auto Exposure, whose value is 3.
  exposure.Flags = V4L2_CTRL_FLAG_INACTIVE;
  FakeControl zoom;
  zoom.Id = V4L2_CID_ZOOM_ABSOLUTE;
  zoom.Name = "Zoom, Absolute";
  zoom.Maximum = 10;
  // Setting the zoom fails with EBUSY even for a value in range, while querying and reading it
  // still work.
  zoom.RefuseErrno = EBUSY;
  n.Controls = {user, brightness, gain, flip, reset, camera, autoExposure, exposure, zoom};
  // VIDIOC_QUERY_EXT_CTRL answers a "next" query with the first larger id it meets, so the list
  // must be in ascending order.
  std::sort(n.Controls.begin(), n.Controls.end(),
            [](const FakeControl& a, const FakeControl& b) { return a.Id < b.Id; });
  return n;
}

// Replaces whatever was stored under this number, buffers and sequence count included. The
// returned reference is the stored description, so changes through it affect the live node;
// controls added that way must keep the id order.
FakeNode& FakeV4L2Camera::AddNode(int number, FakeNode node) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  NodeState& s = Nodes[number];
  s = NodeState{};
  s.Spec = std::move(node);
  // Sorted again because a test may have appended controls to the description.
  std::sort(s.Spec.Controls.begin(), s.Spec.Controls.end(),
            [](const FakeControl& a, const FakeControl& b) { return a.Id < b.Id; });
  return s.Spec;
}

// Throws std::out_of_range for a number that was not added. Descriptors open on the node turn
// dead: their ioctls fail with ENODEV and their polls report POLLERR and POLLHUP, but they still
// have to be closed.
void FakeV4L2Camera::Unplug(int number) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  NodeState& n = Nodes.at(number);
  n.Unplugged = true;
  for (auto& [fd, f] : Fds)
    if (f.Node == number) f.Dead = true;
  // The kernel frees the queue with the device; mappings stay until they are unmapped.
  n.Streaming = false;
  n.Owner = -1;
  n.Buffers.clear();
  n.Queue.clear();
  // A Poll that is waiting must see the dead descriptor now, not at its timeout.
  Ready.notify_all();
}

// Adds to a budget that all nodes share and that counts only while AutoFrames is off. After
// Produce(3), three dequeues can succeed and the fourth gets EAGAIN.
void FakeV4L2Camera::Produce(int n) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  Pending += n;
  Ready.notify_all();
}

// Opens a gap in the sequence numbers without touching buffers: if the next frame would be 5,
// losing 2 makes it 7.
void FakeV4L2Camera::LoseFrames(int number, uint32_t n) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  Nodes.at(number).Sequence += n;
}

// Arms a single failure of the given request. skip is the number of matching calls to let through
// first: with 2, the third call fails.
void FakeV4L2Camera::FailIoctl(unsigned long request, int error, int skip) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  Injections.emplace(request, Injection{skip, error});
}

// Points into the node's own list, so a later set shows through it; it must not be kept across an
// AddNode for the same number. Null if the node has no such control.
const FakeControl* FakeV4L2Camera::Control(int number, uint32_t id) const {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  for (const FakeControl& c : Nodes.at(number).Spec.Controls)
    if (c.Id == id) return &c;
  return nullptr;
}

// Reports an error as a system call does, so callers can simply return its result.
int FakeV4L2Camera::Fail(int error) {
  errno = error;
  return -1;
}

// Sets error only when it returns true. Entries passed over before the one that fires are counted
// down by this call, those after it are not. The caller holds Lock.
bool FakeV4L2Camera::Injected(unsigned long request, int& error) {
  auto [begin, end] = Injections.equal_range(request);
  for (auto it = begin; it != end; ++it) {
    if (it->second.Skip-- > 0) continue;
    error = it->second.Error;
    // Erased once used, so a repeated call gets through, as a retry after EINTR expects.
    Injections.erase(it);
    return true;
  }
  return false;
}

// A path without the prefix or without a number, an unknown node and an unplugged one all give
// ENOENT. The attempt is logged even when it fails.
int FakeV4L2Camera::Open(const char* path, int) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  CallLog.push_back(std::string("open ") + path);
  const std::string p = path;
  const std::string prefix = "/dev/video";
  if (p.rfind(prefix, 0) != 0) return Fail(ENOENT);
  int number = -1;
  try {
    // std::stoi throws when there are no digits or the number is too large; both become ENOENT
    // below.
    number = std::stoi(p.substr(prefix.size()));
  } catch (...) {
    return Fail(ENOENT);
  }
  const auto it = Nodes.find(number);
  if (it == Nodes.end() || it->second.Unplugged) return Fail(ENOENT);
  // Just a counter, not a kernel descriptor: it has meaning only to the calls of this class.
  const int fd = NextFd++;
  Fds[fd] = {number, false};
  return fd;
}

// Leaves the node without buffers or owner, so another descriptor may request them. Mappings is
// untouched, because mapped memory outlives the queue.
void FakeV4L2Camera::ReleaseQueue(NodeState& n) {
  n.Streaming = false;
  n.Owner = -1;
  n.Buffers.clear();
  n.Queue.clear();
}

int FakeV4L2Camera::Close(int fd) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  CallLog.push_back("close");
  const auto it = Fds.find(fd);
  if (it == Fds.end()) return Fail(EBADF);
  // Unplug has already freed the queue behind a dead descriptor.
  if (!it->second.Dead) {
    NodeState& n = Nodes.at(it->second.Node);
    // Only the owner's close ends the stream; a second descriptor on the same node can come and
    // go. Closing unmaps nothing, so a forgotten munmap stays visible in Mappings.
    if (n.Owner == fd) ReleaseQueue(n);
  }
  Fds.erase(it);
  return 0;
}

// Offset and length must be exactly those VIDIOC_QUERYBUF reported for a buffer. The address hint,
// protection and flags are ignored, and the memory is a real anonymous mapping.
void* FakeV4L2Camera::Mmap(void*, size_t length, int, int, int fd, off_t offset) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  const auto it = Fds.find(fd);
  if (it == Fds.end()) {
    errno = EBADF;
    return MAP_FAILED;
  }
  // Counts down to one failure: 0 fails the next call, 2 lets two pass and fails the third. It
  // ends at -1, which turns the failure off.
  if (MmapFailAt >= 0 && MmapFailAt-- == 0) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  NodeState& n = Nodes.at(it->second.Node);
  for (Buffer& b : n.Buffers) {
    if (b.Offset != static_cast<uint32_t>(offset) || b.Length != length) continue;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return p;
    std::memset(p, 0, length);  // resident, as a driver's buffers are
    Mappings[p] = length;
    // Dequeuing writes the frame here, and a buffer with this set blocks VIDIOC_REQBUFS.
    b.Mapped = static_cast<uint8_t*>(p);
    return p;
  }
  errno = EINVAL;
  return MAP_FAILED;
}

int FakeV4L2Camera::Munmap(void* addr, size_t length) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  // Looked up in Mappings rather than in the buffers, since Unplug drops the buffers while their
  // memory is still mapped. Only a whole mapping can be released.
  const auto it = Mappings.find(addr);
  if (it == Mappings.end() || it->second != length) return Fail(EINVAL);
  Mappings.erase(it);
  // Without this, VIDIOC_REQBUFS would keep answering EBUSY and a dequeue would write to memory
  // that is gone.
  for (auto& [number, n] : Nodes)
    for (Buffer& b : n.Buffers)
      if (b.Mapped == addr) b.Mapped = nullptr;
  return ::munmap(addr, length);
}

int FakeV4L2Camera::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  std::unique_lock<std::recursive_mutex> hold(Lock);
  // Like the kernel: nothing ready waits up to the timeout for a frame or an unplug.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A wake-up may concern another node, so the state is checked again each time. The deadline is
  // fixed beforehand, so wake-ups do not lengthen the wait.
  for (;;) {
    const int ready = PollNow(fds, count);
    if (ready != 0 || timeoutMs <= 0) return ready;
    // Waiting gives up Lock, which lets another thread produce, queue or unplug. The check after a
    // timeout still catches a frame that came at the last moment.
    if (Ready.wait_until(hold, deadline) == std::cv_status::timeout) return PollNow(fds, count);
  }
}

// One look without waiting; the caller holds Lock. The requested events are not consulted.
int FakeV4L2Camera::PollNow(pollfd* fds, nfds_t count) {
  // An injected poll error is used up by one call and comes before any descriptor is examined.
  if (PollError) {
    const int e = PollError;
    PollError = 0;
    return Fail(e);
  }
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    const auto it = Fds.find(fds[i].fd);
    if (it == Fds.end()) {
      fds[i].revents = POLLNVAL;
    } else if (it->second.Dead) {
      fds[i].revents = POLLERR | POLLHUP;
    } else {
      const NodeState& n = Nodes.at(it->second.Node);
      // Polling before stream-on is an error, not a wait. A streaming node with no queued buffer
      // or no frame due leaves revents at 0, so Poll waits.
      if (!n.Streaming)
        fds[i].revents = POLLERR;
      else if (!n.Queue.empty() && (AutoFrames || Pending > 0))
        fds[i].revents = POLLIN | POLLRDNORM;
    }
    if (fds[i].revents) ++ready;
  }
  return ready;
}

FakeControl* FakeV4L2Camera::FindControl(NodeState& n, uint32_t id) {
  for (FakeControl& c : n.Spec.Controls)
    if (c.Id == id) return &c;
  return nullptr;
}

// Adjusts the request instead of refusing it, so the caller must read the result back. On the
// Webcam node, YUYV at 800 x 600 becomes 640 x 480 with a stride of 1280. Without apply, only the
// caller's structure changes.
int FakeV4L2Camera::SetFormat(NodeState& n, v4l2_format& f, bool apply) {
  if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || n.Spec.Formats.empty()) return Fail(EINVAL);
  // Buffers are sized for the current format, so they must be freed before it can change.
  if (apply && !n.Buffers.empty()) return Fail(EBUSY);
  v4l2_pix_format& pix = f.fmt.pix;
  const FakeFormat* format = &n.Spec.Formats.front();
  for (const FakeFormat& ff : n.Spec.Formats)
    if (ff.PixelFormat == pix.pixelformat) format = &ff;
  pix.pixelformat = format->PixelFormat;
  if (format->Stepwise) {
    const auto& r = format->Range;
    pix.width = std::clamp(pix.width, r.min_width, r.max_width);
    pix.height = std::clamp(pix.height, r.min_height, r.max_height);
  } else if (!format->Sizes.empty()) {
    auto best = format->Sizes.front();
    for (const auto& s : format->Sizes)
      if (s.first == pix.width && s.second == pix.height) best = s;
    pix.width = best.first;
    pix.height = best.second;
  }
  FakeLayout(pix, n.Spec.RowPadding);
  if (apply) n.Spec.Current = pix;
  return 0;
}

int FakeV4L2Camera::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard<std::recursive_mutex> hold(Lock);
  const auto it = Fds.find(fd);
  if (it == Fds.end()) return Fail(EBADF);
  int error = 0;
  // Comes before the unplugged check, so an injected error wins over ENODEV.
  if (Injected(request, error)) return Fail(error);
  if (it->second.Dead) return Fail(ENODEV);
  return Dispatch(it->second, Nodes.at(it->second.Node), fd, request, arg);
}

// Runs with Lock held, on a live descriptor. Requests without a case get ENOTTY, as from a driver
// that lacks them.
int FakeV4L2Camera::Dispatch(FdState&, NodeState& n, int fd, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      std::memset(cap, 0, sizeof *cap);
      std::strncpy(reinterpret_cast<char*>(cap->driver), "fakecam", sizeof cap->driver - 1);
      // With CardUnterminated a long name fills the whole field and leaves no terminating zero;
      // otherwise the last byte stays zero from the memset.
      const size_t limit = n.Spec.CardUnterminated ? sizeof cap->card : sizeof cap->card - 1;
      std::memcpy(cap->card, n.Spec.Card.data(), std::min(n.Spec.Card.size(), limit));
      cap->version = n.Spec.Version;
      cap->capabilities = n.Spec.Capabilities;
      cap->device_caps = n.Spec.DeviceCaps;
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      f->fmt.pix = n.Spec.Current;
      return 0;
    }
    case VIDIOC_S_FMT:
      if (n.Owner >= 0 && n.Owner != fd) return Fail(EBUSY);
      return SetFormat(n, *static_cast<v4l2_format*>(arg), true);
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      n.TimePerFrame = p->parm.capture.timeperframe;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      if (r->memory != V4L2_MEMORY_MMAP || r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return Fail(EINVAL);
      if (n.Owner >= 0 && n.Owner != fd) return Fail(EBUSY);
      // Tested before anything is released, so a refused request leaves the old buffers as they
      // were.
      for (const Buffer& b : n.Buffers)
        if (b.Mapped) return Fail(EBUSY);  // mapped buffers cannot be freed
      ReleaseQueue(n);
      // A count of 0 is how the owner gives up its buffers; the node then has no owner.
      if (r->count == 0) return 0;
      // The driver may grant fewer buffers than asked for; the caller reads the count back.
      r->count = std::min(r->count, n.Spec.MaxBuffers);
      // Rounded up to whole 4096-byte pages: YUYV at 64 x 48 needs 6144 bytes and gets 8192, so
      // the offsets run 0, 8192, 16384.
      const uint32_t length = (n.Spec.Current.sizeimage + 4095) / 4096 * 4096;
      for (uint32_t i = 0; i < r->count; ++i) n.Buffers.push_back({length, i * length, false, {}});
      n.Owner = fd;
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (n.Owner != fd || b->index >= n.Buffers.size()) return Fail(EINVAL);
      Buffer& buf = n.Buffers[b->index];
      if (request == VIDIOC_QBUF) {
        // A buffer already with the device cannot be queued twice; it must be dequeued first or
        // returned by stream-off.
        if (buf.Queued) return Fail(EINVAL);
        buf.Queued = true;
        n.Queue.push_back(b->index);
        // A Poll may be waiting just because the queue was empty.
        Ready.notify_all();
        return 0;
      }
      b->length = buf.Length;
      b->m.offset = buf.Offset;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (n.Owner != fd || !n.Streaming) return Fail(EINVAL);
      // Does not block: with nothing queued or no frame due, the caller is told to try again.
      if (n.Queue.empty() || (!AutoFrames && Pending <= 0)) return Fail(EAGAIN);
      if (!AutoFrames) --Pending;
      // Oldest queued buffer first, so buffers rotate as long as the caller hands them back.
      const uint32_t index = n.Queue.front();
      n.Queue.erase(n.Queue.begin());
      Buffer& buf = n.Buffers[index];
      buf.Queued = false;
      const uint32_t seq = n.Sequence++;
      if (buf.Mapped) {
        // Without a Fill function each byte is the low byte of the sequence number, which
        // identifies the frame: 2 for frame 2, and again for frame 258.
        if (n.Spec.Fill)
          n.Spec.Fill(buf.Mapped, n.Spec.Current, seq);
        else
          std::memset(buf.Mapped, static_cast<int>(seq & 0xFF), n.Spec.Current.sizeimage);
      }
      ++DequeueCount;
      b->index = index;
      b->length = buf.Length;
      b->sequence = seq;
      // A BytesUsed of 0 or more is reported as it stands, even beyond the buffer's length; a
      // negative one means the full image size.
      b->bytesused = n.Spec.BytesUsed >= 0 ? static_cast<uint32_t>(n.Spec.BytesUsed)
                                           : n.Spec.Current.sizeimage;
      return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
      if (n.Owner != fd) return Fail(EINVAL);
      CallLog.push_back(request == VIDIOC_STREAMON ? "streamon" : "streamoff");
      n.Streaming = request == VIDIOC_STREAMON;
      // Stopping takes all buffers off the queue, so they must be queued again before the next
      // start yields frames.
      if (!n.Streaming) {
        n.Queue.clear();
        for (Buffer& b : n.Buffers) b.Queued = false;
      }
      return 0;
    case VIDIOC_ENUM_FMT: {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      // EINVAL past the last entry is how the caller's enumeration ends.
      if (d->index >= n.Spec.Formats.size()) return Fail(EINVAL);
      const FakeFormat& f = n.Spec.Formats[d->index];
      d->pixelformat = f.PixelFormat;
      d->flags = f.Compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
      std::strncpy(reinterpret_cast<char*>(d->description), f.Description.c_str(),
                   sizeof d->description - 1);
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* e = static_cast<v4l2_frmsizeenum*>(arg);
      for (const FakeFormat& f : n.Spec.Formats) {
        if (f.PixelFormat != e->pixel_format) continue;
        if (f.Stepwise) {
          // A range is a single entry, so index 1 already ends the enumeration.
          if (e->index != 0) return Fail(EINVAL);
          const bool continuous = f.Range.step_width == 1 && f.Range.step_height == 1;
          e->type = continuous ? V4L2_FRMSIZE_TYPE_CONTINUOUS : V4L2_FRMSIZE_TYPE_STEPWISE;
          e->stepwise = f.Range;
          return 0;
        }
        if (e->index >= f.Sizes.size()) return Fail(EINVAL);
        e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        e->discrete = {f.Sizes[e->index].first, f.Sizes[e->index].second};
        return 0;
      }
      return Fail(EINVAL);
    }
    // The answer depends on the pixel format alone; the frame size in the request is not looked
    // at.
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* e = static_cast<v4l2_frmivalenum*>(arg);
      for (const FakeFormat& f : n.Spec.Formats) {
        if (f.PixelFormat != e->pixel_format) continue;
        if (f.IntervalRange) {
          if (e->index != 0) return Fail(EINVAL);
          const bool continuous =
              f.Interval.step.numerator == 1 && f.Interval.step.denominator == 1;
          e->type = continuous ? V4L2_FRMIVAL_TYPE_CONTINUOUS : V4L2_FRMIVAL_TYPE_STEPWISE;
          e->stepwise = f.Interval;
          return 0;
        }
        if (e->index >= f.Intervals.size()) return Fail(EINVAL);
        e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        e->discrete = f.Intervals[e->index];
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_QUERY_EXT_CTRL: {
      auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
      // With the "next" flag the smallest id above the given one is returned. Starting from 0 and
      // passing back each id with the flag visits every control until EINVAL.
      const bool next = (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
      const uint32_t id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
      const FakeControl* found = nullptr;
      for (const FakeControl& c : n.Spec.Controls) {
        if (next ? c.Id > id : c.Id == id) {
          found = &c;
          break;
        }
      }
      if (!found) return Fail(EINVAL);
      // The structure is both request and answer, so it is cleared only after its id has been
      // read.
      std::memset(q, 0, sizeof *q);
      q->id = found->Id;
      q->type = found->Type;
      std::strncpy(q->name, found->Name.c_str(), sizeof q->name - 1);
      q->minimum = found->Minimum;
      q->maximum = found->Maximum;
      q->step = static_cast<uint64_t>(found->Step);
      q->default_value = found->Default;
      q->flags = found->Flags;
      q->elems = 1;
      q->elem_size = 4;
      return 0;
    }
    case VIDIOC_QUERYMENU: {
      auto* m = static_cast<v4l2_querymenu*>(arg);
      const FakeControl* c = FindControl(n, m->id);
      if (!c || static_cast<int64_t>(m->index) < c->Minimum) return Fail(EINVAL);
      // Menu starts at the control's minimum: with a minimum of 1, index 3 is Menu[2].
      const size_t i = static_cast<size_t>(m->index - c->Minimum);
      // An empty entry marks an index the driver does not support; callers must skip it and go on,
      // not stop there.
      if (i >= c->Menu.size() || c->Menu[i].empty()) return Fail(EINVAL);
      // The entries of an integer menu are numbers kept as text, and std::stoll throws on anything
      // else.
      if (c->Type == V4L2_CTRL_TYPE_INTEGER_MENU)
        m->value = std::stoll(c->Menu[i]);
      else
        std::strncpy(reinterpret_cast<char*>(m->name), c->Menu[i].c_str(), sizeof m->name - 1);
      return 0;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS: {
      auto* list = static_cast<v4l2_ext_controls*>(arg);
      // Controls are handled in order and the first failure ends the call, so sets made before it
      // stay in effect.
      for (uint32_t i = 0; i < list->count; ++i) {
        v4l2_ext_control& e = list->controls[i];
        FakeControl* c = FindControl(n, e.id);
        if (!c) return Fail(EINVAL);
        if (request == VIDIOC_G_EXT_CTRLS) {
          // Buttons and class headings hold no value to read.
          if (c->Type == V4L2_CTRL_TYPE_BUTTON || c->Type == V4L2_CTRL_TYPE_CTRL_CLASS)
            return Fail(EACCES);
          if (c->Type == V4L2_CTRL_TYPE_INTEGER64)
            e.value64 = c->Value;
          else
            e.value = static_cast<int32_t>(c->Value);
          continue;
        }
        // Comes before the other checks, so a refusing control gives its own error even for a
        // value out of range.
        if (c->RefuseErrno) return Fail(c->RefuseErrno);
        if (c->Flags & V4L2_CTRL_FLAG_READ_ONLY) return Fail(EACCES);
        const int64_t v = c->Type == V4L2_CTRL_TYPE_INTEGER64 ? e.value64 : e.value;
        if (c->Type != V4L2_CTRL_TYPE_BUTTON && (v < c->Minimum || v > c->Maximum))
          return Fail(ERANGE);
        c->Value = v;
        // Only a set that succeeded is logged, for example "set Gain 40".
        CallLog.push_back("set " + c->Name + " " + std::to_string(v));
        if (c->Governs) {
          if (FakeControl* governed = FindControl(n, c->Governs)) {
            // Only the flag changes: the governed control keeps its value, and setting it while
            // inactive is still accepted.
            if (v == c->AutoValue)
              governed->Flags |= V4L2_CTRL_FLAG_INACTIVE;
            else
              governed->Flags &= ~V4L2_CTRL_FLAG_INACTIVE;
          }
        }
      }
      return 0;
    }
    default:
      return Fail(ENOTTY);
  }
}

}  // namespace orvista::test
