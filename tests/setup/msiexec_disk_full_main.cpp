// The installer tool on a disk with a given number of bytes free:
//   msiexec_disk_full <free bytes, or -1 for no limit> <msiexec arguments>
// Every write after the free bytes are spent fails with ENOSPC; a write that crosses the limit
// writes what fits first, as on a full disk. At the end it prints "written <bytes>" on stderr.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/installer/msiexec_command.h"
#include "setup/installer/safe_files.h"

namespace {

long long gFree = -1;
long long gWritten = 0;

ssize_t LimitedWrite(int fd, const void* data, size_t size) {
  if (gFree >= 0) {
    const long long left = gFree - gWritten;
    if (left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    if (static_cast<long long>(size) > left) size = static_cast<size_t>(left);
  }
  const ssize_t n = ::write(fd, data, size);
  if (n > 0) gWritten += n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gFree = std::atoll(argv[1]);
  orvista::installer::SetWriteFunction(LimitedWrite);
  const int code = orvista::installer::RunMsiexec(std::vector<std::string>(argv + 2, argv + argc));
  std::fprintf(stderr, "written %lld\n", gWritten);
  return code;
}
