// The installer tool's command line.
//   msiexec /I "package" TARGETDIR="folder" DOMENUSHORTCUT=0|1 DODESKTOPSHORTCUT=0|1 ALLUSERS=1
//   msiexec /X "package"
// Values may come with or without surrounding double quotes. Returns the exit code: 0 on success;
// otherwise a message on stderr and 1 (failed, nothing changed) or 2 (bad arguments). An uninstall
// prints one line per file, entry and folder it removed or put back on stdout.
//
// Threads: the main thread of the tool's process (it reads the process's environment).
#pragma once

#include <string>
#include <vector>

namespace orvista::installer {

// Arguments: argv[1..].
int RunMsiexec(const std::vector<std::string>& Arguments);

}  // namespace orvista::installer
