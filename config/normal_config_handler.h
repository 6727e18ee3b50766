#pragma once
// The general page: hidden files, fast loading, default viewer, and what
// closing the viewer does (radio 100 to the tray, radio 101 exit). The
// default-viewer box shows the desktop's record, as the viewer's menu does;
// changing it makes the desktop follow when the page is saved.

#include <memory>

namespace SOUI {
class SWindow;
class EventArgs;
}  // namespace SOUI

namespace base {
class Thread;
}

class CNormalConfigHandler {
 public:
  CNormalConfigHandler();
  virtual ~CNormalConfigHandler();  // waits for a default-viewer change
  virtual bool _HandleEvent(SOUI::EventArgs* event);

  void InitPage(SOUI::SWindow* root);
  void LoadSettings();
  void SaveSettings();
  // Waits until the default-viewer changes stored so far reached the desktop.
  void WaitForDefaultViewer();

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
  // The desktop's default-program writes, off the interface and in order.
  std::unique_ptr<base::Thread> defaultViewerThread_;
};
