// Fixtures of the recording tests: a temporary folder, an independent reader of SER files (its
// own byte offsets, not the writer's encoder), frame patterns, process resource readings, and
// siril-cli run as a separate program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/ser_recording.h"

namespace orvista::record::test {

class TTempFolder {
 public:
  explicit TTempFolder(const std::string& base = "");  // base: a folder to make it in
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return root_; }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
uint64_t FileSize(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);

// A SER file read field by field at the format's offsets.
struct TSerFile {
  std::string FileId;
  int32_t LuId = 0, ColorId = 0, LittleEndian = 0, Width = 0, Height = 0, Depth = 0, Count = 0;
  std::string Observer, Instrument, Telescope;
  int64_t DateTime = 0, DateTimeUtc = 0;
  std::vector<std::string> Frames;  // Count frames (fewer when the file is shorter)
  std::vector<int64_t> Trailer;     // empty when the file has no trailer
  uint64_t Size = 0;
  bool TrailerExact = false;  // exactly Count * 8 bytes follow the frames
};
TSerFile ReadSerFile(const std::string& path);

size_t FrameBytesOf(const TFrameFormat& f);
// A frame whose every byte depends on (seed, position): a torn or misplaced frame shows.
std::string PatternFrame(const TFrameFormat& f, uint32_t seed);
TFrameView ViewOf(const std::string& bytes, const TFrameFormat& f);

// The only .ser file in a folder (fails the test otherwise).
std::string OnlySerFile(const std::string& folder);

int OpenDescriptorCount();  // entries of /proc/self/fd
int ThreadCount();          // entries of /proc/self/task
int64_t ResidentBytes();    // VmRSS

// What siril-cli said about a sequence and did with it.
struct TSirilReport {
  bool Ran = false;
  bool Stacked = false;  // "Stacked sequence successfully" and rec_stacked.fit written
  int Width = 0, Height = 0, Bits = 0, FrameCount = -1;
  std::string SensorType;
  // Per frame and channel: min and max of the samples, scaled by siril to 0..1.
  struct TStat {
    int Image = 0, Channel = 0;
    double Mean = 0, Min = 0, Max = 0;
  };
  std::vector<TStat> Stats;
  std::string Log;
};
// Copies the SER file to <scratch>/rec.ser and runs `seqstat` and `stack rec sum -nonorm` there
// (HOME pointed into the scratch folder so parallel runs share no configuration).
TSirilReport RunSiril(const std::string& serPath, const std::string& scratch);

}  // namespace orvista::record::test
