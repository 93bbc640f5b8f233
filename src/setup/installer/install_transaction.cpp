/*
 * Runs one install as a series of journalled steps that either end in a new record or are taken
 * back. TInstallTransaction notes each file step in the journal and in Steps before taking it, and
 * finishes through Commit or Rollback; its destructor rolls back when neither was reached. Commit
 * writes the record and passes the steps to Complete, Rollback passes them to Undo.
 * RecoverInterruptedRun chooses between the same two functions for a journal left on disk, by
 * comparing its run id with the record's.
 */
#include "setup/installer/install_transaction.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "output/file_io.h"

namespace orvista::installer {
namespace {

std::string NewRunId() {
  std::random_device random;
  // One draw fills the upper 32 bits and another the lower, with the process id mixed in. The text
  // is 16 hex digits, padded with zeros, which with the terminator fills the 17 characters below.
  const unsigned long long value =
      (static_cast<unsigned long long>(random()) << 32) ^ random() ^ (::getpid() * 2654435761ull);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", value);
  return text;
}

bool PresentAt(const TPlaces& places, const std::string& path) {
  return KindAt(places.Open(path)) != TEntryKind::None;
}

// Runs one clean-up step; a failure becomes a message and the walk goes on.
template <typename F>
void Try(std::vector<std::string>& problems, F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    problems.push_back(e.what());
  }
}

// Undo and Complete call this after their file steps. As long as the journal exists, a clean-up
// that was stopped can be taken up again by RecoverInterruptedRun.
void RemoveJournal(const TPlaces& places, const std::string& journal,
                   std::vector<std::string>& problems) {
  Try(problems, [&] {
    const TPlace place = places.Open(journal);
    RemoveFileAt(place);
    SyncFolder(place.Parent);
  });
}

// Undoes the steps of a run that did not get to write its record, last first.
std::vector<std::string> Undo(const TPlaces& places, const std::vector<TJournalEntry>& steps,
                              const std::string& journal) {
  std::vector<std::string> problems, restored, folders;
  // The order matters when a run wrote the same path twice. For a create followed by a replace,
  // going backwards puts the first version back and then removes it; going forwards would remove
  // the file and then bring the first version back.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    switch (it->Step) {
      case TStep::Temporary:
      case TStep::Create:
        Try(problems, [&] { RemoveFileAt(places.Open(it->Path)); });
        break;
      case TStep::Replace:
        Try(problems, [&] {
          // The step was journalled before its rename, so the old file may still be in place;
          // moving the copy over it then changes nothing in its contents. The copy may also be
          // gone already if an earlier undo was stopped halfway.
          if (PresentAt(places, it->Other)) MoveOver(places.Open(it->Other), places.Open(it->Path));
          restored.push_back(it->Other);
        });
        break;
      case TStep::Backup:
        if (std::find(restored.begin(), restored.end(), it->Other) == restored.end())
          Try(problems, [&] { RemoveFileAt(places.Open(it->Other)); });
        break;
      case TStep::Folder:
        // Collected last first, so a folder inside another comes before the one that holds it.
        folders.push_back(it->Path);
        break;
      default:
        break;
    }
  }
  // The folders go before the journal that names them, and once more after it for the folder
  // that held the journal.
  auto removeFolders = [&] {
    for (const std::string& folder : folders) {
      try {
        RemoveEmptyFolderAt(places.Open(folder));
      } catch (const std::exception&) {
        // Gone already, or its parent with it.
      }
    }
  };
  removeFolders();
  RemoveJournal(places, journal, problems);
  removeFolders();
  return problems;
}

// Takes the steps a run planned for after its record was written. Each is safe to take again.
std::vector<std::string> Complete(const TPlaces& places, const std::vector<TJournalEntry>& steps,
                                  const std::string& journal, const std::string& backupFolder) {
  std::vector<std::string> problems;
  for (const TJournalEntry& step : steps) {
    switch (step.Step) {
      case TStep::Temporary:
      case TStep::Drop:
        Try(problems, [&] { RemoveFileAt(places.Open(step.Path)); });
        break;
      case TStep::Remove:
        Try(problems, [&] { RemoveRecordedFile(places, {false, step.Path, step.Other}); });
        break;
      // Backup and Replace need nothing here. The copy of a file that was not ours stays, because
      // the new record names it for the uninstall; copies of our own earlier files have a Drop
      // step.
      default:
        break;
    }
  }
  RemoveJournal(places, journal, problems);
  try {
    RemoveEmptyFolderAt(places.Open(backupFolder));
  } catch (const std::exception&) {
    // Only when it is there and empty.
  }
  return problems;
}

}  // namespace

TRemoval RemoveRecordedFile(const TPlaces& Places, const TRecordEntry& Entry) {
  TPlace place;
  try {
    place = Places.Open(Entry.Path);
  } catch (const TFileSystemError& e) {
    // Its folder is gone, and the file with it.
    if (e.Error == ENOENT && Entry.Backup.empty()) return TRemoval::Gone;
    // With a backup, a missing folder is an error: there is no place to put the copy back.
    throw;
  }
  if (CheckedKindAt(place) == TEntryKind::Folder)
    throw TFileSystemError(Entry.Path + " is a folder now");
  if (!Entry.Backup.empty()) {
    const TPlace backup = Places.Open(Entry.Backup);
    // No copy is taken to mean that it was put back before, for instance by a Complete that was
    // stopped and is now repeated. What lies at the path is then the earlier file and must not be
    // removed.
    if (CheckedKindAt(backup) == TEntryKind::None) return TRemoval::Gone;
    MoveOver(backup, place);
    SyncFolder(place.Parent);
    return TRemoval::Restored;
  }
  if (KindAt(place) == TEntryKind::None) return TRemoval::Gone;
  RemoveFileAt(place);
  return TRemoval::Removed;
}

// Needs any journal of an earlier run to be gone, since TJournal refuses an existing one;
// RecoverInterruptedRun has to come first. BackupFolder and JournalPath are built from SetupData,
// so the class must declare it before them.
TInstallTransaction::TInstallTransaction(TPlaces PlacesToUse, std::string Folder,
                                         TInstallRecord PreviousRecord)
    : Places(std::move(PlacesToUse)),
      SetupData(std::move(Folder)),
      BackupFolder(JoinPath(SetupData, "backup")),
      JournalPath(JoinPath(SetupData, kInstallJournalName)),
      RunId(NewRunId()),
      Previous(std::move(PreviousRecord)) {
  // The journal's own folder is made before there is a journal to name it in; it is named right
  // after, and an interrupted first run leaves at most these empty folders.
  std::vector<std::string> made;
  try {
    Places.OpenFolder(SetupData, true, [&](const std::string& path) { made.push_back(path); });
    Journal = std::make_unique<TJournal>(Places.Open(JournalPath));
  } catch (...) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      try {
        RemoveEmptyFolderAt(Places.Open(*it));
      } catch (const std::exception&) {
      }
    }
    Done = true;
    throw;
  }
  // Entered in Steps before the journal is written to, so that Rollback knows these folders even
  // if the first Append fails.
  for (const std::string& path : made) Steps.push_back({TStep::Folder, path, {}});
  try {
    // The run id and the bases go to the journal alone. Only a later process needs them; this one
    // has them in RunId and Places.
    Journal->Append({TStep::Run, RunId, {}});
    for (const std::string& base : Places.Bases()) Journal->Append({TStep::Base, base, {}});
    for (const std::string& path : made) Journal->Append({TStep::Folder, path, {}});
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the undoing has to
    // happen here.
    Rollback();
    throw;
  }
}

TInstallTransaction::~TInstallTransaction() {
  if (!Done) Rollback();
}

void TInstallTransaction::Log(TStep Step, const std::string& Path, const std::string& Other) {
  // Journal first: if Append throws, the step is not in Steps and the exception keeps the caller
  // from taking it.
  Journal->Append({Step, Path, Other});
  Steps.push_back({Step, Path, Other});
}

void TInstallTransaction::EnsureFolder(const std::string& Path) {
  Places.OpenFolder(Path, true, [&](const std::string& path) { Log(TStep::Folder, path); });
}

std::string TInstallTransaction::NewBackupPath() {
  EnsureFolder(BackupFolder);
  for (unsigned n = 1;; ++n) {
    const std::string candidate = BackupFolder + "/" + std::to_string(n);
    bool taken = false;
    // A number is passed over if this run has named it, the previous record holds it, or something
    // lies there. With 1 in the old record and 2 used in this run, the answer is 3. The record
    // counts even when its copy is missing on disk, or two entries could end up sharing one copy.
    for (const TJournalEntry& s : Steps) taken = taken || s.Other == candidate;
    for (const TRecordEntry& e : Previous.Entries) taken = taken || e.Backup == candidate;
    if (!taken && !PresentAt(Places, candidate)) return candidate;
  }
}

// Leaves the old file in place until the final rename: it is copied aside, the new bytes go to a
// temporary, and the rename swaps them in. Each of these is logged before it happens, so a run
// stopped at any point leaves no file that the journal does not name.
void TInstallTransaction::WriteFile(const std::string& Path, const std::string& Bytes,
                                    bool Executable) {
  const TPlace place =
      Places.Open(Path, true, [&](const std::string& path) { Log(TStep::Folder, path); });
  const TEntryKind kind = CheckedKindAt(place);
  if (kind == TEntryKind::Folder) throw TFileSystemError(Path + " is a folder");
  if (kind == TEntryKind::Other) throw TFileSystemError(Path + " is not a plain file");
  std::string backup;
  if (kind == TEntryKind::File) {
    backup = NewBackupPath();
    Log(TStep::Backup, Path, backup);
    try {
      CopyFileAt(place, Places.Open(backup));
    } catch (const TFileSystemError& e) {
      throw TFileSystemError("cannot keep a copy of " + Path + ": " + e.what());
    }
  }

  TPlace temporary;
  for (int attempt = 1;; ++attempt) {
    // The temporary sits in the target's own folder, which keeps the rename within one file
    // system. For "app" and process 4321 the names tried are "app.orvista-new-4321", then
    // "app.orvista-new-4321-2".
    std::string name = place.Name + ".orvista-new-" + std::to_string(::getpid());
    if (attempt > 1) name += "-" + std::to_string(attempt);
    temporary = Places.Open(JoinPath(place.Parent.Path(), name));
    // Whatever holds the name already (a link someone put there) is left alone.
    if (KindAt(temporary) == TEntryKind::None) break;
  }
  Log(TStep::Temporary, temporary.Path);
  CreateFileAt(temporary, Bytes, Executable ? 0755 : 0644);
  // Replace is logged only once CopyFileAt has returned, so Undo can rely on the copy being
  // complete. A Backup step with no Replace after it may stand for a partial copy.
  Log(backup.empty() ? TStep::Create : TStep::Replace, Path, backup);
  if (::renameat(temporary.Parent.Fd(), temporary.Name.c_str(), place.Parent.Fd(),
                 place.Name.c_str()) != 0)
    Fail("cannot write", Path, errno);
  SyncFolder(place.Parent);
}

// Record and Commit use this to tell the previous files that this run wrote again from those it no
// longer installs.
bool TInstallTransaction::Wrote(const std::string& Path) const {
  for (const TJournalEntry& s : Steps)
    if ((s.Step == TStep::Create || s.Step == TStep::Replace) && s.Path == Path) return true;
  return false;
}

TInstallRecord TInstallTransaction::Record() const {
  TInstallRecord record;
  record.RunId = RunId;
  record.Bases = Places.Bases();
  // Old entries are kept as they are, backup included, so the file from before the first install
  // can still be put back after many updates. Folders stay listed; files this run did not write
  // drop out.
  for (const TRecordEntry& e : Previous.Entries)
    if (e.Folder || Wrote(e.Path)) record.Entries.push_back(e);
  for (const TJournalEntry& s : Steps) {
    if (s.Step != TStep::Folder && s.Step != TStep::Create && s.Step != TStep::Replace) continue;
    // The entry that came first wins. For a path from the previous record, the copy in this step
    // is only our own earlier version and must not take the place of the original backup.
    if (Previous.Find(s.Path) != nullptr || record.Find(s.Path) != nullptr) continue;
    // A file that was there before and is not ours keeps its copy until uninstall.
    record.Entries.push_back({s.Step == TStep::Folder, s.Path, s.Other});
  }
  return record;
}

std::vector<std::string> TInstallTransaction::Commit(const std::string& RecordPath) {
  const TInstallRecord record = Record();
  // Walks a copy because Log appends to Steps, which would invalidate the loop's iterators. A
  // replaced file that the previous record lists was ours, so its copy served only for undoing.
  for (const TJournalEntry& s : std::vector<TJournalEntry>(Steps))
    if (s.Step == TStep::Replace && Previous.Find(s.Path) != nullptr) Log(TStep::Drop, s.Other);
  for (auto it = Previous.Entries.rbegin(); it != Previous.Entries.rend(); ++it)
    if (!it->Folder && !Wrote(it->Path)) Log(TStep::Remove, it->Path, it->Backup);
  // The Drop and Remove steps have to be in the journal by now: once the new record is in place, a
  // stopped run is finished from the journal alone. If this throws, Done is still false and the
  // destructor undoes the run; Undo passes over Drop and Remove.
  WriteInstallRecord(Places, RecordPath, record,
                     [&](const std::string& path) { Log(TStep::Temporary, path); });
  Done = true;
  Journal.reset();
  return Complete(Places, Steps, JournalPath, BackupFolder);
}

std::vector<std::string> TInstallTransaction::Rollback() {
  // Set before the undoing starts, so that the destructor does not begin a second one.
  Done = true;
  Journal.reset();
  std::vector<std::string> problems = Undo(Places, Steps, JournalPath);
  Steps.clear();
  return problems;
}

std::vector<std::string> RecoverInterruptedRun(const TPlaces& Places, const std::string& SetupData,
                                               const std::string& RecordPath) {
  const std::string journalPath = JoinPath(SetupData, kInstallJournalName);
  try {
    Places.OpenFolder(SetupData);
  } catch (const TFileSystemError&) {
    return {};  // no setup data folder, no journal (a link there is refused by what follows)
  }
  // Throws when another run holds the lock, and that reaches the caller, so a run still at work is
  // not undone.
  const std::optional<std::vector<TJournalEntry>> steps = ReadJournal(Places.Open(journalPath));
  if (!steps) return {};
  // A copy, so that the bases of the interrupted run apply only to this recovery. Its paths may
  // lead through links that the caller's own bases do not cover.
  TPlaces places = Places;
  std::string runId;
  for (const TJournalEntry& s : *steps) {
    if (s.Step == TStep::Base) places.AddBase(s.Path);
    if (s.Step == TStep::Run) runId = s.Path;
  }
  bool committed = false;
  try {
    const std::optional<TInstallRecord> record = ReadInstallRecord(RecordPath);
    // Equal ids mean the record was replaced before the run stopped, so its remaining steps are
    // completed; otherwise the run is undone. The test for an empty id matters because a journal
    // cut off before its run line and a record without a run attribute both give an empty string
    // and would match.
    committed = record && !runId.empty() && record->RunId == runId;
  } catch (const std::exception&) {
  }
  return committed ? Complete(places, *steps, journalPath, JoinPath(SetupData, "backup"))
                   : Undo(places, *steps, journalPath);
}

}  // namespace orvista::installer
