// Small file helpers of the output layer. Every failure is thrown as TFileError whose message
// names the path and the system's reason, ready to be shown to the user.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvista {

class TFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// folder, a "/" unless folder already ends with one, and name.
std::string JoinPath(const std::string& folder, const std::string& name);

// Whether anything (file, folder, dangling link, ...) exists under this path.
bool PathEntryExists(const std::string& path);

// The whole content of a regular file; throws when it cannot be read or exceeds maxBytes.
std::string ReadWholeFile(const std::string& path, size_t maxBytes);

// Writes bytes to a file that must not exist yet (an existing file or link is never replaced).
// On failure nothing is left behind: a partly written file is removed.
void WriteNewFile(const std::string& path, std::string_view bytes);

// Replaces the file's content so that a failure at any point leaves the old content intact: the
// bytes go to a temporary file in the same folder, are flushed to disk and then renamed over the
// file. An existing file keeps its permission bits; a symbolic link is followed, not replaced.
// The temporary file is named file + ".tmp<pid>-<n>" (pid of the writing process, n from 0);
// those a killed writer left behind are removed first (RemoveAbandonedTemporaries).
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes what interrupted WriteFileAtomically calls on path left for good: the regular files of
// this user beside the file (beside the file a link at path names) called file + ".tmp<pid>-<n>",
// written exactly as the writer writes them, whose process <pid> no longer runs. Anything else is
// left alone: other names, folders, links, and the temporaries of processes still running (this
// one included: a save may be under way), even when that id is by now some other program's.
// Never throws; an entry that cannot be removed stays for the next call. Returns how many were
// removed.
int RemoveAbandonedTemporaries(const std::string& path);

// Renames path to the first free name of path + suffix, path + suffix + "-2", "-3", ... in the
// same folder, never replacing anything that exists, and returns the new name. Works for files,
// folders and links alike (a link is moved, not its target).
std::string MoveAsideUnderFreeName(const std::string& path, const std::string& suffix);

}  // namespace orvista
