/*
 * Reads and writes the text form of a hive: "[path]" header lines, then "name=type:data" value
 * lines. "@" stands for the default value, and percent escapes cover bytes that would break the
 * layout. CRegistryHive keeps every key in one ordered map keyed by the case-folded full path,
 * with the root stored under "". A key's descendants therefore follow it directly, and lower_bound
 * finds them. Each entry also keeps its path as first written, for display. Parsing skips lines it
 * cannot read instead of failing the load.
 */
#include "platform/win/os/registry_hive.h"

#include <cstdio>
#include <cstring>

#include "platform/win/os/wide_text.h"

namespace LM::win {
namespace {

// Names also escape "=", brackets, ";", "#" and "@". This stops a name from ending early at "=",
// looking like a header or comment, or being read as the default value. Data escapes only "%",
// because the line is split at the first "=" and the first ":".
constexpr char kNameSpecials[] = "%=[];#@";
constexpr char kTextSpecials[] = "%";

std::string Escape(std::string_view text, const char* specials) {
  std::string out;
  for (unsigned char c : text) {
    // Control bytes and DEL are always escaped, so no line ever contains a newline. Example:
    // "a\nb" becomes "a%0Ab".
    if (c < 0x20 || c == 0x7F || std::strchr(specials, c)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" not followed by two hex digits is kept as a literal character.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool DecodeHex(std::string_view hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string EncodeHex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

// One "name=type:data" line into `key`; false when it does not parse.
bool ParseValueLine(std::string_view line, RegKeyData& key) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view raw_name = line.substr(0, eq);
  const std::string_view rest = line.substr(eq + 1);
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view type = rest.substr(0, colon);
  const std::string_view data = rest.substr(colon + 1);
  RegValue value;
  value.name = raw_name == "@" ? std::string() : Unescape(raw_name);
  if (type == "sz") {
    value.type = REG_SZ;
    value.data = Unescape(data);
  } else if (type == "dword") {
    std::string bytes;
    // The file writes a DWORD most significant byte first ("12345678"), while the stored data is
    // least significant first, hence the reversed order.
    if (data.size() != 8 || !DecodeHex(data, &bytes)) return false;
    value.type = REG_DWORD;
    value.data = {bytes[3], bytes[2], bytes[1], bytes[0]};
  } else if (type == "hex") {
    value.type = REG_BINARY;
    if (!DecodeHex(data, &value.data)) return false;
  } else {
    return false;
  }
  // A repeated name within one key replaces the earlier line, because both fold to the same entry.
  key.values[FoldCaseUtf8(value.name)] = std::move(value);
  return true;
}

void SerializeValues(const RegKeyData& key, std::string& out) {
  for (const auto& [folded, value] : key.values) {
    out += value.name.empty() ? std::string("@") : Escape(value.name, kNameSpecials);
    out += '=';
    if (value.type == REG_SZ) {
      out += "sz:" + Escape(value.data, kTextSpecials);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
      out += "dword:" + EncodeHex(std::string{value.data[3], value.data[2], value.data[1],
                                              value.data[0]});
    } else {
      out += "hex:" + EncodeHex(value.data);
    }
    out += '\n';
  }
}

}  // namespace

// Drops empty segments: "\A\\B\" becomes "A\B". The loop runs while start is at most the size, so
// the last segment is taken even without a trailing separator.
std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out += path.substr(start, end - start);
    }
    start = end + 1;
  }
  return out;
}

std::string JoinKeyPath(std::string_view parent, std::string_view child) {
  std::string joined(parent);
  joined += '\\';
  joined += child;
  return NormalizeKeyPath(joined);
}

// The root key "" exists from construction, and DeleteTree puts it back after clearing, so
// FindKey("") does not fail.
CRegistryHive::CRegistryHive() { keys_[""] = RegKeyData{}; }

CRegistryHive CRegistryHive::Parse(std::string_view text) {
  CRegistryHive hive;
  // Values that come before the first header belong to the root key.
  RegKeyData* current = hive.FindKey("");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // A broken header must not let the values below it land in the key
      // before it.
      current = nullptr;
      // A lone "[" fails this test. "[]" names the root key again.
      if (line.back() == ']' && line.size() >= 2) {
        current = &hive.CreateKey(NormalizeKeyPath(Unescape(line.substr(1, line.size() - 2))));
      }
      continue;
    }
    if (current) ParseValueLine(line, *current);
  }
  return hive;
}

std::string CRegistryHive::Serialize() const {
  std::string out = "; LumoImagebox registry hive\n";
  // Keys come out in folded-path order. The root's values come first without a header, matching
  // how Parse assigns them. A key without values still gets a header, so empty keys survive a
  // round trip.
  for (const auto& [folded, key] : keys_) {
    if (!folded.empty()) {
      out += '[';
      out += Escape(key.path, kNameSpecials);
      out += "]\n";
    }
    SerializeValues(key, out);
  }
  return out;
}

RegKeyData* CRegistryHive::FindKey(std::string_view path) {
  auto it = keys_.find(FoldCaseUtf8(path));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegKeyData* CRegistryHive::FindKey(std::string_view path) const {
  auto it = keys_.find(FoldCaseUtf8(path));
  return it == keys_.end() ? nullptr : &it->second;
}

// Expects a normalised path; an empty segment would add an entry ending in "\". Each missing
// ancestor is created in turn. Example: with "A" present, "a\B" adds only the entry displayed as
// "a\B", and `created` becomes true.
RegKeyData& CRegistryHive::CreateKey(std::string_view path, bool* created) {
  if (created) *created = false;
  std::string prefix;
  RegKeyData* key = &keys_[""];
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    prefix = std::string(path.substr(0, end));
    auto [it, inserted] = keys_.try_emplace(FoldCaseUtf8(prefix));
    if (inserted) {
      it->second.path = prefix;
      if (created && end == path.size()) *created = true;
    }
    key = &it->second;
    start = end + 1;
  }
  return *key;
}

std::vector<std::string> CRegistryHive::SubKeyNames(std::string_view path) const {
  const std::string folded = FoldCaseUtf8(path);
  // Children of the root have no prefix; every other key's children start with its folded path
  // plus "\".
  const std::string prefix = folded.empty() ? std::string() : folded + "\\";
  std::vector<std::string> names;
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    const std::string& candidate = it->first;
    // Matching keys sit together from lower_bound onward, so the first key without the prefix ends
    // the scan.
    if (candidate.compare(0, prefix.size(), prefix) != 0) break;
    // Skips the entry equal to the prefix (the root itself when listing under "") and anything
    // deeper than one level. Shown names come from the stored path, so they keep the case they
    // were written with.
    if (candidate.size() == prefix.size()) continue;
    if (candidate.find('\\', prefix.size()) != std::string::npos) continue;
    const std::string& shown = it->second.path;
    const size_t cut = shown.rfind('\\');
    names.push_back(cut == std::string::npos ? shown : shown.substr(cut + 1));
  }
  return names;
}

void CRegistryHive::DeleteTree(std::string_view path) {
  const std::string folded = FoldCaseUtf8(path);
  // Deleting the root empties the hive but puts the root entry back.
  if (folded.empty()) {
    keys_.clear();
    keys_[""] = RegKeyData{};
    return;
  }
  // The trailing "\" keeps a key such as "ab" from being removed along with "a".
  const std::string prefix = folded + "\\";
  keys_.erase(folded);
  for (auto it = keys_.lower_bound(prefix); it != keys_.end();) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    it = keys_.erase(it);
  }
}

}  // namespace LM::win
