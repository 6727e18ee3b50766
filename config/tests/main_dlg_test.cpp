// The dialog: pages, storing, restores, the cut corners and the reload the
// viewer asks for.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "common/hwnd_share.h"
#include "platform/win/os/ini_file.h"
#include "prefs_test_env.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_disk.h"

namespace prefs_test {
namespace {

const wchar_t* const kOptions[] = {L"option_normal", L"option_habit", L"option_file_association",
                                   L"option_slider", L"option_updater"};
const wchar_t* const kPages[] = {L"wnd_normal", L"wnd_habit", L"wnd_file_association",
                                 L"wnd_slider", L"wnd_updater"};

std::string ReadIni() {
  std::ifstream in(UserIni());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MainDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrefsEnvironment::Get().ready()) << "package 18 did not load";
    Config().ResetAllDefaults();
    std::filesystem::remove(UserIni());
  }
};

TEST_F(MainDlgTest, EachOptionShowsItsPageAlone) {
  ShownDialog dialog;
  for (int page : {3, 1, 4, 0, 2, 2}) {
    dialog.Click(kOptions[page]);
    EXPECT_EQ(dialog->current_page(), page);
    for (int other = 0; other < 5; ++other)
      EXPECT_EQ(dialog.Find(kPages[other])->IsVisible() != 0, other == page) << page << " " << other;
    EXPECT_TRUE(dialog.Find(kOptions[page])->IsChecked());
  }
}

TEST_F(MainDlgTest, CancelWritesNothingAndCloseStoresAsOk) {
  {
    ShownDialog dialog;
    dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
    dialog.Click(L"btn_cancel");
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_FALSE(std::filesystem::exists(UserIni()));
    EXPECT_EQ(Config().GetTopMostAllWnd(), 0);
  }
  {
    ShownDialog dialog;
    dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
    dialog->SendMessage(WM_CLOSE, 0, 0);
    PumpEvents();
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_EQ(Config().GetTopMostAllWnd(), 1);
    EXPECT_NE(ReadIni().find("TopMostAllWnd=1"), std::string::npos);
  }
}

// What the viewer saved meanwhile (language, window rectangle) is not
// overwritten by the settings program's stale record.
TEST_F(MainDlgTest, StoringWritesOnlyTheBlockKeys) {
  ShownDialog dialog;
  LM::win::CIniFile ini(Config().GetUserIniPath());
  ini.WriteString(L"AppConfig", L"SelectLangType", L"Klingon");
  ini.WriteString(L"AppConfig", L"clientpos", L"1,2,3,4");
  dialog.Click(L"btn_apply");
  const std::string text = ReadIni();
  EXPECT_NE(text.find("SelectLangType=Klingon"), std::string::npos) << text;
  EXPECT_NE(text.find("clientpos=1,2,3,4"), std::string::npos);
  EXPECT_NE(text.find("IsFirstUse=0"), std::string::npos);
  EXPECT_NE(text.find("MouseWheelStatus="), std::string::npos);
  EXPECT_TRUE(dialog->IsWindow()) << "Apply stays open";
}

// OK on a disk that takes nothing more: the user is told why, the dialog
// stays for another try, and the ini keeps what it held.
TEST_F(MainDlgTest, AStoreTheDiskCannotTakeIsToldAndOkStaysOpen) {
  lumo::test::SmallDisk disk;
  {
    lumo::test::ScopedEnv home("XDG_CONFIG_HOME", (disk.path() / "config").string());
    ASSERT_TRUE(Config().Init());
    Config().ResetAllDefaults();
    {
      ShownDialog dialog;
      dialog.Click(L"btn_apply");
      const std::string before = ReadIni();
      ASSERT_NE(before.find("TopMostAllWnd=0"), std::string::npos) << before;
      dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
      disk.Fill(0);
      dialog.Click(L"btn_ok");
      EXPECT_TRUE(dialog->IsWindow()) << "OK closed the dialog though nothing was saved";
      QMessageBox* box = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "settings_not_saved" && widget->isVisible())
          box = qobject_cast<QMessageBox*>(widget);
      ASSERT_NE(box, nullptr) << "the failure was not shown";
      const wchar_t* key = disk.ReportsFullDisk() ? L"IDS_SETTINGS_SAVE_FAIL_DISKFULL"
                                                  : L"IDS_SETTINGS_SAVE_FAIL";
      EXPECT_EQ(box->text().toStdWString(), LM::GetLangText(key)) << disk.Describe();
      EXPECT_EQ(ReadIni(), before);
      box->close();
      disk.Release();
      dialog.Click(L"btn_ok");
      EXPECT_FALSE(dialog->IsWindow());
      EXPECT_NE(ReadIni().find("TopMostAllWnd=1"), std::string::npos);
    }
  }
  ASSERT_TRUE(Config().Init());
}

// OK with no number in the interval box stores nothing and stays on the
// slide-show page, whose line says what the box takes; a number out of the
// range is stored brought into it, and the box shows what was stored.
TEST_F(MainDlgTest, OkStoresAnIntervalInRangeOrNothing) {
  Config().SetValue(LM::kIntervalTime, 4);
  ShownDialog dialog;
  dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
  dialog.Find(L"txt_time")->SetWindowText(L"abc");
  dialog.Click(kOptions[0]);
  dialog.Click(L"btn_ok");
  ASSERT_TRUE(dialog->IsWindow());
  EXPECT_FALSE(std::filesystem::exists(UserIni()));
  EXPECT_EQ(Config().GetValue(LM::kIntervalTime), 4);
  EXPECT_EQ(Config().GetTopMostAllWnd(), 0);
  EXPECT_EQ(dialog->current_page(), 3);
  EXPECT_TRUE(dialog.Find(kPages[3])->IsVisible());
  EXPECT_EQ(dialog.Find(L"txt_interval_range")->GetWindowText(),
            LM::GetLangText(L"IDS_MAINCONFIG_SLIDER_INTERVALRANGE"));

  dialog.Find(L"txt_time")->SetWindowText(L"0");
  dialog.Click(L"btn_ok");
  EXPECT_FALSE(dialog->IsWindow());
  EXPECT_EQ(Config().GetValue(LM::kIntervalTime), 1);
  EXPECT_NE(ReadIni().find("IntervalTime=1"), std::string::npos) << ReadIni();
  EXPECT_EQ(Config().GetTopMostAllWnd(), 1);
}

// Each page's restore shows its own defaults only; they reach the block
// (which the running viewer reads) when the dialog stores, and a Cancel
// leaves block and ini as they were.
TEST_F(MainDlgTest, RestoreOfThePageAndOfAll) {
  struct Row {
    int page;
    int id;          // a byte of that page, set off its default
    int off;
    int restored;
    int other_id;    // a byte of another page, which stays
  } const rows[] = {
      {0, LM::kIsCloseAppSoftStatus, 0, 1, LM::kTopMostAllWnd},
      {0, LM::kIsAutoRun, 1, 0, LM::kTopMostAllWnd},
      {1, LM::kMouseWheelStatus, 2, 1, LM::kIntervalTime},
      {1, LM::kDelFileToTipsDlg, 1, 0, LM::kIntervalTime},
      {2, LM::kIsEnableViewPlugins, 0, 1, LM::kIntervalTime},
      {3, LM::kIntervalTime, 9, 4, LM::kUpdateType},
      {4, LM::kUpdateType, 0, 2, LM::kIntervalTime},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Config().ResetAllDefaults();
    Config().SetValue(row.id, row.off);
    const int other = Config().GetValue(row.other_id) + 1;
    Config().SetValue(row.other_id, other);
    for (const wchar_t* end : {L"btn_cancel", L"btn_ok"}) {
      ShownDialog dialog;
      dialog.Click(kOptions[row.page]);
      dialog.Click(L"btn_current_default");
      const bool ok = std::wstring(end) == L"btn_ok";
      EXPECT_EQ(Config().GetValue(row.id), row.off) << "a restore alone stores nothing";
      dialog.Click(end);
      EXPECT_FALSE(dialog->IsWindow());
      EXPECT_EQ(Config().GetValue(row.id), ok ? row.restored : row.off);
      EXPECT_EQ(Config().GetValue(row.other_id), other);
      EXPECT_EQ(std::filesystem::exists(UserIni()), ok);
    }
    std::filesystem::remove(UserIni());
  }

  for (const wchar_t* end : {L"btn_cancel", L"btn_apply"}) {
    ShownDialog dialog;
    Config().SetValue(LM::kIntervalTime, 9);
    Config().SetValue(LM::kTopMostAllWnd, 1);
    dialog->ReloadPages();
    dialog.Click(L"btn_all_default");
    EXPECT_EQ(dialog.Find(L"txt_time")->GetWindowText(), L"4");
    EXPECT_FALSE(dialog.Find(L"check_topmostallwnd")->IsChecked());
    EXPECT_EQ(Config().GetValue(LM::kIntervalTime), 9);
    dialog.Click(end);
    const bool applied = std::wstring(end) == L"btn_apply";
    EXPECT_EQ(Config().GetValue(LM::kIntervalTime), applied ? 4 : 9);
    EXPECT_EQ(Config().GetValue(LM::kTopMostAllWnd), applied ? 0 : 1);
  }
}

// Esc that no control took is Cancel: nothing is stored, the window goes.
TEST_F(MainDlgTest, EscapeCancels) {
  ShownDialog dialog;
  dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
  dialog.Click(L"btn_all_default");
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
  QCoreApplication::sendEvent(dialog->GetHostWidget(), &shifted);
  PumpEvents();
  ASSERT_TRUE(dialog->IsWindow()) << "Shift+Esc is no Cancel";
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog->GetHostWidget(), &escape);
  PumpEvents();
  EXPECT_FALSE(dialog->IsWindow());
  EXPECT_FALSE(std::filesystem::exists(UserIni()));
  EXPECT_EQ(Config().GetTopMostAllWnd(), 0);
  EXPECT_EQ(Config().GetValue(LM::kIsEnableViewPlugins), 1) << "untouched by the dropped restore";
}

TEST_F(MainDlgTest, CornersAreCutAndTheRegionBuiltOncePerSize) {
  const QRegion region = RoundRectFrameRegion(100, 50);
  for (QPoint cut : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(99, 0), QPoint(98, 0),
                     QPoint(99, 1), QPoint(0, 49), QPoint(1, 49), QPoint(0, 48), QPoint(99, 49)})
    EXPECT_FALSE(region.contains(cut)) << cut.x() << "," << cut.y();
  for (QPoint kept : {QPoint(2, 0), QPoint(97, 0), QPoint(1, 1), QPoint(0, 2), QPoint(98, 48),
                      QPoint(50, 25), QPoint(99, 47)})
    EXPECT_TRUE(region.contains(kept)) << kept.x() << "," << kept.y();

  ShownDialog dialog;
  const int built = dialog->regions_built();
  dialog->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  dialog->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  dialog->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(dialog->regions_built(), built + 1);
}

// The viewer's notice: controls with unsaved changes take the block's
// values again.
TEST_F(MainDlgTest, RefreshNoticeReloadsThePages) {
  ShownDialog dialog;
  Config().SetValue(LM::kMouseWheelStatus, 2);
  dialog->ReloadPages();
  dialog.Find(L"radio_mouse_wheel_nextpage")->SetCheck(TRUE);
  dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
  Config().SetValue(LM::kMouseWheelStatus, 1);
  dialog->SendMessage(LM::WM_CONFIG_REFRESH, 0, 0);
  EXPECT_TRUE(dialog.Find(L"radio_mouse_wheel_nextpage")->IsChecked());
  EXPECT_FALSE(dialog.Find(L"radio_mouse_wheel_zoompage")->IsChecked());
  EXPECT_FALSE(dialog.Find(L"check_topmostallwnd")->IsChecked());
  EXPECT_FALSE(std::filesystem::exists(UserIni()));
  // The viewer left its change to this program: a Cancel still writes it,
  // and nothing of the pages.
  dialog.Find(L"check_topmostallwnd")->SetCheck(TRUE);
  dialog.Click(L"btn_cancel");
  EXPECT_NE(ReadIni().find("MouseWheelStatus=1"), std::string::npos) << ReadIni();
  EXPECT_NE(ReadIni().find("TopMostAllWnd=0"), std::string::npos) << ReadIni();
}

// An empty settings package shows the settings program's own warning (no
// product name in it) and is not taken.
TEST_F(MainDlgTest, AnEmptyPackageShowsTheWarning) {
  static int asked = 0;
  std::wstring shown, caption;
  LM::WarningBox previous = LM::SetWarningBox([&](const std::wstring& text, const std::wstring& title) {
    shown = text;
    caption = title;
  });
  SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
  ResourceRecord record{};
  const bool taken = LM::LoadUiPackage(app, &record, [](int package, ResourceRecord* out) {
    asked = package;
    out->data = nullptr;
    out->size = 0;
    return 0;
  }, 18);
  LM::SetWarningBox(previous);
  EXPECT_FALSE(taken);
  EXPECT_EQ(asked, 18);
  EXPECT_EQ(shown, L"资源损坏，请重新安装!");
  EXPECT_EQ(caption, L"Error");
}

}  // namespace
}  // namespace prefs_test
