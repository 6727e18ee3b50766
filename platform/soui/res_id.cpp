/*
 * Splits resource ids and turns package paths and TYPE:NAME pairs into the lower-case keys of the
 * resource index.
 */
#include "platform/soui/res_id.h"

#include "platform/soui/toolkit_text.h"

namespace SOUI {

ResId ParseResId(const std::wstring& id, const std::wstring& defaultType) {
  size_t colon = id.find(L':');
  if (colon == std::wstring::npos) return {defaultType, id};
  return {id.substr(0, colon), id.substr(colon + 1)};
}

std::string ResIndexKey(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  while (key.compare(0, 2, "./") == 0) key.erase(0, 2);
  while (!key.empty() && key[0] == '/') key.erase(0, 1);
  // Padding with slashes finds ".." only as a whole segment, at the start, middle or end. "a/../b"
  // and ".." give empty, while "a..b" is kept.
  std::string padded = "/" + key + "/";
  if (padded.find("/../") != std::string::npos) return {};
  return ToLowerAscii(key);
}

std::string ResKeyStem(const std::wstring& type, const std::wstring& name) {
  if (type.empty() || name.empty()) return {};
  return ResIndexKey(WideToUtf8(type) + "/" + WideToUtf8(name));
}

}  // namespace SOUI
