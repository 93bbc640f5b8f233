/*
 * Installs a package into a target folder and takes it away again. Install reads and checks its
 * inputs, settles any interrupted earlier run, and then sends its writes through one transaction
 * that is committed last or rolled back. Uninstall walks the committed record backwards and
 * removes each file on its own, keeping what failed in a shorter record. The two share only that
 * record, found through the package's vendor and application, so both must be given a package with
 * the same identity.
 */
#include "setup/installer/installer.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "output/file_io.h"
#include "setup/installer/desktop_entry.h"
#include "setup/installer/install_record.h"
#include "setup/installer/install_transaction.h"
#include "setup/installer/package_manifest.h"
#include "setup/zel_setup.h"

namespace orvista::installer {
namespace fs = std::filesystem;

namespace {

// The error code overload yields false instead of throwing, so an absent path, a folder and a path
// that cannot be examined all end as "missing file".
std::string ReadFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw TInstallError("missing file " + path);
  try {
    // The size_t operand makes this 2147483648; a 32-bit int 1 shifted by 31 could not hold that
    // value.
    return ReadWholeFile(path, size_t{1} << 31);
  } catch (const TFileError& e) {
    throw TInstallError(e.what());
  }
}

// Text receives the raw bytes, and only after they parsed. Install writes these as the package's
// copy, so the copy is byte for byte the same.
TPackage LoadPackage(const std::string& path, std::string* text = nullptr) {
  const std::string bytes = ReadFile(path);
  try {
    TPackage package = ParsePackage(bytes);
    if (text != nullptr) *text = bytes;
    return package;
  } catch (const TPackageError& e) {
    throw TInstallError(path + ": " + e.what());
  }
}

// Both operations derive the folder here. A package whose vendor or application changed leads
// Uninstall to another folder, where it finds no record of the old install.
std::string SetupDataFolder(const TPackage& package, const TFolderResolver& folders) {
  const std::string base = folders.ApplicationData();
  if (base.empty()) throw TInstallError("no application data folder (HOME is not set)");
  return JoinPath(JoinPath(base, package.Vendor), package.Application);
}

// An absolute folder without control characters, normalised and without a trailing '/'.
std::string CheckedTarget(const std::string& target) {
  // The empty test must come first, since front() on an empty string is undefined.
  if (target.empty() || target.front() != '/')
    throw TInstallError("TARGETDIR must be an absolute folder, not \"" + target + "\"");
  // Without the cast, bytes from 0x80 up are negative where char is signed, and a UTF-8 folder
  // name would be refused as holding control characters.
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw TInstallError("TARGETDIR holds a control character");
  // Works on the text alone, without looking at the disk: "/opt/a/../b/" becomes "/opt/b/" and the
  // loop then makes it "/opt/b". The size test keeps "/" itself from becoming empty.
  std::string normal = fs::path(target).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The folders the user or the system names, which may be reached through links.
TPlaces BasePlaces(const TFolderResolver& folders) {
  return TPlaces({folders.ApplicationData(), folders.Programs(), folders.Desktop()});
}

// A record that lists no bases has them derived from its content instead.
void AddRecordBases(TPlaces& places, const TInstallRecord& record) {
  for (const std::string& base : record.Bases.empty() ? LegacyBases(record) : record.Bases)
    places.AddBase(base);
}

// An exception here stops the whole operation, so no new work starts on top of an unsettled run.
// Problems that are merely returned become warnings.
std::vector<std::string> Recover(const TPlaces& places, const std::string& setupData,
                                 const std::string& recordPath) {
  try {
    return RecoverInterruptedRun(places, setupData, recordPath);
  } catch (const std::exception& e) {
    throw TInstallError(std::string("cannot finish the interrupted earlier run: ") + e.what());
  }
}

}  // namespace

// Install names both shortcuts with this and Uninstall recognises them by it, so the two must keep
// using the same form, such as "zelnora-Orvista.desktop".
std::string ShortcutFileName(const std::string& Vendor, const std::string& Application) {
  return Vendor + "-" + Application + ".desktop";
}

std::vector<std::string> Install(const TInstallOptions& Options, const TFolderResolver& Folders) {
  std::string packageText;
  const TPackage package = LoadPackage(Options.Package, &packageText);
  const std::string beside = fs::path(Options.Package).parent_path().string();
  const std::string target = CheckedTarget(Options.TargetDir);

  const std::string setupXmlPath = JoinPath(beside, package.SetupDescriptionName);
  const std::string setupXml = ReadFile(setupXmlPath);
  TSetupXmlValues setup;
  try {
    setup = ParseSetupXml(setupXml);
  } catch (const TSetupError& e) {
    throw TInstallError(e.what());
  }
  // The name is joined to the package's folder for reading and to the target for writing, so a '/'
  // or ".." could lead out of both. An absent name and an empty one are treated alike.
  const std::string exeName = setup.ExeName.value_or("");
  if (exeName.empty() || exeName.find('/') != std::string::npos || exeName == "." ||
      exeName == "..")
    throw TInstallError(setupXmlPath + " names no program file");

  const std::string setupData = SetupDataFolder(package, Folders);
  const std::string recordPath = JoinPath(setupData, kInstallRecordName);
  TPlaces places = BasePlaces(Folders);
  places.AddBase(target);
  // Must precede reading the record, because finishing or undoing the earlier run decides which
  // files and record are in force.
  std::vector<std::string> warnings = Recover(places, setupData, recordPath);
  std::optional<TInstallRecord> previous;
  try {
    previous = ReadInstallRecord(recordPath);
  } catch (const std::runtime_error& e) {
    throw TInstallError(e.what());
  }
  // The earlier install may have used another target folder, whose old files still have to be
  // reached.
  if (previous) AddRecordBases(places, *previous);

  // Declared outside the try so that the handler can still roll it back; it is empty there when
  // the constructor itself threw.
  std::optional<TInstallTransaction> tx;
  try {
    tx.emplace(places, setupData, previous.value_or(TInstallRecord{}));
    tx->EnsureFolder(target);
    std::string iconPath;
    for (const TPackageFile& file : package.Files) {
      // The program's name comes from setup.xml: ExeName "orvista" with target "/opt/x" gives
      // "/opt/x/orvista".
      const std::string relative = file.Source == TFileSource::Program ? exeName : file.Target;
      const std::string path = JoinPath(target, relative);
      // Each source is read whole before its target is written, so both may be the same file, as
      // when the installed copy of this tool runs the install.
      std::string bytes;
      switch (file.Source) {
        case TFileSource::Program:
          bytes = ReadFile(JoinPath(beside, exeName));
          break;
        case TFileSource::Installer:
          bytes = ReadFile(Options.SelfPath);
          break;
        case TFileSource::Package:
          bytes = packageText;
          break;
        case TFileSource::Beside:
          bytes = ReadFile(JoinPath(beside, file.Name));
          break;
        case TFileSource::Carried:
          bytes = file.Data;
          break;
      }
      tx->EnsureFolder(fs::path(path).parent_path().string());
      tx->WriteFile(path, bytes, file.Executable);
      // When no file matches the shortcut icon, iconPath stays empty and the entry is built
      // without a path.
      if (relative == package.ShortcutIcon) iconPath = path;
    }
    tx->WriteFile(JoinPath(setupData, "setup.xml"), setupXml, false);

    const TDesktopEntry entry{
        package.ShortcutName.empty() ? package.Application : package.ShortcutName,
        package.ShortcutComment, package.ShortcutCategories, JoinPath(target, exeName), iconPath};
    const std::string shortcutName = ShortcutFileName(package.Vendor, package.Application);
    struct TShortcut {
      bool Wanted;
      std::string Folder;
      const char* What;
    };
    for (const TShortcut& s : {TShortcut{Options.MenuShortcut, Folders.Programs(), "menu"},
                               TShortcut{Options.DesktopShortcut, Folders.Desktop(), "desktop"}}) {
      // Tested before the folder, so a missing desktop folder fails only an install that asked for
      // that shortcut.
      if (!s.Wanted) continue;
      if (s.Folder.empty()) throw TInstallError(std::string("no ") + s.What + " folder");
      tx->EnsureFolder(s.Folder);
      // A desktop launcher must be executable for file managers to start it.
      tx->WriteFile(JoinPath(s.Folder, shortcutName), DesktopEntryText(entry), true);
    }

    // Has to be the last step: once the record is written, remaining problems are warnings and no
    // longer undo the install.
    for (std::string& problem : tx->Commit(recordPath)) warnings.push_back(std::move(problem));
    return warnings;
  } catch (const std::exception& e) {
    // What could not be put back is named with the failure.
    std::string message = e.what();
    // Called here instead of being left to the destructor, which could not hand back the messages.
    if (tx)
      for (const std::string& problem : tx->Rollback()) message += "; " + problem;
    throw TInstallError(message);
  }
}

std::vector<std::string> Uninstall(const std::string& Package, const TFolderResolver& Folders,
                                   const std::function<void(const std::string&)>& Report) {
  const TPackage package = LoadPackage(Package);
  const std::string setupData = SetupDataFolder(package, Folders);
  const std::string recordPath = JoinPath(setupData, kInstallRecordName);
  // The record is not read yet, so only the user's folders are given; the journal names its own
  // further bases.
  const std::vector<std::string> warnings = Recover(BasePlaces(Folders), setupData, recordPath);
  std::optional<TInstallRecord> record;
  try {
    record = ReadInstallRecord(recordPath);
  } catch (const std::runtime_error& e) {
    throw TInstallError(e.what());
  }
  if (!record)
    throw TInstallError(package.Application + " is not installed (no " + recordPath + ")");

  TPlaces places = BasePlaces(Folders);
  AddRecordBases(places, *record);
  const std::string shortcutName = ShortcutFileName(package.Vendor, package.Application);
  auto kindOf = [&](const std::string& path) -> std::string {
    if (path == JoinPath(Folders.Programs(), shortcutName)) return "menu entry ";
    if (path == JoinPath(Folders.Desktop(), shortcutName)) return "desktop entry ";
    return "";
  };

  std::vector<std::string> failed;
  std::string problems;
  // One failure does not stop the rest. Folders wait for the last loop, since they can go only
  // after their files.
  for (auto it = record->Entries.rbegin(); it != record->Entries.rend(); ++it) {
    if (it->Folder) continue;
    try {
      switch (RemoveRecordedFile(places, *it)) {
        case TRemoval::Removed:
          Report("removed " + kindOf(it->Path) + it->Path);
          break;
        case TRemoval::Restored:
          Report("restored " + kindOf(it->Path) + it->Path + " (the file it had replaced)");
          break;
        // Counts as done: nothing is reported and the entry is not kept for a retry.
        case TRemoval::Gone:
          break;
      }
    } catch (const std::exception& e) {
      problems += (problems.empty() ? "" : "; ") + std::string(e.what());
      failed.push_back(it->Path);
    }
  }
  // What could not be removed stays recorded, with the folders, in the original order.
  TInstallRecord left;
  left.Bases = places.Bases();
  // With folder A and files A/x and A/y recorded and only A/x failing, A and A/x remain, so a
  // later uninstall can try again.
  for (const TRecordEntry& e : record->Entries)
    if (e.Folder || std::find(failed.begin(), failed.end(), e.Path) != failed.end())
      left.Entries.push_back(e);

  try {
    // The TInstallError thrown here is not caught by the handler below, and it leaves before any
    // folder is removed.
    if (!problems.empty()) {
      WriteInstallRecord(places, recordPath, left);
      throw TInstallError(problems);
    }
    // The record goes before the folders because the setup data folder holding it must be empty to
    // be removed.
    RemoveFileAt(places.Open(recordPath));
    Report("removed " + recordPath);
  } catch (const TFileSystemError& e) {
    throw TInstallError(problems.empty() ? e.what() : problems + "; " + e.what());
  }
  // Folders last to first, each only when it is empty now.
  for (auto it = record->Entries.rbegin(); it != record->Entries.rend(); ++it) {
    if (!it->Folder) continue;
    try {
      // A folder that still holds other files is passed over without a message or a failure.
      if (RemoveEmptyFolderAt(places.Open(it->Path))) Report("removed folder " + it->Path);
    } catch (const std::exception&) {
      // A folder that cannot be reached safely is left.
    }
  }
  return warnings;
}

}  // namespace orvista::installer
