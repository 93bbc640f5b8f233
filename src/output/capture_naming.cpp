/*
 * Finds free numbered names by probing the disk upward from a remembered counter. Nothing is
 * created or reserved here: a name is free only at the moment of the check, so the caller must
 * still create the entry itself.
 */
#include "output/capture_naming.h"

#include "output/file_io.h"

namespace orvista {

std::string TCaptureNaming::SafePrefix(const std::string& prefix) {
  std::string safe = prefix;
  for (char& c : safe)
    if (c == '/' || c == '\0') c = '_';
  return safe;
}

std::string TCaptureNaming::NumberedName(const std::string& prefix, int32_t number) {
  std::string digits = std::to_string(number);
  // 7 becomes "0007"; 10000 has five digits already, and the guard keeps the unsigned 4 - size
  // from wrapping.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return SafePrefix(prefix) + digits;
}

std::string TCaptureNaming::NextStillName(const std::string& folder, const std::string& prefix,
                                          const std::string& extension) {
  if (folder != LastNamingFolder) {
    LastNamingFolder = folder;
    StillFileCounter = 0;
  }
  while (StillFileCounter < kMaxNumber) {
    ++StillFileCounter;
    std::string name = NumberedName(prefix, StillFileCounter) + "." + extension;
    if (!PathEntryExists(JoinPath(folder, name))) return name;
  }
  return {};
}

void TCaptureNaming::ReleaseStillName() {
  // After number 5 was returned, stepping back to 4 makes the next call try 5 first.
  if (StillFileCounter > 0) --StillFileCounter;
}

std::string TCaptureNaming::NextSequenceFolderName(const std::string& folder,
                                                   const std::string& prefix) {
  if (folder != LastNamingFolder) {
    LastNamingFolder = folder;
    SequenceFolderCounter = 0;
  }
  while (SequenceFolderCounter < kMaxNumber) {
    ++SequenceFolderCounter;
    std::string name = NumberedName(prefix, SequenceFolderCounter);
    if (!PathEntryExists(JoinPath(folder, name))) return name;
  }
  return {};
}

}  // namespace orvista
