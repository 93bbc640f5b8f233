// The file operations of one install, undone together when the install fails. Every folder it
// creates and every file it writes is remembered; a file it replaces is first copied into the
// backup folder. Rollback (also on destruction without Finish) removes what was created and puts
// the replaced files back, last first.
//
// Threads: one thread; an object belongs to one install run.
#pragma once

#include <string>
#include <vector>

#include "setup/installer/install_record.h"

namespace orvista::installer {

class TInstallTransaction {
 public:
  // Previous: the record of our earlier install (empty when there is none); a file it names is
  // ours to replace, any other existing file is kept as a backup until uninstall.
  TInstallTransaction(std::string BackupFolder, TInstallRecord Previous);
  ~TInstallTransaction();
  TInstallTransaction(const TInstallTransaction&) = delete;
  TInstallTransaction& operator=(const TInstallTransaction&) = delete;

  // Creates the folder and its missing parents, one at a time. Throws std::runtime_error.
  void EnsureFolder(const std::string& Path);
  // Writes the bytes to a new file beside Path and renames it over Path (so a running program
  // can be replaced), mode 0755 when Executable, else 0644. Throws std::runtime_error.
  void WriteFile(const std::string& Path, const std::string& Bytes, bool Executable);

  // The record after this install: the previous record without the files this run did not
  // write again, then what this run created.
  TInstallRecord Record() const;
  // Keeps what was written: drops the backups of our own replaced files and removes the files of
  // the previous install that this one did not write again (putting their backups back).
  // Problems here are not failures of the install; they are returned as messages.
  std::vector<std::string> Finish();
  void Rollback();

 private:
  enum class TKind { CreatedFolder, CreatedFile, ReplacedFile };
  struct TAction {
    TKind Kind;
    std::string Path;
    std::string Backup;  // ReplacedFile: the copy of the file as it was
  };
  std::string NewBackupPath();
  bool Wrote(const std::string& Path) const;

  std::string BackupFolder;
  TInstallRecord Previous;
  std::vector<TAction> Actions;
  bool Done = false;
};

// Removes the file (when there is no backup) or puts its backup back. Returns an error message,
// or empty on success; a file already gone is success.
std::string RemoveRecordedFile(const TRecordEntry& Entry);

}  // namespace orvista::installer
