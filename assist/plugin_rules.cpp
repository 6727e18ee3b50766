/*
 * Parses the packed rule file into PluginRules. ReadDatLibBuffer unpacks the bytes to text, which
 * is bounded in size and nesting and then parsed with TinyXML. The rules are read from the first
 * SkinRes and from the Item children of the first Plugin element, both under the first PluginRule
 * element.
 */
#include "assist/plugin_rules.h"

#include <cstdlib>
#include <string>
#include <utility>

#include <tinyxml.h>

#include "common/dat_lib.h"
#include "common/string_conversion.h"
#include "common/xml_nesting.h"

namespace LM::assist {
namespace {

// A missing attribute reads as an empty string, never as null.
std::wstring Attribute(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value ? UTF8ToUnicode(std::string(value)) : std::wstring();
}

SkinItem ReadSkin(const TiXmlElement& element) {
  SkinItem skin;
  const char* zip_form = element.Attribute("IsSkinFormZip");
  // Only a number other than 0 turns the flag on: "1" does, while "0", "true" or a missing
  // attribute leave the skin installed as a folder.
  skin.IsSkinFormZip = zip_form != nullptr && std::atoi(zip_form) != 0;
  skin.FileName = Attribute(element, "FileName");
  skin.Url = Attribute(element, "Url");
  skin.Hash = Attribute(element, "ZipFileHash");
  skin.ZipFileName = Attribute(element, "ZipFileName");
  skin.Folders = PluginFolders(Attribute(element, "Path"));
  skin.VerifyFiles = SkinItem::ParseVerifyList(Attribute(element, "verifyFile"));
  return skin;
}

}  // namespace

RulesParse PluginRules::Parse(const void* bytes, std::size_t count, PluginRules& rules) {
  // rules is emptied first, so every refusal below leaves it empty.
  rules = PluginRules();
  if (count > kMaxBytes) return RulesParse::kTooLarge;
  const std::wstring text = bytes ? ReadDatLibBuffer(bytes, count) : std::wstring();
  if (text.empty()) return RulesParse::kNotPacked;
  std::string xml = UnicodeToUTF8(text);
  if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0) xml.erase(0, 3);
  if (!XmlNestingWithin(xml, kMaxNesting)) return RulesParse::kTooDeep;
  // TinyXML may step past the end inside a cut UTF-8 sequence; the zeros
  // keep that step inside the buffer.
  xml.append(8, '\0');
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc.Error()) return RulesParse::kNotXml;
  const TiXmlElement* root = doc.FirstChildElement("PluginRule");
  // A document without a PluginRule root is no error: it yields empty rules, which the caller sees
  // as nothing named.
  if (root == nullptr) return RulesParse::kOk;

  const TiXmlElement* list = root->FirstChildElement("Plugin");
  std::size_t items = 0;
  // Items are counted before any is read, so a list of kMaxItems plus one items is refused as a
  // whole rather than cut short.
  for (const TiXmlElement* item = list ? list->FirstChildElement("Item") : nullptr; item;
       item = item->NextSiblingElement("Item")) {
    if (++items > kMaxItems) return RulesParse::kTooManyItems;
  }

  PluginRules parsed;
  if (const TiXmlElement* skin = root->FirstChildElement("SkinRes")) {
    parsed.skin = ReadSkin(*skin);
    parsed.has_skin = true;
  }
  for (const TiXmlElement* item = list ? list->FirstChildElement("Item") : nullptr; item;
       item = item->NextSiblingElement("Item")) {
    std::wstring name = Attribute(*item, "FileName");
    // A repeated FileName keeps the first item. An item without FileName is still stored, under
    // the empty name.
    if (parsed.plugins.count(name)) continue;
    parsed.plugins.emplace(name, PluginItem(name, Attribute(*item, "Url"),
                                            Attribute(*item, "DLLFileHash"),
                                            Attribute(*item, "ZipFileName"),
                                            Attribute(*item, "Path")));
  }
  rules = std::move(parsed);
  return RulesParse::kOk;
}

}  // namespace LM::assist
