#include "platform/soui/s_shell_notify_icon.h"

#include <QSystemTrayIcon>

#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {

SShellNotifyIcon::SShellNotifyIcon() = default;

SShellNotifyIcon::~SShellNotifyIcon() { Destroy(); }

bool SShellNotifyIcon::IsTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

BOOL SShellNotifyIcon::Create(HWND owner, const QIcon& icon, const std::wstring& tip,
                              UINT callbackMessage, UINT id) {
  if (tray_ || !IsTrayAvailable()) return FALSE;
  owner_ = owner;
  message_ = callbackMessage;
  id_ = id;
  tray_ = std::make_unique<QSystemTrayIcon>(icon);
  tray_->setToolTip(ToQString(tip));
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
  tray_->show();
  return TRUE;
}

void SShellNotifyIcon::OnActivated(int reason) {
  if (!owner_) return;
  auto post = [this](UINT mouse) { ::PostMessage(owner_, message_, id_, mouse); };
  switch (reason) {
    case QSystemTrayIcon::Trigger: post(WM_LBUTTONUP); break;
    case QSystemTrayIcon::DoubleClick: post(WM_LBUTTONDBLCLK); break;
    case QSystemTrayIcon::MiddleClick: post(WM_MBUTTONUP); break;
    case QSystemTrayIcon::Context:
      post(WM_RBUTTONUP);
      post(WM_CONTEXTMENU);
      break;
    default: break;
  }
}

BOOL SShellNotifyIcon::SetIcon(const QIcon& icon) {
  if (!tray_) return FALSE;
  tray_->setIcon(icon);
  return TRUE;
}

BOOL SShellNotifyIcon::SetTip(const std::wstring& tip) {
  if (!tray_) return FALSE;
  tray_->setToolTip(ToQString(tip));
  return TRUE;
}

BOOL SShellNotifyIcon::ShowNotify(const std::wstring& title, const std::wstring& text,
                                  int timeoutMs) {
  if (!tray_ || !QSystemTrayIcon::supportsMessages()) return FALSE;
  tray_->showMessage(ToQString(title), ToQString(text), QSystemTrayIcon::Information, timeoutMs);
  return TRUE;
}

void SShellNotifyIcon::Destroy() {
  if (tray_) tray_->hide();
  tray_.reset();
  owner_ = nullptr;
}

}  // namespace SOUI
