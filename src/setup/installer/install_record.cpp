/*
 * Turns the record of an install into XML and back, swaps a new record in for the old one, and
 * derives base folders for records that list none. ReadInstallRecord and InstallRecordText must
 * agree on element and attribute names; an empty run id or backup is left out on writing and comes
 * back as an empty string. WriteInstallRecord fills a file beside the record and renames it into
 * place, so the record's name does not lead to half-written text.
 */
#include "setup/installer/install_record.h"

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace orvista::installer {

// Compares paths as exact text. The pointer leads into Entries and is good only until that vector
// changes.
const TRecordEntry* TInstallRecord::Find(const std::string& Path) const {
  for (const TRecordEntry& e : Entries)
    if (e.Path == Path) return &e;
  return nullptr;
}

std::optional<TInstallRecord> ReadInstallRecord(const std::string& Path) {
  std::error_code ec;
  if (!std::filesystem::exists(Path, ec)) return std::nullopt;
  std::ifstream in(Path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A failed open also ends up here: it leaves the text empty and the stream failed without
  // reaching the end of file.
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + Path);
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size()))
    throw std::runtime_error("install record " + Path + " is damaged");
  const pugi::xml_node root = doc.child("install-record");
  if (!root) throw std::runtime_error("install record " + Path + " is damaged");
  TInstallRecord record;
  // pugixml gives an empty string for a missing attribute, so a record without a run id still
  // loads.
  record.RunId = root.attribute("run").value();
  for (const pugi::xml_node& node : root.children()) {
    const std::string name = node.name();
    if (name == "base") {
      const std::string base = node.attribute("path").value();
      if (!base.empty() && base.front() == '/') record.Bases.push_back(base);
      continue;
    }
    if (name != "file" && name != "folder") continue;
    TRecordEntry e{name == "folder", node.attribute("path").value(),
                   node.attribute("backup").value()};
    // An entry without an absolute path is passed over; the rest of the record is still used.
    if (e.Path.empty() || e.Path.front() != '/') continue;
    record.Entries.push_back(std::move(e));
  }
  return record;
}

std::string InstallRecordText(const TInstallRecord& Record) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("install-record");
  if (!Record.RunId.empty()) root.append_attribute("run").set_value(Record.RunId.c_str());
  for (const std::string& base : Record.Bases)
    root.append_child("base").append_attribute("path").set_value(base.c_str());
  for (const TRecordEntry& e : Record.Entries) {
    pugi::xml_node node = root.append_child(e.Folder ? "folder" : "file");
    node.append_attribute("path").set_value(e.Path.c_str());
    if (!e.Backup.empty()) node.append_attribute("backup").set_value(e.Backup.c_str());
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

void WriteInstallRecord(const TPlaces& Places, const std::string& Path,
                        const TInstallRecord& Record,
                        const std::function<void(const std::string&)>& BeforeTemporary) {
  const std::string text = InstallRecordText(Record);
  const TPlace temporary = Places.Open(Path + ".new");
  // The caller hears the name before anything happens to the file, so that Commit can journal it
  // first.
  if (BeforeTemporary) BeforeTemporary(temporary.Path);
  RemoveFileAt(temporary);
  CreateFileAt(temporary, text, 0644);
  const TPlace place = Places.Open(Path);
  if (::renameat(temporary.Parent.Fd(), temporary.Name.c_str(), place.Parent.Fd(),
                 place.Name.c_str()) != 0) {
    // Saved first, since the removal may change errno.
    const int error = errno;
    RemoveFileAt(temporary);
    Fail("cannot replace", Path, error);
  }
  SyncFolder(place.Parent);
}

std::vector<std::string> LegacyBases(const TInstallRecord& Record) {
  std::vector<std::string> bases;
  for (const TRecordEntry& e : Record.Entries) {
    if (e.Folder) continue;
    std::string folder = std::filesystem::path(e.Path).parent_path().string();
    // Climbs while the folder is one the record lists. With /opt/a and /opt/a/b recorded, the file
    // /opt/a/b/x leads from /opt/a/b through /opt/a to /opt, which is not recorded and becomes the
    // base. The size test ends the climb at "/".
    while (folder.size() > 1) {
      const TRecordEntry* found = Record.Find(folder);
      if (found == nullptr || !found->Folder) break;
      folder = std::filesystem::path(folder).parent_path().string();
    }
    if (std::find(bases.begin(), bases.end(), folder) == bases.end()) bases.push_back(folder);
  }
  return bases;
}

}  // namespace orvista::installer
