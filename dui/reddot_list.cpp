/*
 * Reads the red-dot list that comes from the server. ParseReddotList checks the size, unpacks the
 * packed data file into text and passes it, as UTF-8, to ParseReddotListXml. That function checks
 * the size and nesting before pugixml loads the text, then builds a local ReddotList from the
 * RedbarIdentifies section and the items under Data. The caller's list is overwritten only after
 * every check has passed, so each failure returns its code and leaves the list as it was.
 */
#include "dui/reddot_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <pugixml.hpp>

#include "common/dat_lib.h"
#include "common/string_conversion.h"
#include "common/xml_nesting.h"

namespace LM {
namespace {

// A missing attribute falls back to the empty default of as_string, so it reads as an empty name;
// the UTF-8 value is widened.
std::wstring Attribute(const pugi::xml_node& node, const char* name) {
  return UTF8ToUnicode(std::string(node.attribute(name).as_string("")));
}

// The first element named `name` and every element after it, whatever its
// name: the list's own rule for items and related names.
template <class Visit>
bool ForEachFrom(const pugi::xml_node& parent, const char* name, Visit visit) {
  // A null parent (for example a list without Data) gives a null child, so the loop never runs and
  // the result is true: no items, no failure.
  pugi::xml_node node = parent.child(name);
  for (; node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    // A false from the visitor stops the walk at once; this is how the item limits reach the
    // caller.
    if (!visit(node)) return false;
  }
  return true;
}

// As atoi reads it: leading blanks, a sign, digits; anything else is 0.
// Values past the int range clamp instead of being undefined.
std::int64_t AtoiValue(const char* text) {
  // With no digits strtoll gives 0, and it stops at the first non-digit: "12abc" reads 12, "abc"
  // reads 0, "99999999999" clamps to 2147483647.
  const long long value = std::strtoll(text, nullptr, 10);
  return std::clamp<long long>(value, INT_MIN, INT_MAX);
}

}  // namespace

ReddotListFailure ParseReddotList(const void* bytes, std::size_t size, ReddotList* list) {
  if (bytes == nullptr || size == 0) return ReddotListFailure::kEmpty;
  // The size is checked before unpacking, so an oversized answer is never expanded.
  if (size > kMaxReddotListBytes) return ReddotListFailure::kTooLarge;
  const std::wstring text = ReadDatLibBuffer(bytes, size);
  // An empty result counts as not packed, whether unpacking failed or the content was empty.
  if (text.empty()) return ReddotListFailure::kNotPacked;
  return ParseReddotListXml(UnicodeToUTF8(text), list);
}

ReddotListFailure ParseReddotListXml(std::string_view xml, ReddotList* list) {
  // The check is repeated because this entry can be called directly with text of any length.
  if (xml.size() > kMaxReddotListBytes) return ReddotListFailure::kTooLarge;
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);
  // Depth is measured on the raw text, before pugixml builds any tree.
  if (!XmlNestingWithin(xml, kMaxReddotListNesting)) return ReddotListFailure::kTooDeep;

  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return ReddotListFailure::kNotXml;
  }
  const pugi::xml_node root = doc.child("Redbar");
  if (!root) return ReddotListFailure::kNoList;

  ReddotList parsed;
  // Without RedbarIdentifies the section stays unset; with it but no appDefName, the section is an
  // empty string.
  if (const pugi::xml_node identifies = root.child("RedbarIdentifies")) {
    parsed.section = Attribute(identifies, "appDefName");
  }
  const bool within = ForEachFrom(root.child("Data"), "Item", [&](const pugi::xml_node& node) {
    // The limit is checked before each push, so exactly kMaxReddotListItems items pass and one
    // more refuses the whole list.
    if (parsed.items.size() == kMaxReddotListItems) return false;
    ReddotListItem item;
    item.name = Attribute(node, "identifiesName");
    item.expirationTimer = AtoiValue(node.attribute("expirationTimer").as_string(""));
    // Related names have the same limit, counted per item; an overflow in one item fails the whole
    // list.
    const bool fits = ForEachFrom(node, "Related", [&](const pugi::xml_node& related) {
      if (item.related.size() == kMaxReddotListItems) return false;
      item.related.push_back(Attribute(related, "identifiesName"));
      return true;
    });
    if (!fits) return false;
    parsed.items.push_back(std::move(item));
    return true;
  });
  // Both limits end here as kTooManyItems; the caller's list is written only on the next line.
  if (!within) return ReddotListFailure::kTooManyItems;
  *list = std::move(parsed);
  return ReddotListFailure::kNone;
}

const char* ReddotListFailureText(ReddotListFailure failure) {
  switch (failure) {
    case ReddotListFailure::kNone:
      return "read";
    case ReddotListFailure::kEmpty:
      return "empty";
    case ReddotListFailure::kTooLarge:
      return "larger than 4 MiB";
    case ReddotListFailure::kNotPacked:
      return "not a packed data file";
    case ReddotListFailure::kTooDeep:
      return "nested too deeply";
    case ReddotListFailure::kNotXml:
      return "not XML";
    case ReddotListFailure::kNoList:
      return "no Redbar element";
    case ReddotListFailure::kTooManyItems:
      return "too many items";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to the enum.
  return "unknown";
}

}  // namespace LM
