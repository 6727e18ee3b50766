/*
 * Builds a PluginItem from rule-file attributes, with the path macro becoming its PluginFolders,
 * and checks that FileName is a bare file name.
 */
#include "assist/plugin_item.h"

#include <utility>

#include "common/string_conversion.h"

namespace LM::assist {

PluginItem::PluginItem(std::wstring file_name, std::wstring url, std::wstring hash,
                       std::wstring zip_file_name, std::wstring path_macro)
    : FileName(std::move(file_name)),
      Url(std::move(url)),
      Hash(std::move(hash)),
      ZipFileName(std::move(zip_file_name)),
      Folders(std::move(path_macro)) {}

bool PluginItem::HasPlainFileName() const {
  constexpr size_t kMaxNameBytes = 255;
  // The ".." test matches any substring, so a name like "a..b" is refused too.
  if (FileName.empty() || FileName == L"." || FileName.find(L"..") != std::wstring::npos) {
    return false;
  }
  for (wchar_t c : FileName) {
    if (c == L'/' || c == L'\\' || c == 0) return false;
  }
  // The limit counts UTF-8 bytes: 100 three-byte characters make 300 bytes and fail.
  return UnicodeToUTF8(FileName).size() <= kMaxNameBytes;
}

}  // namespace LM::assist
