// The system calls a recording's file goes through, so tests can make a write fail part-way
// (a full disk) with the real file underneath. The default forwards to the kernel. Every call
// returns what the system call returns and leaves errno set on failure. One object may be shared
// by several recordings only if the implementation is thread-safe (the default is: it keeps no
// state); it must outlive every recording that uses it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

namespace orvista::record {

class TRecordFileOps {
 public:
  virtual ~TRecordFileOps() = default;
  virtual ssize_t Writev(int fd, const iovec* iov, int count);
  virtual ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset);
  virtual int Ftruncate(int fd, off_t size);
  virtual int Fsync(int fd);
};

// The process-wide default (the kernel's calls).
TRecordFileOps& SystemFileOps();

}  // namespace orvista::record
