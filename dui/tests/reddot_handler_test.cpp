// The badge handler over an offscreen main-window-like layout, with the
// store's states in AppState.ini: the user copy, then the program folder's.

#include "dui/reddot_bar_handler.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "assist/recommend_query.h"
#include "common/native_path.h"
#include "dui/reddot_bar.h"
#include "dui/reddot_config.h"
#include "dui/tests/reddot_test_support.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace {

namespace fs = std::filesystem;
using reddot_test::Item;
using reddot_test::List;
using reddot_test::Packed;
using reddot_test::ReadFile;

// Drives CReddotBarHandler over five buttons, four wrapped in red-dot bars and one loose, with a
// CReddotConfig store whose states live in AppState.ini files. The store is pointed at an
// AppState.ini in a temporary program folder, while saving goes to a user copy at the fixed path
// from GetAppStatePath, which SetUp and TearDown delete because it lies outside the temporary
// folders. Load parses a packed list, reads the stored states and refreshes the badges; Click
// fires a button's command, which marks its item seen with state 2 and writes it out. Tests then
// read badge visibility and the saved file text.
const char kReddotHandlerLayout[] = R"(
<SOUI size="300,60">
  <root>
    <reddotbar pos="0,0,@40,@30"><button name="btn_menu" pos="0,0,-0,-0"/></reddotbar>
    <reddotbar pos="50,0,@40,@30"><button name="btn_toolbox" pos="0,0,-0,-0"/></reddotbar>
    <reddotbar pos="100,0,@40,@30"><button name="btn_auxtool" pos="0,0,-0,-0"/></reddotbar>
    <reddotbar pos="150,0,@40,@30"><button name="btn_new" pos="0,0,-0,-0"/></reddotbar>
    <button name="btn_loose" pos="200,0,@40,@30"/>
  </root>
</SOUI>)";

class ReddotHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user copy is shared between runs, so a file left by an earlier run would change the
    // states read here.
    fs::remove(UserCopy());
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SOUI::SRedDotBar>();
    ASSERT_TRUE(doc_.load_string(kReddotHandlerLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    store_.SetIniPath(LM::FromNativePath(ProgramIni().string()));
    handler_ = std::make_unique<CReddotBarHandler>(&host_, &store_);
    store_.SetHandler(handler_.get());
  }
  void TearDown() override {
    handler_.reset();
    host_.DestroyWindow();
    // Gives back the write access removed by the read-only test so the temporary folder can be
    // deleted.
    fs::permissions(program_.path(), fs::perms::owner_all);
    fs::remove(UserCopy());
  }

  static fs::path UserCopy() { return LM::ToNativePath(LM::query::GetAppStatePath()); }
  fs::path ProgramIni() const { return program_.path() / "AppState.ini"; }
  void Load(const std::string& items) {
    const std::string bytes = Packed(List(items));
    // LoadStates follows Parse and RefreshBars follows both, so the badges show the list merged
    // with the stored states.
    ASSERT_EQ(store_.Parse(bytes.data(), bytes.size()), LM::ReddotListFailure::kNone);
    handler_->LoadStates();
    handler_->RefreshBars();
  }
  SOUI::SWindow* Control(const std::wstring& name) { return host_.FindChildByName(name); }
  bool Shown(const std::wstring& control) {
    auto* bar = dynamic_cast<SOUI::SRedDotBar*>(Control(control)->GetParent());
    // A control that is not inside a red-dot bar counts as not shown instead of failing the cast.
    return bar && bar->GetBadge()->IsVisible();
  }
  void Click(const std::wstring& control) { Control(control)->FireCommand(); }

  std::unique_ptr<SOUI::SApplication> app_;
  pugi::xml_document doc_;
  SOUI::SHostWnd host_;
  lumo::test::ScopedTempDir program_;
  CReddotConfig store_;
  std::unique_ptr<CReddotBarHandler> handler_;
};

TEST_F(ReddotHandlerTest, ListedBadgeShowsWithItsOwnerAndOneClickHidesBoth) {
  handler_->BindControls(host_.GetRoot());
  // Binding renames the wrapping bar to redbar_ followed by the control's name.
  EXPECT_EQ(Control(L"btn_auxtool")->GetParent()->GetName(), L"redbar_btn_auxtool");
  // btn_auxtool falls in btn_toolbox's group and btn_menu in the null group; btn_toolbox is the
  // only owner, and btn_new stays unbound.
  ASSERT_EQ(handler_->Groups().size(), 2u);
  EXPECT_EQ(handler_->Groups().at(L"btn_toolbox").size(), 1u);
  EXPECT_EQ(handler_->Groups().at(L"null").size(), 1u);
  ASSERT_EQ(handler_->Owners().size(), 1u);
  for (const wchar_t* name : {L"btn_menu", L"btn_toolbox", L"btn_auxtool"})
    EXPECT_FALSE(Shown(name)) << "binding hides the badge";
  EXPECT_TRUE(Shown(L"btn_new")) << "an unbound bar keeps its badge";

  Load(Item("btn_auxtool"));
  EXPECT_TRUE(Shown(L"btn_auxtool"));
  EXPECT_TRUE(Shown(L"btn_toolbox")) << "the owner sums up its group";
  EXPECT_FALSE(Shown(L"btn_menu")) << "not in the list";

  Click(L"btn_auxtool");
  EXPECT_FALSE(Shown(L"btn_auxtool"));
  EXPECT_FALSE(Shown(L"btn_toolbox")) << "its only badge was seen";
  const std::string stored = ReadFile(UserCopy());
  EXPECT_NE(stored.find("[app]"), std::string::npos) << stored;
  // One click writes state 2 for the item and for its owner, whose whole group is now seen, under
  // the list's section app.
  EXPECT_NE(stored.find("btn_auxtool=2"), std::string::npos) << stored;
  EXPECT_NE(stored.find("btn_toolbox=2"), std::string::npos) << stored;
  EXPECT_FALSE(fs::exists(ProgramIni())) << "nothing goes to the program folder";
}

TEST_F(ReddotHandlerTest, StoredStatesKeepASeenBadgeHiddenAtTheNextStart) {
  // Each case writes both files fresh and loads btn_menu as new with state 1; a 2 from either file
  // hides it, and the user copy is read before the program folder's.
  const struct Case {
    const char* what;
    const char* user;     // [app] lines of the user copy, or null for no file
    const char* program;  // the same for the program folder's file
    bool shown;
  } cases[] = {
      {"no key anywhere", nullptr, nullptr, true},
      {"seen in the user copy", "btn_menu=2\n", nullptr, false},
      {"seen beside the program", nullptr, "btn_menu=2\n", false},
      {"the user copy wins", "btn_menu=1\n", "btn_menu=2\n", true},
      {"another section", "[other]\nbtn_menu=2\n", nullptr, true},
      {"key names ignore case", "BTN_MENU=2\n", nullptr, false},
  };
  handler_->BindControls(host_.GetRoot());
  for (const Case& c : cases) {
    fs::remove(UserCopy());
    fs::remove(ProgramIni());
    if (c.user) {
      fs::create_directories(UserCopy().parent_path());
      std::ofstream(UserCopy()) << "[app]\n" << c.user;
    }
    if (c.program) std::ofstream(ProgramIni()) << "[app]\n" << c.program;
    Load(Item("btn_menu"));
    EXPECT_EQ(Shown(L"btn_menu"), c.shown) << c.what;
    // ReadState reports the merged state: 1 while the badge shows, 2 once it has been seen.
    EXPECT_EQ(store_.ReadState(L"btn_menu"), c.shown ? 1 : 2) << c.what;
  }
}

TEST_F(ReddotHandlerTest, ClickWithAReadOnlyProgramFolderGoesToTheUserCopy) {
  std::ofstream(ProgramIni()) << "[app]\nbtn_menu=1\nbtn_new=2\n";
  const std::string before = ReadFile(ProgramIni());
  // With only read and execute, nothing can be created or changed in the program folder.
  fs::permissions(program_.path(), fs::perms::owner_read | fs::perms::owner_exec);
  handler_->BindControls(host_.GetRoot());
  // btn_new is bound by hand into the null group because BindControls left it unbound.
  ASSERT_TRUE(handler_->Bind(L"btn_new", L"null"));
  Load(Item("btn_menu") + Item("btn_new"));
  EXPECT_TRUE(Shown(L"btn_menu"));
  // btn_new=2 in the program folder's file hides it, although the list marks it new.
  EXPECT_FALSE(Shown(L"btn_new"));

  Click(L"btn_menu");
  EXPECT_FALSE(Shown(L"btn_menu"));
  EXPECT_EQ(ReadFile(ProgramIni()), before);
  const std::string stored = ReadFile(UserCopy());
  EXPECT_NE(stored.find("btn_menu=2"), std::string::npos) << stored;
  // The user copy also takes btn_new=2 from the program folder's file, not only the clicked key.
  EXPECT_NE(stored.find("btn_new=2"), std::string::npos) << stored;

  // The next start reads the user copy first.
  CReddotConfig next;
  next.SetIniPath(LM::FromNativePath(ProgramIni().string()));
  const std::string bytes = Packed(List(Item("btn_menu")));
  ASSERT_EQ(next.Parse(bytes.data(), bytes.size()), LM::ReddotListFailure::kNone);
  // A fresh store with the same program path sees the user copy's 2 over the program file's 1.
  EXPECT_EQ(next.GetState(L"btn_menu"), 2);
}

TEST_F(ReddotHandlerTest, RelatedBadgesAreSeenWithTheirItem) {
  handler_->BindControls(host_.GetRoot());
  // Joins btn_new to btn_toolbox's group beside btn_auxtool, so the owner shows while either of
  // them is new.
  ASSERT_TRUE(handler_->Bind(L"btn_new", L"btn_toolbox"));
  Load(Item("btn_menu", "<Related identifiesName=\"btn_new\"/>") + Item("btn_auxtool") +
       Item("btn_new"));
  EXPECT_TRUE(Shown(L"btn_new"));
  EXPECT_TRUE(Shown(L"btn_toolbox"));

  Click(L"btn_auxtool");
  EXPECT_TRUE(Shown(L"btn_toolbox")) << "btn_new of its group is still new";
  Click(L"btn_menu");
  EXPECT_FALSE(Shown(L"btn_menu"));
  EXPECT_FALSE(Shown(L"btn_new")) << "related to the clicked item";
  EXPECT_FALSE(Shown(L"btn_toolbox")) << "its whole group is seen now";
  const std::string stored = ReadFile(UserCopy());
  // The related item and the owner are written as seen together with the clicked one.
  for (const char* key : {"btn_menu=2", "btn_new=2", "btn_auxtool=2", "btn_toolbox=2"})
    EXPECT_NE(stored.find(key), std::string::npos) << key << " in " << stored;
}

TEST_F(ReddotHandlerTest, BindRefusesWhatItCannotBadge) {
  // Bind needs the root that BindControls supplies.
  EXPECT_FALSE(handler_->Bind(L"btn_menu", L"null")) << "no root yet";
  handler_->BindControls(host_.GetRoot());
  const auto groups = handler_->Groups();
  EXPECT_FALSE(handler_->Bind(L"btn_menu", L"btn_new")) << "bound already";
  EXPECT_FALSE(handler_->Bind(L"btn_loose", L"null")) << "not inside a reddotbar";
  EXPECT_FALSE(handler_->Bind(L"btn_missing", L"null"));
  EXPECT_FALSE(handler_->Bind(L"", L"null"));
  // No refused Bind changes the groups.
  EXPECT_EQ(handler_->Groups(), groups);
  EXPECT_EQ(handler_->AddRelation(L"", nullptr), -1);
  // Badge names are matched exactly, while keys read from the ini files ignore case.
  EXPECT_EQ(handler_->FindBadge(L"BTN_MENU"), nullptr) << "names are case-sensitive";
  EXPECT_NE(handler_->FindBadge(L"btn_menu"), nullptr);
}

TEST_F(ReddotHandlerTest, ServerNamesThatCannotBeIniLinesAreNotStored) {
  const std::string bytes = Packed(List(Item("btn_menu"), "app]x"));
  ASSERT_EQ(store_.Parse(bytes.data(), bytes.size()), LM::ReddotListFailure::kNone);
  // A section containing ] cannot be written as a header, so Save writes none of the keys under
  // it.
  EXPECT_EQ(store_.GetSection(), L"app]x");
  store_.SetValue(L"btn_menu", 2);
  store_.Save();
  EXPECT_EQ(ReadFile(UserCopy()).find("btn_menu"), std::string::npos) << ReadFile(UserCopy());

  Load(Item("btn_menu"));
  // Keys with an equals sign or a line break cannot form one key=value line and are left out,
  // while btn_new is written.
  store_.SetValue(L"a=b", 2);
  store_.SetValue(L"line\nbreak", 2);
  store_.SetValue(L"btn_new", 2);
  store_.Save();
  const std::string stored = ReadFile(UserCopy());
  EXPECT_NE(stored.find("btn_new=2"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("a=b"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("break"), std::string::npos) << stored;
}

TEST_F(ReddotHandlerTest, AHandlerThatGoesLeavesTheStoreAndItsControls) {
  handler_->BindControls(host_.GetRoot());
  Load(Item("btn_menu"));
  // Destroying the handler clears the store's pointer to it and leaves the controls with the host.
  handler_.reset();
  EXPECT_EQ(store_.GetHandler(), nullptr);
  Click(L"btn_menu");
  EXPECT_TRUE(Shown(L"btn_menu")) << "no one follows the click any more";
}

}  // namespace
