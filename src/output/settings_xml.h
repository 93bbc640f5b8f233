// The XML form of TOrvistaSettings.
//
// Written layout (UTF-8, no encoding declaration, every line ends with CR LF):
//   <?xml version="1.0"?>
//   <Orvista>
//     <CapturePath>...</CapturePath>            and so on: the sixteen elements, two-space
//     <CaptureFormat>JPG</CaptureFormat>        indent, an empty value as <Name></Name>,
//     ...                                       &, < and > as &amp; &lt; &gt;
//   </Orvista>
// The elements, their order and how each value is written and read are the key table of
// settings_keys.h.
//
// Reading is tolerant: the root may have any name, element names are compared without regard to
// ASCII case, unknown nodes are skipped, the later of two equal elements wins, and a missing
// element of the first ten leaves its field empty (CaptureFormat BMP, SnapshotInterval 0) rather
// than defaulted; a missing recording key (a file written before they existed) takes its
// default: image sequence, no limits, empty SER texts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/orvista_settings.h"
#include "output/settings_keys.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace orvista {

// Parses the document. Throws TSettingsError when it is not well-formed XML or when
// SnapshotInterval is not a decimal integer (an empty value included).
TOrvistaSettings ReadSettingsXml(std::istream& stream);

// Writes the document in the layout above.
void WriteSettingsXml(std::ostream& stream, const TOrvistaSettings& settings);

// The layout above for any flat document: the declaration, the root element named rootName and
// one child element per (name, value), in order. setup.xml uses it too.
void WriteFlatXml(std::ostream& stream, const char* rootName,
                  const std::vector<std::pair<std::string, std::string>>& elements);

// Parses a whole document the way the settings reader does (comments, processing instructions
// and blank text kept as nodes; nothing but blanks allowed outside the one root element). Throws
// TSettingsError when it is not well-formed XML.
void LoadXmlDocument(const std::string& content, pugi::xml_document& doc);

// The text of the element's only child when that child is a text node; otherwise empty (no
// child, several children, a child element, a comment, a CDATA section).
std::string ElementText(const pugi::xml_node& element);

}  // namespace orvista
