/*
 * Builds a recording's name from its UTC start and the cleaned device name, then claims it on disk
 * with an exclusive create. A taken name leads to the next numbered one, while any other error
 * ends the search.
 */
#include "record/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/ser_format.h"

namespace orvista::record {
namespace {

bool SafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string SafeDeviceName(const std::string& device) {
  std::string out;
  bool gap = false;
  for (const char c : device) {
    if (SafeChar(c)) {
      // A run of other characters is written only once an accepted one follows, so "A (B)" gives
      // "A-B" and a trailing run leaves nothing.
      if (gap && !out.empty()) out += '-';
      gap = false;
      if (out.empty() && (c == '.' || c == '-')) continue;
      out += c;
    } else {
      gap = true;
    }
  }
  constexpr size_t kMaxBytes = 80;
  // Only ASCII gets this far, so the cut cannot split a character. It may leave a '-' at the end,
  // hence the trim after it.
  if (out.size() > kMaxBytes) out.resize(kMaxBytes);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "Camera" : out;
}

std::string RecordingFileName(int64_t startUtcTicks, const std::string& device, int attempt) {
  std::string name = SerTicksToFileStamp(startUtcTicks) + "_" + SafeDeviceName(device);
  if (attempt >= 2) name.append(1, '-').append(std::to_string(attempt));
  return name.append(".ser");
}

TCreatedFile CreateRecordingFile(const std::string& folder, int64_t startUtcTicks,
                                 const std::string& device) {
  TCreatedFile out;
  constexpr int kMaxAttempts = 1000;
  int error = EEXIST;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string path = JoinFolder(folder, RecordingFileName(startUtcTicks, device, attempt));
    // O_EXCL makes the check and the creation one step, so two recordings cannot both get the same
    // name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      out.Fd = fd;
      out.Path = path;
      return out;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  out.Error = "Cannot record into \"" + folder + "\": " + std::strerror(error);
  return out;
}

int64_t FreeDiskBytes(const std::string& path) {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return -1;
  // Widened before multiplying, so the product is formed in 64 bits.
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

}  // namespace orvista::record
