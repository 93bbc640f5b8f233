#include "output/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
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

constexpr const char* kTemporaryInfix = ".tmp";

// The temporary file of a write of target: target + ".tmp<pid>-<n>".
std::string TemporaryName(const std::string& target, pid_t pid, int attempt) {
  return target + kTemporaryInfix + std::to_string(pid) + "-" + std::to_string(attempt);
}

// A decimal number as std::to_string writes it: digits only, no sign, no leading zero.
bool ParseCanonicalNumber(std::string_view text, long long& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The pid of the process whose write of the file called fileName made entryName, or 0 when
// entryName is not fileName + ".tmp<pid>-<n>" exactly as TemporaryName writes it.
pid_t TemporaryWriter(std::string_view entryName, const std::string& fileName) {
  const std::string prefix = fileName + kTemporaryInfix;
  if (entryName.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view rest = entryName.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return 0;
  long long pid = 0;
  long long attempt = 0;
  if (!ParseCanonicalNumber(rest.substr(0, dash), pid) ||
      !ParseCanonicalNumber(rest.substr(dash + 1), attempt))
    return 0;
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  return static_cast<pid_t>(pid);
}

// Whether a process with this id exists, another user's included (kill answers EPERM for it).
// A process that has ended but was not yet reaped by its parent still counts.
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Where a write of path goes: path itself, or for a symbolic link the file it points to, so that
// the link itself survives. exists and st describe that file.
std::string WriteTarget(const std::string& path, bool& exists, struct stat& st) {
  std::string target = path;
  exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) Fail("Cannot resolve", path, ec.value());
    target = resolved.string();
    exists = ::stat(target.c_str(), &st) == 0;
  }
  return target;
}

// RemoveAbandonedTemporaries for a resolved target.
int RemoveAbandonedTemporariesOf(const std::string& target) {
  const std::filesystem::path targetPath(target);
  const std::string fileName = targetPath.filename().string();
  if (fileName.empty()) return 0;
  const std::string folder =
      targetPath.has_parent_path() ? targetPath.parent_path().string() : std::string(".");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const int dirFd = ::dirfd(dir);
  const uid_t me = ::geteuid();
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = TemporaryWriter(entry->d_name, fileName);
    if (writer == 0 || writer == ::getpid() || ProcessRuns(writer)) continue;
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

int RemoveAbandonedTemporaries(const std::string& path) {
  try {
    bool exists = false;
    struct stat st;
    return RemoveAbandonedTemporariesOf(WriteTarget(path, exists, st));
  } catch (const TFileError&) {
    return 0;  // a link that cannot be resolved: the write reports it
  }
}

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
  bool exists = false;
  struct stat st;
  const std::string target = WriteTarget(path, exists, st);
  RemoveAbandonedTemporariesOf(target);

  // The temporary file lives beside the target so that the rename never crosses file systems.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = TemporaryName(target, ::getpid(), attempt);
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
