#include "output/settings_xml.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <pugixml.hpp>

#include "image/ascii_text.h"

namespace orvista {
namespace {

constexpr const char* kRootName = "Orvista";
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kIndent = "  ";

const char* CaptureFormatText(int32_t format) {
  switch (format) {
    case kCaptureFormatBMP:
      return "BMP";
    case kCaptureFormatPNG:
      return "PNG";
    case kCaptureFormatJPEG:
      return "JPG";
    default:
      return "";
  }
}

// The interval in hundredths of a second, rounded half to even. Values that do not fit the
// integer the reader accepts are clamped, so the file written can always be read back.
int32_t IntervalHundredths(float seconds) {
  const double hundredths = std::nearbyint(static_cast<double>(seconds) * 100.0);
  if (std::isnan(hundredths)) return 0;
  if (hundredths >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (hundredths <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(hundredths);
}

// A decimal integer with an optional sign, nothing else, within 32 bits.
bool ParseDecimalInteger(std::string_view text, int32_t& value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  return ec == std::errc() && ptr == end;
}


// Rejects what the parser lets through but XML forbids outside the root: no element or a second
// one, non-blank text, a declaration that is not the very first node.
void CheckDocumentLevel(const pugi::xml_document& doc) {
  int elements = 0;
  for (const pugi::xml_node& node : doc.children()) {
    switch (node.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_declaration:
        if (node != doc.first_child()) throw TSettingsError("misplaced XML declaration");
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        for (const char* p = node.value(); *p != '\0'; ++p)
          if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            throw TSettingsError("text outside the root element");
        break;
      default:
        break;
    }
  }
  if (elements == 0) throw TSettingsError("no root element");
  if (elements > 1) throw TSettingsError("more than one root element");
}

void AddLineBreak(pugi::xml_node parent, const char* text) {
  parent.append_child(pugi::node_pcdata).set_value(text);
}

void AddElement(pugi::xml_node root, const char* name, const std::string& value) {
  AddLineBreak(root, (std::string(kLineBreak) + kIndent).c_str());
  pugi::xml_node element = root.append_child(name);
  if (!value.empty()) element.append_child(pugi::node_pcdata).set_value(value.data(), value.size());
}

}  // namespace

int32_t ParseCaptureFormat(std::string_view text) {
  std::string s = AsciiUpper(text);
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t first = 0;
  while (first < s.size() && blank(s[first])) ++first;
  s.erase(0, first);
  if (s == "BMP") return kCaptureFormatBMP;
  if (s == "PNG") return kCaptureFormatPNG;
  if (s == "JPG") return kCaptureFormatJPEG;
  return kCaptureFormatBMP;
}

std::string ElementText(const pugi::xml_node& element) {
  const pugi::xml_node child = element.first_child();
  if (!child || child.next_sibling() || child.type() != pugi::node_pcdata) return {};
  return child.value();
}

TOrvistaSettings ReadSettingsXml(std::istream& stream) {
  const std::string content{std::istreambuf_iterator<char>(stream),
                            std::istreambuf_iterator<char>()};
  if (stream.bad()) throw TSettingsError("read error");

  // Comments, processing instructions and blank text become nodes, so that an element holding
  // one of them next to its text has several children, as in a full XML DOM.
  // Fragment mode keeps text outside the root as nodes, so that CheckDocumentLevel can refuse it
  // instead of the parser dropping it silently.
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                           pugi::parse_ws_pcdata | pugi::parse_declaration | pugi::parse_fragment;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(content.data(), content.size(), options);
  if (!parsed) {
    throw TSettingsError(std::string("not well-formed XML (") + parsed.description() + " at byte " +
                         std::to_string(parsed.offset) + ")");
  }
  CheckDocumentLevel(doc);

  // Reading starts from an empty record, not from the defaults.
  TOrvistaSettings s;
  const pugi::xml_node root = doc.document_element();
  for (const pugi::xml_node& node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    const std::string key = AsciiUpper(node.name());
    if (key == "CAPTUREPATH") {
      s.CapturePath = ElementText(node);
    } else if (key == "CAPTUREFORMAT") {
      s.CaptureFormat = ParseCaptureFormat(ElementText(node));
    } else if (key == "STILLIMAGEPREFIX") {
      s.StillImagePrefix = ElementText(node);
    } else if (key == "MOTIONFOLDERPREFIX") {
      s.MotionFolderPrefix = ElementText(node);
    } else if (key == "SNAPSHOTINTERVAL") {
      const std::string text = ElementText(node);
      int32_t hundredths = 0;
      if (!ParseDecimalInteger(text, hundredths))
        throw TSettingsError("SnapshotInterval \"" + text + "\" is not a decimal integer");
      s.SnapshotInterval = static_cast<float>(static_cast<double>(hundredths) / 100.0);
    } else if (key == "CPTXT_OBJECTNAME") {
      s.ObjectName = ElementText(node);
    } else if (key == "CPTXT_SCOPENAME") {
      s.ScopeName = ElementText(node);
    } else if (key == "CPTXT_KAMNAME") {
      s.KAMName = ElementText(node);
    } else if (key == "CPTXT_AQUISITIONMETHOD") {
      s.AquisitionMethod = ElementText(node);
    } else if (key == "CPTXT_AUTHOR") {
      s.Author = ElementText(node);
    }
  }
  return s;
}

void WriteSettingsXml(std::ostream& stream, const TOrvistaSettings& settings) {
  // The line breaks and the indentation are text nodes of their own and the document is saved
  // raw, so the bytes are exactly the layout, whatever the values hold.
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  AddLineBreak(doc, kLineBreak);
  pugi::xml_node root = doc.append_child(kRootName);
  AddElement(root, "CapturePath", settings.CapturePath);
  AddElement(root, "CaptureFormat", CaptureFormatText(settings.CaptureFormat));
  AddElement(root, "StillImagePrefix", settings.StillImagePrefix);
  AddElement(root, "MotionFolderPrefix", settings.MotionFolderPrefix);
  AddElement(root, "SnapshotInterval",
             std::to_string(IntervalHundredths(settings.SnapshotInterval)));
  AddElement(root, "cptxt_ObjectName", settings.ObjectName);
  AddElement(root, "cptxt_ScopeName", settings.ScopeName);
  AddElement(root, "cptxt_KAMName", settings.KAMName);
  AddElement(root, "cptxt_AquisitionMethod", settings.AquisitionMethod);
  AddElement(root, "cptxt_Author", settings.Author);
  AddLineBreak(root, kLineBreak);
  AddLineBreak(doc, kLineBreak);
  doc.save(stream, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
}

}  // namespace orvista
