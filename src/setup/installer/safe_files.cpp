/*
 * Works on files and folders through open folder descriptors instead of whole paths. A path is
 * normalised, matched against the base folders, then walked part by part from the chosen base,
 * each folder being opened from the one before it. The walk ends in an open parent plus a last
 * name, and the file operations work on that pair, so the parent path is not looked up again
 * between two operations. The raw write loop returns an errno rather than throwing, which lets its
 * callers delete a half-written file before they report. The write function is the only state
 * shared between calls.
 */
#include "setup/installer/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace orvista::installer {
namespace {

TWriteFunction gWrite = ::write;

// "/opt/app" gives "/opt" and "/app" gives "/"; a name without any slash gives "/" as well.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether Folder is Path or lies above it.
bool Encloses(const std::string& folder, const std::string& path, bool strictly) {
  if (path == folder) return !strictly;
  // The added slash keeps a sibling out: "/opt/app" must not enclose "/opt/apple", though it is a
  // plain text prefix of it.
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

[[noreturn]] void FailLink(const std::string& path, const std::string& base) {
  throw TFileSystemError(path + " is a link; the installer does not follow links" +
                         (base.empty() ? std::string() : " below " + base));
}

[[noreturn]] void FailNotFolder(const std::string& path) {
  throw TFileSystemError(path + " exists and is not a folder");
}

TEntryKind KindOf(int folder, const std::string& name) {
  struct stat st {};
  // A failed lookup counts as None whatever its cause, so a caller that needs the reason has to
  // save the errno of its own earlier call.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TEntryKind::None;
  if (S_ISLNK(st.st_mode)) return TEntryKind::Link;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Folder;
  if (S_ISREG(st.st_mode)) return TEntryKind::File;
  return TEntryKind::Other;
}

// A folder of the path the user or the system named: links followed, missing folders made.
TFolder OpenNamedFolder(const std::string& path, bool create,
                        const std::function<void(const std::string&)>& beforeCreate) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return TFolder(fd, path);
  const int error = errno;
  if (error == ENOTDIR) {
    struct stat st {};
    // ENOTDIR can also come from a file higher up the path. Only when the path itself is the
    // non-folder does this message fit; otherwise the plain system error below is thrown.
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) FailNotFolder(path);
  }
  if (error != ENOENT || !create || path == "/") Fail("cannot open folder", path, error);
  // Climbs until an existing ancestor opens, then makes the missing folders from the top down as
  // the calls return. The check for "/" above ends the climb.
  TFolder parent = OpenNamedFolder(ParentOf(path), create, beforeCreate);
  if (beforeCreate) beforeCreate(path);
  // EEXIST is accepted because another process may have made the folder since the failed open; the
  // open that follows decides whether it is usable.
  if (::mkdirat(parent.Fd(), LastPart(path).c_str(), 0755) != 0 && errno != EEXIST)
    Fail("cannot create folder", path, errno);
  const int made = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (made < 0) Fail("cannot open folder", path, errno);
  return TFolder(made, path);
}

// The folder Name inside Parent, never through a link.
TFolder OpenChildFolder(const TFolder& parent, const std::string& name, const std::string& base,
                        bool create, const std::function<void(const std::string&)>& beforeCreate) {
  const std::string path = Join(parent.Path(), name);
  // At most two rounds: the first may find the folder missing and make it, the second opens it. A
  // folder that still fails to open then is an error, so the loop cannot run on.
  for (int attempt = 0;; ++attempt) {
    const int fd =
        ::openat(parent.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return TFolder(fd, path);
    // Saved before KindOf, whose own system call may overwrite errno. The kind is looked up
    // because the errno of the refused open does not clearly tell a link from a file.
    const int error = errno;
    const TEntryKind kind = KindOf(parent.Fd(), name);
    if (kind == TEntryKind::Link) FailLink(path, base);
    if (kind != TEntryKind::None && kind != TEntryKind::Folder) FailNotFolder(path);
    if (error != ENOENT || !create || attempt > 0) Fail("cannot open folder", path, error);
    if (beforeCreate) beforeCreate(path);
    if (::mkdirat(parent.Fd(), name.c_str(), 0755) != 0 && errno != EEXIST)
      Fail("cannot create folder", path, errno);
  }
}

// The path without "." parts, doubled or trailing separators, so that it compares with the bases.
std::string Normal(const std::string& path) {
  // Purely textual, the disk is not consulted: "/opt/./app//" becomes "/opt/app". The loop below
  // spares a lone "/".
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string TemporaryName(const std::string& name, int attempt) {
  // For "app" and process 412 the names run "app.orvista-new-412", then "app.orvista-new-412-2",
  // "-3" and so on.
  std::string temp = name + ".orvista-new-" + std::to_string(::getpid());
  if (attempt > 0) temp += "-" + std::to_string(attempt + 1);
  return temp;
}

}  // namespace

void SetWriteFunction(TWriteFunction Write) { gWrite = Write ? Write : ::write; }

void Fail(const std::string& What, const std::string& Path, int Error) {
  throw TFileSystemError(What + " " + Path + ": " + std::strerror(Error), Error);
}

int WriteAll(int Fd, std::string_view Bytes) {
  size_t written = 0;
  while (written < Bytes.size()) {
    // One call may write only part of the bytes, so each round goes on from where the last one
    // stopped.
    const ssize_t n = gWrite(Fd, Bytes.data() + written, Bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Zero bytes written without an error would repeat forever, so it is turned into an I/O error.
    if (n == 0) return EIO;
    written += static_cast<size_t>(n);
  }
  return 0;
}

TFolder::~TFolder() {
  if (Descriptor >= 0) ::close(Descriptor);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TFolder::TFolder(TFolder&& Other) noexcept
    : Descriptor(std::exchange(Other.Descriptor, -1)), FolderPath(std::move(Other.FolderPath)) {}

TFolder& TFolder::operator=(TFolder&& Other) noexcept {
  if (this != &Other) {
    if (Descriptor >= 0) ::close(Descriptor);
    Descriptor = std::exchange(Other.Descriptor, -1);
    FolderPath = std::move(Other.FolderPath);
  }
  return *this;
}

TPlaces::TPlaces(std::vector<std::string> Bases) {
  for (const std::string& b : Bases) AddBase(b);
}

void TPlaces::AddBase(const std::string& Base) {
  // Empty and relative bases are dropped silently; Encloses compares whole absolute paths.
  if (Base.empty() || Base.front() != '/') return;
  const std::string normal = Normal(Base);
  for (const std::string& b : BaseFolders)
    if (b == normal) return;
  BaseFolders.push_back(normal);
}

TFolder TPlaces::OpenFolder(const std::string& Folder, bool Create,
                            const std::function<void(const std::string&)>& BeforeCreate) const {
  const std::string Path = Normal(Folder);
  std::string base;
  for (const std::string& b : BaseFolders) {
    if (b == Path) return OpenNamedFolder(Path, Create, BeforeCreate);
    // Bases may be nested, and the longest one wins, so as few parts as possible are opened with
    // links followed.
    if (Encloses(b, Path, true) && b.size() > base.size()) base = b;
  }
  if (base.empty()) return OpenNamedFolder(Path, Create, BeforeCreate);
  TFolder folder = OpenNamedFolder(base, Create, BeforeCreate);
  // With base "/home/u" and path "/home/u/apps/x", start is 8: the walk opens "apps" (8 to 12),
  // then "x" from 13. The base "/" already ends in its slash, hence 1.
  size_t start = base == "/" ? 1 : base.size() + 1;
  while (start < Path.size()) {
    size_t end = Path.find('/', start);
    if (end == std::string::npos) end = Path.size();
    const std::string part = Path.substr(start, end - start);
    // The child is opened before the assignment closes its parent, so one descriptor is held once
    // the step is done.
    if (!part.empty()) folder = OpenChildFolder(folder, part, base, Create, BeforeCreate);
    start = end + 1;
  }
  return folder;
}

TPlace TPlaces::Open(const std::string& Path, bool Create,
                     const std::function<void(const std::string&)>& BeforeCreate) const {
  const std::string normal = Normal(Path);
  return {OpenFolder(ParentOf(normal), Create, BeforeCreate), LastPart(normal), Path};
}

TEntryKind KindAt(const TPlace& Place) { return KindOf(Place.Parent.Fd(), Place.Name); }

TEntryKind CheckedKindAt(const TPlace& Place) {
  const TEntryKind kind = KindAt(Place);
  if (kind == TEntryKind::Link) FailLink(Place.Path, "");
  return kind;
}

void CreateFileAt(const TPlace& Place, std::string_view Bytes, mode_t Mode) {
  const int fd = ::openat(Place.Parent.Fd(), Place.Name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
  if (fd < 0) {
    if (errno == EEXIST && KindAt(Place) == TEntryKind::Link) FailLink(Place.Path, "");
    Fail("cannot create", Place.Path, errno);
  }
  int error = WriteAll(fd, Bytes);
  // The mode given to openat is cut by the process umask; fchmod sets it exactly.
  if (error == 0 && ::fchmod(fd, Mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Closing can report a delayed write error, but an earlier error is kept as the real cause.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlinkat(Place.Parent.Fd(), Place.Name.c_str(), 0);
    Fail("cannot write", Place.Path, error);
  }
}

void CopyFileAt(const TPlace& From, const TPlace& To) {
  const int in = ::openat(From.Parent.Fd(), From.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    if (KindAt(From) == TEntryKind::Link) FailLink(From.Path, "");
    Fail("cannot read", From.Path, errno);
  }
  struct stat st {};
  // Opening a folder for reading succeeds, so the type is checked on the open descriptor, which
  // cannot be swapped in the meantime.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(in);
    if (error == 0) throw TFileSystemError(From.Path + " is not a plain file");
    Fail("cannot read", From.Path, error);
  }
  // Readable by the owner alone while the copy is incomplete; the source's mode is applied after
  // the last byte.
  const int out = ::openat(To.Parent.Fd(), To.Name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    Fail("cannot create", To.Path, error);
  }
  int error = 0;
  bool readFailed = false;
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      readFailed = true;
      break;
    }
    if (n == 0) break;
    if ((error = WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)))) != 0)
      break;
  }
  if (error == 0 && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error != 0) {
    ::unlinkat(To.Parent.Fd(), To.Name.c_str(), 0);
    // The flag picks the path to name: a read error blames the source, any other the new file.
    if (readFailed) Fail("cannot read", From.Path, error);
    Fail("cannot write", To.Path, error);
  }
}

void MoveOver(const TPlace& From, const TPlace& To) {
  if (::renameat(From.Parent.Fd(), From.Name.c_str(), To.Parent.Fd(), To.Name.c_str()) == 0) return;
  // EXDEV means the two places lie on different file systems, where a rename cannot work; only
  // then is the copy used.
  if (errno != EXDEV) Fail("cannot move " + From.Path + " to", To.Path, errno);
  for (int attempt = 0;; ++attempt) {
    const std::string name = TemporaryName(To.Name, attempt);
    // The parent is duplicated because TFolder closes its descriptor, and To must keep its own.
    TPlace temp{TFolder(::dup(To.Parent.Fd()), To.Parent.Path()), name,
                Join(To.Parent.Path(), name)};
    if (KindAt(temp) != TEntryKind::None) continue;
    CopyFileAt(From, temp);
    // The temporary file lies in To's own folder, so this rename replaces To in one step and
    // nobody sees a half-copied file under its name.
    if (::renameat(temp.Parent.Fd(), name.c_str(), To.Parent.Fd(), To.Name.c_str()) != 0) {
      const int error = errno;
      ::unlinkat(temp.Parent.Fd(), name.c_str(), 0);
      Fail("cannot replace", To.Path, error);
    }
    ::unlinkat(From.Parent.Fd(), From.Name.c_str(), 0);
    return;
  }
}

void RemoveFileAt(const TPlace& Place) {
  if (::unlinkat(Place.Parent.Fd(), Place.Name.c_str(), 0) != 0 && errno != ENOENT)
    Fail("cannot remove", Place.Path, errno);
}

bool RemoveEmptyFolderAt(const TPlace& Place) {
  // AT_REMOVEDIR makes the system refuse a folder with entries in it. A failure of any kind
  // returns false and does not throw.
  return ::unlinkat(Place.Parent.Fd(), Place.Name.c_str(), AT_REMOVEDIR) == 0;
}

void SyncFolder(const TFolder& Folder) { ::fsync(Folder.Fd()); }

}  // namespace orvista::installer
