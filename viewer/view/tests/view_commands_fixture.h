#pragma once
// The image view with its commands' stand-ins: the built render library
// shows real pictures, the save dialog, the delete question and the program
// starter record what they were asked. Shared by the command tests, which
// run in processes of their own.

#include <FreeImage.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_menu.h"
#include "platform/soui/s_res_provider_files.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/preview_context_menu.h"
#include "viewer/view/tests/view_test_support.h"

namespace view_commands_test {

namespace fs = std::filesystem;
using LM::CImagePreviewView;
using LM::CPreviewContextMenu;
using Request = LM::PreviewViewServices::SaveDialogRequest;
using view_test::PumpPending;
using view_test::PumpUntil;

const QColor kRed(220, 20, 20);
const QColor kGreen(20, 200, 20);
const QColor kBlue(20, 20, 220);

inline std::wstring Text(const wchar_t* key) { return LM::GetLangText(key); }

// The text of the message box on screen, which is closed then; empty when
// none shows.
inline std::wstring TakeMessage() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box || !box->isVisible()) continue;
    const std::wstring text = box->text().toStdWString();
    box->close();
    PumpPending();
    return text;
  }
  return {};
}

class ViewCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_test::EnsureApp();
    ASSERT_TRUE(view_test::RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    // The English texts and the viewer's layouts, the context menu's among
    // them, from the sources.
    const char* sourceDir = std::getenv("LUMO_SOURCE_DIR");
    const std::string source = sourceDir ? sourceDir : ".";
    static const bool texts = LM::CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", LM::UTF8ToUnicode(source + "/res/lang/"));
    ASSERT_TRUE(texts);
    LM::SetCurrentLanguage("English");
    toolkit = std::make_unique<SOUI::SApplication>(nullptr, nullptr);
    auto* provider = new SOUI::SResProviderFiles;
    provider->Init(LM::UTF8ToUnicode(source + "/res/ui/viewer"));
    toolkit->AddResProvider(provider);
    provider->Release();

    config.Init();
    config.ClearFirstUse();
    config.SetMouseWheelStatus(2);
    config.SetSaveAutoRename(0);
    config.SetDelFileToTipsDlg(0);
    programs = std::make_unique<lumo::test::ScopedTempDir>();
    programFolder = programs->path() / "my programs";
    fs::create_directories(programFolder);

    LM::PreviewViewServices services;
    services.renderSource = &view_test::RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    services.popups = &popups;
    services.config = &config;
    services.programFolder = programFolder.wstring() + L"/";
    services.saveDialog = [this](const Request& request) {
      requests.push_back(request);
      // Asked as the desktop's dialog asks: a file at the chosen name is
      // one the user agreed to replace.
      // A name too long to look up is none the user agreed to replace.
      std::error_code unreadable;
      const LM::PreviewViewServices::SaveDialogAnswer answer{
          dialogAnswer, std::filesystem::exists(dialogAnswer, unreadable)};
      if (afterDialog) afterDialog();
      return answer;
    };
    services.deleteQuestion = [this](const std::wstring& path) {
      asked.push_back(path);
      return deleteAnswer;
    };
    services.startProcess = [this](const std::vector<std::wstring>& args) {
      started.push_back(args);
      return 0;
    };
    view = new CImagePreviewView(&host, services);
    host.view = view;
    ASSERT_NE(view->Create(&host.widget, L"PreviewView"), nullptr);
    host.widget.show();
    view->show();
    view->UpdateLayout();
    PumpPending();
    ASSERT_NE(view->ContextMenu(), nullptr);
    ASSERT_TRUE(view->ContextMenu()->IsLoaded());
  }
  void TearDown() override {
    SOUI::SMenu::SetPickerForTesting({});
    delete view;
    PumpPending();
  }

  // Pictures of the given names (one colour each) in a fresh folder.
  fs::path MakeFolder(const std::vector<std::string>& names, int width = 64, int height = 48) {
    folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
    for (const std::string& name : names)
      EXPECT_TRUE(view_test::WritePicture(folders.back()->path() / name, width, height, kRed));
    return folders.back()->path();
  }
  bool Open(const fs::path& path) {
    view->CloseCurrent();
    auto list = std::make_unique<LM::CDiscFiles>();
    if (!list->Open(path.wstring())) return false;
    list->AddPatterns(L"*.png *.gif *.jpg *.bmp");
    const bool shown = view->SetFiles(std::move(list), path.wstring()) && view->IsLoaded();
    PumpPending();
    return shown;
  }
  // Save as to dialogAnswer, its write waited for: whether the file was
  // written.
  bool SaveAsWritten() {
    if (!view->SaveAs() || !view->WaitForSave()) return false;
    return view->LastSaveWritten();
  }
  int Count() {
    int count = -1;
    view->FolderList()->GetCount(&count);
    return count;
  }
  std::wstring Attribute(int id, const wchar_t* name) {
    return view->ContextMenu()->Menu().GetItemAttribute(static_cast<UINT>(id), name);
  }
  static FREE_IMAGE_FORMAT Decodable(const fs::path& path) {
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.string().c_str(), 0);
    if (format == FIF_UNKNOWN) return FIF_UNKNOWN;
    FIBITMAP* bitmap = FreeImage_Load(format, path.string().c_str(), 0);
    if (!bitmap) return FIF_UNKNOWN;
    FreeImage_Unload(bitmap);
    return format;
  }

  view_test::AppGuard app;
  std::unique_ptr<SOUI::SApplication> toolkit;
  view_test::FakeHost host;
  view_test::RecordingPopups popups;
  LM::CUserConfig config;
  CImagePreviewView* view = nullptr;
  std::unique_ptr<lumo::test::ScopedTempDir> programs;
  fs::path programFolder;
  std::vector<Request> requests;
  std::wstring dialogAnswer;
  // Runs once the dialog has given its answer, before the save.
  std::function<void()> afterDialog;
  std::vector<std::wstring> asked;
  bool deleteAnswer = true;
  std::vector<std::vector<std::wstring>> started;
  std::vector<std::unique_ptr<lumo::test::ScopedTempDir>> folders;
};

}  // namespace view_commands_test
