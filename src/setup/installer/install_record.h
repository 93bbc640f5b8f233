// What an install wrote, kept in the setup data folder (install-record.xml) so that an uninstall
// removes exactly that and an update knows which files are its own. Entries are in creation
// order: folders before what they hold.
//
//   <install-record>
//     <folder path="/home/u/.local/opt/zelnora"/>
//     <file path="/home/u/.local/opt/zelnora/Orvista/Orvista"/>
//     <file path="/home/u/Desktop/x" backup="/home/u/.local/share/zelnora/Orvista/backup/1"/>
//   </install-record>
//
// A file with a backup replaced one that was there before the first install; uninstalling puts
// the backup back.
//
// Threads: any thread; no shared state.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvista::installer {

struct TRecordEntry {
  bool Folder = false;
  std::string Path;
  std::string Backup;  // files only; empty for none
};

struct TInstallRecord {
  std::vector<TRecordEntry> Entries;
  const TRecordEntry* Find(const std::string& Path) const;
};

// nullopt when the file does not exist; throws std::runtime_error when it cannot be read or parsed.
std::optional<TInstallRecord> ReadInstallRecord(const std::string& Path);
// Writes a new file beside Path and renames it over Path; throws std::runtime_error on failure.
void WriteInstallRecord(const std::string& Path, const TInstallRecord& Record);

}  // namespace orvista::installer
