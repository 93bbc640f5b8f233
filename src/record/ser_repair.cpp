/*
 * Brings a SER file's size and the frame count in its header back into agreement. ReadHeader takes
 * both from an open descriptor, and PlanRepair works out the size and count the file should have
 * without touching it. RepairSerFile carries that plan out, while NeedsSerRepair only compares it
 * with the file as it is, so the folder search and the repair judge a file by the same rules.
 */
#include "record/ser_repair.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "record/ser_format.h"

namespace orvista::record {
namespace {

struct TPlan {
  bool Valid = false;
  int32_t Frames = 0;
  uint64_t KeepBytes = 0;  // the file's consistent size
  bool CountChanges = false;
};

// What the file should be, from its header and size.
TPlan PlanRepair(const TSerHeader& h, uint64_t size) {
  // The subtraction below relies on ReadHeader having refused files smaller than the header;
  // otherwise it would wrap to a huge payload.
  TPlan plan;
  plan.Valid = true;
  const uint64_t frameBytes = SerFrameBytes(h);
  const uint64_t payload = size - kSerHeaderBytes;
  const auto count = static_cast<uint64_t>(h.FrameCount);
  if (count > 0 && payload >= count * frameBytes) {
    // With 10 frames of 1000 bytes and a payload of 10040, the trailer is 40 bytes, less than the
    // 80 that 8 bytes a frame need, so 40 bytes go and the count stays 10.
    const uint64_t trailer = payload - count * frameBytes;
    plan.Frames = h.FrameCount;
    // A trailer cut short is removed; a whole one (or more bytes than one) is left alone.
    plan.KeepBytes =
        trailer == 0 || trailer >= count * 8 ? size : kSerHeaderBytes + count * frameBytes;
    return plan;
  }
  // With count 0, frames of 1000 bytes and a payload of 3500, this gives 3 frames, keeps the
  // header plus 3000 bytes and drops 500.
  const uint64_t whole = std::min<uint64_t>(payload / frameBytes, INT32_MAX);
  plan.Frames = static_cast<int32_t>(whole);
  plan.KeepBytes = kSerHeaderBytes + whole * frameBytes;
  plan.CountChanges = plan.Frames != h.FrameCount;
  return plan;
}

bool ReadHeader(int fd, TSerHeader& header, uint64_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  uint8_t bytes[kSerHeaderBytes];
  if (size < kSerHeaderBytes || ::pread(fd, bytes, sizeof bytes, 0) != sizeof bytes) return false;
  const auto h = DecodeSerHeader(bytes, sizeof bytes);
  if (!h) return false;
  header = *h;
  return true;
}

bool EndsWithSer(const char* name) {
  const size_t n = std::strlen(name);
  // A name that is nothing but the extension does not count.
  return n > 4 && strcasecmp(name + n - 4, ".ser") == 0;
}

}  // namespace

TRepairResult RepairSerFile(const std::string& path) {
  TRepairResult r;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    r.Error = "Cannot open \"" + path + "\": " + std::strerror(errno);
    return r;
  }
  TSerHeader h;
  uint64_t size = 0;
  if (!ReadHeader(fd, h, size)) {
    ::close(fd);
    r.Error = "\"" + path + "\" is not a SER file";
    return r;
  }
  const TPlan plan = PlanRepair(h, size);
  r.Frames = plan.Frames;
  int error = 0;
  // The cut comes before the new count. In the other order, a run stopped in between could leave 3
  // frames of 1000 bytes and 500 stray ones under a count of 3, and PlanRepair would take the 500
  // for a whole trailer, as they exceed 3 * 8.
  if (plan.KeepBytes != size) {
    r.Changed = true;
    r.RemovedBytes = size - plan.KeepBytes;
    if (::ftruncate(fd, static_cast<off_t>(plan.KeepBytes)) != 0) error = errno;
  }
  if (error == 0 && plan.CountChanges) {
    r.Changed = true;
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
      b[i] = static_cast<uint8_t>(static_cast<uint32_t>(plan.Frames) >> (8 * i));
    if (::pwrite(fd, b, 4, 38) != 4) error = errno != 0 ? errno : EIO;
  }
  if (error == 0 && r.Changed && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    r.Error = "Cannot repair \"" + path + "\": " + std::strerror(error);
    return r;
  }
  r.Ok = true;
  return r;
}

bool NeedsSerRepair(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  TSerHeader h;
  uint64_t size = 0;
  const bool valid = ReadHeader(fd, h, size);
  ::close(fd);
  if (!valid) return false;
  const TPlan plan = PlanRepair(h, size);
  return plan.KeepBytes != size || plan.CountChanges;
}

std::vector<std::string> FindUnfinishedSerFiles(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* e = ::readdir(dir)) {
    if (!EndsWithSer(e->d_name)) continue;
    const std::string path = prefix + e->d_name;
    struct stat st {};
    // Checked before NeedsSerRepair opens the file, because opening a named pipe for reading would
    // wait for a writer.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (NeedsSerRepair(path)) found.push_back(path);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace orvista::record
