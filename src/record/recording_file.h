// Names and creation of recording files, and the free space readout. Plain functions; any
// thread (they touch only the file system).
#pragma once

#include <cstdint>
#include <string>

namespace orvista::record {

// The device name as it may appear in a file name: every run of characters other than ASCII
// letters, digits, '-', '_' and '.' becomes one '-', leading '.' and '-' and trailing '-' are
// dropped, and the result is cut to 80 bytes. An empty result becomes "Camera".
// "Orvista Sky Simulator" -> "Orvista-Sky-Simulator", "../x" -> "x".
std::string SafeDeviceName(const std::string& device);

// "<UTC start>_<safe device>.ser", e.g. "2027-01-03T21-04-05Z_Orvista-Sky-Simulator.ser";
// attempt n >= 2 inserts "-<n>" before ".ser".
std::string RecordingFileName(int64_t startUtcTicks, const std::string& device, int attempt = 1);

// A recording file created in folder under the first free name of RecordingFileName (attempt
// 1, 2, ...), opened write-only with O_CREAT | O_EXCL (an existing file or link is never
// replaced or followed), mode 0644 before the umask. Fd is -1 on failure and Error says why,
// with the system's reason: "Cannot record into \"<folder>\": No such file or directory".
struct TCreatedFile {
  int Fd = -1;
  std::string Path;
  std::string Error;
};
TCreatedFile CreateRecordingFile(const std::string& folder, int64_t startUtcTicks,
                                 const std::string& device);

// Bytes an unprivileged writer may still use on the file system that holds path (statvfs
// f_bavail x f_frsize), or -1 when it cannot be read (e.g. the folder is missing).
int64_t FreeDiskBytes(const std::string& path);

}  // namespace orvista::record
