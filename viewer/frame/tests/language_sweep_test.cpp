// After a switch to English through the menu, no text the viewer's windows,
// popups and bars hold is still Chinese: the texts, tooltips and titles of
// every control of every window over the main window (the main window, the
// tip and percentage popups, the slide-show, frame and image bars, the
// floating status bar, the navigator, the exit-full-screen button) and the
// crop bar's captions.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "platform/soui/s_host_widget.h"
#include "platform/soui/s_window.h"
#include "platform/soui/toolkit_text.h"
#include "viewer/view/crop_selection.h"
#include "viewer/frame/crop_ui_wnd.h"
#include "viewer/frame/tests/main_frame_fixture.h"

namespace LM {
namespace {

using frame_test_fixture::MainFrameTest;
namespace fs = std::filesystem;

bool HasCjk(const std::wstring& text) {
  for (wchar_t c : text) {
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF))
      return true;
  }
  return false;
}

// Every text a user can meet in the window `top` and the overlays inside it,
// each with where it was found.
std::vector<std::pair<std::string, std::wstring>> VisibleTexts(QWidget* top) {
  std::vector<std::pair<std::string, std::wstring>> texts;
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  widgets.prepend(top);
  for (QWidget* widget : widgets) {
    if (auto* host = dynamic_cast<SOUI::SHostWidget*>(widget))
      texts.push_back({"title of host window", host->windowTitle().toStdWString()});
    if (auto* bar = dynamic_cast<CCropUiWnd*>(widget)) {
      for (const std::wstring& caption : bar->Captions()) texts.push_back({"crop bar", caption});
    }
    auto* control = dynamic_cast<SOUI::SWindow*>(widget);
    if (!control) continue;
    const std::string name = "<" + SOUI::WideToUtf8(control->GetName()) + ">";
    texts.push_back({name + " text", control->GetWindowText()});
    texts.push_back({name + " tip", control->GetToolTipText()});
    texts.push_back({name + " tooltip", widget->toolTip().toStdWString()});
  }
  return texts;
}

class LanguageSweepTest : public MainFrameTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(frame_test::SourceDir()) / "res" / "lang").wstring()));
  }
  void SetUp() override {
    MainFrameTest::SetUp();
    config_->SetSelectLangType(L"Chinese");
    SetCurrentLanguage("Chinese");
    // As the application's start-up resolves layout strings.
    app_->SetStringResolver([](const std::wstring& key) { return GetLangText(key); });
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    config_->SetSelectLangType(L"Chinese");
    SetCurrentLanguage("Chinese");
  }
};

TEST_F(LanguageSweepTest, NoChineseTextIsLeftAfterSwitchingToEnglish) {
  QImage good(64, 48, QImage::Format_RGB32);
  good.fill(Qt::blue);
  const fs::path dir = MakeFolderOf({{"a.png", good}});
  std::ofstream(dir / "b.png") << "not a picture";
  MakeFrame();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  CImagePreviewView* view = frame_->ImageView();
  // The crop bar is made the first time crop mode starts.
  view->StartCrop();
  ASSERT_TRUE(view->IsCropActive());
  ASSERT_NE(view->CropSelection()->Bar(), nullptr);
  view->CancelCrop();
  // A picture that cannot be shown: its reason stays in the tip.
  view->Next();
  frame_test::PumpPending();

  QWidget* top = frame_->GetHostWidget()->window();
  int chineseBefore = 0;
  for (const auto& [where, text] : VisibleTexts(top)) chineseBefore += HasCjk(text);
  ASSERT_GT(chineseBefore, 10) << "the sweep sees the Chinese texts to begin with";

  frame_->SetMenuTracker([](SOUI::SMenu&, QPoint) { return 52u; });  // English
  QTest::mouseClick(frame_->FindChildByName(L"btn_menu"), Qt::LeftButton);
  frame_test::PumpPending();
  ASSERT_EQ(GetLangText(L"IDS_MAINAPP_CODE_TRAY_EXIT"), L"Exit");

  for (const auto& [where, text] : VisibleTexts(top))
    EXPECT_FALSE(HasCjk(text)) << where << ": " << SOUI::WideToUtf8(text);
  auto* bar = dynamic_cast<CCropUiWnd*>(view->CropSelection()->Bar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Captions(),
            (std::vector<std::wstring>{L"Cancel", L"Save as"}));
}

}  // namespace
}  // namespace LM
