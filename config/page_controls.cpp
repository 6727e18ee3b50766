/*
 * Shared helpers for the pages: access to the settings block, a map of staged restore values that
 * PageValue prefers over the block, control helpers that accept null, and a number parser.
 * StageDefaults fills the map, CommitStagedDefaults writes it into the block and empties it, and
 * DropStagedDefaults only empties it.
 */
#include "config/page_controls.h"

#include <cwctype>
#include <map>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "common/user_config_keys.h"
#include "platform/soui/s_window.h"

namespace LM {

CUserConfig& PageConfig() { return *CUserConfig::GetInstance(); }

namespace {
// Only the UI thread stages and reads.
std::map<int, std::uint8_t>& StagedDefaults() {
  static std::map<int, std::uint8_t> staged;
  return staged;
}
}  // namespace

std::uint8_t PageValue(int id) {
  const auto found = StagedDefaults().find(id);
  // A staged value is used only for an id the block holds; otherwise the block's own value is
  // read.
  if (found != StagedDefaults().end() && SettingAvailable(id)) return found->second;
  return PageConfig().GetValue(id);
}

bool IsStaged(int id) { return StagedDefaults().count(id) != 0; }

void StageDefaults(int first, int last) {
  // The range is inclusive, and staging an id again overwrites its entry.
  for (int id = first; id <= last; ++id) StagedDefaults()[id] = UserSettingKeyOf(id).initial;
}

void CommitStagedDefaults() {
  for (const auto& [id, value] : StagedDefaults()) PageConfig().SetValue(id, value);
  StagedDefaults().clear();
}

void DropStagedDefaults() { StagedDefaults().clear(); }

SOUI::SWindow* FindControl(SOUI::SWindow* root, const wchar_t* name) {
  return root ? root->FindChildByName(name) : nullptr;
}

void SetCaption(SOUI::SWindow* control, const wchar_t* key) {
  if (!control) return;
  const std::wstring text = GetLangText(key);
  control->SetWindowText(text);
  control->SetAttribute(L"tip", text, FALSE);
}

bool SettingAvailable(int id) { return PageConfig().ValuePtr(id) != nullptr; }

void LoadCheck(SOUI::SWindow* box, int id) {
  if (box) box->SetCheck(PageValue(id) != 0);
}

void SaveCheck(SOUI::SWindow* box, int id) {
  if (box) PageConfig().SetValue(id, box->IsChecked() ? 1 : 0);
}

void SetChecked(SOUI::SWindow* control, bool checked) {
  if (control) control->SetCheck(checked ? TRUE : FALSE);
}

bool IsChecked(SOUI::SWindow* control) { return control && control->IsChecked(); }

// Skips leading whitespace, takes one sign and then the digits, stopping at the first other
// character; no digits gives 0. Growth stops once the value reaches 1000000, so "  -12abc" gives
// -12 and no result exceeds 9999999 in size.
int LeadingNumber(const std::wstring& text) {
  size_t at = 0;
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  long long value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
    if (value < 1000000) value = value * 10 + (text[at] - L'0');
    ++at;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace LM
