/*
 * Carries out the file changes of an install and keeps a list from which they can be undone.
 * EnsureFolder and WriteFile append each change to Actions; Rollback walks that list backwards,
 * while Finish accepts the changes and clears away what the previous install left over. Both set
 * Done, so the destructor rolls back only when neither has run. Record combines Previous with
 * Actions without looking at the disk, so it belongs after the last write and before a Rollback,
 * which empties the list.
 */
#include "setup/installer/install_transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orvista::installer {
namespace fs = std::filesystem;

namespace {

std::runtime_error Failure(const std::string& what, const std::error_code& ec) {
  return std::runtime_error(what + ": " + ec.message());
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as existing and is backed
  // up like a file.
  return fs::exists(fs::symlink_status(path, ec));
}

// Moves From to To, copying across file systems. Returns false on failure.
bool MoveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  // The copy does not overwrite, so whatever stands at the destination goes first. A source that
  // cannot be deleted after a good copy still counts as moved.
  fs::remove(to, ec);
  fs::copy(from, to, fs::copy_options::copy_symlinks, ec);
  if (ec) return false;
  fs::remove(from, ec);
  return true;
}

}  // namespace

std::string RemoveRecordedFile(const TRecordEntry& Entry) {
  std::error_code ec;
  fs::remove(Entry.Path, ec);
  if (ec) return "cannot remove " + Entry.Path + ": " + ec.message();
  if (!Entry.Backup.empty() && Exists(Entry.Backup) && !MoveFile(Entry.Backup, Entry.Path))
    return "cannot put back " + Entry.Path + " from " + Entry.Backup;
  return {};
}

TInstallTransaction::TInstallTransaction(std::string Folder, TInstallRecord PreviousRecord)
    : BackupFolder(std::move(Folder)), Previous(std::move(PreviousRecord)) {}

TInstallTransaction::~TInstallTransaction() {
  if (!Done) Rollback();
}

void TInstallTransaction::EnsureFolder(const std::string& Path) {
  const fs::path folder = fs::path(Path).lexically_normal();
  std::vector<fs::path> missing;
  // Climbs from the wanted folder to the nearest existing one, then creates downwards. With only
  // /home/u present, /home/u/a/b collects /home/u/a/b and then /home/u/a; the reverse loop makes
  // the outer one first, so Actions lists a folder before its contents.
  for (fs::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (fs::is_directory(status)) break;
    if (fs::exists(status)) throw std::runtime_error(p.string() + " exists and is not a folder");
    missing.push_back(p);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create folder " + it->string() + ": " +
                               std::strerror(errno));
    Actions.push_back({TKind::CreatedFolder, it->string(), {}});
  }
}

std::string TInstallTransaction::NewBackupPath() {
  EnsureFolder(BackupFolder);
  for (unsigned n = 1;; ++n) {
    const std::string candidate = BackupFolder + "/" + std::to_string(n);
    if (!Exists(candidate)) {
      bool pending = false;
      for (const TAction& a : Actions) pending = pending || a.Backup == candidate;
      if (!pending) return candidate;
    }
  }
}

void TInstallTransaction::WriteFile(const std::string& Path, const std::string& Bytes,
                                    bool Executable) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(Path, ec)))
    throw std::runtime_error(Path + " is a folder");
  if (Exists(Path)) {
    const std::string backup = NewBackupPath();
    fs::copy(Path, backup, fs::copy_options::copy_symlinks, ec);
    if (ec) throw Failure("cannot keep a copy of " + Path, ec);
    // Noted only once the copy exists, so that Rollback has something to restore. The original
    // stays in place until the rename below.
    Actions.push_back({TKind::ReplacedFile, Path, backup});
  } else {
    Actions.push_back({TKind::CreatedFile, Path, {}});
  }

  const std::string temporary = Path + ".orvista-new-" + std::to_string(::getpid());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Executable ? 0755 : 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + Path + ": " + std::strerror(errno));
  size_t written = 0;
  int error = 0;
  while (written < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + written, Bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = errno;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // The umask trims the mode given to open, and a temporary that already existed keeps its old
  // one, so the mode is set explicitly before the rename.
  if (error == 0 && ::fchmod(fd, Executable ? 0755 : 0644) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), Path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + Path + ": " + std::strerror(error));
  }
}

bool TInstallTransaction::Wrote(const std::string& Path) const {
  for (const TAction& a : Actions)
    if (a.Path == Path) return true;
  return false;
}

TInstallRecord TInstallTransaction::Record() const {
  TInstallRecord record;
  // A file written again keeps its earlier entry, backup included: that backup is what stood there
  // before our first install, while the copy made in this run is merely our own older version.
  for (const TRecordEntry& e : Previous.Entries)
    if (e.Folder || Wrote(e.Path)) record.Entries.push_back(e);
  for (const TAction& a : Actions) {
    if (Previous.Find(a.Path) != nullptr) continue;
    // A file that was there before and is not ours keeps its copy until uninstall.
    record.Entries.push_back(
        {a.Kind == TKind::CreatedFolder, a.Path, a.Kind == TKind::ReplacedFile ? a.Backup : ""});
  }
  return record;
}

std::vector<std::string> TInstallTransaction::Finish() {
  Done = true;
  std::vector<std::string> problems;
  std::error_code ec;
  // A file named in Previous was ours, so this run's copy of it is dropped. Copies of other files
  // stay, since the entries from Record point at them.
  for (const TAction& a : Actions)
    if (a.Kind == TKind::ReplacedFile && Previous.Find(a.Path) != nullptr) fs::remove(a.Backup, ec);
  for (auto it = Previous.Entries.rbegin(); it != Previous.Entries.rend(); ++it) {
    if (it->Folder || Wrote(it->Path)) continue;
    if (std::string problem = RemoveRecordedFile(*it); !problem.empty())
      problems.push_back(problem);
  }
  fs::remove(BackupFolder, ec);  // only when empty
  return problems;
}

void TInstallTransaction::Rollback() {
  Done = true;
  std::error_code ec;
  // Last first, so files leave before the folder that holds them; fs::remove does not delete a
  // folder that still has contents.
  for (auto it = Actions.rbegin(); it != Actions.rend(); ++it) {
    switch (it->Kind) {
      case TKind::CreatedFolder:
        fs::remove(it->Path, ec);
        break;
      case TKind::CreatedFile:
        fs::remove(it->Path, ec);
        break;
      case TKind::ReplacedFile:
        // With the backup gone, the file now at Path is left alone, not deleted.
        if (Exists(it->Backup)) {
          fs::remove(it->Path, ec);
          MoveFile(it->Backup, it->Path);
        }
        break;
    }
  }
  Actions.clear();
}

}  // namespace orvista::installer
