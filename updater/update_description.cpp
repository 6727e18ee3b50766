#include "updater/update_description.h"

#include <string_view>

#include <tinyxml.h>

#include "common/xml_nesting.h"

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string* FieldFor(std::string_view name, UpdateDescription& record) {
  struct Field {
    const char* name;
    std::string UpdateDescription::*member;
  };
  static const Field kFields[] = {
      {"ver", &UpdateDescription::ver},           {"appurl", &UpdateDescription::appurl},
      {"hash", &UpdateDescription::hash},         {"linuxurl", &UpdateDescription::linuxurl},
      {"linuxhash", &UpdateDescription::linuxhash},
  };
  for (const Field& field : kFields) {
    if (EqualsIgnoringAsciiCase(name, field.name)) return &(record.*field.member);
  }
  return nullptr;
}

// Every CR LF pair and lone CR becomes LF.
std::string NormaliseLineEnds(const char* data, std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\r') {
      text += '\n';
      if (i + 1 < size && data[i + 1] == '\n') ++i;
    } else {
      text += data[i];
    }
  }
  return text;
}

}  // namespace

bool ParseUpdateDescription(const char* data, std::size_t size, UpdateDescription& record) {
  if (data == nullptr) return false;
  // Text ends at the first zero byte, as the parser reads it.
  std::string text = NormaliseLineEnds(data, size);
  text.resize(std::string_view(text.c_str()).size());
  if (!LM::XmlNestingWithin(text, kMaxDescriptionNesting)) return false;
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc.Error()) return true;
  const TiXmlElement* root = doc.FirstChildElement("update");
  if (root == nullptr) return false;
  for (const TiXmlElement* child = root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    std::string* field = FieldFor(child->ValueStr(), record);
    if (field == nullptr) continue;
    const TiXmlNode* first = child->FirstChild();
    if (first != nullptr && first->ToText() != nullptr) *field = first->ValueStr();
  }
  return true;
}
