/*
 * Turns the argument list into one Install or Uninstall call and the outcome into an exit code.
 * The arguments are checked before either operation starts, so a bad one returns 2 with no file
 * touched, while an exception from the operation returns 1. Warnings go to stderr and leave the
 * code at 0.
 */
#include "setup/installer/msiexec_command.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "folders/folder_resolver.h"
#include "setup/installer/installer.h"

namespace {

using orvista::installer::TInstallError;
using orvista::installer::TInstallOptions;

constexpr const char* kUsage =
    "usage: msiexec /I package TARGETDIR=folder [DOMENUSHORTCUT=0|1] [DODESKTOPSHORTCUT=0|1] "
    "[ALLUSERS=1]\n"
    "       msiexec /X package\n";

// Strips one pair at most. The size test keeps a lone quote from counting as both ends.
std::string Unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// Changes ASCII letters only, whatever the locale, so "/i" and "targetdir=" are accepted too.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// No value means neither 0 nor 1, which lets the caller refuse "yes" or an empty value instead of
// reading it as false.
std::optional<bool> Flag(const std::string& value) {
  if (value == "0") return false;
  if (value == "1") return true;
  return std::nullopt;
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "msiexec: %s\n", message.c_str());
  return code;
}

}  // namespace

namespace orvista::installer {

int RunMsiexec(const std::vector<std::string>& args) {
  if (args.size() < 2) return Fail(2, std::string("missing arguments\n") + kUsage);
  const std::string mode = Upper(args[0]);
  if (mode != "/I" && mode != "/X") return Fail(2, "unknown option " + args[0] + "\n" + kUsage);

  TInstallOptions options;
  options.Package = Unquoted(args[1]);
  if (options.Package.empty()) return Fail(2, "no package given");
  {
    std::error_code ec;
    // Install looks for the other files in the package's parent folder, so "a.msi" run from /tmp/x
    // becomes "/tmp/x/a.msi". On an error the path stays as given.
    const std::filesystem::path absolute = std::filesystem::absolute(options.Package, ec);
    if (!ec) options.Package = absolute.lexically_normal().string();
  }
  // Kept apart from the value: an empty TARGETDIR counts as given and is then refused by Install,
  // with code 1 instead of 2.
  bool haveTarget = false;
  for (size_t i = 2; i < args.size(); ++i) {
    // Splits at the first '=', so TARGETDIR=/opt/a=b keeps "/opt/a=b". A repeated property
    // overrides the earlier one.
    const size_t equals = args[i].find('=');
    if (equals == std::string::npos) return Fail(2, "unexpected argument " + args[i]);
    const std::string name = Upper(args[i].substr(0, equals));
    const std::string value = Unquoted(args[i].substr(equals + 1));
    if (name == "TARGETDIR") {
      options.TargetDir = value;
      haveTarget = true;
    } else if (name == "DOMENUSHORTCUT" || name == "DODESKTOPSHORTCUT") {
      const std::optional<bool> flag = Flag(value);
      if (!flag) return Fail(2, name + " must be 0 or 1");
      (name == "DOMENUSHORTCUT" ? options.MenuShortcut : options.DesktopShortcut) = *flag;
    } else if (name == "ALLUSERS") {
      // The install always goes to the folders of the current user, who is every user of a
      // user-level install; the value is accepted and has no further effect.
    } else {
      return Fail(2, "unknown property " + name);
    }
  }

  const orvista::TFolderResolver folders = orvista::TFolderResolver::ForCurrentProcess();
  try {
    if (mode == "/X") {
      // Shortcut flags are still accepted with /X but have no effect there.
      if (haveTarget) return Fail(2, "/X takes no TARGETDIR");
      const std::vector<std::string> warnings =
          orvista::installer::Uninstall(options.Package, folders, [](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            // Shows each line as it happens even when stdout is a pipe, which is otherwise usually
            // buffered in blocks.
            std::fflush(stdout);
          });
      for (const std::string& warning : warnings)
        std::fprintf(stderr, "msiexec: warning: %s\n", warning.c_str());
      return 0;
    }
    if (!haveTarget) return Fail(2, "/I needs TARGETDIR=folder");
    options.SelfPath = folders.ExecutablePath();
    for (const std::string& warning : orvista::installer::Install(options, folders))
      std::fprintf(stderr, "msiexec: warning: %s\n", warning.c_str());
    return 0;
  } catch (const TInstallError& e) {
    // This handler must stand before the general one, which would also catch TInstallError and
    // lose the operation's name.
    return Fail(1,
                std::string(mode == "/X" ? "uninstall failed: " : "install failed: ") + e.what());
  } catch (const std::exception& e) {
    return Fail(1, e.what());
  }
}

}  // namespace orvista::installer
