/*
 * Repeats an installation from its own record, with no questions asked. UpdateInstallation takes
 * the folder and shortcut choices from setup.xml, puts them into the engine, runs it and returns
 * what went wrong as text. The engine must have been through PrepareSetupEngine first, because the
 * record's location is asked of it. IsInstalledFolder stands apart and compares two folders after
 * resolving both.
 */
#include "app/installation_update.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "folders/folder_resolver.h"
#include "product_info.h"
#include "setup/zel_setup.h"

namespace orvista {

void PrepareSetupEngine(TzelSetup& setup, const TFolderResolver& folders) {
  setup.SetFolderResolver(folders);
  setup.SetExecutablePath(folders.ExecutablePath());
  setup.Vendor = product::kMaker;
  setup.ApplicationName = product::kName;
  // The names are joined on without a separator, so ExePath has to be set and end in '/' by now.
  for (const char* file : {"EULA.html", "ReleaseNotes.txt", "Orvista.msi"})
    setup.AddSetupFile(setup.ExePath + file);
}

namespace {

// An absolute folder resolved (links, "." and "..") as far as it exists, with a trailing '/';
// empty for an empty or relative one.
std::string ResolvedFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return {};
  std::error_code ec;
  std::string resolved = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec || resolved.empty()) resolved = folder;
  if (resolved.back() != '/') resolved += '/';
  return resolved;
}

}  // namespace

bool IsInstalledFolder(const std::string& InstallFolder, const std::string& ProgramFolder) {
  const std::string installed = ResolvedFolder(InstallFolder);
  // Unusable folders resolve to an empty string, so without the first test two of them would count
  // as a match.
  return !installed.empty() && installed == ResolvedFolder(ProgramFolder);
}

TInstallationUpdate UpdateInstallation(TzelSetup& setup) {
  TInstallationUpdate result;
  const std::string record = setup.SetupDataPath() + "/setup.xml";
  std::ifstream in(record, std::ios::binary);
  // With an empty data folder, record would be "/setup.xml", so the folder is tested as well as
  // the stream.
  if (setup.SetupDataPath().empty() || !in) {
    result.Error = "not installed: there is no " + record;
    return result;
  }
  TSetupXmlValues values;
  try {
    values = ParseSetupXml(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  } catch (const TSetupError& e) {
    result.Error = record + " cannot be read: " + e.what();
    return result;
  }
  if (!values.InstallPath || values.InstallPath->empty()) {
    result.Error = record + " names no install folder";
    return result;
  }

  setup.InstallPath = *values.InstallPath;
  setup.CreateMenuShortcut = values.CreateMenuShortcut.value_or(false);
  setup.CreateDesktopShortcut = values.CreateDesktopShortcut.value_or(false);
  std::string failed;
  const TzelSetup::TStepEvent onError = setup.OnStepError;
  // This handler refers to the local variable failed, so the caller's handler has to be back in
  // place before the function returns.
  setup.OnStepError = [&failed](TzelSetup&, const std::string& step, int32_t) {
    failed += (failed.empty() ? "" : "; ") + step;
  };
  try {
    setup.RunInstall();
  } catch (const std::exception& e) {
    // The exception's text replaces any step names gathered so far.
    failed = e.what();
  }
  setup.OnStepError = onError;
  if (!failed.empty()) {
    result.Error = "the installation failed: " + failed;
    if (!setup.InstallerOutput.empty()) result.Error += "\n" + setup.InstallerOutput;
    return result;
  }

  std::string folder = setup.ExpandPathMacros(setup.InstallPath);
  if (folder.empty() || folder.back() != '/') folder += '/';
  result.ProgramPath = folder + setup.ExeName;
  result.Done = true;
  return result;
}

}  // namespace orvista
