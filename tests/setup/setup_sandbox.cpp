/*
 * Redirects the process environment into a temporary folder tree and restores it afterwards, with
 * small file helpers for the tests. The constructor saves the old variables before it sets new
 * ones; the destructor puts them back, and the tree is then deleted with the Dir member.
 */
#include "setup_sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvista::testing {
namespace fs = std::filesystem;

TSetupSandbox::TSetupSandbox() : Dir(QDir::tempPath() + QStringLiteral("/orvista-setup-XXXXXX")) {
  if (!Dir.isValid()) ADD_FAILURE() << "no temporary folder";
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR", "TEMP", "TMP"}) {
    const char* value = ::getenv(name);
    // nullopt marks a variable that was unset, which the destructor must unset again rather than
    // set to an empty string.
    Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  Root = Dir.path().toStdString();
  Home = Root + "/home dir";
  Data = Root + "/data";
  Temp = Root + "/tmp";
  Desktop = Home + "/Desktop";
  Programs = Data + "/applications";
  SetupData = Data + "/zelnora/Orvista";
  // Only these two folders are created. Data and Desktop stay absent, so tests can tell what an
  // install created.
  fs::create_directories(Home);
  fs::create_directories(Temp);
  ::setenv("HOME", Home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
  ::setenv("TMPDIR", Temp.c_str(), 1);
  ::unsetenv("TEMP");
  ::unsetenv("TMP");
}

TSetupSandbox::~TSetupSandbox() {
  for (const auto& [name, value] : Saved) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  // Whatever a test left read-only must still go.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Root, ec); it != fs::end(it); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  // A file that can't be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

bool Exists(const std::string& Path) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(Path, ec));
}

std::string ListTree(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder yields the end iterator through ec, and so an empty listing.
  for (auto it = fs::recursive_directory_iterator(Folder, ec); it != fs::end(it); it.increment(ec))
    names.push_back(fs::relative(it->path(), Folder).string() + (it->is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) text += n + "\n";
  return text;
}

}  // namespace orvista::testing
