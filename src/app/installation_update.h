// Refreshing an existing installation with the program that runs: what ./run.sh does after every
// build, so the installed copy it then starts is the program just built. It installs exactly as
// the setup wizard does (the engine's RunInstall: setup.xml of this release, the program and its
// setup files through the installer tool), into the folder and with the shortcut choices that
// the installation record (setup.xml) holds.
//
// Threads: main thread only (RunInstall waits for the installer tool).
#pragma once

#include <string>

namespace orvista {

class TFolderResolver;
class TzelSetup;

// Prepares the engine as start-up does: its folders and executable from folders, Vendor
// "zelnora", ApplicationName "Orvista" and the three setup files in the program's folder
// (EULA.html, ReleaseNotes.txt, Orvista.msi).
void PrepareSetupEngine(TzelSetup& setup, const TFolderResolver& folders);

// The outcome of an update: the installed program's path, or why there is none.
struct TInstallationUpdate {
  bool Done = false;
  std::string ProgramPath;  // the installed copy of the program (install folder + ExeName)
  std::string Error;
};

// setup is prepared by PrepareSetupEngine.
// Reads setup.xml from the setup data folder whatever version it records, takes its InstallPath
// and shortcut choices and runs the installation. Fails when there is no record, the record
// cannot be read or names no install folder, or a step fails (Error then holds the steps' and the
// installer tool's report).
TInstallationUpdate UpdateInstallation(TzelSetup& setup);

// Whether the installed copy is the program that runs: the recorded install folder (path macros
// expanded) names the running program's folder, each taken with a trailing '/'. Both are resolved
// first, because the installer tool installs into the normalised folder it is given and the
// running program's folder is its real path: "/a/x/../b" or a folder reached through a link
// names the same installed copy. Letter case counts; a relative or empty folder never matches.
bool IsInstalledFolder(const std::string& InstallFolder, const std::string& ProgramFolder);

// The command-line option that asks the program for UpdateInstallation instead of its window.
inline constexpr const char* kUpdateInstallationOption = "--update-installation";

}  // namespace orvista
