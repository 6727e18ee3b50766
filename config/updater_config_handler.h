#pragma once
// The updater page: no automatic update, ask first, or update by itself.

namespace SOUI {
class SWindow;
class EventArgs;
}  // namespace SOUI

class CUpdaterConfigHandler {
 public:
  virtual ~CUpdaterConfigHandler() = default;
  virtual bool _HandleEvent(SOUI::EventArgs* event);

  void InitPage(SOUI::SWindow* root);
  void LoadSettings();
  void SaveSettings();

 private:
  SOUI::SWindow* root_ = nullptr;
  SOUI::SWindow* txt_update_ = nullptr;
  SOUI::SWindow* rd_not_auto_update_ = nullptr;
  SOUI::SWindow* rd_message_update_ = nullptr;
  SOUI::SWindow* rd_auto_update_ = nullptr;
};
