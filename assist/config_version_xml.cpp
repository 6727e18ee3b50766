#include "assist/config_version_xml.h"

#include <cstring>
#include <exception>

#include <rapidxml/rapidxml.hpp>

#include "common/string_conversion.h"
#include "common/xml_nesting.h"

namespace LM::assist {
namespace {

using Node = rapidxml::xml_node<char>;

const Node* Child(const Node* parent, const char* name) {
  return parent->first_node(name, std::strlen(name));
}

std::wstring TextOf(const Node* node) {
  return UTF8ToUnicode(std::string(node->value(), node->value_size()));
}

}  // namespace

ConfigVersionXml ParseConfigVersionXml(const std::wstring& text, ConfigVersionData* data) {
  std::string utf8 = UnicodeToUTF8(text);
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  if (utf8.size() > kMaxConfigVersionBytes) return ConfigVersionXml::kTooLarge;
  if (!XmlNestingWithin(utf8, kMaxConfigVersionDepth)) return ConfigVersionXml::kTooDeep;

  std::vector<char> buffer(utf8.begin(), utf8.end());
  buffer.push_back('\0');
  rapidxml::xml_document<char> document;
  try {
    document.parse<rapidxml::parse_default>(buffer.data());
  } catch (const std::exception&) {
    return ConfigVersionXml::kNotXml;
  }
  const Node* main = Child(&document, "Main");
  if (main == nullptr) return ConfigVersionXml::kNoMain;

  ConfigVersionData parsed;
  if (const Node* cfgver = Child(main, "Cfgver")) {
    parsed.has_cfgver = true;
    parsed.cfgver = TextOf(cfgver);
  }
  // Every element from the first "Ver" on is an entry, whatever its name.
  for (const Node* entry = Child(main, "Ver"); entry != nullptr; entry = entry->next_sibling()) {
    if (entry->type() != rapidxml::node_element) continue;
    if (parsed.versions.size() == kMaxConfigVersionEntries) return ConfigVersionXml::kTooManyEntries;
    const Node* version = Child(entry, "version");
    parsed.versions.push_back(version ? TextOf(version) : std::wstring());
  }
  *data = std::move(parsed);
  return ConfigVersionXml::kOk;
}

const char* ConfigVersionXmlName(ConfigVersionXml result) {
  switch (result) {
    case ConfigVersionXml::kOk:
      return "ok";
    case ConfigVersionXml::kTooLarge:
      return "larger than 4 MiB";
    case ConfigVersionXml::kTooDeep:
      return "nested too deeply";
    case ConfigVersionXml::kNotXml:
      return "not well-formed XML";
    case ConfigVersionXml::kNoMain:
      return "no root element Main";
    case ConfigVersionXml::kTooManyEntries:
      return "more than 4096 entries";
  }
  return "unknown";
}

}  // namespace LM::assist
