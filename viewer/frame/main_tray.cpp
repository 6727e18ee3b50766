/*
 * Shows the main window's tray icon through the toolkit's notify icon. It uses the resource logo,
 * or the application's window icon when the logo fails to load. Hiding is left to that icon.
 */
#include "viewer/frame/main_tray.h"

#include <QApplication>

#include "platform/soui/s_application.h"

namespace LM {

CSystemTray::CSystemTray(HWND window) : window_(window) {}

bool CSystemTray::IsAvailable() const { return SOUI::SShellNotifyIcon::IsTrayAvailable(); }

bool CSystemTray::IsShown() const { return icon_.IsShown(); }

void CSystemTray::Show(const std::wstring& tip) {
  // Returning early keeps a second Show from re-running Init, so the first tip and icon stay.
  if (IsShown()) return;
  const QImage logo = SOUI::SApplication::LoadImageById(L"ICON:ICON_LOGO");
  icon_.Init(window_, logo.isNull() ? QApplication::windowIcon() : QIcon(QPixmap::fromImage(logo)),
             tip);
  icon_.Show();
}

void CSystemTray::Hide() { icon_.Hide(); }

}  // namespace LM
