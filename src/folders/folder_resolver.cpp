/*
 * Derives the user's folders from a snapshot of environment variables and the executable's path,
 * taken once and then only read. The desktop and documents lookups go through the user-dirs file,
 * which is read again on each call, and fall back to a folder under the home. Empty text means
 * "unknown" at each stage and passes through the joins, so a missing home gives an empty result
 * instead of a path at the root.
 */
#include "folders/folder_resolver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

extern char** environ;

namespace orvista {
namespace {

// Removes trailing separators, keeping a lone "/".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An empty folder stays empty: with no home, "Documents" must not turn into "/Documents".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Parses one line of user-dirs.dirs: XDG_<KEY>="$HOME/path" or XDG_<KEY>="/absolute/path".
// Returns true and sets value (with $HOME expanded) when the line defines key.
bool ParseUserDirLine(const std::string& line, const std::string& key, const std::string& home,
                      std::string& value) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return false;
  // After the key only blanks and "=" may follow, so a longer name that merely starts with the key
  // is refused here.
  i = line.find_first_not_of(" \t", i + key.size());
  if (i == std::string::npos || line[i] != '=') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line[i] != '"') return false;
  ++i;
  std::string result;
  if (line.compare(i, 5, "$HOME") == 0) {
    i += 5;
    if (i < line.size() && line[i] != '/' && line[i] != '"') return false;  // $HOMEX is no home
    if (home.empty()) return false;
    result = home;
  } else if (i >= line.size() || line[i] != '/') {
    return false;  // only absolute paths or paths under $HOME are allowed
  }
  // Stops at the first unescaped quote and ignores the rest of the line; an escaped quote is added
  // to the path without ending it.
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;  // a backslash escapes the next character
    result += line[i];
  }
  if (i >= line.size()) return false;  // unterminated quote
  // Written only on success, so a malformed line cannot disturb the caller's value. "$HOME/" comes
  // out as the home folder itself.
  value = WithoutTrailingSeparator(result);
  return true;
}

}  // namespace

TFolderResolver::TFolderResolver(TFolderEnvironment environment)
    : Environment(std::move(environment)) {}

TFolderResolver TFolderResolver::ForCurrentProcess() {
  TFolderEnvironment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    // Split at the first "=", since a value may contain more of them. For a repeated name emplace
    // keeps the first entry.
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env.Variables.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be read the path stays empty, and ExecutableFolder then returns empty text.
  if (!ec) env.ExecutablePath = exe.string();
  return TFolderResolver(std::move(env));
}

std::string TFolderResolver::Variable(const std::string& name) const {
  const auto it = Environment.Variables.find(name);
  return it == Environment.Variables.end() ? std::string() : it->second;
}

std::string TFolderResolver::AbsoluteVariable(const std::string& name) const {
  const std::string value = Variable(name);
  // The XDG conventions ignore relative paths: they would depend on the working folder.
  if (value.empty() || value.front() != '/') return {};
  return WithoutTrailingSeparator(value);
}

std::string TFolderResolver::Home() const { return AbsoluteVariable("HOME"); }

std::string TFolderResolver::UserDir(const std::string& key) const {
  std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
  if (config.empty()) config = Join(Home(), ".config");
  if (config.empty()) return {};
  // A file that cannot be opened makes the loop below end at once, so the result is empty and the
  // caller uses its default.
  std::ifstream file(Join(config, "user-dirs.dirs"));
  std::string line, value, found;
  while (std::getline(file, line)) {
    // Later definitions win, as when the file is sourced by a shell.
    if (ParseUserDirLine(line, key, Home(), value)) found = value;
  }
  return found;
}

std::string TFolderResolver::ApplicationData() const {
  const std::string data = AbsoluteVariable("XDG_DATA_HOME");
  return data.empty() ? Join(Home(), ".local/share") : data;
}

std::string TFolderResolver::Documents() const {
  const std::string dir = UserDir("XDG_DOCUMENTS_DIR");
  return dir.empty() ? Join(Home(), "Documents") : dir;
}

std::string TFolderResolver::Desktop() const {
  const std::string dir = UserDir("XDG_DESKTOP_DIR");
  return dir.empty() ? Join(Home(), "Desktop") : dir;
}

std::string TFolderResolver::ProgramFiles() const { return Join(Home(), ".local/opt"); }

std::string TFolderResolver::Programs() const { return Join(ApplicationData(), "applications"); }

std::string TFolderResolver::Temporary() const {
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    const std::string value = Variable(name);
    // The first non-empty variable wins and is taken as it stands, without the absolute-path test
    // the XDG variables get.
    if (!value.empty()) return WithoutTrailingSeparator(value);
  }
  return "/tmp";
}

std::string TFolderResolver::ExecutableFolder() const {
  const std::string& exe = Environment.ExecutablePath;
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  // For "/tool" the folder is the root; substr(0, 0) would give empty text, which means unknown.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace orvista
