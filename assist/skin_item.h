#pragma once
// The skin resource of the rule file: either the single package
// "extendedSkin.snk" or an archive unpacked into a "skin" folder, with the
// list of the unpacked skin's own files and their digests.

#include <string>
#include <utility>
#include <vector>

#include "assist/plugin_item.h"

namespace LM::assist {

inline constexpr wchar_t kExtendedSkinFileName[] = L"extendedSkin.snk";
inline constexpr wchar_t kSkinFolderName[] = L"skin";

class SkinItem : public PluginItem {
 public:
  using VerifyList = std::vector<std::pair<std::wstring, std::wstring>>;

  // Entries separated by ";", each a name and a digest separated by "|",
  // trimmed of white space; only entries of exactly two parts count. A name
  // that could reach outside the skin folder (absolute, or with a ".."
  // step) is dropped.
  static VerifyList ParseVerifyList(const std::wstring& text);

  bool IsSkinFormZip = false;
  VerifyList VerifyFiles;
};

}  // namespace LM::assist
