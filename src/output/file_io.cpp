#include "output/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvista {
namespace {

std::string Reason(int error) { return std::strerror(error); }

[[noreturn]] void Fail(const std::string& action, const std::string& path, int error) {
  throw TFileError(action + " \"" + path + "\": " + Reason(error));
}

// Writes every byte, retrying short writes and interruptions. Returns 0 or the errno value.
int WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// Closes fd and returns 0 or the errno value of the close (a delayed write error shows here).
int CloseReporting(int fd) { return ::close(fd) == 0 ? 0 : errno; }

// rename() that fails with EEXIST instead of replacing an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace flag: check first (a name taken in between is the
  // only risk left, and nothing of ours creates these names).
  if (PathEntryExists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string MoveAsideUnderFreeName(const std::string& path, const std::string& suffix) {
  constexpr int kMaxAttempts = 1000;
  for (int n = 1; n <= kMaxAttempts; ++n) {
    const std::string target = path + suffix + (n == 1 ? "" : "-" + std::to_string(n));
    const int error = RenameNoReplace(path, target);
    if (error == 0) return target;
    if (error != EEXIST) Fail("Cannot move aside", path, error);
  }
  Fail("Cannot move aside", path, EEXIST);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool PathEntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ReadWholeFile(const std::string& path, size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    Fail("Cannot read", path, e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail("Cannot read", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      Fail("Cannot read", path, e);
    }
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      Fail("Cannot read", path, EFBIG);
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

void WriteNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL: never replace or write through whatever appeared under the name meanwhile.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail("Cannot create", path, errno);
  int error = WriteAll(fd, bytes);
  const int closeError = CloseReporting(fd);
  if (error == 0) error = closeError;
  if (error != 0) {
    ::unlink(path.c_str());
    Fail("Cannot write", path, error);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  std::string target = path;
  struct stat st;
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Write where the link points, so the link itself survives.
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec) Fail("Cannot resolve", path, ec.value());
    target = resolved.string();
    exists = ::stat(target.c_str(), &st) == 0;
  }

  // The temporary file lives beside the target so that the rename never crosses file systems.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) Fail("Cannot create", temp, errno);
  }
  int error = 0;
  if (exists) {
    // Keep the file's permission bits; the fresh file got the default ones of the umask.
    if (::fchmod(fd, st.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  const int closeError = CloseReporting(fd);
  if (error == 0) error = closeError;
  if (error != 0) {
    ::unlink(temp.c_str());
    Fail("Cannot write", target, error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    Fail("Cannot replace", target, e);
  }
}

}  // namespace orvista
