/*
 * Stores the installed files and folders as XML, in order, each with a path and an optional
 * backup. Reading tells an absent record (nullopt) from a damaged one (exception). Writing fills a
 * temporary file beside the target and renames it over the old record, so a failed write leaves
 * the old one in place.
 */
#include "setup/installer/install_record.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <stdexcept>
#include <system_error>

namespace orvista::installer {

// The result points into Entries, so do not keep it across changes to them; among duplicate paths
// the first wins.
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
  // A file that could not be opened has failbit without eofbit and is reported here.
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + Path);
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size()))
    throw std::runtime_error("install record " + Path + " is damaged");
  const pugi::xml_node root = doc.child("install-record");
  if (!root) throw std::runtime_error("install record " + Path + " is damaged");
  TInstallRecord record;
  for (const pugi::xml_node& node : root.children()) {
    const std::string name = node.name();
    if (name != "file" && name != "folder") continue;
    // pugixml gives an empty string for a missing attribute, so an absent backup reads as empty
    // and an absent path is dropped by the next check.
    TRecordEntry e{name == "folder", node.attribute("path").value(),
                   node.attribute("backup").value()};
    if (e.Path.empty() || e.Path.front() != '/') continue;
    record.Entries.push_back(std::move(e));
  }
  return record;
}

void WriteInstallRecord(const std::string& Path, const TInstallRecord& Record) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("install-record");
  for (const TRecordEntry& e : Record.Entries) {
    pugi::xml_node node = root.append_child(e.Folder ? "folder" : "file");
    node.append_attribute("path").set_value(e.Path.c_str());
    if (!e.Backup.empty()) node.append_attribute("backup").set_value(e.Backup.c_str());
  }
  const std::string temporary = Path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    // Closing flushes the buffered rest, so a full disk shows up in the check below, before the
    // old record is replaced.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  std::error_code ec;
  std::filesystem::rename(temporary, Path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    throw std::runtime_error("cannot write " + Path);
  }
}

}  // namespace orvista::installer
