#pragma once
// The main window's notification-area icon. Where the desktop has no tray
// host, IsAvailable says so and closing ends the program instead of hiding
// the window where nothing could bring it back.

#include <string>

#include "platform/soui/s_shell_notify_icon.h"
#include "platform/win/win_types.h"

namespace LM {

class IMainTray {
 public:
  virtual ~IMainTray() = default;
  // Whether a tray host is there now (not as at start).
  virtual bool IsAvailable() const = 0;
  virtual bool IsShown() const = 0;
  // Adds the icon with its tip once; a second call changes nothing.
  virtual void Show(const std::wstring& tip) = 0;
  virtual void Hide() = 0;
};

// The system tray through the toolkit's icon: clicks reach `window` as
// SOUI::kTrayCallbackMessage (see SOUI::SShellNotifyIcon).
class CSystemTray : public IMainTray {
 public:
  explicit CSystemTray(HWND window);
  bool IsAvailable() const override;
  bool IsShown() const override;
  void Show(const std::wstring& tip) override;
  void Hide() override;

 private:
  HWND window_;
  SOUI::SShellNotifyIcon icon_;
};

}  // namespace LM
