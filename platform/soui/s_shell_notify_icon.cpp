#include "platform/soui/s_shell_notify_icon.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QSystemTrayIcon>
#include <QWidget>

#include <xcb/xcb.h>

#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_system_traits.h"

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

// Qt's icon in an XEmbed tray is a top-level widget of its own, so a modal
// dialog (save as, the picture's information) blocks its clicks like those
// of any other window: the tray's menu, whose Exit must reach the program
// whatever is open, would not come. While a dialog is open, a press on that
// widget's window is taken here, before Qt drops it; otherwise Qt's own
// handling reports it. A status-notifier host calls the item over the bus,
// which no dialog blocks.
// XInput 2's button press (XI_ButtonPress) and the head of its device event.
constexpr uint16_t kXiButtonPress = 4;
struct XiDeviceEventHead {
  uint8_t response_type;
  uint8_t extension;
  uint16_t sequence;
  uint32_t length;
  uint16_t event_type;
  uint16_t deviceid;
  uint32_t time;
  uint32_t detail;
  uint32_t root;
  uint32_t event;
  uint32_t child;
};

class BlockedTrayClicks : public QAbstractNativeEventFilter {
 public:
  explicit BlockedTrayClicks(SShellNotifyIcon* icon) : icon_(icon) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    uint32_t window = 0;
    uint32_t button = 0;
    uint32_t time = 0;
    if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS) {
      const auto* press = static_cast<const xcb_button_press_event_t*>(message);
      window = press->event;
      button = press->detail;
      time = press->time;
    } else if ((event->response_type & 0x7F) == XCB_GE_GENERIC &&
               static_cast<const xcb_ge_generic_event_t*>(message)->event_type == kXiButtonPress) {
      // Qt takes the pointer through XInput 2; its device event holds the
      // button and the window in its first 32 bytes.
      const auto* press = static_cast<const XiDeviceEventHead*>(message);
      window = press->event;
      button = press->detail;
      time = press->time;
    } else {
      return false;
    }
    if (!QApplication::activeModalWidget() || !IsTrayIconWindow(window)) return false;
    // One press can come once for each pointer device: it is one click.
    if (time == lastPress_) return true;
    lastPress_ = time;
    switch (button) {
      case 1: icon_->OnActivated(QSystemTrayIcon::Trigger); break;
      case 2: icon_->OnActivated(QSystemTrayIcon::MiddleClick); break;
      case 3: icon_->OnActivated(QSystemTrayIcon::Context); break;
      default: return false;
    }
    return true;
  }

 private:
  // Qt names the widget that stands for the icon in an XEmbed tray.
  static bool IsTrayIconWindow(xcb_window_t window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() != QLatin1String("QSystemTrayIconSys") &&
          !widget->inherits("QSystemTrayIconSys"))
        continue;
      if (widget->internalWinId() == window) return true;
    }
    return false;
  }

  SShellNotifyIcon* icon_;
  uint32_t lastPress_ = 0;
};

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
  if (!*QtUsesStatusNotifier() && QCoreApplication::instance()) {
    clicks_ = std::make_unique<BlockedTrayClicks>(this);
    QCoreApplication::instance()->installNativeEventFilter(clicks_.get());
  }
  return TRUE;
}

BOOL SShellNotifyIcon::Hide() {
  if (clicks_) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(clicks_.get());
    clicks_.reset();
  }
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
