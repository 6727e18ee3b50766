#pragma once
// The habit page: windows on top, several windows, page-turning tip, save
// with a new name, what a double click does, what the wheel does, and the
// question before a delete.

namespace SOUI {
class SWindow;
class EventArgs;
}  // namespace SOUI

class CHabitConfigHandler {
 public:
  virtual ~CHabitConfigHandler() = default;
  virtual bool _HandleEvent(SOUI::EventArgs* event);

  void InitPage(SOUI::SWindow* root);
  void LoadSettings();
  void SaveSettings();

 private:
  SOUI::SWindow* root_ = nullptr;
  SOUI::SWindow* check_topmostallwnd_ = nullptr;
  SOUI::SWindow* check_openmorewnd_ = nullptr;
  SOUI::SWindow* check_pageturningwaittips_ = nullptr;
  SOUI::SWindow* check_saveautorename_ = nullptr;
  SOUI::SWindow* txt_habittitle_ = nullptr;
  SOUI::SWindow* txt_page_turning_wait_ = nullptr;
  SOUI::SWindow* txt_page_turning_slow_ = nullptr;
  SOUI::SWindow* txt_edit_image_ = nullptr;
  SOUI::SWindow* txt_dbclick_image_ = nullptr;
  SOUI::SWindow* radio_toggle_window_ = nullptr;
  SOUI::SWindow* radio_not_operation_ = nullptr;
  SOUI::SWindow* txt_mouse_wheel_set_ = nullptr;
  SOUI::SWindow* check_user_mouse_wheel_ = nullptr;
  SOUI::SWindow* radio_mouse_wheel_nextpage_ = nullptr;
  SOUI::SWindow* radio_mouse_wheel_zoompage_ = nullptr;
  SOUI::SWindow* txt_else_ = nullptr;
  SOUI::SWindow* check_deletetips_ = nullptr;
};
