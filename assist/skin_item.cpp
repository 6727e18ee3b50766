/*
 * Parses a verify-list text into name and digest pairs. It splits on ";" and then on "|", trims
 * both parts, and drops names that are empty, start with a slash or backslash, contain a NUL, or
 * have a ".." step.
 */
#include "assist/skin_item.h"

#include <cwctype>

namespace LM::assist {
namespace {

// Empty parts are kept: "a;;b" gives "a", "", "b", and "" gives a single empty part, which then
// fails the two-part check.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return parts;
    start = end + 1;
  }
}

std::wstring Trimmed(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool StaysInsideFolder(const std::wstring& name) {
  if (name.empty() || name[0] == L'/' || name[0] == L'\\' ||
      name.find(L'\0') != std::wstring::npos) {
    return false;
  }
  size_t start = 0;
  // The loop runs up to start == size, so a trailing separator yields a last, empty step. "a/.."
  // is refused, while "a..b" passes, since only a whole ".." step counts.
  while (start <= name.size()) {
    const size_t end = name.find_first_of(L"/\\", start);
    const std::wstring step =
        name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (step == L"..") return false;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

SkinItem::VerifyList SkinItem::ParseVerifyList(const std::wstring& text) {
  VerifyList list;
  for (const std::wstring& entry : Split(text, L';')) {
    std::vector<std::wstring> parts = Split(entry, L'|');
    if (parts.size() != 2) continue;
    std::wstring name = Trimmed(parts[0]);
    std::wstring digest = Trimmed(parts[1]);
    if (!StaysInsideFolder(name)) continue;
    list.emplace_back(std::move(name), std::move(digest));
  }
  return list;
}

}  // namespace LM::assist
