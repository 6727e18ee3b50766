#pragma once
// The main window's notification-area icon. Where the desktop has no tray,
// IsAvailable says so and the main window minimises instead of hiding.

#include <memory>
#include <string>

#include "platform/win/win_types.h"

class QSystemTrayIcon;

namespace LM {

class IMainTray {
 public:
  virtual ~IMainTray() = default;
  virtual bool IsAvailable() const = 0;
  virtual bool IsShown() const = 0;
  // Adds the icon with its tip once; a second call changes nothing.
  virtual void Show(const std::wstring& tip) = 0;
  virtual void Hide() = 0;
};

// The system tray: a click on the icon reaches `window` as message
// `callbackMessage` with the mouse message (WM_LBUTTONDOWN, WM_RBUTTONDOWN)
// in lParam.
class CSystemTray : public IMainTray {
 public:
  CSystemTray(HWND window, UINT callbackMessage);
  ~CSystemTray() override;
  bool IsAvailable() const override;
  bool IsShown() const override;
  void Show(const std::wstring& tip) override;
  void Hide() override;

 private:
  HWND window_;
  UINT callbackMessage_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace LM
