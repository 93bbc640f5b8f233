/*
 * Stores the steps of an install run as lines of text and reads them back. TJournal creates and
 * locks the file, then appends and flushes one line per step; ReadJournal tries for the same lock,
 * loads the whole text and turns its lines into entries with ParseLine. Writer and reader share
 * the step names and the percent escaping, so a change to either must keep journals already on
 * disk readable.
 */
#include "setup/installer/install_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orvista::installer {
namespace {

struct TStepName {
  TStep Step;
  const char* Name;
};
// These words are the file format. A step without a row here would be written with an empty name,
// and ParseLine would then drop its line.
constexpr TStepName kSteps[] = {
    {TStep::Run, "run"},         {TStep::Base, "base"},
    {TStep::Folder, "folder"},   {TStep::Temporary, "temporary"},
    {TStep::Backup, "backup"},   {TStep::Create, "create"},
    {TStep::Replace, "replace"}, {TStep::Drop, "drop"},
    {TStep::Remove, "remove"},
};

std::string Escaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Tab and newline separate fields and lines, and '%' starts an escape, so none of them may
    // appear raw: "a b%" becomes "a%20b%25". Going through unsigned char keeps UTF-8 bytes from
    // turning negative; they pass unchanged.
    if (u <= 0x20 || u == 0x7f || c == '%') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Upper case only, since that is what Escaped writes; -1 marks any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "a%20" passes (1 + 2 < 4), "a%2" does not.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<TJournalEntry> ParseLine(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
  for (const TStepName& s : kSteps) {
    if (fields[0] != s.Name) continue;
    const std::optional<std::string> path = Unescaped(fields[1]);
    const std::optional<std::string> other =
        fields.size() == 3 ? Unescaped(fields[2]) : std::optional<std::string>("");
    // A missing third field reads as an empty one, but a bad escape or an empty first path rejects
    // the line.
    if (!path || !other || path->empty()) return std::nullopt;
    return TJournalEntry{s.Step, *path, *other};
  }
  return std::nullopt;
}

}  // namespace

TJournal::TJournal(const TPlace& Place) : Path(Place.Path) {
  // O_EXCL makes this fail while an earlier run's journal is still there, so that one has to be
  // dealt with first.
  Fd = ::openat(Place.Parent.Fd(), Place.Name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0644);
  if (Fd < 0) Fail("cannot create", Path, errno);
  // Held while the run lasts; the system lets go of it when the process ends, however it ends.
  ::flock(Fd, LOCK_EX | LOCK_NB);
  SyncFolder(Place.Parent);
}

TJournal::~TJournal() {
  if (Fd >= 0) ::close(Fd);
}

void TJournal::Append(const TJournalEntry& Entry) {
  std::string line;
  for (const TStepName& s : kSteps)
    if (s.Step == Entry.Step) line = s.Name;
  line += '\t' + Escaped(Entry.Path);
  if (!Entry.Other.empty()) line += '\t' + Escaped(Entry.Other);
  line += '\n';
  int error = WriteAll(Fd, line);
  // The line must be on disk before the caller acts on it, as a later run knows only what it finds
  // here.
  if (error == 0 && ::fdatasync(Fd) != 0) error = errno;
  if (error != 0) Fail("cannot write", Path, error);
}

std::optional<std::vector<TJournalEntry>> ReadJournal(const TPlace& Place) {
  const int fd = ::openat(Place.Parent.Fd(), Place.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    Fail("cannot read", Place.Path, errno);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
      throw TFileSystemError("another run of the installer is at work (" + Place.Path + ")");
    Fail("cannot lock", Place.Path, error);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      Fail("cannot read", Place.Path, error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  std::vector<TJournalEntry> entries;
  size_t start = 0;
  // Only text ended by a newline is parsed, and a line ParseLine rejects is skipped without
  // failing the read.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    if (std::optional<TJournalEntry> e = ParseLine(text.substr(start, end - start)))
      entries.push_back(std::move(*e));
  return entries;
}

}  // namespace orvista::installer
