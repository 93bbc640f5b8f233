/*
 * Passes each call straight to the kernel, so short writes and errno reach the caller unhandled.
 */
#include "record/record_file_ops.h"

#include <unistd.h>

namespace orvista::record {

ssize_t TRecordFileOps::Writev(int fd, const iovec* iov, int count) {
  return ::writev(fd, iov, count);
}

ssize_t TRecordFileOps::Pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int TRecordFileOps::Ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }

int TRecordFileOps::Fsync(int fd) { return ::fsync(fd); }

TRecordFileOps& SystemFileOps() {
  // Built on first use; C++ makes this initialisation thread-safe.
  static TRecordFileOps ops;
  return ops;
}

}  // namespace orvista::record
