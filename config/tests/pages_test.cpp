// The pages move bytes of the live block into their controls and back.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/file_associa_config_handler.h"
#include "config/habit_config_handler.h"
#include "config/wow64_api.h"
#include "platform/soui/s_scroll_bar.h"
#include "config/slider_config_handler.h"
#include "platform/soui/event_args.h"
#include "platform/soui/s_event_set.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/shell/app_registry.h"
#include "prefs_test_env.h"

namespace prefs_test {
namespace {

// Fixture for every test here: it stops when the test package failed to load, and each test starts
// with all settings back at their defaults.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrefsEnvironment::Get().ready()) << "package 18 did not load";
    Config().ResetAllDefaults();
  }
};

// One control's expected check state after the pages read the block; `control` is the name the
// dialog's Find looks up.
struct Shown {
  const wchar_t* control;
  bool checked;
};

// One case of the round trip: `byte` is written to setting `id`, the pages reload, `shown` is
// checked, `edit` runs if set, OnApply stores, and setting `id` must then hold `saved`.
struct Row {
  const char* what;
  int id;
  int byte;
  std::vector<Shown> shown;               // after the block is loaded
  std::function<void(ShownDialog&)> edit; // what the user does before storing
  int saved;
};

// Radios left as the test put them tell "unchanged" from "unchecked".
void PresetRadios(ShownDialog& dialog, std::vector<const wchar_t*> names, bool checked) {
  // Every name must exist in the dialog, since the result of Find is used without a check.
  for (const wchar_t* name : names) dialog.Find(name)->SetCheck(checked);
}

TEST_F(PagesTest, BlockToControlsToBlock) {
  const auto set_text = [](const wchar_t* text) {
    return [text](ShownDialog& d) { d.Find(L"txt_time")->SetWindowText(text); };
  };
  // Unknown bytes pass through unchanged: wheel mode 3 leaves both radios unchecked and saves 3.
  // The interval is clamped to 1..20 on store: "35" saves 20, "0" and "-3" save 1. Text with no
  // number, or an empty box, keeps the loaded 4.
  const std::vector<Row> rows = {
      {"exit for any non-zero close byte", 4, 5, {{L"radio_must_exit", true}, {L"radio_close_tray", false}}, nullptr, 1},
      {"close to tray", 4, 0, {{L"radio_close_tray", true}, {L"radio_must_exit", false}}, nullptr, 0},
      {"wheel mode 2", 10, 2,
       {{L"check_user_mouse_wheel", true}, {L"radio_mouse_wheel_nextpage", false}, {L"radio_mouse_wheel_zoompage", true}},
       nullptr, 2},
      {"unknown wheel mode keeps both radios", 10, 3,
       {{L"check_user_mouse_wheel", true}, {L"radio_mouse_wheel_nextpage", false}, {L"radio_mouse_wheel_zoompage", false}},
       nullptr, 3},
      {"wheel box unticked clears even with a radio", 10, 1, {{L"radio_mouse_wheel_nextpage", true}},
       [](ShownDialog& d) { d.Find(L"check_user_mouse_wheel")->SetCheck(FALSE); }, 0},
      {"unknown double-click mode", 9, 2, {{L"radio_toggle_window", false}, {L"radio_not_operation", false}}, nullptr, 2},
      {"unknown order", 49, 2, {{L"radio_order_play", false}, {L"radio_rand_play", false}}, nullptr, 2},
      {"random order", 49, 1, {{L"radio_order_play", false}, {L"radio_rand_play", true}}, nullptr, 1},
      {"unknown update mode", 53, 7,
       {{L"rd_not_auto_update", false}, {L"rd_message_update", false}, {L"rd_auto_update", false}}, nullptr, 7},
      {"update by itself", 53, 2, {{L"rd_auto_update", true}, {L"rd_not_auto_update", false}}, nullptr, 2},
      {"interval above 20", 52, 4, {}, set_text(L"35"), 20},
      {"interval of 0", 52, 4, {}, set_text(L"0"), 1},
      {"negative interval", 52, 4, {}, set_text(L"-3"), 1},
      {"interval without a number", 52, 4, {}, set_text(L"abc"), 4},
      {"interval box emptied", 52, 4, {}, set_text(L""), 4},
      {"delete tip", 11, 1, {{L"check_deletetips", true}}, nullptr, 1},
  };
  // One dialog serves every row, so radios from the previous row would linger without the preset
  // below.
  ShownDialog dialog;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Unchecking these radios before the reload means an expected false shows that the reload
    // checked nothing, not a value left over from an earlier row.
    PresetRadios(dialog, {L"radio_toggle_window", L"radio_not_operation", L"radio_order_play", L"radio_rand_play",
                          L"rd_not_auto_update", L"rd_message_update", L"rd_auto_update",
                          L"radio_mouse_wheel_nextpage", L"radio_mouse_wheel_zoompage"},
                 false);
    // Each row starts from the defaults, so only its own byte differs when the pages load.
    Config().ResetAllDefaults();
    Config().SetValue(row.id, row.byte);
    dialog->ReloadPages();
    for (const Shown& shown : row.shown) {
      ASSERT_NE(dialog.Find(shown.control), nullptr);
      EXPECT_EQ(dialog.Find(shown.control)->IsChecked() != 0, shown.checked)
          << SOUI::WideToUtf8(shown.control);
    }
    // The edit runs between the load and the store, in the place where the user would change the
    // controls.
    if (row.edit) row.edit(dialog);
    // OnApply copies the controls back into the block, which is then read directly.
    dialog->OnApply();
    EXPECT_EQ(Config().GetValue(row.id), row.saved);
  }
}

// The default-viewer box is the desktop's record, as the viewer's menu
// shows it; unticking it takes the viewer out of the desktop's defaults.
TEST_F(PagesTest, DefaultViewerBoxIsTheDesktopsChoice) {
  // The desktop entry goes into the user data folder that the test environment names, under the
  // file name the viewer is registered with.
  const fs::path applications = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
  fs::create_directories(applications);
  std::ofstream(applications / "LumoImagebox.desktop")
      << "[Desktop Entry]\nType=Application\nName=Lumo\nExec=/bin/true %f\nMimeType=image/png;\n";
  // The entry must be known to the desktop before any default can point at it; the wait gives up
  // after its 5000 limit.
  ASSERT_TRUE(LM::win::shell::WaitForApplication("LumoImagebox.desktop", 5000));
  const fs::path list = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
  fs::create_directories(list.parent_path());
  // With no mimeapps.list, the first reload sees no user default at all.
  fs::remove(list);

  Config().SetValue(3, 1);  // the old flag ticks nothing by itself
  ShownDialog dialog;
  dialog->ReloadPages();
  EXPECT_FALSE(dialog.Find(L"check_default_see_pic")->IsChecked()) << "a fresh profile";

  // PNG goes to the viewer and GIF to another program, so the store can be shown to remove only
  // the viewer's own defaults.
  std::ofstream(list) << "[Default Applications]\nimage/png=LumoImagebox.desktop;\nimage/gif=other.desktop;\n";
  dialog->ReloadPages();
  ASSERT_TRUE(dialog.Find(L"check_default_see_pic")->IsChecked());
  dialog.Find(L"check_default_see_pic")->SetCheck(FALSE);
  dialog->OnApply();
  // Registration ends after OnApply returns, so the file is read only once it has finished.
  ASSERT_TRUE(dialog.WaitForRegistration());
  std::ifstream in(list);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("LumoImagebox.desktop"), std::string::npos) << text;
  EXPECT_NE(text.find("image/gif=other.desktop"), std::string::npos);
  fs::remove(list);
}

// The layout holds only check_topmostallwnd: SaveSettings still writes 0 for the delete tip, even
// though the block held 1 before.
TEST_F(PagesTest, AHabitLayoutWithoutTheDeleteTipClearsIt) {
  PrefsEnvironment::Get();
  SOUI::SWindow root;
  ASSERT_TRUE(root.CreateChildrenFromXml(
      "<root><check name=\"check_topmostallwnd\"/></root>"));
  Config().SetValue(LM::kDelFileToTipsDlg, 1);
  CHabitConfigHandler habit;
  habit.InitPage(&root);
  habit.SaveSettings();
  EXPECT_EQ(Config().GetValue(LM::kDelFileToTipsDlg), 0);
}

TEST_F(PagesTest, IntervalArrowsStepBetweenOneAndTwenty) {
  ShownDialog dialog;
  // A stored 0 is shown as "0" on load; it is clamped only when an arrow steps it.
  Config().SetValue(LM::kIntervalTime, 0);
  dialog->ReloadPages();
  SOUI::SWindow* text = dialog.Find(L"txt_time");
  EXPECT_EQ(text->GetWindowText(), L"0");
  CSliderConfigHandler& slider = dialog->slider_page();
  // Code 0 steps up and code 1 steps down, both clamped to 1..20. From "0", up gives 1; from "1",
  // down would give 0 and is held at 1; from "20", up would give 21 and is held at 20.
  slider.OnIntervalScroll(0);
  EXPECT_EQ(text->GetWindowText(), L"1");
  slider.OnIntervalScroll(1);
  EXPECT_EQ(text->GetWindowText(), L"1");
  text->SetWindowText(L"20");
  slider.OnIntervalScroll(0);
  EXPECT_EQ(text->GetWindowText(), L"20");
  slider.OnIntervalScroll(5);  // a page step is not an arrow
  EXPECT_EQ(text->GetWindowText(), L"20");
  // Arrows change only the text; the block still holds the 0 written above.
  EXPECT_EQ(Config().GetValue(LM::kIntervalTime), 0) << "nothing is stored before OK";

  // Through the bar's own arrows: its scroll event reaches the page.
  auto* bar = dynamic_cast<SOUI::SScrollBar*>(dialog.Find(L"sb_time"));
  ASSERT_NE(bar, nullptr);
  Config().SetValue(LM::kIntervalTime, 4);
  dialog->ReloadPages();
  // The slider tab is shown first, so the bar has a place where the presses can land.
  dialog.Click(L"option_slider");
  // From a loaded 4, the up arrow gives 5 and the down arrow brings it back to 4; the bar's own
  // position must match the text each time.
  for (auto [part, shown] : {std::pair{SOUI::SScrollBar::kLineUp, L"5"},
                             std::pair{SOUI::SScrollBar::kLineDown, L"4"}}) {
    // A press and release at the centre of the arrow part act as a click on that arrow.
    const QPoint at = bar->PartRect(part).center();
    bar->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(at.x(), at.y()));
    bar->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x(), at.y()));
    EXPECT_EQ(text->GetWindowText(), shown);
    EXPECT_EQ(bar->GetPos(), std::stoi(shown));
  }
}

// The tab buttons: a checked option stays checked on a click, the layout's
// "checked" is off only for "0", and checking one unchecks its checked
// sibling without an event from it, leaving other siblings alone.
TEST_F(PagesTest, OptionButtonsBehaveAsTabs) {
  PrefsEnvironment::Get();
  SOUI::SWindow root;
  ASSERT_TRUE(root.CreateChildrenFromXml(
      "<root><option name=\"a\" checked=\"false\"/><option name=\"b\" checked=\"0\"/>"
      "<check name=\"c\" checked=\"1\"/></root>"));
  SOUI::SWindow* a = root.FindChildByName(L"a");
  SOUI::SWindow* b = root.FindChildByName(L"b");
  SOUI::SWindow* c = root.FindChildByName(L"c");
  // Layout "option" elements must build the program's own option class; the checks below depend on
  // its behaviour.
  ASSERT_NE(dynamic_cast<SOption*>(a), nullptr) << "the program's own option class";
  EXPECT_TRUE(a->IsChecked());
  EXPECT_FALSE(b->IsChecked());

  int events_from_a = 0;
  // Counts commands from `a`; when `b`'s SetCheck unchecks `a`, it must stay at 0.
  a->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, [&](SOUI::EventArgs*) {
    ++events_from_a;
    return true;
  });
  b->SetCheck(TRUE);
  EXPECT_FALSE(a->IsChecked());
  // `c` is a check box and not an option, so the sibling rule leaves it checked.
  EXPECT_TRUE(c->IsChecked());
  EXPECT_EQ(events_from_a, 0);

  int commands = 0;
  b->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, [&](SOUI::EventArgs*) {
    ++commands;
    return true;
  });
  // Clicking `b`, which is already checked, must leave it checked and send exactly one command.
  const QPoint centre = b->GetWindowRect().center();
  b->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(centre.x(), centre.y()));
  b->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x(), centre.y()));
  EXPECT_TRUE(b->IsChecked());
  EXPECT_EQ(commands, 1);
}

// The extension rows come from the settings store's key table; other ids
// have no name, and the 32-on-64 helpers have nothing to call here.
TEST_F(PagesTest, ExtensionNamesAndTheAbsentBitnessHelpers) {
  // Settings with no extension, such as 11 and 47, and ids outside the table, such as -1, map to
  // an empty name.
  const std::pair<int, const wchar_t*> names[] = {
      {12, L"BMP"}, {22, L"PNG"}, {25, L"WEBP"}, {35, L"G3"}, {46, L"PNM"}, {11, L""}, {47, L""}, {-1, L""}};
  for (const auto& [id, name] : names) EXPECT_EQ(CFileAssociaConfigHandler::NameOfSetting(id), name) << id;
  LM::CWow64Api api;
  BOOL wow64 = TRUE;
  EXPECT_FALSE(api.IsWow64());
  // `wow64` starts as TRUE, so the next check shows that the call writes FALSE into it rather than
  // leaving it as it was.
  EXPECT_FALSE(api.IsWow64Process(nullptr, &wow64));
  EXPECT_FALSE(wow64);
  EXPECT_FALSE(api.DisableFsRedirection(nullptr));
}

}  // namespace
}  // namespace prefs_test
