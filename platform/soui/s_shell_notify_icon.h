#pragma once
// The tray icon of one window, the suite's only one. Init fills the icon's
// record, Show adds the icon, Hide removes it; the destructor removes it at
// the latest. Mouse actions on a shown icon reach the owner window as
// kTrayCallbackMessage, wParam kTrayIconId and lParam the mouse messages a
// click gives: WM_LBUTTONDOWN then WM_LBUTTONUP for a click,
// WM_LBUTTONDBLCLK for a double click, WM_MBUTTONDOWN/UP for the middle
// button and WM_RBUTTONDOWN/UP for the context request. Where the desktop
// has no tray host now (one that would show the icon and give the window
// back), Show fails and IsTrayAvailable says so, so that closing to the
// tray can end the program instead. The icon answers while a modal dialog
// is open, as every tray icon does. UI thread only.

#include <cstddef>
#include <memory>
#include <string>

#include <QIcon>

#include "platform/win/ui/window_messages.h"

class QAbstractNativeEventFilter;
class QSystemTrayIcon;

namespace SOUI {

constexpr UINT kTrayCallbackMessage = 2125;
constexpr UINT kTrayIconId = 100;
// The tip field held 127 characters and a terminator.
constexpr std::size_t kTrayTipMaxLength = 127;

class SShellNotifyIcon {
 public:
  SShellNotifyIcon();
  virtual ~SShellNotifyIcon();
  SShellNotifyIcon(const SShellNotifyIcon&) = delete;
  SShellNotifyIcon& operator=(const SShellNotifyIcon&) = delete;

  // Asked anew on every call: trays come and go.
  static bool IsTrayAvailable();

  // Fills the record; the tip is cut to kTrayTipMaxLength characters. A
  // shown icon takes the new picture and tip at once.
  void Init(HWND owner, const QIcon& icon, const std::wstring& tip);
  // Adds the icon. FALSE when never filled, already shown, or without a tray.
  BOOL Show();
  // Removes the icon; FALSE when it was not shown.
  BOOL Hide();
  bool IsShown() const { return tray_ != nullptr; }
  const std::wstring& Tip() const { return tip_; }

  // What a tray activation of Qt's kind becomes (exposed for the tests).
  void OnActivated(int reason);

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;
  // Takes the icon's clicks that a modal dialog blocks (XEmbed trays).
  std::unique_ptr<QAbstractNativeEventFilter> clicks_;
  bool filled_ = false;
  HWND owner_ = nullptr;
  QIcon icon_;
  std::wstring tip_;
};

}  // namespace SOUI
