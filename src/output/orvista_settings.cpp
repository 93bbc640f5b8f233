/*
 * Finds the settings file, moves the record between memory and disk, and decides what a session
 * starts with. LoadStartupSettings drives the rest: it derives the file name from the folder,
 * fills in the defaults, then either replaces the whole record with the file's content or moves an
 * unreadable file aside. LoadSettings and SaveSettings turn TFileError into TSettingsError, so
 * their callers handle one exception type for both file and content errors. Nothing is kept
 * between calls; the file name and the permission to save travel in TStartupSettings.
 */
#include "output/orvista_settings.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "folders/folder_resolver.h"
#include "output/file_io.h"
#include "output/settings_keys.h"
#include "output/settings_xml.h"
#include "product_info.h"

namespace orvista {
namespace {

// Far above any settings file this program writes; refuses to pull a huge file into memory.
constexpr size_t kMaxSettingsFileBytes = 1 << 20;

}  // namespace

TSerHeaderTexts SerHeaderTexts(const TOrvistaSettings& settings, const std::string& device) {
  const auto either = [](const std::string& own, const std::string& fallback) {
    return own.empty() ? fallback : own;
  };
  return {either(settings.SerObserver, settings.Author), either(settings.SerInstrument, device),
          either(settings.SerTelescope, settings.ScopeName)};
}

TOrvistaSettings DefaultSettings(const TFolderResolver& folders) {
  TOrvistaSettings s;
  // Defaults pass through the same parser as file text, so the table must hold them in file form:
  // "500" becomes 5.0 seconds. An Interval default that is no integer would throw here.
  for (const TSettingKey& key : SettingKeys())
    SetSettingFromText(key, s, key.DefaultIsDocumentsFolder ? folders.Documents() : key.Default);
  return s;
}

std::string SettingsFolder(const TFolderResolver& folders) {
  const std::string appData = folders.ApplicationData();
  if (!appData.empty()) {
    const std::string folder = JoinPath(JoinPath(appData, product::kMaker), product::kName);
    // With an error code, a path that cannot be queried counts as no folder instead of throwing,
    // and the executable's folder is used.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  return folders.ExecutableFolder();
}

std::string SettingsFilePath(const std::string& settingsFolder) {
  // Without a folder there is no file: joining would point at the root folder.
  if (settingsFolder.empty()) return {};
  return JoinPath(settingsFolder, kSettingsFileName);
}

TOrvistaSettings LoadSettings(const std::string& fileName) {
  std::string content;
  try {
    content = ReadWholeFile(fileName, kMaxSettingsFileBytes);
  } catch (const TFileError& e) {
    throw TSettingsError(std::string("Cannot load the settings: ") + e.what());
  }
  std::istringstream stream(content);
  try {
    return ReadSettingsXml(stream);
  } catch (const TSettingsError& e) {
    throw TSettingsError("Cannot load the settings from \"" + fileName + "\": " + e.what());
  }
}

void SaveSettings(const std::string& fileName, const TOrvistaSettings& settings) {
  if (fileName.empty()) throw TSettingsError("Cannot save the settings: no settings file.");
  // The XML is built completely in memory first, so the file is not touched until the content is
  // ready.
  std::ostringstream stream;
  WriteSettingsXml(stream, settings);
  try {
    WriteFileAtomically(fileName, stream.str());
  } catch (const TFileError& e) {
    throw TSettingsError(std::string("Cannot save the settings: ") + e.what());
  }
}

TStartupSettings LoadStartupSettings(const TFolderResolver& folders) {
  TStartupSettings result;
  result.FileName = SettingsFilePath(SettingsFolder(folders));
  // Set before the first return, so every outcome carries usable settings. A successful load
  // replaces this record whole and does not merge with it.
  result.Settings = DefaultSettings(folders);
  if (result.FileName.empty()) {
    result.Error = "The settings folder cannot be determined; the settings will not be saved.";
    return result;
  }
  // Set before the file is looked for, so a first run without one still writes it at close. Only a
  // failed move takes this back.
  result.SaveAtClose = true;
  // What saves of earlier runs left when they were killed half-way.
  RemoveAbandonedTemporaries(result.FileName);
  if (!PathEntryExists(result.FileName)) return result;
  try {
    result.Settings = LoadSettings(result.FileName);
    return result;
  } catch (const TSettingsError& e) {
    result.Error = e.what();
  }
  // Settings still holds the defaults here, because LoadSettings threw before its result could be
  // assigned.
  try {
    result.MovedTo = MoveAsideUnderFreeName(result.FileName, kUnreadableSettingsSuffix);
    result.Error += " The file was moved to \"" + result.MovedTo +
                    "\"; the default settings are used and saved on exit.";
  } catch (const TFileError& e) {
    result.SaveAtClose = false;
    result.Error += std::string(
                        " The file is left as it is and the settings of this session "
                        "will not be saved (") +
                    e.what() + ").";
  }
  return result;
}

}  // namespace orvista
