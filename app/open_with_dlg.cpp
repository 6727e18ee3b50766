/*
 * Runs the chooser: the constructor joins the two application lists into one, OnInitDialog fills
 * the list box in that order with each row's item data holding its position, and OK reads the
 * selected row's data back to find the id that ChooseApplicationModal returns.
 */
#include "app/open_with_dlg.h"

#include "common/native_path.h"
#include "platform/soui/s_list_box.h"
#include "platform/win/ui/window_messages.h"

namespace LM {

COpenWithDlg::COpenWithDlg(std::vector<win::shell::AppEntry> for_type, std::vector<win::shell::AppEntry> others)
    : SOUI::SHostDialog(kLayout), apps_(std::move(for_type)) {
  apps_.insert(apps_.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
}

BOOL COpenWithDlg::OnInitDialog(HWND, LPARAM) {
  list_ = FindChildByName2<SOUI::SListBox>(L"lst_apps");
  if (list_ != nullptr) {
    for (std::size_t i = 0; i < apps_.size(); ++i) {
      // Each row's data is its index in apps_, and _HandleEvent maps a selection back to an
      // application through this data.
      list_->AddString(FromNativePath(apps_[i].name), -1, static_cast<LPARAM>(i));
    }
    if (!apps_.empty()) list_->SetCurSel(0);
  }
  return TRUE;
}

BOOL COpenWithDlg::_HandleEvent(SOUI::EventArgs* event) {
  if (event && event->id == SOUI::EVT_CMD && event->nameFrom == L"btn_ok") {
    const int selected = list_ != nullptr ? list_->GetCurSel() : -1;
    if (selected < 0) {  // nothing to start: the dialog stays
      event->handled = true;
      return TRUE;
    }
    // An index outside apps_ leaves chosen_ empty, yet the OK event still goes on to the base
    // handler.
    const auto index = static_cast<std::size_t>(list_->GetItemData(selected));
    if (index < apps_.size()) chosen_ = apps_[index].id;
  }
  return SOUI::SHostDialog::_HandleEvent(event);
}

std::string ChooseApplicationModal(HWND owner, const std::vector<win::shell::AppEntry>& for_type,
                                   const std::vector<win::shell::AppEntry>& others) {
  COpenWithDlg dialog(for_type, others);
  // Any end other than IDOK yields an empty id, even when chosen_ was already set.
  if (dialog.DoModal(owner) != IDOK) return {};
  return dialog.chosen();
}

}  // namespace LM
