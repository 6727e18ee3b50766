#pragma once
// What every settings page does with its controls: find them below the
// dialog's root, caption them from the language texts, and move bytes of
// the shared settings block in and out of them.

#include <cstdint>
#include <string>

namespace SOUI {
class SWindow;
}

namespace LM {

class CUserConfig;

// The settings store the pages work on: the process's own.
CUserConfig& PageConfig();

// What the pages show for a setting: the default a restore staged for it,
// else the shared byte. A restore reaches the shared block (and so the
// running viewer) only when the dialog stores; Cancel drops it.
std::uint8_t PageValue(int id);
bool IsStaged(int id);
// Stages the defaults of ids first to last.
void StageDefaults(int first, int last);
// Writes the staged defaults into the shared block and forgets them.
void CommitStagedDefaults();
void DropStagedDefaults();

SOUI::SWindow* FindControl(SOUI::SWindow* root, const wchar_t* name);
// Window text and tip both become the key's text; nothing for a missing
// control.
void SetCaption(SOUI::SWindow* control, const wchar_t* key);
// Whether the byte of `id` can be read and written (block mapped, id known).
bool SettingAvailable(int id);
// Checks a present box when the setting's byte is not 0.
void LoadCheck(SOUI::SWindow* box, int id);
// Stores 1 or 0 from a present box.
void SaveCheck(SOUI::SWindow* box, int id);
void SetChecked(SOUI::SWindow* control, bool checked);
bool IsChecked(SOUI::SWindow* control);
// The decimal number at the start of `text` (optional blanks and sign
// first); 0 when there is none. Saturates far outside any byte.
int LeadingNumber(const std::wstring& text);

}  // namespace LM
