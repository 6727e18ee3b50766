// Open with on a picture still decoding: the program gets the file the user
// stepped to, without waiting for its pixels. A process of its own, as the
// desktop's list of programs is read once the stub is there.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/soui/s_application.h"
#include "platform/soui/s_res_provider_files.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "viewer/view/open_with_menu.h"
#include "viewer/view/preview_context_menu.h"
#include "viewer/view/tests/fake_render_view_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the view over a fake renderer, with one stub program registered for PNG pictures.
class OpenWithWhileLoadingTest : public view_test::FakeRenderViewTest {
 protected:
  OpenWithWhileLoadingTest() : FakeRenderViewTest(300) {}

  // The order matters: the stub and its desktop entry come first, then the wait until the desktop
  // lists it, then the toolkit with its layouts, then the base SetUp that builds the view, and
  // last the two picture files.
  void SetUp() override {
    lumo::test::UseSystemMimeDatabase();
    // The stub writes the arguments it was started with into log().
    lumo::test::WriteArgvStub(stubs.path() / "lumo-view-plain", log());
    // The entry's Exec line is built by BuildExecLine with %f, so the program gets one file path,
    // and the entry offers it for image/png only.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Plain\nExec=" +
                              LM::win::shell::BuildExecLine({(stubs.path() / "lumo-view-plain").string()}, "%f") +
                              "\nMimeType=image/png;\n";
    fs::create_directories(lumo::test::UserApplicationsFolder());
    ASSERT_TRUE(LM::win::shell::ReplaceFileContents(
        (lumo::test::UserApplicationsFolder() / "lumo-view-plain.desktop").string(), entry));
    lumo::test::IndexApplications({{"image/png", "lumo-view-plain.desktop;"}});
    // Polls every 20 ms for up to 20 seconds; the assertion inside the loop ends SetUp when time
    // runs out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Listed()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the desktop never listed the stub";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The menu's layout, there before the view makes its menu.
    toolkit = std::make_unique<SOUI::SApplication>(nullptr, nullptr);
    auto* layouts = new SOUI::SResProviderFiles;
    // Layouts are read from res/ui/viewer under LUMO_SOURCE_DIR.
    layouts->Init((fs::path(std::getenv("LUMO_SOURCE_DIR")) / "res/ui/viewer").wstring());
    toolkit->AddResProvider(layouts);
    layouts->Release();
    FakeRenderViewTest::SetUp();
    // The file contents are never decoded, and paths keeps the order the test indexes by.
    for (const char* name : {"a.png", "b.png"}) {
      folder.WriteFile(name, "not decoded: the stand-in render library answers");
      paths.push_back((folder.path() / name).wstring());
    }
  }
  static bool Listed() {
    for (const LM::win::shell::AppEntry& app : LM::win::shell::ApplicationsForType("image/png"))
      if (app.id == "lumo-view-plain.desktop") return true;
    return false;
  }
  fs::path log() const { return stubs.path() / "lumo-view-plain.argv"; }

  // Members are destroyed in reverse order, so the toolkit outlives the bus, the stub folder and
  // the paths.
  std::unique_ptr<SOUI::SApplication> toolkit;
  lumo::test::PrivateSessionBus bus;
  lumo::test::ScopedTempDir stubs;
  std::vector<std::wstring> paths;
};

TEST_F(OpenWithWhileLoadingTest, TheProgramGetsThePictureOnItsWay) {
  // Holding the second path keeps its load from finishing, as the kLoading check after Next
  // confirms.
  state.Hold(paths[1]);
  ASSERT_TRUE(OpenInFolder(paths[0]));
  view->Next();
  ASSERT_EQ(view->LoadState(), LM::PreviewLoadState::kLoading);
  ASSERT_NE(view->ContextMenu(), nullptr);
  ASSERT_TRUE(view->ContextMenu()->IsLoaded());
  // The list as the menu builds it when it opens on this picture.
  LM::COpenWithMenu& list = view->ContextMenu()->OpenWithList();
  // Refresh is given the picture's path and its extension, the same inputs the menu uses when it
  // opens.
  list.Refresh(&view->ContextMenu()->Menu(), paths[1], L".png");
  int plain = 0;
  for (const auto& [id, entry] : list.Ids())
    if (entry->name == L"Plain") plain = id;
  ASSERT_NE(plain, 0);
  // The stub must receive the path the view stepped to.
  view->OnRightMenuCommand(plain);
  EXPECT_EQ(lumo::test::WaitForArgv(log()), std::vector<std::string>{fs::path(paths[1]).string()});
  // The load is still unfinished, so starting the program did not wait for the pixels.
  EXPECT_EQ(view->LoadState(), LM::PreviewLoadState::kLoading);
}

}  // namespace
