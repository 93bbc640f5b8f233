// The installer's file layer: every file and folder it touches is reached from an open folder
// descriptor, so a link planted below the folders the user or the system names is never followed.
//
// A path is split at its base: the longest of the given base folders (the target folder as typed,
// the menu and desktop folders, the application-data folder) that lies strictly above it. The
// base itself is opened with links followed (a home on another disk is fine); every part below it
// is opened with O_NOFOLLOW | O_DIRECTORY and must be a real folder, and the last part must not
// be a link either. A path below no base is reached through its parent folder, links followed.
// Files are created with O_CREAT | O_EXCL | O_NOFOLLOW and replaced by renameat.
//
// Every failure throws TFileSystemError with the path and the system's reason (strerror of the
// real errno); whatever a failed call had begun (a partly written file) is removed first.
//
// Threads: one thread; the write function is process-wide and set before any file is written.
#pragma once

#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvista::installer {

struct TFileSystemError : std::runtime_error {
  explicit TFileSystemError(const std::string& Message, int Errno = 0)
      : std::runtime_error(Message), Error(Errno) {}
  int Error;  // the system's errno; 0 for a refusal (a link, a file where a folder belongs)
};

// The function every byte written to a file goes through; ::write unless a test tool puts in one
// that runs out of space.
using TWriteFunction = ssize_t (*)(int Fd, const void* Data, size_t Size);
void SetWriteFunction(TWriteFunction Write);

// An open folder, closed on destruction.
class TFolder {
 public:
  TFolder() = default;
  TFolder(int Fd, std::string Path) : Descriptor(Fd), FolderPath(std::move(Path)) {}
  ~TFolder();
  TFolder(TFolder&& Other) noexcept;
  TFolder& operator=(TFolder&& Other) noexcept;
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;

  int Fd() const { return Descriptor; }
  const std::string& Path() const { return FolderPath; }

 private:
  int Descriptor = -1;
  std::string FolderPath;
};

enum class TEntryKind { None, File, Folder, Link, Other };

// The folder holding a path, opened, and the path's last part.
struct TPlace {
  TFolder Parent;
  std::string Name;
  std::string Path;  // the whole path, for messages
};

class TPlaces {
 public:
  explicit TPlaces(std::vector<std::string> Bases);
  const std::vector<std::string>& Bases() const { return BaseFolders; }
  void AddBase(const std::string& Base);

  // Opens the folder that holds Path. With Create, missing folders are made one at a time, each
  // announced to BeforeCreate (with its path) before it is made. Throws TFileSystemError, naming
  // the link when one is found below the base.
  TPlace Open(const std::string& Path, bool Create = false,
              const std::function<void(const std::string&)>& BeforeCreate = {}) const;
  // Opens the folder Path itself (created like Open's parents when Create).
  TFolder OpenFolder(const std::string& Path, bool Create = false,
                     const std::function<void(const std::string&)>& BeforeCreate = {}) const;

 private:
  std::vector<std::string> BaseFolders;
};

// What is at Place, links not followed.
TEntryKind KindAt(const TPlace& Place);
// Refuses a link at Place (throws); returns its kind otherwise.
TEntryKind CheckedKindAt(const TPlace& Place);

// Creates the file (it must not exist), writes the bytes, sets the mode and flushes it to disk.
void CreateFileAt(const TPlace& Place, std::string_view Bytes, mode_t Mode);
// Copies the regular file From into a new file To (it must not exist), keeping its mode.
void CopyFileAt(const TPlace& From, const TPlace& To);
// Renames From over To. Across file systems the bytes are copied to a fresh file beside To, which
// is renamed over To, and From is removed.
void MoveOver(const TPlace& From, const TPlace& To);
// Removes the file or link at Place; a missing one is fine.
void RemoveFileAt(const TPlace& Place);
// Removes the folder when it is empty; returns whether it was removed.
bool RemoveEmptyFolderAt(const TPlace& Place);
// Flushes the folder's list of names to disk (after a create, rename or removal in it).
void SyncFolder(const TFolder& Folder);

// Writes all bytes through the write function; returns 0 or the errno of the failure.
int WriteAll(int Fd, std::string_view Bytes);
// "what path: reason".
[[noreturn]] void Fail(const std::string& What, const std::string& Path, int Error);

}  // namespace orvista::installer
