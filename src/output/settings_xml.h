// The XML form of TOrvistaSettings.
//
// Written layout (UTF-8, no encoding declaration, every line ends with CR LF):
//   <?xml version="1.0"?>
//   <Orvista>
//     <CapturePath>...</CapturePath>            and so on: the ten elements, two-space indent,
//     <CaptureFormat>JPG</CaptureFormat>        an empty value as <Name></Name>,
//     ...                                       &, < and > as &amp; &lt; &gt;
//   </Orvista>
// Element names and values: CapturePath, CaptureFormat ("BMP", "PNG", "JPG"; empty for any
// other number), StillImagePrefix, MotionFolderPrefix, SnapshotInterval (hundredths of a
// second, rounded half to even), cptxt_ObjectName, cptxt_ScopeName, cptxt_KAMName,
// cptxt_AquisitionMethod, cptxt_Author.
//
// Reading is tolerant: the root may have any name, element names are compared without regard to
// ASCII case, unknown nodes are skipped, the later of two equal elements wins, and a missing
// element leaves its field empty (CaptureFormat BMP, SnapshotInterval 0) rather than defaulted.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "output/orvista_settings.h"

namespace pugi {
class xml_node;
}

namespace orvista {

// Parses the document. Throws TSettingsError when it is not well-formed XML or when
// SnapshotInterval is not a decimal integer (an empty value included).
TOrvistaSettings ReadSettingsXml(std::istream& stream);

// Writes the document in the layout above.
void WriteSettingsXml(std::ostream& stream, const TOrvistaSettings& settings);

// "BMP" 0, "PNG" 1, "JPG" 2 after ASCII upper-casing and trimming characters up to code 32;
// anything else 0.
int32_t ParseCaptureFormat(std::string_view text);

// The text of the element's only child when that child is a text node; otherwise empty (no
// child, several children, a child element, a comment, a CDATA section).
std::string ElementText(const pugi::xml_node& element);

}  // namespace orvista
