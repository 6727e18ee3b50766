/*
 * Tests the mouse-wheel settings dialog by running it modally against an owner window and
 * answering it from a zero-delay timer that fires inside the modal loop. RunningDialog finds the
 * shown dialog among the top-level host widgets, WhenShown waits for it and hands it to each
 * test's answer, and the tests then check the returned code and what the user config and its ini
 * file hold afterwards.
 */
#include <fstream>
#include <sstream>

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/user_config.h"
#include "platform/soui/s_host_widget.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/frame/mouse_wheel_set_wnd.h"
#include "viewer/frame/tests/frame_test_app.h"

namespace LM {
namespace {

constexpr const wchar_t* kNextPage = L"radio_mouse_wheel_nextpage";
constexpr const wchar_t* kZoom = L"radio_mouse_wheel_zoompage";

// The dialog that is running modally right now, if any.
CMouseWheelSetWnd* RunningDialog() {
  // The two dynamic casts skip other top-level widgets, and the visibility check skips hidden
  // ones, so only a dialog now on screen is returned.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* host = dynamic_cast<SOUI::SHostWidget*>(widget);
    if (host && widget->isVisible())
      if (auto* dialog = dynamic_cast<CMouseWheelSetWnd*>(host->host())) return dialog;
  }
  return nullptr;
}

void Click(SOUI::SWindow* control) {
  ASSERT_NE(control, nullptr);
  QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

std::string ReadWholeFile(const std::wstring& path) {
  // The wide path is converted to UTF-8 for ifstream; a file that cannot be opened reads as an
  // empty string.
  std::ifstream in(UnicodeToUTF8(path));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MouseWheelDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = frame_test::MakeViewerApp();
    config_ = CUserConfig::GetInstance();
    ASSERT_TRUE(config_->Init());
    // The tests set and read the wheel mode, so its value slot must exist once the config is
    // initialised.
    ASSERT_NE(config_->ValuePtr(kMouseWheelStatus), nullptr);
    owner_ = std::make_unique<frame_test::OwnerWindow>();
  }

  // Runs `answer` against the dialog once it shows; the dialog ends either
  // way (closed by the test after a bound).
  void WhenShown(std::function<void(CMouseWheelSetWnd*)> answer) {
    // A zero-delay timer runs only once events are pumped, which happens inside the modal loop of
    // the blocking show call that comes next.
    QTimer::singleShot(0, [answer] {
      CMouseWheelSetWnd* dialog = nullptr;
      // PumpUntil gives up after its bound; if no dialog appears, the answer never runs.
      frame_test::PumpUntil([&] { return (dialog = RunningDialog()) != nullptr; });
      if (!dialog) return;
      // Without its two radio buttons the dialog cannot be answered: a
      // fault, not a case to pass over.
      if (!dialog->FindChildByName(kNextPage) || !dialog->FindChildByName(kZoom)) {
        ADD_FAILURE() << "the dialog shows no radio buttons for the two modes";
        // Ending the dialog lets the blocked show call return instead of waiting forever.
        dialog->EndDialog(IDCANCEL);
        return;
      }
      answer(dialog);
    });
  }

  std::unique_ptr<SOUI::SApplication> app_;
  CUserConfig* config_ = nullptr;
  std::unique_ptr<frame_test::OwnerWindow> owner_;
};

TEST_F(MouseWheelDialogTest, MarksFollowTheSettingAndTheChoiceGoesToTheBlock) {
  // Mode 2 is the one that marks the zoom radio, and choosing next page stores 1.
  config_->SetMouseWheelStatus(2);
  bool nextChecked = true, zoomChecked = false;
  WhenShown([&](CMouseWheelSetWnd* dialog) {
    nextChecked = dialog->FindChildByName(kNextPage)->IsChecked();
    zoomChecked = dialog->FindChildByName(kZoom)->IsChecked();
    Click(dialog->FindChildByName(kNextPage));
    Click(dialog->FindChildByName(L"btn_close"));
  });
  int result = ShowMouseWheelDialog(owner_->hwnd);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(nextChecked);
  EXPECT_TRUE(zoomChecked);
  EXPECT_EQ(config_->GetMouseWheelStatus(), 1);
}

TEST_F(MouseWheelDialogTest, NeitherRadioCheckedKeepsTheMode) {
  config_->SetMouseWheelStatus(1);
  WhenShown([&](CMouseWheelSetWnd* dialog) {
    dialog->FindChildByName(kNextPage)->SetCheck(FALSE);
    dialog->FindChildByName(kZoom)->SetCheck(FALSE);
    Click(dialog->FindChildByName(L"btn_close"));
  });
  int result = ShowMouseWheelDialog(owner_->hwnd);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(config_->GetMouseWheelStatus(), 1);
}

// The answer and the cleared first-use mark reach the user ini together.
TEST_F(MouseWheelDialogTest, FirstUseSavesTheAnswerWithTheMark) {
  config_->SetMouseWheelStatus(1);
  ASSERT_TRUE(config_->GetIsFirstUse());
  std::string duringDialog;
  WhenShown([&](CMouseWheelSetWnd* dialog) {
    // Read before answering, the ini must not yet hold the cleared first-use mark.
    duringDialog = ReadWholeFile(config_->GetUserIniPath());
    Click(dialog->FindChildByName(kZoom));
    Click(dialog->FindChildByName(L"btn_close"));
  });
  EXPECT_EQ(RunFirstUseMouseWheelDialog(owner_->hwnd), IDOK);
  EXPECT_EQ(duringDialog.find("IsFirstUse=0"), std::string::npos);
  EXPECT_FALSE(config_->GetIsFirstUse());
  std::string ini = ReadWholeFile(config_->GetUserIniPath());
  EXPECT_NE(ini.find("MouseWheelStatus=2"), std::string::npos) << ini;
  EXPECT_NE(ini.find("IsFirstUse=0"), std::string::npos) << ini;
}

}  // namespace
}  // namespace LM
