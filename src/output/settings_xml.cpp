#include "output/settings_xml.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <pugixml.hpp>

#include "image/ascii_text.h"

namespace orvista {
namespace {

constexpr const char* kRootName = "Orvista";
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kIndent = "  ";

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

std::string ElementText(const pugi::xml_node& element) {
  const pugi::xml_node child = element.first_child();
  if (!child || child.next_sibling() || child.type() != pugi::node_pcdata) return {};
  return child.value();
}

void LoadXmlDocument(const std::string& content, pugi::xml_document& doc) {
  // Comments, processing instructions and blank text become nodes, so that an element holding
  // one of them next to its text has several children, as in a full XML DOM.
  // Fragment mode keeps text outside the root as nodes, so that CheckDocumentLevel can refuse it
  // instead of the parser dropping it silently.
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                           pugi::parse_ws_pcdata | pugi::parse_declaration | pugi::parse_fragment;
  const pugi::xml_parse_result parsed = doc.load_buffer(content.data(), content.size(), options);
  if (!parsed) {
    throw TSettingsError(std::string("not well-formed XML (") + parsed.description() + " at byte " +
                         std::to_string(parsed.offset) + ")");
  }
  CheckDocumentLevel(doc);
}

TOrvistaSettings ReadSettingsXml(std::istream& stream) {
  const std::string content{std::istreambuf_iterator<char>(stream),
                            std::istreambuf_iterator<char>()};
  if (stream.bad()) throw TSettingsError("read error");
  pugi::xml_document doc;
  LoadXmlDocument(content, doc);

  // Reading starts from an empty record, not from the defaults.
  TOrvistaSettings s;
  const pugi::xml_node root = doc.document_element();
  for (const pugi::xml_node& node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    const std::string name = AsciiUpper(node.name());
    for (const TSettingKey& key : SettingKeys()) {
      if (name == AsciiUpper(key.Element)) {
        SetSettingFromText(key, s, ElementText(node));
        break;
      }
    }
  }
  return s;
}

void WriteFlatXml(std::ostream& stream, const char* rootName,
                  const std::vector<std::pair<std::string, std::string>>& elements) {
  // The line breaks and the indentation are text nodes of their own and the document is saved
  // raw, so the bytes are exactly the layout, whatever the values hold.
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  AddLineBreak(doc, kLineBreak);
  pugi::xml_node root = doc.append_child(rootName);
  for (const auto& [name, value] : elements) AddElement(root, name.c_str(), value);
  AddLineBreak(root, kLineBreak);
  AddLineBreak(doc, kLineBreak);
  doc.save(stream, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
}

void WriteSettingsXml(std::ostream& stream, const TOrvistaSettings& settings) {
  std::vector<std::pair<std::string, std::string>> elements;
  for (const TSettingKey& key : SettingKeys())
    elements.emplace_back(key.Element, SettingText(key, settings));
  WriteFlatXml(stream, kRootName, elements);
}

}  // namespace orvista
