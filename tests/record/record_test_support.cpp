/*
 * Helpers that let the recording tests judge a finished file from outside the recorder. SER files
 * are loaded whole into a string and picked apart by byte offset, so a mistake in the writer's
 * encoder cannot cancel itself out here. Pattern frames and views supply the input, and readings
 * from /proc give descriptor, thread and memory figures to compare before and after. The siril-cli
 * runner copies a recording into a scratch folder, starts the program with its output on a pipe,
 * then turns the log and the statistics file into a report. Most failures come back as empty or
 * default values, so callers must check them.
 */
#include "record_test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace orvista::record::test {
namespace {

// Each byte goes through uint8_t first: where char is signed, a byte of 0x80 would otherwise widen
// to 0xFFFFFF80 and overwrite the higher bytes.
int32_t Get32(const std::string& b, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

int64_t Get64(const std::string& b, size_t at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<uint64_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int64_t>(u);
}

// A text that fills its field has no terminating zero, so all 40 bytes are then returned.
std::string Text40(const std::string& b, size_t at) {
  std::string t = b.substr(at, 40);
  const size_t nul = t.find('\0');
  return nul == std::string::npos ? t : t.substr(0, nul);
}

// Returns -1 when the folder cannot be opened. The stream opened here is itself an entry of
// /proc/self/fd, so a descriptor count is one higher than without the call; compare two readings
// rather than trusting one.
int CountEntries(const char* folder) {
  int n = 0;
  DIR* d = ::opendir(folder);
  if (d == nullptr) return -1;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(d);
  return n;
}

}  // namespace

TTempFolder::TTempFolder(const std::string& base) {
  std::string tmpl = (base.empty() ? std::filesystem::temp_directory_path().string() : base) +
                     "/orvista-record-XXXXXX";
  // mkdtemp overwrites the X characters in place, so the path is only final after this call.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // A test may have taken write permission from the folder, and its entries could then not be
  // removed. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Zero means either an empty or a missing file.
uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Directory order is unspecified, so the names are sorted to make comparisons stable. A missing
// folder throws.
std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Parsing stops early on a file shorter than the 178-byte header, leaving only Size set. Three 8 x
// 4 BGR frames of 96 bytes, for example, end at 178 + 288 = 466, and an exact trailer brings the
// file to 490 bytes.
TSerFile ReadSerFile(const std::string& path) {
  TSerFile f;
  const std::string b = ReadBytes(path);
  f.Size = b.size();
  if (b.size() < 178) return f;
  f.FileId = b.substr(0, 14);
  f.LuId = Get32(b, 14);
  f.ColorId = Get32(b, 18);
  f.LittleEndian = Get32(b, 22);
  f.Width = Get32(b, 26);
  f.Height = Get32(b, 30);
  f.Depth = Get32(b, 34);
  f.Count = Get32(b, 38);
  f.Observer = Text40(b, 42);
  f.Instrument = Text40(b, 82);
  f.Telescope = Text40(b, 122);
  f.DateTime = Get64(b, 162);
  f.DateTimeUtc = Get64(b, 170);
  const size_t planes = f.ColorId >= 100 ? 3 : 1;
  const size_t sample = f.Depth > 8 ? 2 : 1;
  const size_t frame =
      static_cast<size_t>(f.Width) * static_cast<size_t>(f.Height) * planes * sample;
  if (frame == 0) return f;
  size_t at = 178;
  // Both limits matter: a header count larger than the file holds yields fewer frames instead of
  // reading past the end.
  for (int32_t i = 0; i < f.Count && at + frame <= b.size(); ++i, at += frame) {
    f.Frames.push_back(b.substr(at, frame));
  }
  const size_t rest = b.size() - at;
  // The trailer is accepted only if every announced frame was found and exactly eight bytes per
  // frame remain; otherwise Trailer stays empty.
  f.TrailerExact = static_cast<int32_t>(f.Frames.size()) == f.Count && rest == 8 * f.Frames.size();
  if (f.TrailerExact) {
    for (size_t i = 0; i < f.Frames.size(); ++i) f.Trailer.push_back(Get64(b, at + 8 * i));
  }
  return f;
}

size_t FrameBytesOf(const TFrameFormat& f) {
  return SerFrameBytes(f.Width, f.Height, f.ColorId, f.BitsPerPlane);
}

std::string PatternFrame(const TFrameFormat& f, uint32_t seed) {
  std::string bytes(FrameBytesOf(f), '\0');
  // The multiplication spreads neighbouring seeds apart, so consecutive frames do not start alike.
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < bytes.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The view points into the string, which must outlive it and stay unchanged.
TFrameView ViewOf(const std::string& bytes, const TFrameFormat& f) {
  TFrameView v;
  v.Data = reinterpret_cast<const uint8_t*>(bytes.data());
  v.Size = bytes.size();
  v.Format = f;
  return v;
}

std::string OnlySerFile(const std::string& folder) {
  std::vector<std::string> ser;
  for (const auto& n : ListFolder(folder)) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".ser") ser.push_back(n);
  }
  EXPECT_EQ(ser.size(), 1u) << folder;
  return ser.empty() ? std::string() : folder + "/" + ser.front();
}

int OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }
int ThreadCount() { return CountEntries("/proc/self/task"); }

int64_t ResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The value is in kB, hence the factor 1024; atoll skips the leading blanks and stops at the
    // unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return -1;
}

TSirilReport RunSiril(const std::string& serPath, const std::string& scratch) {
  TSirilReport r;
  std::filesystem::create_directories(scratch + "/home");
  std::filesystem::copy_file(serPath, scratch + "/rec.ser",
                             std::filesystem::copy_options::overwrite_existing);
  WriteBytes(scratch + "/script.ssf",
             "requires 1.0.0\nseqstat rec stats.csv\nstack rec sum -nonorm\n");
  // siril-cli with its output on a pipe; no shell in between.
  int fds[2];
  if (::pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> argv = {"siril-cli", "-d", scratch, "-s", scratch + "/script.ssf"};
  // These pointers refer to the strings in argv, which must not change until the spawn returns.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"HOME=" + scratch + "/home", "PATH=/usr/bin:/bin",
                                  "XDG_CONFIG_HOME=" + scratch + "/home/.config", "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // The program is looked up through this process's own PATH; the one in envp only applies to the
  // child.
  const int rc = ::posix_spawnp(&pid, "siril-cli", &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "cannot start siril-cli: " << std::strerror(rc);
    return r;
  }
  char buffer[65536];
  // Reading until end of file comes before waitpid, since a child blocked on a full pipe would
  // never exit. The end is only seen because the parent has closed its own write end.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    r.Log.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.Ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;

  std::istringstream log(r.Log);
  std::string line;
  while (std::getline(log, line)) {
    int w = 0, h = 0, bits = 0, count = 0;
    char sensor[64] = {};
    // sscanf counts conversions, so a line matches only when all three numbers were read.
    if (std::sscanf(line.c_str(), "log: image size: %d x %d (%d bits)", &w, &h, &bits) == 3) {
      r.Width = w;
      r.Height = h;
      r.Bits = bits;
    } else if (std::sscanf(line.c_str(), "log: frame count: %d", &count) == 1) {
      r.FrameCount = count;
    } else if (std::sscanf(line.c_str(), "log: sensor type: %63s", sensor) == 1) {
      r.SensorType = sensor;
    }
  }
  r.Stacked = r.Log.find("Stacked sequence successfully") != std::string::npos &&
              FileSize(scratch + "/rec_stacked.fit") > 0;
  std::istringstream stats(ReadBytes(scratch + "/stats.csv"));
  std::getline(stats, line);  // column names
  while (std::getline(stats, line)) {
    TSirilReport::TStat s;
    double median = 0, sigma = 0;
    // Median and sigma are read only to reach the minimum and maximum behind them. Rows with fewer
    // than seven numbers are skipped.
    if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf %lf", &s.Image, &s.Channel, &s.Mean,
                    &median, &sigma, &s.Min, &s.Max) == 7) {
      r.Stats.push_back(s);
    }
  }
  return r;
}

}  // namespace orvista::record::test
