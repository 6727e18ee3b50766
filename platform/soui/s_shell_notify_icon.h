#pragma once
// The tray icon. Mouse actions on it reach the owner window as the callback
// message (2125 unless given), wParam the icon's id and lParam the mouse
// message: WM_LBUTTONUP for a click, WM_LBUTTONDBLCLK for a double click,
// WM_MBUTTONUP for a middle click and WM_RBUTTONUP then WM_CONTEXTMENU for
// the context request. Where the desktop has no tray, Create fails and
// IsTrayAvailable says so, so that closing to the tray can minimise instead.

#include <memory>
#include <string>

#include <QIcon>

#include "platform/win/ui/window_messages.h"

class QSystemTrayIcon;

namespace SOUI {

constexpr UINT kTrayCallbackMessage = 2125;

class SShellNotifyIcon {
 public:
  SShellNotifyIcon();
  ~SShellNotifyIcon();
  SShellNotifyIcon(const SShellNotifyIcon&) = delete;
  SShellNotifyIcon& operator=(const SShellNotifyIcon&) = delete;

  static bool IsTrayAvailable();

  BOOL Create(HWND owner, const QIcon& icon, const std::wstring& tip,
              UINT callbackMessage = kTrayCallbackMessage, UINT id = 0);
  BOOL IsCreated() const { return tray_ != nullptr; }
  BOOL SetIcon(const QIcon& icon);
  BOOL SetTip(const std::wstring& tip);
  // A balloon message; `timeoutMs` is a hint to the desktop.
  BOOL ShowNotify(const std::wstring& title, const std::wstring& text, int timeoutMs = 5000);
  void Destroy();

  // What a tray activation of Qt's kind becomes (exposed for the tests).
  void OnActivated(int reason);

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;
  HWND owner_ = nullptr;
  UINT message_ = kTrayCallbackMessage;
  UINT id_ = 0;
};

}  // namespace SOUI
