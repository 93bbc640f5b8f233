/*
 * Installs a package for the current user and removes it again. Install first checks the package,
 * the target, the setup description and the earlier record, and only then opens a
 * TInstallTransaction. The package's files, setup.xml and the wanted shortcuts go through it; the
 * new record is written next and Finish comes last, because after Finish nothing is rolled back.
 * An exception before that destroys the transaction, which undoes the run before the handler is
 * entered. Uninstall uses the package just to locate the record and takes the paths to remove from
 * the record.
 */
#include "setup/installer/installer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string ReadFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw TInstallError("missing file " + path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A stream that failed to open carries no end-of-file flag, so it ends here and is not taken for
  // an empty file.
  if (!in && !in.eof()) throw TInstallError("cannot read " + path);
  return bytes;
}

TPackage LoadPackage(const std::string& path, std::string* text = nullptr) {
  const std::string bytes = ReadFile(path);
  try {
    TPackage package = ParsePackage(bytes);
    // The caller gets the bytes as read, so the package copied into the target is identical to the
    // one given, not a rewritten equivalent.
    if (text != nullptr) *text = bytes;
    return package;
  } catch (const TPackageError& e) {
    throw TInstallError(path + ": " + e.what());
  }
}

// ParsePackage accepts only single path parts as vendor and application, so the result is two
// levels below the base folder and cannot climb out of it.
std::string SetupDataFolder(const TPackage& package, const TFolderResolver& folders) {
  const std::string base = folders.ApplicationData();
  if (base.empty()) throw TInstallError("no application data folder (HOME is not set)");
  return JoinPath(JoinPath(base, package.Vendor), package.Application);
}

// An absolute folder without control characters, normalised and without a trailing '/'.
std::string CheckedTarget(const std::string& target) {
  if (target.empty() || target.front() != '/')
    throw TInstallError("TARGETDIR must be an absolute folder, not \"" + target + "\"");
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw TInstallError("TARGETDIR holds a control character");
  // For example "/opt//a/../zelnora/" becomes "/opt/zelnora/" and then "/opt/zelnora", while "/"
  // stays as it is. The ".." is resolved as text, without following links. One spelling matters
  // because the transaction compares recorded paths as strings: another spelling of the same
  // folder would make our earlier files look foreign.
  std::string normal = fs::path(target).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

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
  // A missing name and an empty one are treated alike. The name is joined to both the package's
  // folder and the target, so a '/' or a dot name would lead to another folder or to no file at
  // all.
  const std::string exeName = setup.ExeName.value_or("");
  if (exeName.empty() || exeName.find('/') != std::string::npos || exeName == "." ||
      exeName == "..")
    throw TInstallError(setupXmlPath + " names no program file");

  const std::string setupData = SetupDataFolder(package, Folders);
  const std::string recordPath = JoinPath(setupData, kInstallRecordName);
  // No record means a first install and later becomes an empty one. A record that cannot be read
  // stops the install here, before anything is changed, since our files could not be told from
  // others.
  std::optional<TInstallRecord> previous;
  try {
    previous = ReadInstallRecord(recordPath);
  } catch (const std::runtime_error& e) {
    throw TInstallError(e.what());
  }

  try {
    TInstallTransaction tx(JoinPath(setupData, "backup"), previous.value_or(TInstallRecord{}));
    tx.EnsureFolder(target);
    std::string iconPath;
    for (const TPackageFile& file : package.Files) {
      // The program entry needs no target in the package: its name comes from setup.xml, so the
      // package need not know it.
      const std::string relative = file.Source == TFileSource::Program ? exeName : file.Target;
      const std::string path = JoinPath(target, relative);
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
      // Targets may be nested: "docs/manual.html" needs the docs folder inside the target before
      // the file can be written.
      tx.EnsureFolder(fs::path(path).parent_path().string());
      tx.WriteFile(path, bytes, file.Executable);
      // The shortcut gets an icon path only if a file of the package is installed under that name;
      // otherwise iconPath stays empty.
      if (relative == package.ShortcutIcon) iconPath = path;
    }
    tx.EnsureFolder(setupData);
    tx.WriteFile(JoinPath(setupData, "setup.xml"), setupXml, false);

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
      if (!s.Wanted) continue;
      // A shortcut that was asked for but has nowhere to go fails the whole install, and the files
      // written so far are rolled back.
      if (s.Folder.empty()) throw TInstallError(std::string("no ") + s.What + " folder");
      tx.EnsureFolder(s.Folder);
      // A desktop launcher must be executable for file managers to start it.
      tx.WriteFile(JoinPath(s.Folder, shortcutName), DesktopEntryText(entry), true);
    }

    WriteInstallRecord(recordPath, tx.Record());
    return tx.Finish();
  } catch (const TInstallError&) {
    // Passed on unchanged; the handler below wraps other exceptions, so the caller has one type to
    // catch for a failed install.
    throw;
  } catch (const std::exception& e) {
    throw TInstallError(e.what());
  }
}

void Uninstall(const std::string& Package, const TFolderResolver& Folders) {
  const TPackage package = LoadPackage(Package);
  const std::string setupData = SetupDataFolder(package, Folders);
  const std::string recordPath = JoinPath(setupData, kInstallRecordName);
  std::optional<TInstallRecord> record;
  try {
    record = ReadInstallRecord(recordPath);
  } catch (const std::runtime_error& e) {
    throw TInstallError(e.what());
  }
  if (!record)
    throw TInstallError(package.Application + " is not installed (no " + recordPath + ")");

  std::vector<std::string> failed;
  std::string problems;
  // Files only, in reverse order of creation. A failure does not stop the loop, so one stubborn
  // file does not keep the rest installed.
  for (auto it = record->Entries.rbegin(); it != record->Entries.rend(); ++it) {
    if (it->Folder) continue;
    if (std::string problem = RemoveRecordedFile(*it); !problem.empty()) {
      problems += (problems.empty() ? "" : "; ") + problem;
      failed.push_back(it->Path);
    }
  }
  // What could not be removed stays recorded, with the folders, in the original order.
  TInstallRecord left;
  for (const TRecordEntry& e : record->Entries)
    if (e.Folder || std::find(failed.begin(), failed.end(), e.Path) != failed.end())
      left.Entries.push_back(e);

  std::error_code ec;
  if (!problems.empty()) {
    // Files already removed are left out, so a second uninstall tries just those that failed. The
    // folders stay listed because none has been deleted on this path.
    WriteInstallRecord(recordPath, left);
    throw TInstallError(problems);
  }
  // The record lies in the setup data folder, which cannot become empty while it is there, so it
  // goes before the folders do.
  fs::remove(recordPath, ec);
  if (ec) throw TInstallError("cannot remove " + recordPath + ": " + ec.message());
  // Folders last to first, each only when it is empty now.
  for (auto it = record->Entries.rbegin(); it != record->Entries.rend(); ++it)
    if (it->Folder) fs::remove(it->Path, ec);
}

}  // namespace orvista::installer
