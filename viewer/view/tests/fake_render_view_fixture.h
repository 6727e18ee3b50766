#pragma once
// The image view with a stand-in render library (no real decoding), the
// English texts, a fresh user configuration and a folder of its own: the base
// of the view's fixtures that follow files and loads rather than pixels.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/pipeline/tests/fake_render.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/tests/view_test_support.h"

namespace view_test {

class FakeRenderViewTest : public ::testing::Test {
 protected:
  // How long the view waits for a load before it shows what it has.
  explicit FakeRenderViewTest(int load_wait_ms) : load_wait_ms_(load_wait_ms) {}

  static void SetUpTestSuite() {
    const char* source = std::getenv("LUMO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (std::filesystem::path(source) / "res" / "lang").wstring()));
  }

  void SetUp() override {
    LM::SetCurrentLanguage("English");
    config.Init();
    config.ClearFirstUse();
    LM::PreviewViewServices services;
    services.renderSource = &source;
    services.popups = &popups;
    services.config = &config;
    services.loadWaitMs = load_wait_ms_;
    view = std::make_unique<LM::CImagePreviewView>(&host, services);
    host.view = view.get();
    ASSERT_NE(view->Create(&host.widget, L"PreviewView"), nullptr);
    host.widget.show();
    view->show();
    view->UpdateLayout();
  }
  void TearDown() override {
    state.Unhold();
    view.reset();
    PumpPending();
  }

  // Opens `path` with its folder's PNG pictures as the list.
  bool OpenInFolder(const std::wstring& path) {
    auto list = std::make_unique<LM::CDiscFiles>();
    if (!list->Open(path)) return false;
    list->AddPatterns(L"*.png");
    return view->SetFiles(std::move(list), path);
  }

  AppGuard app;
  lumo::test::FakeRenderState state;
  lumo::test::FakeSource source{state};
  FakeHost host;
  RecordingPopups popups;
  LM::CUserConfig config;
  std::unique_ptr<LM::CImagePreviewView> view;
  lumo::test::ScopedTempDir folder;

 private:
  int load_wait_ms_;
};

}  // namespace view_test
