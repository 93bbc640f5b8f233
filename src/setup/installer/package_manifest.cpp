/*
 * Converts a TPackage to its XML text and back. PackageText writes what it is given without
 * checking it; the checks are in ParsePackage, which throws TPackageError, so code that installs
 * from a parsed package can join its names to folders. Both directions share the kSources table
 * for the source names, and carried file contents travel as base64 inside their element.
 */
#include "setup/installer/package_manifest.h"

#include <QByteArray>
#include <pugixml.hpp>
#include <sstream>

namespace orvista::installer {
namespace {

struct TSourceName {
  TFileSource Source;
  const char* Name;
};
// A new TFileSource value needs a row here. Without one, SourceName writes an empty name, which
// ParseSource then refuses when the package is read.
constexpr TSourceName kSources[] = {{TFileSource::Program, "program"},
                                    {TFileSource::Installer, "installer"},
                                    {TFileSource::Package, "package"},
                                    {TFileSource::Beside, "beside"},
                                    {TFileSource::Carried, "carried"}};

const char* SourceName(TFileSource source) {
  for (const TSourceName& s : kSources)
    if (s.Source == source) return s.Name;
  return "";
}

TFileSource ParseSource(const std::string& name) {
  for (const TSourceName& s : kSources)
    if (name == s.Name) return s.Source;
  throw TPackageError("unknown file source \"" + name + "\"");
}

}  // namespace

// Accepts a path only if each part between slashes is a real name, so that joining it to a folder
// cannot lead out of that folder as far as the text goes; links on disk are not considered.
bool IsSafeRelativePath(const std::string& Target) {
  if (Target.empty() || Target.front() == '/') return false;
  // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would
  // otherwise be negative and count as control characters.
  for (char c : Target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  size_t start = 0;
  // The <= catches a trailing slash. For "a/" the first part ends at 1 and start becomes 2, the
  // size of the text; one more round sees an empty part and refuses it. For "ab" start becomes 3
  // and the loop ends.
  while (start <= Target.size()) {
    size_t end = Target.find('/', start);
    if (end == std::string::npos) end = Target.size();
    const std::string part = Target.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

TPackage ParsePackage(const std::string& Text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(Text.data(), Text.size());
  if (!parsed) throw TPackageError(std::string("not a package: ") + parsed.description());
  const pugi::xml_node root = doc.child("package");
  if (!root) throw TPackageError("not a package: no <package> element");
  TPackage p;
  p.Vendor = root.attribute("vendor").value();
  p.Application = root.attribute("application").value();
  p.Version = root.attribute("version").value();
  // pugixml returns an empty string for a missing attribute, so absent names fail here as well.
  // Both become single folder names and parts of the shortcut's file name, hence no '/'. The
  // version is not checked.
  if (!IsSafeRelativePath(p.Vendor) || !IsSafeRelativePath(p.Application) ||
      p.Vendor.find('/') != std::string::npos || p.Application.find('/') != std::string::npos)
    throw TPackageError("package without a usable vendor and application name");
  for (const pugi::xml_node& node : root.children("file")) {
    TPackageFile f;
    f.Source = ParseSource(node.attribute("source").value());
    f.Name = node.attribute("name").value();
    f.Target = node.attribute("target").value();
    f.Executable = node.attribute("executable").as_bool();
    if (f.Source == TFileSource::Carried) {
      // Qt skips invalid characters by default; the flag turns them into an error, so a damaged
      // file is refused, not installed. Since whitespace would count as invalid too, line breaks
      // around the text are trimmed first.
      const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
          QByteArray(node.child_value()).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) throw TPackageError("carried file " + f.Target + " is not valid base64");
      f.Data = decoded.decoded.toStdString();
    }
    // The name is looked up directly in the package's own folder, so it may not contain a path.
    if (f.Source == TFileSource::Beside &&
        (f.Name.empty() || f.Name.find('/') != std::string::npos))
      throw TPackageError("file beside the package without a plain name");
    // The program entry is exempt because its target is not used; Install checks the name from
    // setup.xml instead.
    if (f.Source != TFileSource::Program && !IsSafeRelativePath(f.Target))
      throw TPackageError("unsafe target \"" + f.Target + "\"");
    p.Files.push_back(std::move(f));
  }
  // Without this element SetupDescriptionName keeps the value it was constructed with; an element
  // with an unusable name is an error.
  if (const pugi::xml_node setup = root.child("setup-description")) {
    p.SetupDescriptionName = setup.attribute("name").value();
    if (p.SetupDescriptionName.empty() || p.SetupDescriptionName.find('/') != std::string::npos)
      throw TPackageError("setup description without a plain name");
  }
  if (const pugi::xml_node shortcut = root.child("shortcut")) {
    p.ShortcutName = shortcut.attribute("name").value();
    p.ShortcutComment = shortcut.attribute("comment").value();
    p.ShortcutIcon = shortcut.attribute("icon").value();
    p.ShortcutCategories = shortcut.attribute("categories").value();
    // An icon is optional, but one that is named has to follow the rules for targets, against
    // which Install compares it.
    if (!p.ShortcutIcon.empty() && !IsSafeRelativePath(p.ShortcutIcon))
      throw TPackageError("unsafe shortcut icon \"" + p.ShortcutIcon + "\"");
  }
  return p;
}

// Empty names and targets and a false executable flag are left out, since ParsePackage reads a
// missing attribute as empty or false.
std::string PackageText(const TPackage& Package) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("package");
  root.append_attribute("vendor").set_value(Package.Vendor.c_str());
  root.append_attribute("application").set_value(Package.Application.c_str());
  root.append_attribute("version").set_value(Package.Version.c_str());
  for (const TPackageFile& f : Package.Files) {
    pugi::xml_node node = root.append_child("file");
    node.append_attribute("source").set_value(SourceName(f.Source));
    if (!f.Name.empty()) node.append_attribute("name").set_value(f.Name.c_str());
    if (!f.Target.empty()) node.append_attribute("target").set_value(f.Target.c_str());
    if (f.Executable) node.append_attribute("executable").set_value("1");
    // Contents may hold bytes that XML text cannot, such as zeros, so they are encoded. The other
    // sources name where the bytes come from, and their Data is not written.
    if (f.Source == TFileSource::Carried) {
      const QByteArray encoded =
          QByteArray(f.Data.data(), static_cast<qsizetype>(f.Data.size())).toBase64();
      node.append_child(pugi::node_pcdata).set_value(encoded.constData());
    }
  }
  root.append_child("setup-description")
      .append_attribute("name")
      .set_value(Package.SetupDescriptionName.c_str());
  // The name decides whether there is a shortcut element: with an empty one, the comment, icon and
  // categories are dropped too.
  if (!Package.ShortcutName.empty()) {
    pugi::xml_node shortcut = root.append_child("shortcut");
    shortcut.append_attribute("name").set_value(Package.ShortcutName.c_str());
    shortcut.append_attribute("comment").set_value(Package.ShortcutComment.c_str());
    shortcut.append_attribute("icon").set_value(Package.ShortcutIcon.c_str());
    shortcut.append_attribute("categories").set_value(Package.ShortcutCategories.c_str());
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

}  // namespace orvista::installer
