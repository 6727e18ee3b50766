#include "platform/soui/s_shell_notify_icon.h"

#include <initializer_list>
#include <optional>

#include <QSystemTrayIcon>

#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_system_probe.h"

namespace SOUI {

SShellNotifyIcon::SShellNotifyIcon() = default;

SShellNotifyIcon::~SShellNotifyIcon() { Hide(); }

namespace {

// Qt picks the kind of tray its icons use once per process, at its first
// tray question: the status-notifier bus when a host is registered then,
// else XEmbed; its own availability answer keeps to that first look (and
// makes a throw-away icon each time). So the kind is noted when our first
// icon is made, and later questions ask for a host of that kind.
std::optional<bool>& QtUsesStatusNotifier() {
  static std::optional<bool> uses;
  return uses;
}

}  // namespace

bool SShellNotifyIcon::IsTrayAvailable() {
  const LM::win::TrayHosts hosts = LM::win::ProbeTrayHosts();
  if (!QtUsesStatusNotifier()) return hosts.any();
  return *QtUsesStatusNotifier() ? hosts.statusNotifier : hosts.xembed;
}

void SShellNotifyIcon::Init(HWND owner, const QIcon& icon, const std::wstring& tip) {
  owner_ = owner;
  icon_ = icon;
  tip_ = tip.substr(0, kTrayTipMaxLength);
  filled_ = true;
  if (tray_) {
    tray_->setIcon(icon_);
    tray_->setToolTip(ToQString(tip_));
  }
}

BOOL SShellNotifyIcon::Show() {
  if (!filled_ || tray_) return FALSE;
  if (!QtUsesStatusNotifier()) {
    const LM::win::TrayHosts hosts = LM::win::ProbeTrayHosts();
    if (!hosts.any()) return FALSE;
    QtUsesStatusNotifier() = hosts.statusNotifier;
  } else if (!IsTrayAvailable()) {
    return FALSE;
  }
  tray_ = std::make_unique<QSystemTrayIcon>(icon_);
  tray_->setToolTip(ToQString(tip_));
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
  tray_->show();
  return TRUE;
}

BOOL SShellNotifyIcon::Hide() {
  if (!tray_) return FALSE;
  tray_->hide();
  tray_.reset();
  return TRUE;
}

void SShellNotifyIcon::OnActivated(int reason) {
  if (!owner_) return;
  auto post = [this](std::initializer_list<UINT> mouse) {
    for (UINT message : mouse) ::PostMessage(owner_, kTrayCallbackMessage, kTrayIconId, message);
  };
  switch (reason) {
    case QSystemTrayIcon::Trigger: post({WM_LBUTTONDOWN, WM_LBUTTONUP}); break;
    case QSystemTrayIcon::DoubleClick: post({WM_LBUTTONDBLCLK}); break;
    case QSystemTrayIcon::MiddleClick: post({WM_MBUTTONDOWN, WM_MBUTTONUP}); break;
    case QSystemTrayIcon::Context: post({WM_RBUTTONDOWN, WM_RBUTTONUP}); break;
    default: break;
  }
}

}  // namespace SOUI
