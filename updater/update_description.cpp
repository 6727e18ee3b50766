/*
 * Turns the bytes of an update description into an UpdateDescription. ReadDescription works in a
 * fixed order: line ends become LF, the text is cut at the first zero byte, and its nesting is
 * bounded. It is then optionally checked as UTF-8 and parsed by TinyXML, and the children of the
 * root "update" element fill the matching fields. ReadUpdateDescription is the strict entry that
 * reports the problem. ParseUpdateDescription skips the UTF-8 check and returns false only for
 * null data, nesting that is too deep, or no root.
 */
#include "updater/update_description.h"

#include <string_view>

#include <tinyxml.h>

#include "common/xml_nesting.h"

namespace {

// Only A to Z are folded, so bytes outside ASCII must match exactly.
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

// Finds the record member for an element name in any letter case through a pointer-to-member
// table; returns null for any other name, which the caller skips.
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
    // Example: "a\r\r\nb" becomes "a\n\nb", the second CR and its LF making one line end.
    if (data[i] == '\r') {
      text += '\n';
      if (i + 1 < size && data[i + 1] == '\n') ++i;
    } else {
      text += data[i];
    }
  }
  return text;
}

// Well-formed UTF-8 throughout (plain ASCII included), with no overlong
// forms, surrogates or code points past U+10FFFF.
bool IsUtf8Text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, and leads
    // past 0xF4 only code points above U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused.
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below the three-byte minimum 0x800, and is refused; ED A0 80
    // decodes to 0xD800, a surrogate, and is refused too.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

namespace {

DescriptionProblem ReadDescription(const char* data, std::size_t size, bool require_utf8,
                                   UpdateDescription& record) {
  // Each check returns before the record is touched; fields the text does not set keep what the
  // caller's record held.
  if (data == nullptr || size == 0) return DescriptionProblem::kNoData;
  // Text ends at the first zero byte, as the parser reads it.
  std::string text = NormaliseLineEnds(data, size);
  // Example: "ab\0cd" keeps only "ab".
  text.resize(std::string_view(text.c_str()).size());
  // The nesting bound is checked before parsing, so a text that is too deep never reaches the
  // parser.
  if (!LM::XmlNestingWithin(text, kMaxDescriptionNesting)) return DescriptionProblem::kTooDeep;
  if (require_utf8 && !IsUtf8Text(text)) return DescriptionProblem::kInvalidUtf8;
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc.Error()) return DescriptionProblem::kNotWellFormed;
  // The root name is matched exactly, unlike the names of its children.
  const TiXmlElement* root = doc.FirstChildElement("update");
  if (root == nullptr) return DescriptionProblem::kNoRoot;
  for (const TiXmlElement* child = root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    std::string* field = FieldFor(child->ValueStr(), record);
    if (field == nullptr) continue;
    const TiXmlNode* first = child->FirstChild();
    // Only an element whose first child is text sets its field. An empty element, or one starting
    // with a child element or comment, leaves the earlier value, and a repeated name overwrites.
    if (first != nullptr && first->ToText() != nullptr) *field = first->ValueStr();
  }
  return DescriptionProblem::kNone;
}

}  // namespace

DescriptionProblem ReadUpdateDescription(const char* data, std::size_t size,
                                         UpdateDescription& record) {
  return ReadDescription(data, size, /*require_utf8=*/true, record);
}

const char* DescriptionProblemText(DescriptionProblem problem) {
  switch (problem) {
    case DescriptionProblem::kNone: return "read";
    case DescriptionProblem::kNoData: return "the answer is empty";
    case DescriptionProblem::kTooDeep: return "its elements are nested too deeply";
    case DescriptionProblem::kInvalidUtf8: return "it is not UTF-8 text";
    case DescriptionProblem::kNotWellFormed: return "it is not a whole XML document (cut off or damaged)";
    case DescriptionProblem::kNoRoot: return "it has no root element \"update\"";
  }
  return "unknown";
}

bool ParseUpdateDescription(const char* data, std::size_t size, UpdateDescription& record) {
  // A non-null buffer of size 0 is kNoData and still returns true, with the record untouched.
  if (data == nullptr) return false;
  const DescriptionProblem problem = ReadDescription(data, size, /*require_utf8=*/false, record);
  // Text the parser cannot read leaves the record empty, so it is never
  // newer; only a missing root (or nesting past the bound) is refused.
  return problem != DescriptionProblem::kTooDeep && problem != DescriptionProblem::kNoRoot;
}
