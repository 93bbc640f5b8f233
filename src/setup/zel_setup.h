// The setup engine: tells start-up whether and in which version the program is installed, and
// installs it. It writes its description file setup.xml, copies the running program and the setup
// files it carries into a temporary setup folder, runs the installer tool (msiexec, beside the
// program) on the carried package and removes its temporary files again.
//
// Folders come from a TFolderResolver (XDG folders of the current user), every path uses '/'.
//
// Threads: main thread only. RunInstall is strictly sequential on the calling thread: it returns
// after the installer tool has ended and the cleanup has run, and calls the step events on that
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "folders/folder_resolver.h"
#include "setup/zel_singleton.h"

namespace orvista {

// A setup.xml that cannot be read or written; a failure of the first install step.
struct TSetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What setup.xml holds, in file order.
struct TSetupDescription {
  std::string Vendor, ApplicationName, ExeName, Version, InstallPath;
  bool CreateMenuShortcut = false, CreateDesktopShortcut = false;
};

class TzelSetup : public TzelSingleton {
 public:
  // Returns the one instance (its count + 1). Each call re-reads ExePath, ExeName and Version from
  // the running executable (see SetExecutablePath) and sets InstallPath to ExePath; every other
  // field keeps its value.
  static TzelSetup& Acquire();
  // Lowers the count; the instance is destroyed when it reaches 0.
  static void Release();

  std::string Vendor;
  std::string ApplicationName;
  std::string ExePath;  // folder of the executable, with a trailing '/'
  std::string ExeName;  // file name of the executable
  std::string Version;  // major.minor.release.build of the program
  std::string InstallPath;
  bool CreateMenuShortcut = false;
  bool CreateDesktopShortcut = false;
  // Full paths (in the executable's folder) of the files the installation extracts.
  std::vector<std::string> SetupFiles;

  using TStepEvent =
      std::function<void(TzelSetup& Sender, const std::string& Step, int32_t Progress)>;
  TStepEvent OnStepStart, OnStepCompleted, OnStepError;

  // What an install created in temporary places, in creation order; kind 0 file, 1 folder.
  std::vector<std::pair<std::string, uint8_t>> TempEntries;

  // Folder values, without a trailing separator except TempPath, which has one. The setup data
  // and temporary setup folders are the base folder joined with Vendor and ApplicationName; they
  // are empty when the base folder cannot be determined.
  std::string ApplicationDataPath() const;
  std::string ProgramFilesPath() const;
  std::string ProgramsPath() const;
  std::string DesktopPath() const;
  std::string TempPath() const;
  std::string SetupDataPath() const;
  std::string TempSetupPath() const;

  // Replaces, in this order and case-sensitively, every [InstallPath], [ProgramFilesPath],
  // [ProgramsPath], [DesktopPath], [AppDataPath], [TempPath], [Vendor], [ApplicationName],
  // [ExePath] and [ExeName], then turns each "//" into "/" in one pass.
  std::string ExpandPathMacros(const std::string& Text) const;

  void AddSetupFile(const std::string& Path);

  // 0 not installed (no setup.xml in the setup data folder), 1 another version (no Version in the
  // file or another major number), 2 an older release, 3 this release, 4 a newer release. In
  // states 2 and 3 InstallPath and the two shortcut flags are taken from the file where it has
  // them. Throws TSetupError when the file is not well-formed XML, cannot be read, or holds a
  // boolean that is neither True, False nor a number.
  int32_t CheckInstallation();

  // Runs the five install steps and reports each through the events. Throws TSetupError when the
  // first step (temporary setup folder, setup.xml) fails; later failures are reported through
  // OnStepError only and the remaining steps still run.
  void RunInstall();

  // Whether the user may install for everyone: effective uid 0, or a member of the group sudo,
  // wheel or admin. Answered by AdminCheck when it is set.
  bool IsUserAdmin() const;

  // Seams for tests and for start-up. Set once, before use.
  // The folders; the default is TFolderResolver::ForCurrentProcess().
  void SetFolderResolver(TFolderResolver Resolver);
  // The executable ExePath, ExeName and the program copy come from; the default is the running
  // program (/proc/self/exe). Re-derives ExePath and ExeName at once and on every Acquire.
  void SetExecutablePath(std::string Path);
  // The installer tool; empty means ExePath + "msiexec".
  std::string InstallerPath;
  // Replaces the real administrator check when set.
  std::function<bool()> AdminCheck;
  // What the installer tool wrote to its standard error during the last RunInstall (why it
  // failed, for a message to the user).
  std::string InstallerOutput;

  // The installer tool RunInstall starts.
  std::string EffectiveInstallerPath() const;
  // The description as it would be written now.
  TSetupDescription Description() const;

  ~TzelSetup() override;

 protected:
  TzelSetup();
  friend class TzelSingleton;

 private:
  void ReadExecutable();
  void Step(int32_t Start, int32_t Completed, int32_t Error, const std::string& Text,
            const std::function<bool()>& Body);
  void SaveSetupSettings();
  // Creates the temporary setup folder where missing; false when it or the vendor folder above it
  // is not a folder only this user can change.
  bool EnsureTempSetupFolder() const;
  bool CopyApplication();
  bool ExtractSetupFiles();
  bool ExecuteInstaller();
  bool CleanUp();

  TFolderResolver Resolver;
  std::string ExecutablePath;  // empty: /proc/self/exe
};

// setup.xml: the settings file's layout with root "setup" and the seven elements of
// TSetupDescription; booleans as "True" / "False".
std::string SetupXmlText(const TSetupDescription& Description);

// What setup.xml holds; an element that is missing is nullopt. An element is the first child of
// the root with exactly that name; its value is the text of its only child when that child is a
// text node, otherwise empty.
struct TSetupXmlValues {
  std::optional<std::string> Vendor, ApplicationName, ExeName, Version, InstallPath;
  std::optional<bool> CreateMenuShortcut, CreateDesktopShortcut;
};
// Throws TSetupError on XML that is not well-formed or a boolean that is neither "True" nor
// "False" (any case) nor a decimal number (anything but 0 is true).
TSetupXmlValues ParseSetupXml(const std::string& Text);

}  // namespace orvista
