// The main window's application and tray menus, their commands, and the
// toolbox popup beside the footer's toolbox button.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/lang_observer.h"
#include "common/lang_observer_list.h"
#include "common/path_text.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "common/system_settings.h"
#include "common/user_config.h"
#include "common/web_pages.h"
#include "dui/recommend_source.h"
#include "dui/s_anim_external_img_btn.h"
#include "dui/toolbox_bar_window.h"
#include "dui/toolbox_wnd.h"
#include "platform/base/logging.h"
#include "platform/soui/s_menu.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"
#include "viewer/frame/main_frame_wnd.h"
#include "viewer/frame/tests/main_frame_fixture.h"
#include "viewer/frame/tests/one_program_source.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using frame_test_fixture::MainFrameTest;

// Returns a whole file as text. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// GetMenuState gives -1 for an id the menu lacks. That case counts as unchecked rather than as all
// flags set.
bool Checked(SOUI::SMenu& menu, UINT id) {
  const UINT state = menu.GetMenuState(id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

// Like Checked: a missing id counts as not greyed.
bool Greyed(SOUI::SMenu& menu, UINT id) {
  const UINT state = menu.GetMenuState(id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
}

// Counts language-change notices, so a test can prove that observers other than the frame are told
// exactly once.
class CountingObserver : public CLangObserver {
 public:
  void OnLanguageChanged() override { ++calls; }
  int calls = 0;
};

class MainFrameMenusTest : public MainFrameTest {
 protected:
  // The language tables are read once per suite from the source tree's res/lang folder.
  static void SetUpTestSuite() {
    ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(frame_test::SourceDir()) / "res" / "lang").wstring()));
  }

  void SetUp() override {
    MainFrameTest::SetUp();
    // The toolbox popup's bar and its buttons, as the application registers them.
    app_->TplRegisterFactory<SOUI::SAnimExternalImgBtn>();
    app_->TplRegisterFactory<SOUI::ToolboxBarWindow>();
    config_->SetSelectLangType(L"Chinese");
    SetCurrentLanguage("Chinese");
    // Pages are recorded and reported as opened, so no browser starts.
    SetWebPageOpener([this](const std::string& url) {
      pages_.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The opener is cleared before the fixture goes, so no later code calls into this fixture's
    // pages_.
    SetWebPageOpener({});
    MainFrameTest::TearDown();
  }

  // The window with every outside effect caught: programs started, the
  // desktop's default-program writes, and the menus, which answer `choice_`.
  void MakeWatchedFrame() {
    // The hooks are set after the frame is made, so anything the frame does while being created is
    // not caught by them.
    MakeFrame();
    frame_->SetProcessStarter([this](const std::vector<std::wstring>& args) {
      started_.push_back(args);
      return 0;
    });
    frame_->SetDefaultViewerWriter([this](bool on) { defaultWrites_.push_back(on); });
    // Each menu shown is counted. onShown_ can inspect the built menu before choice_ is returned
    // as the command picked.
    frame_->SetMenuTracker([this](SOUI::SMenu& menu, QPoint) {
      ++menusShown_;
      if (onShown_) onShown_(menu);
      return choice_;
    });
  }

  std::vector<std::vector<std::wstring>> started_;
  std::vector<bool> defaultWrites_;
  std::vector<std::string> pages_;
  int menusShown_ = 0;
  UINT choice_ = 0;
  std::function<void(SOUI::SMenu&)> onShown_;
};

TEST_F(MainFrameMenusTest, EnglishIsSavedAtOnceAndEveryWindowFollows) {
  fs::path dir = MakeFolder();
  MakeWatchedFrame();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  CountingObserver other;
  GetLangObserverList()->Add(&other);

  bool chineseChecked = false;
  // The ticks are read while the menu is shown, before the choice changes them: Chinese (51) is
  // ticked and English (52) is not.
  onShown_ = [&](SOUI::SMenu& menu) { chineseChecked = Checked(menu, 51) && !Checked(menu, 52); };
  choice_ = 52;
  QTest::mouseClick(frame_->FindChildByName(L"btn_menu"), Qt::LeftButton);
  EXPECT_EQ(menusShown_, 1);
  EXPECT_TRUE(chineseChecked);

  // In the user ini before anything else saves.
  EXPECT_NE(ReadFile(config_->GetUserIniPath()).find("SelectLangType=English"), std::string::npos);
  EXPECT_EQ(GetLangText(L"IDS_MAINAPP_CODE_TRAY_EXIT"), L"Exit");
  EXPECT_EQ(other.calls, 1);
  // Removed before the local observer goes out of scope.
  GetLangObserverList()->Remove(&other);

  SOUI::SMenu& app = *frame_->AppMenu();
  EXPECT_TRUE(Checked(app, 52));
  EXPECT_FALSE(Checked(app, 51));
  // The menus were rebuilt in English. Command 1 of the app menu reads as the open item.
  EXPECT_EQ(app.GetMenuString(1, MF_BYCOMMAND), L"Open image...");
  EXPECT_EQ(frame_->TrayMenu()->GetMenuString(3, MF_BYCOMMAND), L"Exit");
  EXPECT_EQ(frame_->FindChildByName(L"btn_close")->toolTip().toStdWString(),
            GetLangText(L"IDS_MAINAPP_CLOSE"));
  // The title still names the picture, now in English.
  const std::wstring title = frame_->GetWindowText();
  // rfind from position 0 checks that the title begins with the file name.
  EXPECT_EQ(title.rfind(L"a.png", 0), 0u) << title;
  EXPECT_NE(title.find(GetLangText(L"IDS_MAINAPP_APPTITLE")), std::wstring::npos) << title;
}

// The language switch saves at once; a disk that takes nothing more is
// logged and told in a tip, in the language chosen, and the ini is kept.
TEST_F(MainFrameMenusTest, ASwitchTheDiskCannotSaveIsTold) {
  // The user ini is put on a small disk by pointing XDG_CONFIG_HOME there, so the save can be made
  // to fail.
  lumo::test::SmallDisk disk;
  lumo::test::ScopedTempDir logs;
  {
    lumo::test::ScopedEnv home("XDG_CONFIG_HOME", (disk.path() / "config").string());
    // Init again so that the settings pick up the new configuration home.
    ASSERT_TRUE(config_->Init());
    config_->SetSelectLangType(L"Chinese");
    // A saved baseline is taken before the disk is filled, so the ini can be compared afterwards.
    ASSERT_EQ(config_->Save(), SettingsSaveFailure::kNone);
    const std::string before = ReadFile(config_->GetUserIniPath());
    fs::path dir = MakeFolder();
    MakeWatchedFrame();
    ASSERT_TRUE(OpenFile(dir / "a.png"));
    disk.Fill(0);
    // Logging goes to a temporary folder only for the command and is then turned off.
    logging::SetLogFolder(logs.path());
    frame_->OnAppMenuCommand(52);
    logging::SetLogFolder({});
    // The failed save leaves the earlier ini intact.
    EXPECT_EQ(ReadFile(config_->GetUserIniPath()), before);
    const std::string log = ReadFile(logs.path() / "debug.log");
    EXPECT_NE(log.find("Settings not saved to"), std::string::npos) << log;
    // The message depends on whether the disk reports itself full. The text is looked up after the
    // switch, so it is the English one.
    const wchar_t* key = disk.ReportsFullDisk() ? L"IDS_SETTINGS_SAVE_FAIL_DISKFULL"
                                                : L"IDS_SETTINGS_SAVE_FAIL";
    EXPECT_NE(log.find("Tip shown: " + UnicodeToUTF8(GetLangText(key))), std::string::npos)
        << disk.Describe() << "\n" << log;
    EXPECT_EQ(GetLangText(L"IDS_MAINAPP_CODE_TRAY_EXIT"), L"Exit") << "the switch itself holds";
    // Released inside the scope, before ScopedEnv restores XDG_CONFIG_HOME.
    disk.Release();
  }
  // Init again after the scope, so the settings point back at the normal configuration home.
  ASSERT_TRUE(config_->Init());
}

TEST_F(MainFrameMenusTest, LanguageChecksFollowTheSetting) {
  // Written into the ini by hand: neither item is checked from the start.
  config_->SetSelectLangType(L"German");
  MakeWatchedFrame();
  SOUI::SMenu& app = *frame_->AppMenu();
  const struct {
    const wchar_t* language;
    bool chinese, english;
  } cases[] = {
      {L"German", false, false},
      {L"English", false, true},
      {L"Chinese", true, false},
      // Exact names only; the marks stay as they were.
      {L"english", true, false},
  };
  // The cases run in order. For an unmatched name, the ticks compared are the ones the previous
  // case left.
  for (const auto& c : cases) {
    config_->SetSelectLangType(c.language);
    frame_->UpdateLanguageChecks();
    EXPECT_EQ(Checked(app, 51), c.chinese) << c.language;
    EXPECT_EQ(Checked(app, 52), c.english) << c.language;
  }
}

TEST_F(MainFrameMenusTest, TrayExitEndsTheWindowEvenWhenClosingHides) {
  // With this setting, closing hides the window to the tray instead of ending it, as the asserts
  // after WM_CLOSE show.
  config_->SetIsCloseAppSoftStatus(0);
  MakeWatchedFrame();
  frame_->SendMessage(WM_CLOSE);
  ASSERT_TRUE(frame_->IsWindow());
  ASSERT_FALSE(frame_->IsWindowVisible());

  choice_ = 1;  // show the window again
  // A right press in the tray message opens the tray menu, which answers choice_.
  frame_->SendMessage(CMainFrameWnd::kTrayMessage, 0, WM_RBUTTONDOWN);
  EXPECT_TRUE(frame_->IsWindowVisible());
  frame_->SendMessage(WM_CLOSE);
  EXPECT_FALSE(frame_->IsWindowVisible());

  choice_ = 3;
  // Tray command 3 ends the window even though closing only hides it.
  frame_->SendMessage(CMainFrameWnd::kTrayMessage, 0, WM_RBUTTONDOWN);
  EXPECT_EQ(menusShown_, 2);
  EXPECT_FALSE(frame_->IsWindow());
}

TEST_F(MainFrameMenusTest, EachItemActsOnce) {
  lumo::test::ScopedTempDir program;
  ProfileService* profile = ProfileService::GetInstance();
  ASSERT_TRUE(profile->Init((program.path() / "local").wstring(), program.path().wstring() + L"/",
                            std::wstring()));
  ASSERT_TRUE(profile->WriteString("HomeUrl", L"https://home.example/"));
  ASSERT_TRUE(profile->WriteString("WebHost", L"https://maker.example/"));
  config_->SetIsDefaultOpenSoft(0);
  fs::path dir = MakeFolder();
  MakeWatchedFrame();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  const std::wstring folder = GetExeFolder();

  // What happened beyond the window, after one item.
  struct Effects {
    int dialogs = 0;
    std::vector<std::vector<std::wstring>> started;
    std::vector<std::string> pages;
    std::vector<bool> defaults;
  };
  // known is the handler's return value. Ids a menu does not handle, such as tray 4 or app 5, must
  // do nothing at all. The support page is WebHost with "support" appended.
  const struct {
    bool tray;
    int id;
    bool known;
    Effects expected;
  } cases[] = {
      {false, 1, true, {1, {}, {}, {}}},
      {false, 4, true, {0, {}, {}, {true}}},
      {false, 6, true, {0, {{CombinePath(folder, L"Updater")}}, {}, {}}},
      {false, 7, true, {0, {{CombinePath(folder, L"Lumoprefs")}}, {}, {}}},
      {false, 8, true, {0, {}, {"https://home.example/"}, {}}},
      {false, 9, true, {0, {}, {"https://maker.example/support"}, {}}},
      {false, 5, false, {}},
      {false, 0, false, {}},
      {false, 99, false, {}},
      {true, 2, true, {0, {{CombinePath(folder, L"Lumoprefs")}}, {}, {}}},
      {true, 0, false, {}},
      {true, 4, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.tray ? "tray " : "app ") + std::to_string(c.id));
    // Every record is reset before each command, so each case sees only its own effects.
    dialogRuns_ = 0;
    started_.clear();
    pages_.clear();
    defaultWrites_.clear();
    EXPECT_EQ(c.tray ? frame_->OnTrayMenuCommand(c.id) : frame_->OnAppMenuCommand(c.id), c.known);
    EXPECT_EQ(dialogRuns_, c.expected.dialogs);
    EXPECT_EQ(started_, c.expected.started);
    EXPECT_EQ(pages_, c.expected.pages);
    EXPECT_EQ(defaultWrites_, c.expected.defaults);
  }
  // No item in the list ends the window.
  EXPECT_TRUE(frame_->IsWindow());
}

TEST_F(MainFrameMenusTest, DefaultViewerFlagIsSavedAtOnceBothWays) {
  config_->SetIsDefaultOpenSoft(0);
  MakeWatchedFrame();
  SOUI::SMenu& app = *frame_->AppMenu();
  EXPECT_FALSE(Checked(app, 4));
  // Each toggle flips the settings flag and the tick, and writes the new value to the ini at once.
  for (bool on : {true, false}) {
    frame_->ToggleDefaultViewer();
    EXPECT_EQ(config_->GetIsDefaultOpenSoft(), on);
    EXPECT_EQ(Checked(app, 4), on);
    EXPECT_NE(ReadFile(config_->GetUserIniPath())
                  .find(std::string("IsDefaultOpenSoft=") + (on ? "1" : "0")),
              std::string::npos);
  }
  // Unticking takes the viewer out of the defaults rather than writing them again.
  EXPECT_EQ(defaultWrites_, (std::vector<bool>{true, false}));
}

// The viewer's entry as the desktop knows it (its program must exist).
void InstallViewerEntry() {
  // Writes a .desktop entry under XDG_DATA_HOME and waits until the desktop knows it. The ASSERT
  // returns only from this helper, not from the calling test.
  const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
  fs::create_directories(folder);
  std::ofstream(folder / "LumoImagebox.desktop")
      << "[Desktop Entry]\nType=Application\nName=Lumo\nExec=/bin/true %f\nMimeType=image/png;image/jpeg;\n";
  ASSERT_TRUE(win::shell::WaitForApplication("LumoImagebox.desktop", 5000));
}

// The tick is the desktop's record, not the settings flag: a fresh profile
// names no default, and a list naming another program is not the viewer's.
TEST_F(MainFrameMenusTest, DefaultViewerTickShowsTheDesktopsChoice) {
  InstallViewerEntry();
  const fs::path list = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
  fs::create_directories(list.parent_path());
  // Removing the list gives a fresh profile that names no default program.
  fs::remove(list);
  // The flag is on, but the tick still follows the desktop's record.
  config_->SetIsDefaultOpenSoft(1);
  MakeWatchedFrame();
  bool ticked = true;
  onShown_ = [&](SOUI::SMenu& menu) { ticked = Checked(menu, 4); };
  // Showing the menu refreshes the tick from the desktop record.
  frame_->ShowAppMenu();
  EXPECT_FALSE(ticked) << "no list names a default";

  // One MIME type naming the viewer is enough for the tick.
  std::ofstream(list) << "[Default Applications]\nimage/jpeg=LumoImagebox.desktop;\n";
  frame_->ShowAppMenu();
  EXPECT_TRUE(ticked) << "a list names the viewer";
  frame_->ToggleDefaultViewer();
  EXPECT_EQ(defaultWrites_, std::vector<bool>{false}) << "the tick shown is turned round";
  EXPECT_FALSE(Checked(*frame_->AppMenu(), 4));
  // The list is removed so later tests start without it.
  fs::remove(list);
}

// The desktop's own record: an untick leaves other programs' defaults alone.
TEST_F(MainFrameMenusTest, UntickingRemovesTheViewersDefaults) {
  const char* home = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(home, nullptr);
  InstallViewerEntry();
  const fs::path list = fs::path(home) / "mimeapps.list";
  fs::create_directories(list.parent_path());
  std::ofstream(list) << "[Default Applications]\n"
                         "image/png=LumoImagebox.desktop;\n"
                         "image/gif=other.desktop;\n";
  config_->SetIsDefaultOpenSoft(0);
  // A plain MakeFrame keeps the real default-program writer, so the desktop's list is really
  // rewritten.
  MakeFrame();
  frame_->ToggleDefaultViewer();
  // The list is polled with events pumped until the viewer's name is gone, rather than read just
  // once after the toggle.
  ASSERT_TRUE(frame_test::PumpUntil(
      [&] { return ReadFile(list).find("LumoImagebox.desktop") == std::string::npos; }))
      << ReadFile(list);
  // The other program's GIF default survives.
  EXPECT_NE(ReadFile(list).find("image/gif=other.desktop"), std::string::npos);
}

TEST_F(MainFrameMenusTest, WebItemsWithoutAnAddressAreGreyed) {
  lumo::test::ScopedTempDir program;
  ProfileService* profile = ProfileService::GetInstance();
  ASSERT_TRUE(profile->Init((program.path() / "local").wstring(), program.path().wstring() + L"/",
                            std::wstring()));
  // An empty HomeUrl greys the home item (8). A WebHost without a trailing slash still enables
  // support (9).
  ASSERT_TRUE(profile->WriteString("HomeUrl", L""));
  ASSERT_TRUE(profile->WriteString("WebHost", L"https://maker.example"));
  MakeWatchedFrame();
  bool homeGreyed = false, supportGreyed = true;
  onShown_ = [&](SOUI::SMenu& menu) {
    homeGreyed = Greyed(menu, 8);
    supportGreyed = Greyed(menu, 9);
  };
  frame_->ShowAppMenu();
  EXPECT_TRUE(homeGreyed);
  EXPECT_FALSE(supportGreyed);
}

TEST_F(MainFrameMenusTest, AMissingUpdaterIsLoggedNotFatal) {
  lumo::test::ScopedTempDir logs;
  logging::SetLogFolder(logs.path());
  MakeFrame();
  // The test programs' folder has no updater.
  ASSERT_FALSE(fs::exists(fs::path(GetExeFolder()) / "Updater"));
  EXPECT_TRUE(frame_->OnAppMenuCommand(6));
  logging::SetLogFolder({});
  EXPECT_TRUE(frame_->IsWindow());
  const std::string log = ReadFile(logs.path() / "debug.log");
  EXPECT_NE(log.find("Could not start " + (fs::path(GetExeFolder()) / "Updater").string()),
            std::string::npos)
      << log;
}

TEST(ToolboxPopupPlace, LeftOfTheButtonAndInsideTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const struct {
    QRect button;
    QSize popup;
    QPoint expected;
  } cases[] = {
      {QRect(500, 700, 40, 32), QSize(300, 300), QPoint(450, 418)},
      // Pushed back onto the screen at the left and top edges.
      {QRect(20, 700, 40, 32), QSize(300, 300), QPoint(0, 418)},
      {QRect(500, 100, 40, 32), QSize(300, 300), QPoint(450, 0)},
      // And at the right and bottom.
      {QRect(1900, 1100, 40, 32), QSize(300, 300), QPoint(1620, 780)},
  };
  // Where the popup would leave the 1920×1080 screen, it is clamped to the edge. A button at x 20
  // gives x 0, and a button at y 100 gives y 0. The last case gives 1920−300 = 1620 and 1080−300 =
  // 780.
  for (const auto& c : cases)
    EXPECT_EQ(CMainFrameWnd::ToolboxPopupPosition(c.button, c.popup, screen), c.expected)
        << c.button.x() << "," << c.button.y();
}

// Outlives every frame of the file.
OneProgramSource g_oneProgram;

// Enters the toolbox button as the pointer does.
void EnterToolboxButton(CMainFrameWnd& frame) {
  // Sends a QEnterEvent two pixels inside the button's top-left corner, with a global position
  // taken from the button's corner on screen. Its ASSERT only leaves this helper.
  SOUI::SWindow* button = frame.FindChildByName(L"btn_status_wnd_toolbox");
  ASSERT_NE(button, nullptr);
  const QPoint corner = button->mapToGlobal(QPoint(0, 0));
  const QPointF inside(2, 2);
  QEnterEvent enter(inside, inside, QPointF(corner) + inside);
  QApplication::sendEvent(button, &enter);
}

TEST_F(MainFrameMenusTest, AToolboxWithoutProgramsShowsNoPopup) {
  fs::path dir = MakeFolder();
  // No list of programs (no qr.dat): the bar stays empty.
  SetRecommendSource(nullptr);
  MakeWatchedFrame();
  CToolboxWnd* popup = frame_->ToolboxPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(popup->Bar(), nullptr);
  EXPECT_EQ(popup->Bar()->GetFirstChild(), nullptr);
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  // Moving and sizing the window gives the button a real screen position for the enter event.
  frame_->MoveWindow(40, 30, 700, 500);
  frame_test::PumpPending();
  EnterToolboxButton(*frame_);
  frame_test::PumpPending();
  EXPECT_FALSE(popup->IsWindowVisible());
  EXPECT_FALSE(frame_->IsToolboxShownByHover());
}

TEST_F(MainFrameMenusTest, ToolboxPopupFollowsTheButtonsHover) {
  fs::path dir = MakeFolder();
  // The source is set only while the frame is made, since the bar is filled during creation.
  SetRecommendSource(&g_oneProgram);
  MakeWatchedFrame();
  SetRecommendSource(nullptr);
  CToolboxWnd* popup = frame_->ToolboxPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Owner(), frame_);
  EXPECT_TRUE(popup->IsWindow());
  EXPECT_FALSE(popup->IsWindowVisible());
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  frame_->MoveWindow(40, 30, 700, 500);
  frame_test::PumpPending();

  ASSERT_NE(popup->Bar(), nullptr);
  ASSERT_NE(popup->Bar()->GetFirstChild(), nullptr);
  SOUI::SWindow* button = frame_->FindChildByName(L"btn_status_wnd_toolbox");
  ASSERT_NE(button, nullptr);
  const QPoint corner = button->mapToGlobal(QPoint(0, 0));
  const QPointF inside(2, 2);
  QEnterEvent enter(inside, inside, QPointF(corner) + inside);
  QApplication::sendEvent(button, &enter);
  ASSERT_TRUE(popup->IsWindowVisible());
  EXPECT_TRUE(frame_->IsToolboxShownByHover());
  const QRect placed = popup->GetWindowRect();
  // The popup sits where ToolboxPopupPosition puts it for the button's global rectangle and the
  // screen's geometry.
  EXPECT_EQ(placed.topLeft(), CMainFrameWnd::ToolboxPopupPosition(
                                  QRect(corner, button->size()), placed.size(),
                                  frame_->GetHostWidget()->screen()->geometry()));
  // A frameless top-level tool window that takes no activation.
  QWidget* widget = popup->GetHostWidget();
  EXPECT_TRUE(widget->isWindow());
  EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(widget->windowFlags().testFlag(Qt::Tool));

  // Into the popup: it stays; out of the button elsewhere: it goes.
  QCursor::setPos(placed.center());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_TRUE(popup->IsWindowVisible());
  // The pointer is now outside both the button and the popup, so leaving the button hides the
  // popup.
  QCursor::setPos(placed.bottomRight() + QPoint(40, 40));
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(popup->IsWindowVisible());
  EXPECT_FALSE(frame_->IsToolboxShownByHover());

  // Shown again, then left from inside the popup itself: it hides.
  QApplication::sendEvent(button, &enter);
  ASSERT_TRUE(popup->IsWindowVisible());
  // This time the leave goes to the popup's own host widget.
  QApplication::sendEvent(widget, &leave);
  EXPECT_FALSE(popup->IsWindowVisible());

  // A click clears the badge but shows nothing.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(popup->IsWindowVisible());
}

// The click record behind the badges, kept in memory.
class CountingSource : public IRecommendSource {
 public:
  void FillToolbar(const std::function<void(const query::RecommendSofter*)>&) override {}
  int GetRecommendCount(const std::wstring& key) override { return counts[key]; }
  void SetRecommendCount(const std::wstring& key, int value) override { counts[key] = value; }
  std::map<std::wstring, int> counts;
};

TEST_F(MainFrameMenusTest, TheToolboxButtonsClickStoresItsBadgeAsCleared) {
  CountingSource source;
  SetRecommendSource(&source);
  MakeWatchedFrame();
  SOUI::SWindow* button = frame_->FindChildByName(L"btn_status_wnd_toolbox");
  ASSERT_NE(button, nullptr);
  // The button is fired through its command path, and the source is reset before the local goes
  // out of scope.
  button->FireCommand();
  SetRecommendSource(nullptr);
  // The click writes 1 under redbarToolbar and writes nothing else.
  EXPECT_EQ(source.counts, (std::map<std::wstring, int>{{L"redbarToolbar", 1}}));
}

}  // namespace
}  // namespace LM
