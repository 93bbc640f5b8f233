// Mending SER files left unfinished by a crash or a power loss, and finding them.
//
// A recording writes its header with frame count 0 first and the real count and the trailer
// only at the end, so a file cut short keeps count 0 and ends somewhere inside a frame. Repair
// rebuilds the count from the file size, cuts the partial last frame off and writes no trailer:
// the arrival times lived only in the writer's memory, and SER readers accept a file without
// one (the header still holds the start time). A file with a non-zero count whose size does not
// match it (a trailer cut short, or fewer frames than the count) gets the same treatment: the
// count becomes the whole frames present and a partial trailer is removed.
//
// Plain functions on paths; any thread. Never run them on a file a recording is still writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::record {

struct TRepairResult {
  bool Ok = false;            // the file is now a consistent SER file
  bool Changed = false;       // the repair wrote to it
  int32_t Frames = 0;         // whole frames in the file afterwards
  uint64_t RemovedBytes = 0;  // partial frame or trailer bytes cut off
  std::string Error;          // when !Ok: why, with the system's reason
};

// Makes the file at path consistent as described above. A consistent file is left untouched.
TRepairResult RepairSerFile(const std::string& path);

// Whether the file is a SER file (a valid header) whose size disagrees with its header.
bool NeedsSerRepair(const std::string& path);

// The regular files named *.ser (letter case ignored, links not followed) directly in folder
// that need a repair, sorted by name. Empty when the folder cannot be read.
std::vector<std::string> FindUnfinishedSerFiles(const std::string& folder);

}  // namespace orvista::record
