// Build step: writes the installer package the program carries.
//   orvista_package_maker <out.msi> <vendor> <application> <version> <icon> <manual>
// The icon and the manual are carried inside the package; everything else comes from beside it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/installer/package_manifest.h"

namespace {

// Fills a TPackage from the command line and from two files read whole into memory, then writes
// the text that PackageText makes of it to the output path. The exit code is 2 for a wrong number
// of arguments, 1 when reading or writing fails and 0 otherwise.
bool ReadAll(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvista::installer;
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s out vendor application version icon manual\n", argv[0]);
    return 2;
  }
  TPackage p;
  p.Vendor = argv[2];
  p.Application = argv[3];
  p.Version = argv[4];
  TPackageFile icon{TFileSource::Carried, "", "orvista.svg", "", false};
  TPackageFile manual{TFileSource::Carried, "", "docs/manual.html", "", false};
  if (!ReadAll(argv[5], icon.Data) || !ReadAll(argv[6], manual.Data)) {
    std::fprintf(stderr, "package maker: cannot read the icon or the manual\n");
    return 1;
  }
  // Install writes the files in this order. The program has no target here because its name is
  // taken from setup.xml at install time.
  p.Files = {
      {TFileSource::Program, "", "", "", true},
      {TFileSource::Installer, "", "msiexec", "", true},
      {TFileSource::Package, "", p.Application + ".msi", "", false},
      {TFileSource::Beside, "EULA.html", "EULA.html", "", false},
      {TFileSource::Beside, "ReleaseNotes.txt", "ReleaseNotes.txt", "", false},
      icon,
      manual,
  };
  p.ShortcutName = p.Application;
  p.ShortcutComment = "Live imaging for amateur astronomers";
  // Must equal the icon's target above: Install finds the icon by comparing the two strings.
  p.ShortcutIcon = "orvista.svg";
  p.ShortcutCategories = "Science;Astronomy;";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << PackageText(p);
  out.close();
  // Tested after close, which flushes the buffer, so a write that fails only at the end is noticed
  // too.
  if (!out) {
    std::fprintf(stderr, "package maker: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
