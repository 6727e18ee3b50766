/*
 * Parses the module's index XML into three maps keyed by number: strings decoded from UTF-8,
 * cursor entries with their picture file and hot spot, and accelerator tables. Parse clears all
 * three maps first, so a refused document leaves the index empty and later look-ups find nothing.
 * Numbers go through ParseNumber and a bound for each attribute, and any entry with a missing or
 * out-of-range field, or number 0, is skipped instead of failing the parse. The Find methods
 * return pointers into the maps, which stay valid until the next Parse.
 */
#include "platform/resource/resource_index.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "platform/win/utf_codec.h"

namespace LM {
namespace {

// Documents larger than 1 MiB are refused before pugixml sees them.
constexpr size_t kMaxIndexBytes = size_t{1} << 20;

// Decimal, or hexadecimal after "0x"; nothing else (no sign, no octal).
std::optional<uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  // The prefix needs at least one digit after it: "0x" alone stays decimal and then fails on the
  // 'x'. A leading zero is still decimal, so "010" gives 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Ten characters bound the loop, and the overflow check below still rejects anything past 32
  // bits, e.g. "4294967296".
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // value is at most UINT32_MAX before this multiply, so the 64-bit result cannot wrap, even in
    // base 16.
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> NumberAttribute(const pugi::xml_node& node, const char* name,
                                        uint32_t max) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return std::nullopt;
  std::optional<uint32_t> value = ParseNumber(attribute.value());
  // The bound makes the callers' casts exact: ids capped at INT32_MAX fit int, and keys and
  // commands capped at 0xFFFF fit uint16_t.
  if (!value || *value > max) return std::nullopt;
  return value;
}

// "ctrl+alt", "shift", "" ... ; unknown words make the entry invalid.
std::optional<uint8_t> ParseModifiers(std::string_view text) {
  uint8_t bits = 0;
  // An empty or absent attribute gives 0, meaning no modifiers. An empty word, as in "ctrl++alt",
  // counts as unknown and rejects the entry; a trailing "+" ends the loop with the words before
  // it.
  while (!text.empty()) {
    size_t plus = text.find('+');
    std::string_view word = text.substr(0, plus);
    if (word == "ctrl") bits |= kAccelControl;
    else if (word == "shift") bits |= kAccelShift;
    else if (word == "alt") bits |= kAccelAlt;
    else return std::nullopt;
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return bits;
}

}  // namespace

bool CResourceIndex::Parse(const std::string& xml) {
  strings_.clear();
  cursors_.clear();
  accelerators_.clear();
  if (xml.size() > kMaxIndexBytes) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  pugi::xml_node root = doc.child("resources");
  if (!root) return false;

  for (pugi::xml_node node : root.child("strings").children("string")) {
    std::optional<uint32_t> id = NumberAttribute(node, "id", UINT32_MAX);
    // emplace keeps the first string for a number, so a later duplicate is dropped.
    if (!id || *id == 0) continue;
    strings_.emplace(*id, utf::DecodeUtf8Lossy(node.text().get()));
  }
  for (pugi::xml_node node : root.child("cursors").children("cursor")) {
    std::optional<uint32_t> id = NumberAttribute(node, "id", INT32_MAX);
    std::optional<uint32_t> x = NumberAttribute(node, "hotx", 4096);
    std::optional<uint32_t> y = NumberAttribute(node, "hoty", 4096);
    std::string file = node.attribute("file").value();
    // A negative hot spot has a sign and fails ParseNumber, so the whole cursor is skipped.
    if (!id || *id == 0 || !x || !y || file.empty()) continue;
    cursors_.emplace(static_cast<int>(*id),
                     ResourceCursorEntry{file, static_cast<int>(*x), static_cast<int>(*y)});
  }
  for (pugi::xml_node table : root.children("accelerators")) {
    std::optional<uint32_t> id = NumberAttribute(table, "id", INT32_MAX);
    // A repeated table number is skipped before its entries are read, so the first table stays
    // whole.
    if (!id || *id == 0 || accelerators_.count(static_cast<int>(*id))) continue;
    std::vector<ResourceAccel> entries;
    for (pugi::xml_node node : table.children("accel")) {
      std::optional<uint32_t> key = NumberAttribute(node, "key", 0xFFFF);
      std::optional<uint32_t> command = NumberAttribute(node, "command", 0xFFFF);
      std::optional<uint8_t> modifiers = ParseModifiers(node.attribute("modifiers").value());
      if (!key || !command || !modifiers) continue;
      // Every entry is a virtual-key entry that does not flash a menu.
      entries.push_back(ResourceAccel{
          static_cast<uint8_t>(kAccelVirtKey | kAccelNoInvert | *modifiers),
          static_cast<uint16_t>(*key), static_cast<uint16_t>(*command)});
    }
    // A table whose entries all fail still goes in, empty, so its number is found with zero
    // entries.
    accelerators_.emplace(static_cast<int>(*id), std::move(entries));
  }
  return true;
}

const std::wstring* CResourceIndex::FindString(unsigned int id) const {
  auto found = strings_.find(id);
  return found != strings_.end() ? &found->second : nullptr;
}

const ResourceCursorEntry* CResourceIndex::FindCursor(int id) const {
  auto found = cursors_.find(id);
  return found != cursors_.end() ? &found->second : nullptr;
}

const std::vector<ResourceAccel>* CResourceIndex::FindAccelerators(int table) const {
  auto found = accelerators_.find(table);
  return found != accelerators_.end() ? &found->second : nullptr;
}

}  // namespace LM
