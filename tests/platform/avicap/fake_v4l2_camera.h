// A scripted V4L2 camera behind the system-call seam of the capture-driver layer: capture nodes
// with their identity, formats, sizes, intervals and controls, mmap buffers backed by real
// anonymous mappings (a read after munmap faults), unplugging, and failures injected into any
// ioctl. It counts open descriptors and live mappings so tests can prove nothing leaks.
//
// Install it with avicap::TV4L2SyscallsScope for the duration of a test. Its calls may come from
// the main thread and the layer's capture thread at once (one lock guards the whole camera); a
// poll with a timeout waits for a frame the way the kernel does. Node() is for setting up a node
// before it streams.
#pragma once

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avicap/v4l2_syscalls.h"

namespace orvista::test {

struct FakeFormat {
  uint32_t PixelFormat = 0;
  std::string Description;
  bool Compressed = false;
  std::vector<std::pair<uint32_t, uint32_t>> Sizes;  // discrete sizes, unless Stepwise is set
  bool Stepwise = false;                             // then Range is enumerated instead
  v4l2_frmsize_stepwise Range{};
  std::vector<v4l2_fract> Intervals;  // discrete intervals of every size, unless a range is set
  bool IntervalRange = false;
  v4l2_frmival_stepwise Interval{};
};

struct FakeControl {
  uint32_t Id = 0;
  uint32_t Type = V4L2_CTRL_TYPE_INTEGER;
  std::string Name;
  int64_t Minimum = 0, Maximum = 255, Step = 1, Default = 0;
  uint32_t Flags = 0;
  int64_t Value = 0;
  std::vector<std::string> Menu;  // names by index from Minimum; "" = a gap in the menu
  int RefuseErrno = 0;            // S_EXT_CTRLS fails with this error
  uint32_t Governs = 0;           // an automatic control: the manual control it governs...
  int64_t AutoValue = 1;          // ...which is inactive while this control has this value
};

// What the fake's buffers are filled with: called at every dequeue with the mapped buffer.
using FakeFill = std::function<void(uint8_t* data, const v4l2_pix_format& format, uint32_t seq)>;

struct FakeNode {
  std::string Card = "Fake Camera";
  uint32_t Version = (6 << 16) | (1 << 8) | 27;
  uint32_t Capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
  uint32_t DeviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  bool CardUnterminated = false;  // the card name fills all 32 bytes without a terminator
  std::vector<FakeFormat> Formats;
  v4l2_pix_format Current{};
  uint32_t RowPadding = 0;  // bytes added to every row of packed formats
  std::vector<FakeControl> Controls;
  uint32_t MaxBuffers = 4;
  int64_t BytesUsed = -1;  // -1: sizeimage
  FakeFill Fill;           // empty: a byte pattern of the sequence number
};

class FakeV4L2Camera final : public avicap::TV4L2Syscalls {
 public:
  // A typical webcam: YUYV, YU12, BGR3 and MJPG at 640x480 and 320x240, 30/15 fps; controls
  // brightness, auto exposure (menu) governing exposure, gain, a refused "Zoom" and a button.
  static FakeNode Webcam(const std::string& card = "Fake Camera");

  FakeNode& AddNode(int number, FakeNode node);
  FakeNode& Node(int number) { return Nodes.at(number).Spec; }
  void Unplug(int number);
  void Plug(int number) {
    std::lock_guard<std::recursive_mutex> hold(Lock);
    Nodes.at(number).Unplugged = false;
  }

  // The (skip + 1)-th next call of request fails once with error.
  void FailIoctl(unsigned long request, int error, int skip = 0);
  void FailMmap(int skip = 0) { MmapFailAt = skip; }
  void FailPoll(int error) { PollError = error; }
  // Frames: every queued buffer is ready at once unless scripted; Produce makes n ready.
  void ScriptFrames() { AutoFrames = false; }
  void Produce(int n);
  // The node's driver loses n frames: the next buffer's sequence number jumps by n.
  void LoseFrames(int number, uint32_t n);

  int OpenDescriptors() const {
    std::lock_guard<std::recursive_mutex> hold(Lock);
    return static_cast<int>(Fds.size());
  }
  size_t LiveMappings() const {
    std::lock_guard<std::recursive_mutex> hold(Lock);
    return Mappings.size();
  }
  bool IsMappingStart(const void* p) const { return Mappings.count(const_cast<void*>(p)) != 0; }
  const std::vector<std::string>& Log() const { return CallLog; }
  void ClearLog() { CallLog.clear(); }
  uint32_t Dequeued() const {
    std::lock_guard<std::recursive_mutex> hold(Lock);
    return DequeueCount;
  }
  const FakeControl* Control(int number, uint32_t id) const;
  v4l2_fract Interval(int number) const { return Nodes.at(number).TimePerFrame; }

  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override;
  int Munmap(void* addr, size_t length) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;

 private:
  struct Buffer {
    uint32_t Length = 0;
    uint32_t Offset = 0;
    bool Queued = false;
    uint8_t* Mapped = nullptr;
  };
  struct NodeState {
    FakeNode Spec;
    bool Unplugged = false;
    int Owner = -1;  // the descriptor that requested the buffers
    bool Streaming = false;
    std::vector<Buffer> Buffers;
    std::vector<uint32_t> Queue;  // queued buffer indexes, oldest first
    uint32_t Sequence = 0;
    v4l2_fract TimePerFrame{1, 30};
  };
  struct FdState {
    int Node = -1;
    bool Dead = false;  // the node was unplugged while this descriptor was open
  };

  int Fail(int error);
  int PollNow(pollfd* fds, nfds_t count);
  bool Injected(unsigned long request, int& error);
  int Dispatch(FdState& f, NodeState& n, int fd, unsigned long request, void* arg);
  int SetFormat(NodeState& n, v4l2_format& f, bool apply);
  FakeControl* FindControl(NodeState& n, uint32_t id);
  void ReleaseQueue(NodeState& n);

  mutable std::recursive_mutex Lock;
  std::condition_variable_any Ready;  // a frame was produced or a buffer queued, or an unplug
  std::map<int, NodeState> Nodes;
  std::map<int, FdState> Fds;
  std::map<void*, size_t> Mappings;
  struct Injection {
    int Skip;
    int Error;
  };
  std::multimap<unsigned long, Injection> Injections;
  std::vector<std::string> CallLog;
  int NextFd = 100;
  int MmapFailAt = -1;
  int PollError = 0;
  bool AutoFrames = true;
  int Pending = 0;
  uint32_t DequeueCount = 0;
};

// Bytes per row and image size the fake uses for a format.
void FakeLayout(v4l2_pix_format& pix, uint32_t rowPadding);

}  // namespace orvista::test
