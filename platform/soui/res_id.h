#pragma once
// Resource ids and the file index shared by the package providers.

#include <map>
#include <string>

namespace SOUI {

struct ResId {
  std::wstring type;
  std::wstring name;
};

// "TYPE:NAME" splits at the first ":"; an id without ":" is a name of
// `defaultType`. "file:" ids are not split further here.
ResId ParseResId(const std::wstring& id, const std::wstring& defaultType);

// Files of a package by their lower-case relative path ("layout/main.xml").
template <class Entry>
using ResIndex = std::map<std::string, Entry>;

// The index key for a package file path: "\" becomes "/", leading "./" and
// "/" go, ASCII letters are lowered. Empty for a path that climbs ("..").
std::string ResIndexKey(const std::string& path);

// The key of TYPE:NAME in the index ("type/name", else the first
// "type/name.<ext>"), or empty.
template <class Entry>
std::string FindResKey(const ResIndex<Entry>& index, const std::wstring& type,
                       const std::wstring& name);

std::string ResKeyStem(const std::wstring& type, const std::wstring& name);

template <class Entry>
std::string FindResKey(const ResIndex<Entry>& index, const std::wstring& type,
                       const std::wstring& name) {
  std::string stem = ResKeyStem(type, name);
  if (stem.empty()) return {};
  if (index.count(stem)) return stem;
  std::string withDot = stem + ".";
  auto it = index.lower_bound(withDot);
  if (it != index.end() && it->first.compare(0, withDot.size(), withDot) == 0 &&
      it->first.find('/', withDot.size()) == std::string::npos)
    return it->first;
  return {};
}

}  // namespace SOUI
