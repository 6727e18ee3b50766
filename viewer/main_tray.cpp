/*
 * Shows the main window's tray icon through Qt's tray icon, made on the first Show and kept, shown
 * or hidden, until the tray object goes; clicks reach the window as posted messages.
 */
#include "viewer/main_tray.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "platform/soui/s_application.h"
#include "platform/win/ui/window_api.h"

namespace LM {

CSystemTray::CSystemTray(HWND window, UINT callbackMessage)
    : window_(window), callbackMessage_(callbackMessage) {}

CSystemTray::~CSystemTray() = default;

bool CSystemTray::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool CSystemTray::IsShown() const { return icon_ && icon_->isVisible(); }

void CSystemTray::Show(const std::wstring& tip) {
  // Already visible: the tip stays as it was, as the interface promises.
  if (IsShown()) return;
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    QImage logo = SOUI::SApplication::LoadImageById(L"ICON:ICON_LOGO");
    // A missing logo resource falls back to the application's window icon.
    icon_->setIcon(logo.isNull() ? QApplication::windowIcon() : QIcon(QPixmap::fromImage(logo)));
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [window = window_, message = callbackMessage_](auto reason) {
                       // Only a context request counts as the right button; a click, double click
                       // or middle click all report WM_LBUTTONDOWN.
                       LPARAM mouse = reason == QSystemTrayIcon::Context ? WM_RBUTTONDOWN
                                                                         : WM_LBUTTONDOWN;
                       PostMessage(window, message, 0, mouse);
                     });
  }
  // The tip field held 127 characters and a terminator.
  icon_->setToolTip(QString::fromStdWString(tip.substr(0, 127)));
  icon_->show();
}

void CSystemTray::Hide() {
  if (icon_) icon_->hide();
}

}  // namespace LM
