/*
 * Tests the tray icon wrapper by registering a window for a plain QObject and recording each
 * message delivered to it. SetUp installs a handler that appends to posted_, and Drain processes
 * pending Qt events before taking the recorded list, so messages posted by the wrapper appear only
 * after Drain. The cases map each QSystemTrayIcon activation reason to the mouse messages sent
 * under kTrayCallbackMessage and kTrayIconId. They also cover an icon that was never initialised
 * and a platform without a tray.
 */
#include "platform/soui/s_shell_notify_icon.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QObject>
#include <QSystemTrayIcon>

#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {
namespace {

struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of messages.
  bool operator==(const Posted&) const = default;
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    soui_test::EnsureQtApp();
    hwnd_ = ::RegisterWindow(&owner_);
    ::SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      posted_.push_back({msg, wParam, lParam});
      return 0;
    });
  }
  void TearDown() override { ::UnregisterWindow(hwnd_); }
  std::vector<Posted> Drain() {
    QCoreApplication::processEvents();
    // The exchange leaves posted_ empty, so each case sees only the messages from its own
    // activation.
    return std::exchange(posted_, {});
  }

  QObject owner_;
  HWND hwnd_ = nullptr;
  std::vector<Posted> posted_;
};

// The main window shows itself on the left button going down and opens its
// tray menu on the right one: both must come from the one wrapper.
TEST_F(TrayTest, ClicksReachTheOwnerAsTheMouseMessagesOfTheIcon) {
  SShellNotifyIcon icon;
  icon.Init(hwnd_, QIcon(), L"tip");
  const struct {
    QSystemTrayIcon::ActivationReason reason;
    std::vector<LPARAM> mouse;
  } cases[] = {
      {QSystemTrayIcon::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {QSystemTrayIcon::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {QSystemTrayIcon::DoubleClick, {WM_LBUTTONDBLCLK}},
      {QSystemTrayIcon::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
      {QSystemTrayIcon::Unknown, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    icon.OnActivated(c.reason);
    std::vector<Posted> expected;
    // Each expected message carries the callback message id, the icon id as wParam, and the mouse
    // message as lParam.
    for (LPARAM mouse : c.mouse) expected.push_back({kTrayCallbackMessage, kTrayIconId, mouse});
    EXPECT_EQ(Drain(), expected);
  }
}

TEST_F(TrayTest, ARecordNeverFilledIsNeverShownAndTipsAreCut) {
  // An icon that was never given Init refuses both Show and Hide, and its activation posts
  // nothing.
  SShellNotifyIcon icon;
  EXPECT_FALSE(icon.Show());
  EXPECT_FALSE(icon.Hide());
  icon.OnActivated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(Drain().empty());

  // A 200-character tip is cut to its first kTrayTipMaxLength characters.
  icon.Init(hwnd_, QIcon(), std::wstring(200, L'x'));
  EXPECT_EQ(icon.Tip(), std::wstring(kTrayTipMaxLength, L'x'));
}

TEST_F(TrayTest, WithoutATrayShowFailsCleanly) {
  // The offscreen platform has no tray: the caller learns it and minimises.
  if (SShellNotifyIcon::IsTrayAvailable()) GTEST_SKIP() << "a tray exists here";
  SShellNotifyIcon icon;
  icon.Init(hwnd_, QIcon(), L"tip");
  EXPECT_FALSE(icon.Show());
  EXPECT_FALSE(icon.IsShown());
}

}  // namespace
}  // namespace SOUI
