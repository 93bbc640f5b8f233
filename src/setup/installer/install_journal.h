// The journal of one install run (install-journal, beside install-record.xml): every step is
// written down, and flushed to disk, before it is taken, so that a run that was killed can be
// finished or undone by the next run of the tool. Each line is a step and one or two paths
// (percent-escaped, separated by a tab); a line cut short by the kill is ignored.
//
//   run <id>              the run; the record it writes carries the same id
//   base <folder>         a folder that may be reached through links (safe_files.h)
//   folder <path>         a folder about to be created
//   temporary <path>      a temporary file about to be created (or the record's new copy)
//   backup <path> <copy>  a copy of an existing file about to be made
//   create <path>         a temporary about to be renamed to a new file
//   replace <path> <copy> a temporary about to be renamed over a file whose copy is complete
//   drop <copy>           after the record: a copy of our own earlier file to remove
//   remove <path> <copy>  after the record: an earlier file of ours to remove (or its copy, when
//                         there is one, to put back)
//
// The run holds an exclusive lock on its journal (flock) while it lasts, so that a second run
// started meanwhile stops instead of undoing a run that is still at work.
//
// Threads: one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/installer/safe_files.h"

namespace orvista::installer {

inline constexpr const char* kInstallJournalName = "install-journal";

enum class TStep { Run, Base, Folder, Temporary, Backup, Create, Replace, Drop, Remove };

struct TJournalEntry {
  TStep Step;
  std::string Path;
  std::string Other;  // Backup, Replace, Remove: the copy; empty for none
};

class TJournal {
 public:
  // Creates the journal at Place, which must not exist. Throws TFileSystemError.
  explicit TJournal(const TPlace& Place);
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  // Writes the step and flushes it to disk; throws TFileSystemError (the step must then not be
  // taken).
  void Append(const TJournalEntry& Entry);

 private:
  int Fd = -1;
  std::string Path;
};

// The steps of the journal at Place; nullopt when there is none. Throws TFileSystemError when it
// exists but cannot be read, or when its run is still at work.
std::optional<std::vector<TJournalEntry>> ReadJournal(const TPlace& Place);

}  // namespace orvista::installer
