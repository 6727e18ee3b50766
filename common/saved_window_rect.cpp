/*
 * Reads the remembered main-window rectangle from the user ini without changing it, parses its
 * four numbers and derives the rectangle the window opens with.
 */
#include "common/saved_window_rect.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <vector>

#include "common/ini_snapshot.h"
#include "common/string_utils.h"
#include "common/user_config_keys.h"
#include "common/user_config_paths.h"
#include "platform/win/os/ini_file.h"

namespace LM {
namespace {

int LeadingNumber(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  int value = 0;
  // A piece that fails to parse gives 0 rather than failing the whole rectangle.
  return win::ParseProfileInt(text, &value) ? value : 0;
}

}  // namespace

std::optional<RECT> ParseClientPos(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  Split(text, L',', pieces);
  if (pieces.size() != 4) return std::nullopt;
  return RECT{LeadingNumber(pieces[0]), LeadingNumber(pieces[1]), LeadingNumber(pieces[2]),
              LeadingNumber(pieces[3])};
}

std::optional<RECT> ReadSavedClientPos() {
  const std::wstring folder = UserSettingsFolderPath();
  if (folder.empty()) return std::nullopt;
  const CIniSnapshot ini(folder + kUserIniName);
  return ParseClientPos(ini.Get(kAppConfigSection, L"clientpos", L""));
}

std::optional<RECT> OpenRectFromClientPos(const RECT& p) {
  if (p.left <= 0 && p.top <= 0 && p.right <= 0 && p.bottom <= 0) return std::nullopt;
  const LONG x = std::max<LONG>(p.left, 0);
  const LONG y = std::max<LONG>(p.top, 0);
  // Size is measured from the unclamped corner, and right and bottom are kept as they are. For
  // example, -100,20,500,600 is 600 by 580, so it opens at 0,20,500,600.
  if (p.right - p.left > 350 && p.bottom - p.top > 350) return RECT{x, y, p.right, p.bottom};
  // For example, 10,10,300,900 is only 290 wide, so it opens at 10,10,810,660.
  return RECT{x, y, x + 800, y + 650};
}

}  // namespace LM
