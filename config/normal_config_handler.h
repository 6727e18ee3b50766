#pragma once
// The general page: hidden files, fast loading, default viewer, and what
// closing the viewer does (radio 100 to the tray, radio 101 exit). The
// default-viewer box shows the desktop's record, as the viewer's menu does;
// a change of it is handed to the file-association page when the dialog
// stores, so that one worker writes every choice and the pages agree.

#include <optional>

namespace SOUI {
class SWindow;
class EventArgs;
}  // namespace SOUI

class CNormalConfigHandler {
 public:
  CNormalConfigHandler();
  virtual ~CNormalConfigHandler();
  virtual bool _HandleEvent(SOUI::EventArgs* event);

  void InitPage(SOUI::SWindow* root);
  void LoadSettings();
  void SaveSettings();
  // The default-viewer box's wish when it differs from what the desktop
  // recorded at the last load; once asked, it counts as recorded.
  std::optional<bool> TakeDefaultViewerChange();
  // Reads the desktop's record into the default-viewer box again.
  void LoadDefaultViewer();

 private:
  SOUI::SWindow* root_ = nullptr;
  SOUI::SWindow* check_showhidefolder_ = nullptr;
  SOUI::SWindow* check_height_load_mode_ = nullptr;
  SOUI::SWindow* check_default_see_pic_ = nullptr;
  SOUI::SWindow* radio_close_tray_ = nullptr;  // id 100
  SOUI::SWindow* radio_must_exit_ = nullptr;   // id 101
  SOUI::SWindow* txt_normal_title_ = nullptr;
  SOUI::SWindow* txt_closestatus_ = nullptr;
  bool defaultViewerLoaded_ = false;  // what the box showed when loaded
};
