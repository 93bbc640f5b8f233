// The one seam through which the capture-driver layer reaches the kernel: every open, close,
// ioctl, mmap, munmap and poll of this folder goes through the installed TV4L2Syscalls. The
// product always runs on the real calls; tests install a scripted fake camera for the duration
// of a scope.
//
// Each call behaves like the system call of the same name: -1 (MAP_FAILED for Mmap) with errno
// set on failure.
//
// Threads: installed on the main thread while no capture thread runs; used from the main thread
// and a device's capture thread (see v4l2_device.h) at once, so installed calls must be safe for
// both.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace orvista::avicap {

class TV4L2Syscalls {
 public:
  virtual ~TV4L2Syscalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) = 0;
  virtual int Munmap(void* addr, size_t length) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The calls in use: the real ones unless a scope below installed others.
TV4L2Syscalls& Sys();

// Installs calls for the lifetime of the scope and restores the previous ones after it.
class TV4L2SyscallsScope {
 public:
  explicit TV4L2SyscallsScope(TV4L2Syscalls& calls);
  ~TV4L2SyscallsScope();
  TV4L2SyscallsScope(const TV4L2SyscallsScope&) = delete;
  TV4L2SyscallsScope& operator=(const TV4L2SyscallsScope&) = delete;

 private:
  TV4L2Syscalls* Previous;
};

// ioctl that repeats a call interrupted by a signal (EINTR); -1 with errno on failure.
int XIoctl(int fd, unsigned long request, void* arg);

}  // namespace orvista::avicap
