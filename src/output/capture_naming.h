// Numbered names of still images and sequence folders.
//
// Still files are <prefix><number>.<extension> and sequence folders <prefix><number>, the number
// written with at least four digits (0001 .. 9999, then 10000). One counter per kind remembers the
// most recently tried number and restarts at 1 only when a naming call of its kind is made for a
// folder other than the one of the previous naming call of either kind (LastNamingFolder, shared).
// So within one folder a name freed by deleting its file is reused only after a call for another
// folder.
//
// A name is free when nothing (file, folder or link) of that name exists. Separators in a prefix
// are replaced by "_", so a name always stays inside the folder it was made for.
#pragma once

#include <cstdint>
#include <string>

namespace orvista {

class TCaptureNaming {
 public:
  // The next free still file name in folder (without the folder), or empty text when the numbers
  // up to 10000 are all taken. An empty extension gives names ending in ".".
  std::string NextStillName(const std::string& folder, const std::string& prefix,
                            const std::string& extension);

  // The name last returned by NextStillName could not be written: the next call tries its number
  // again, so a failed write leaves no gap in the numbering.
  void ReleaseStillName();

  // The next free sequence folder name under folder, or empty text.
  std::string NextSequenceFolderName(const std::string& folder, const std::string& prefix);

  // The prefix as it is used in names: path separators and NULs replaced by "_".
  static std::string SafePrefix(const std::string& prefix);
  // prefix, then number with leading zeros to four digits.
  static std::string NumberedName(const std::string& prefix, int32_t number);

  static constexpr int32_t kMaxNumber = 10000;

  std::string LastNamingFolder;
  int32_t StillFileCounter = 0;
  int32_t SequenceFolderCounter = 0;
};

}  // namespace orvista
