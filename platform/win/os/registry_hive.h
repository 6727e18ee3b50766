#pragma once
// The contents of one registry hive in memory, and its text file form.
//
// File form (UTF-8, one entry per line; ";" and "#" lines are comments):
//   name=type:data        a value of the current key; the file starts in the
//                         hive's root key, "@" names the default value
//   [Key\Sub\Path]        makes that key current (parents exist implicitly)
// with type "sz" (text), "dword" (eight hex digits) or "hex" (hex bytes).
// Names, paths and text are percent-escaped: "%", control characters, "=",
// "[", "]", ";", "#" and "@" in names; "%" and control characters in text.
// A line that does not parse is skipped, so a damaged file loads what it can.
//
// Key paths use "\" between names; names compare without case, keep the case
// they were created with, and sort without case when enumerated.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::win {

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

struct RegValue {
  std::string name;  // UTF-8, as created
  DWORD type = REG_NONE;
  std::string data;  // REG_SZ: UTF-8 text; REG_DWORD: 4 bytes little-endian
};

struct RegKeyData {
  std::string path;  // as created, "\"-separated; empty for the root
  std::map<std::string, RegValue> values;  // by folded name
};

// "\"-separated path with empty names dropped: "\A\\B\" -> "A\B".
std::string NormalizeKeyPath(std::string_view path);
std::string JoinKeyPath(std::string_view parent, std::string_view child);

class CRegistryHive {
 public:
  CRegistryHive();

  static CRegistryHive Parse(std::string_view text);
  std::string Serialize() const;

  // Paths are normalised by the caller. Null when the key does not exist.
  RegKeyData* FindKey(std::string_view path);
  const RegKeyData* FindKey(std::string_view path) const;
  // Creates the key and its missing parents; `created` says whether it was new.
  RegKeyData& CreateKey(std::string_view path, bool* created = nullptr);
  // Direct children's names, sorted without case.
  std::vector<std::string> SubKeyNames(std::string_view path) const;
  // Removes the key and everything below it; the root only loses its contents.
  void DeleteTree(std::string_view path);

 private:
  std::map<std::string, RegKeyData> keys_;  // by folded path; "" is the root
};

}  // namespace LM::win
