#pragma once
// The modal chooser of "Choose another program...": the applications of the
// picture's type first, then the others; OK starts the selected one.

#include <string>
#include <vector>

#include "platform/soui/s_host_dialog.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/win_types.h"

namespace SOUI {
class SListBox;
}

namespace LM {

class COpenWithDlg : public SOUI::SHostDialog {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_OPEN_WITH_DLG";

  COpenWithDlg(std::vector<win::shell::AppEntry> for_type, std::vector<win::shell::AppEntry> others);

  BOOL _HandleEvent(SOUI::EventArgs* event) override;
  // The id of the application chosen with OK; empty otherwise.
  const std::string& chosen() const { return chosen_; }

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  std::vector<win::shell::AppEntry> apps_;  // list order
  SOUI::SListBox* list_ = nullptr;
  std::string chosen_;
};

// Runs the chooser modally over the owner; the chosen id, or empty.
std::string ChooseApplicationModal(HWND owner, const std::vector<win::shell::AppEntry>& for_type,
                                   const std::vector<win::shell::AppEntry>& others);

}  // namespace LM
