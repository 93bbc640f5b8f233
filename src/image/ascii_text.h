// ASCII-only text helpers shared by every layer: names of devices, pins and settings keys are
// compared with only the letters a..z folded, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace orvista {

// Upper-cases ASCII a..z only; every other byte (UTF-8 included) stays as it is.
inline std::string AsciiUpper(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace orvista
