// The installer tool's two operations over our package format (package_manifest.h).
//
// Install writes the package's files into the target folder, setup.xml (from beside the package)
// into the setup data folder ($XDG_DATA_HOME/<vendor>/<application>) and the requested .desktop
// shortcuts, and records all of it in install-record.xml in the setup data folder. Installing over
// an earlier install of ours replaces its files and removes those it no longer writes. Any failure
// undoes what this run wrote and restores the files it replaced.
//
// Uninstall removes exactly what the record lists: the files (putting back any file the first
// install had replaced), then the record, then the recorded folders that are empty.
//
// Nothing below the target folder, the setup data folder or the shortcut folders is written or
// removed through a link (safe_files.h): a link found there fails the install, which is rolled
// back. Every run first finishes or undoes an earlier run that was killed (install_journal.h).
//
// Threads: one thread.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "folders/folder_resolver.h"

namespace orvista::installer {

struct TInstallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TInstallOptions {
  std::string Package;    // path of the package file
  std::string TargetDir;  // absolute install folder
  bool MenuShortcut = false;
  bool DesktopShortcut = false;
  std::string SelfPath;  // this tool's executable, copied into the target folder
};

// The name of the install record in the setup data folder.
inline constexpr const char* kInstallRecordName = "install-record.xml";

// Throws TInstallError after rolling back. The returned messages are problems that did not fail
// the install (an old file that could not be removed).
std::vector<std::string> Install(const TInstallOptions& Options, const TFolderResolver& Folders);

// Throws TInstallError when nothing is recorded or some recorded file could not be removed (what
// was left is recorded again). The returned messages are problems that did not fail the uninstall
// (an interrupted earlier run that could not be wholly undone). Report hears one line per file,
// entry and folder removed or put back ("removed <path>", "restored <path> (...)", "removed menu
// entry <path>", "removed folder <path>"), as it happens.
std::vector<std::string> Uninstall(const std::string& Package, const TFolderResolver& Folders,
                                   const std::function<void(const std::string&)>& Report);

// The name of the shortcut files: "<vendor>-<application>.desktop".
std::string ShortcutFileName(const std::string& Vendor, const std::string& Application);

}  // namespace orvista::installer
