/*
 * Routes the capture layer's kernel calls through the object Installed points at, the real system
 * calls by default, with scopes swapping that pointer and putting the former one back.
 */
#include "platform/avicap/v4l2_syscalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace orvista::avicap {
namespace {

class TRealSyscalls final : public TV4L2Syscalls {
 public:
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  void* Mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override {
    return ::mmap(addr, length, prot, flags, fd, offset);
  }
  int Munmap(void* addr, size_t length) override { return ::munmap(addr, length); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return ::poll(fds, count, timeoutMs);
  }
};

TRealSyscalls RealCalls;
TV4L2Syscalls* Installed = &RealCalls;

}  // namespace

TV4L2Syscalls& Sys() { return *Installed; }

// Keeps a pointer, not a copy, so calls must outlive the scope. Nested scopes must end in reverse
// order, or an outdated Previous is put back.
TV4L2SyscallsScope::TV4L2SyscallsScope(TV4L2Syscalls& calls) : Previous(Installed) {
  Installed = &calls;
}

TV4L2SyscallsScope::~TV4L2SyscallsScope() { Installed = Previous; }

// Retries without limit while errno is EINTR; other failures return at once with errno intact.
int XIoctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = Sys().Ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

}  // namespace orvista::avicap
