// The file operations of one install, undone together when the install fails or is killed.
// Every step is written to the run's journal (install_journal.h) before it is taken: each folder
// it creates, each temporary file, each copy of a file it replaces (kept in the backup folder).
// Files are written to a temporary beside their place and renamed over it, so a running program
// can be replaced and a file is always either the old or the new one. Every path goes through
// TPlaces: nothing is written or removed through a link below the base folders.
//
// Commit writes the record; that is the moment the install counts as done. Until then Rollback
// (also on destruction) removes what was created and puts the replaced files back, last first;
// after it the copies of our own earlier files are dropped and the earlier files this run did
// not write again are removed. A run killed on the way is finished or undone by
// RecoverInterruptedRun at the next run of the tool.
//
// Threads: one thread; an object belongs to one install run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/installer/install_journal.h"
#include "setup/installer/install_record.h"
#include "setup/installer/safe_files.h"

namespace orvista::installer {

class TInstallTransaction {
 public:
  // SetupData: the setup data folder, created here when missing; the journal and the backup
  // folder live in it. Previous: the record of our earlier install (empty when there is none); a
  // file it names is ours to replace, any other existing file is kept as a backup until
  // uninstall. Throws TFileSystemError.
  TInstallTransaction(TPlaces Places, std::string SetupData, TInstallRecord Previous);
  ~TInstallTransaction();
  TInstallTransaction(const TInstallTransaction&) = delete;
  TInstallTransaction& operator=(const TInstallTransaction&) = delete;

  // Creates the folder and its missing parents, one at a time. Throws TFileSystemError.
  void EnsureFolder(const std::string& Path);
  // Writes the bytes to a new file beside Path and renames it over Path, mode 0755 when
  // Executable, else 0644. Throws TFileSystemError.
  void WriteFile(const std::string& Path, const std::string& Bytes, bool Executable);

  // The record after this install: the previous record without the files this run did not
  // write again, then what this run created.
  TInstallRecord Record() const;
  // Writes the record to RecordPath, then drops the copies of our own replaced files and removes
  // the earlier files this run did not write again (putting their copies back). Throws
  // TFileSystemError when the record cannot be written (the run is then rolled back); problems
  // after the record are not failures of the install and are returned as messages.
  std::vector<std::string> Commit(const std::string& RecordPath);
  // Returns the problems met (a file that could not be put back).
  std::vector<std::string> Rollback();

 private:
  void Log(TStep Step, const std::string& Path, const std::string& Other = {});
  std::string NewBackupPath();
  bool Wrote(const std::string& Path) const;

  TPlaces Places;
  std::string SetupData, BackupFolder, JournalPath, RunId;
  TInstallRecord Previous;
  std::unique_ptr<TJournal> Journal;
  std::vector<TJournalEntry> Steps;
  bool Done = false;
};

// Finishes (when its record was written) or undoes (otherwise) a run whose journal is still in
// the setup data folder, and removes the journal. Places: the bases to use besides those the
// journal names. Returns the problems met; nothing happens without a journal.
std::vector<std::string> RecoverInterruptedRun(const TPlaces& Places, const std::string& SetupData,
                                               const std::string& RecordPath);

// What uninstalling one recorded file did.
enum class TRemoval { Removed, Restored, Gone };
// Removes the file (when there is no backup) or puts its backup back; when the backup is gone the
// file is the one it had held and stays. Throws TFileSystemError.
TRemoval RemoveRecordedFile(const TPlaces& Places, const TRecordEntry& Entry);

}  // namespace orvista::installer
