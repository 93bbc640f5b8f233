// XDG desktop entries (.desktop files) for the menu and desktop shortcuts.
//
// Threads: any thread; no shared state.
#pragma once

#include <string>

namespace orvista::installer {

struct TDesktopEntry {
  std::string Name, Comment, Categories;
  std::string Program;  // absolute path of the program
  std::string Icon;     // absolute path of the icon; empty for none
};

// The file's text. The program path is quoted for the Exec key (every argument in double quotes,
// '"', '`', '$' and '\' escaped, '%' doubled) and then escaped as a string value, so paths with
// blanks, quotes or backslashes start the right file.
std::string DesktopEntryText(const TDesktopEntry& Entry);

// The argument quoted for the Exec key, before string-value escaping.
std::string QuoteExecArgument(const std::string& Argument);

}  // namespace orvista::installer
