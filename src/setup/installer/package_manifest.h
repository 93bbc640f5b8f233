// The installer package: an XML manifest that says which files an install writes into the target
// folder and where each comes from. Small files (the icon, the user manual) are carried inside the
// package in base64; the program, the licence and the release notes are taken from beside the
// package, where the setup engine puts them.
//
//   <package vendor="zelnora" application="Orvista" version="1.0.0.0">
//     <file source="program" executable="1"/>                  the program, under setup.xml's
//     ExeName <file source="installer" target="msiexec" executable="1"/>   this tool
//     (/proc/self/exe) <file source="package" target="Orvista.msi"/>             the package
//     itself, for uninstalling <file source="beside" name="EULA.html" target="EULA.html"/> <file
//     source="carried" target="docs/manual.html">base64</file> <setup-description
//     name="setup.xml"/>                     beside the package -> setup data <shortcut
//     name="Orvista" comment="..." icon="orvista.svg" categories="Science;Astronomy;"/>
//   </package>
//
// Targets are relative paths inside the target folder; absolute targets and ".." are refused.
//
// Threads: any thread; no shared state.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvista::installer {

struct TPackageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class TFileSource { Program, Installer, Package, Beside, Carried };

struct TPackageFile {
  TFileSource Source = TFileSource::Beside;
  std::string Name;    // Beside: the file's name beside the package
  std::string Target;  // relative to the target folder; empty for Program (the ExeName)
  std::string Data;    // Carried: the bytes
  bool Executable = false;
};

struct TPackage {
  std::string Vendor, Application, Version;
  std::vector<TPackageFile> Files;
  std::string SetupDescriptionName = "setup.xml";
  std::string ShortcutName, ShortcutComment, ShortcutIcon, ShortcutCategories;
};

// Throws TPackageError on a document that is not a valid package.
TPackage ParsePackage(const std::string& Text);
std::string PackageText(const TPackage& Package);

// Whether Target is a usable relative path: not empty, not absolute, no "." or ".." parts, no
// control characters.
bool IsSafeRelativePath(const std::string& Target);

}  // namespace orvista::installer
