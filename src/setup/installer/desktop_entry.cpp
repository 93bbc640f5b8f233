/*
 * Builds the entry's text key by key, leaving out optional keys that are empty. Values pass
 * through the string escaping, and the program path is quoted as an Exec argument before that.
 */
#include "setup/installer/desktop_entry.h"

namespace orvista::installer {
namespace {

// A string value: backslash and the control characters the format names are escaped.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string QuoteExecArgument(const std::string& Argument) {
  std::string out = "\"";
  for (char c : Argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A single '%' would start a field code such as %f in the Exec key.
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string DesktopEntryText(const TDesktopEntry& Entry) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.4\n";
  text += "Name=" + EscapeValue(Entry.Name) + "\n";
  if (!Entry.Comment.empty()) text += "Comment=" + EscapeValue(Entry.Comment) + "\n";
  // The order matters: quoting turns '$' into '\$', and the value escaping then doubles that
  // backslash, so the file holds '\\$'. A reader undoes the two layers in reverse.
  text += "Exec=" + EscapeValue(QuoteExecArgument(Entry.Program)) + "\n";
  if (!Entry.Icon.empty()) text += "Icon=" + EscapeValue(Entry.Icon) + "\n";
  text += "Terminal=false\n";
  if (!Entry.Categories.empty()) text += "Categories=" + EscapeValue(Entry.Categories) + "\n";
  return text;
}

}  // namespace orvista::installer
