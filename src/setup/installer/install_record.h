// What an install wrote, kept in the setup data folder (install-record.xml) so that an uninstall
// removes exactly that and an update knows which files are its own. Entries are in creation
// order: folders before what they hold.
//
//   <install-record run="5f0c...">
//     <base path="/home/u/.local/opt/zelnora/Orvista"/>
//     <folder path="/home/u/.local/opt/zelnora"/>
//     <file path="/home/u/.local/opt/zelnora/Orvista/Orvista"/>
//     <file path="/home/u/Desktop/x" backup="/home/u/.local/share/zelnora/Orvista/backup/1"/>
//   </install-record>
//
// A file with a backup replaced one that was there before the first install; uninstalling puts
// the backup back.
//
// The bases are the folders that may be reached through links (safe_files.h); a record written
// before they were kept has none, and LegacyBases stands in. The run names the install run that
// wrote the record, so that the run's journal (install_journal.h) can tell whether it got that far.
//
// Threads: any thread; no shared state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup/installer/safe_files.h"

namespace orvista::installer {

struct TRecordEntry {
  bool Folder = false;
  std::string Path;
  std::string Backup;  // files only; empty for none
};

struct TInstallRecord {
  std::string RunId;
  std::vector<std::string> Bases;
  std::vector<TRecordEntry> Entries;
  const TRecordEntry* Find(const std::string& Path) const;
};

// nullopt when the file does not exist; throws std::runtime_error when it cannot be read or parsed.
std::optional<TInstallRecord> ReadInstallRecord(const std::string& Path);
std::string InstallRecordText(const TInstallRecord& Record);
// Writes the record to Path + ".new" (a leftover of that name is removed first; BeforeTemporary
// hears the name before the file is made) and renames it over Path. Throws TFileSystemError, after
// removing the new file.
void WriteInstallRecord(const TPlaces& Places, const std::string& Path,
                        const TInstallRecord& Record,
                        const std::function<void(const std::string&)>& BeforeTemporary = {});

// For a record without bases: for every recorded file, the nearest folder above it that the
// install did not create (a folder it created cannot rightly have become a link).
std::vector<std::string> LegacyBases(const TInstallRecord& Record);

}  // namespace orvista::installer
