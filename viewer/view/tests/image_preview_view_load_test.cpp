// The image view with a stand-in render library: pictures that cannot be
// shown say why, late pictures appear when they arrive, and a step never
// runs the event loop inside its handler.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_menu.h"
#include "platform/soui/s_res_provider_files.h"
#include "render/shared/image_failure.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_file_info.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/view/image_info_wnd.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/preview_context_menu.h"
#include "viewer/pipeline/tests/fake_render.h"
#include "viewer/view/tests/dialog_test_support.h"
#include "viewer/view/tests/fake_render_view_fixture.h"
#include "viewer/view/tests/view_test_support.h"

namespace {

namespace fs = std::filesystem;
using LM::CImagePreviewView;
using LM::ImageFailure;
using LM::PreviewLoadState;
using lumo::test::PathOf;
using view_test::PumpPending;
using view_test::PumpUntil;

std::wstring TipOf(ImageFailure failure) {
  return LM::GetLangText(LM::ImageFailureTextKey(failure));
}

class ImagePreviewViewLoadTest : public view_test::FakeRenderViewTest {
 protected:
  ImagePreviewViewLoadTest() : FakeRenderViewTest(300) {}

  void SetUp() override {
    FakeRenderViewTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
      folder.WriteFile(name, "not decoded: the stand-in render library answers");
      paths.push_back((folder.path() / name).wstring());
    }
  }

  bool Open(const std::wstring& path) { return OpenInFolder(path); }
  void Fail(const std::wstring& path, ImageFailure reason) {
    std::lock_guard lock(state.mutex);
    state.failing.insert(path);
    state.reasons[path] = reason;
  }
  void SendKey(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &press);
  }
  bool ShowsErrorPicture() {
    return PathOf(view->CurrentImage()).ends_with(L"res/error.png");
  }

  // Opens the path in a list of its folder read in the background, whose
  // thread waits at the gate once it has passed its first picture.
  LM::IInternalFiles* OpenWhileListing(const std::wstring& path, std::shared_future<void> gate) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    auto list = std::make_unique<LM::CDiscFiles>([seen, gate](std::wstring_view) {
      if (++*seen > 1) gate.wait();
      return true;
    });
    list->SetForegroundEntries(1);
    LM::IInternalFiles* files = list.get();
    if (!list->Open(path)) return nullptr;
    const HWND target = view->GetHwnd();
    if (list->AddPatternsInBackground(L"*.png", [target] {
          ::PostMessage(target, LM::WM_FOLDER_LISTED, 0, 0);
        }) != S_OK) {
      return nullptr;
    }
    if (!view->SetFiles(std::move(list), path)) return nullptr;
    return files;
  }

  std::vector<std::wstring> paths;
};

TEST_F(ImagePreviewViewLoadTest, RefusedPictureShowsTheErrorPictureAndSaysWhy) {
  const ImageFailure reasons[] = {ImageFailure::kNotAPicture, ImageFailure::kDamaged,
                                  ImageFailure::kOverPixelBudget, ImageFailure::kUnreadable,
                                  ImageFailure::kDecoderDied};
  for (const ImageFailure reason : reasons) {
    SCOPED_TRACE(LM::ImageFailureLogText(reason));
    Fail(paths[1], reason);
    ASSERT_TRUE(Open(paths[1]));
    EXPECT_EQ(view->LoadState(), PreviewLoadState::kLoadingFailed);
    EXPECT_FALSE(view->IsLoaded());
    EXPECT_EQ(view->LastFailure(), reason);
    EXPECT_TRUE(ShowsErrorPicture());
    EXPECT_FALSE(TipOf(reason).empty());
    EXPECT_EQ(popups.tips.text, TipOf(reason));
    EXPECT_TRUE(popups.tips.visible);
    // The reason stays while the error picture does.
    EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kTipsTimer));
  }

  // The tip follows the current language.
  LM::SetCurrentLanguage("Chinese");
  const std::wstring chinese = TipOf(ImageFailure::kDamaged);
  Fail(paths[1], ImageFailure::kDamaged);
  ASSERT_TRUE(Open(paths[1]));
  EXPECT_EQ(popups.tips.text, chinese);
  LM::SetCurrentLanguage("English");
  EXPECT_NE(chinese, TipOf(ImageFailure::kDamaged));

  // The next picture that loads takes the reason away.
  view->Previous();
  EXPECT_TRUE(view->IsLoaded());
  EXPECT_EQ(view->LastFailure(), ImageFailure::kNone);
  EXPECT_EQ(PathOf(view->CurrentImage()), paths[0]);
  EXPECT_FALSE(popups.tips.visible);
}

// Refused before anything changes, as a drop on the tool bar is: the
// picture stays and the tip names the file and the reason.
TEST_F(ImagePreviewViewLoadTest, DroppedFileThatIsNoPictureIsRefusedByName) {
  ASSERT_TRUE(Open(paths[0]));
  const fs::path text = folder.path() / "notes.txt";
  folder.WriteFile("notes.txt", "text");
  EXPECT_FALSE(view->OnDropFiles(text.wstring()));
  EXPECT_FALSE(view->IsErrorShown());
  EXPECT_TRUE(view->IsLoaded());
  EXPECT_EQ(PathOf(view->CurrentImage()), paths[0]);
  EXPECT_EQ(popups.tips.text, L"notes.txt: " + LM::GetLangText(L"IDS_MAINAPP_OPEN_FAIL_TYPE"));
  EXPECT_TRUE(popups.tips.visible);
}

TEST_F(ImagePreviewViewLoadTest, LatePictureIsShownWhenItArrives) {
  // Held before the open: the picture read ahead is still decoding at Next;
  // the one after it is refused as it is read ahead.
  state.Hold(paths[1]);
  Fail(paths[2], ImageFailure::kOverPixelBudget);
  ASSERT_TRUE(Open(paths[0]));
  EXPECT_FALSE(view->Next());
  EXPECT_EQ(view->LoadState(), PreviewLoadState::kLoading);
  EXPECT_EQ(view->LastFailure(), ImageFailure::kStillLoading);
  EXPECT_EQ(view->CurrentImage(), nullptr);
  EXPECT_FALSE(view->IsErrorShown());
  EXPECT_EQ(popups.tips.text, TipOf(ImageFailure::kStillLoading));
  EXPECT_TRUE(popups.tips.visible);

  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded(); }));
  EXPECT_EQ(PathOf(view->CurrentImage()), paths[1]);
  EXPECT_EQ(view->CurrentIndex(), 1);
  EXPECT_EQ(view->LastFailure(), ImageFailure::kNone);
  EXPECT_FALSE(popups.tips.visible);
  EXPECT_EQ(state.LoadCount(paths[1]), 1u);

  // A picture refused while it was read ahead says why, as a quick one would.
  view->Next();
  ASSERT_TRUE(PumpUntil([&] { return view->IsErrorShown(); }));
  EXPECT_EQ(view->LastFailure(), ImageFailure::kOverPixelBudget);
  EXPECT_TRUE(ShowsErrorPicture());
  EXPECT_EQ(popups.tips.text, TipOf(ImageFailure::kOverPixelBudget));
}

TEST_F(ImagePreviewViewLoadTest, LatePictureTheUserLeftIsNeverShown) {
  // Held before the open: the picture read ahead is still decoding at Next.
  state.Hold(paths[1]);
  ASSERT_TRUE(Open(paths[0]));
  view->Next();
  ASSERT_EQ(view->LoadState(), PreviewLoadState::kLoading);
  // On to the next one while the first is still decoding.
  view->Next();
  EXPECT_EQ(view->CurrentIndex(), 2);
  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded(); }));
  ASSERT_TRUE(PumpUntil([&] { return state.LoadCount(paths[1]) == 1; }));
  PumpPending();
  EXPECT_EQ(view->CurrentIndex(), 2);
  EXPECT_EQ(PathOf(view->CurrentImage()), paths[2]);

  // Left for another folder: nothing late lands in it.
  state.Hold(paths[0]);
  view->Previous();
  view->Previous();
  ASSERT_EQ(view->LoadState(), PreviewLoadState::kLoading);
  view->CloseCurrent();
  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] { return state.LoadCount(paths[0]) == 2; }));
  PumpPending();
  EXPECT_EQ(view->CurrentImage(), nullptr);
  EXPECT_EQ(view->LoadState(), PreviewLoadState::kNone);
}

TEST_F(ImagePreviewViewLoadTest, StepByKeyRunsNothingElseInsideTheHandler) {
  ASSERT_TRUE(Open(paths[0]));
  bool ranInside = false;
  bool ran = false;
  bool inHandler = true;
  QMetaObject::invokeMethod(
      view.get(),
      [&] {
        ran = true;
        ranInside = inHandler;
      },
      Qt::QueuedConnection);
  SendKey(Qt::Key_Right);
  inHandler = false;
  EXPECT_EQ(view->CurrentIndex(), 1);
  EXPECT_FALSE(ran);
  PumpPending();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(ranInside);
  // Keys the program itself sends are not dropped as repeats.
  SendKey(Qt::Key_Right);
  EXPECT_EQ(view->CurrentIndex(), 2);
}

// The turn shows while the file refuses it (a GIF, a read-only file): the
// tip says why at once, in the words of a rotation.
// The render library tells after a paint that the picture stays reduced:
// the tip says why (memory short, or the full picture not decodable), once.
TEST_F(ImagePreviewViewLoadTest, APictureLeftReducedSaysWhyOnce) {
  const struct {
    ImageFailure reason;
    const wchar_t* key;
  } cases[] = {
      {ImageFailure::kOutOfMemory, L"IDS_MAINAPP_REDUCED_NOMEMORY"},
      {ImageFailure::kDamaged, L"IDS_MAINAPP_REDUCED_NOTFULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LM::ImageFailureLogText(c.reason));
    ASSERT_TRUE(Open(paths[0]));
    view->repaint();
    PumpPending();
    popups.tips = {};
    {
      std::lock_guard lock(state.mutex);
      state.reducedNotices[paths[0]] = c.reason;
    }
    view->repaint();
    ASSERT_TRUE(PumpUntil([&] { return popups.tips.visible; }));
    EXPECT_EQ(popups.tips.text, LM::GetLangText(c.key));
    EXPECT_FALSE(popups.tips.text.empty());
    EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kTipsTimer));
    // Later paints (every zoom step paints) say nothing more.
    popups.tips = {};
    view->repaint();
    PumpPending();
    EXPECT_FALSE(popups.tips.visible);
    EXPECT_TRUE(popups.tips.text.empty());
  }
}

TEST_F(ImagePreviewViewLoadTest, RotationNotWrittenSaysWhy) {
  ASSERT_TRUE(Open(paths[0]));
  const struct {
    ImageFailure failure;
    const wchar_t* key;
  } cases[] = {
      {ImageFailure::kCannotWriteFormat, L"IDS_MAINAPP_FAIL_FORMAT"},
      {ImageFailure::kReadOnly, L"IDS_MAINAPP_FAIL_READONLY"},
      {ImageFailure::kDamaged, L"IDS_MAINAPP_FAIL_WRITE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LM::ImageFailureLogText(c.failure));
    {
      std::lock_guard lock(state.mutex);
      state.rotateFailure = c.failure;
    }
    popups.tips = {};
    view->Rotate(true);
    EXPECT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->LastFailure(), c.failure);
    EXPECT_EQ(popups.tips.text, LM::GetLangText(c.key));
    EXPECT_TRUE(popups.tips.visible);
    EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kTipsTimer));
  }
}

// A turn asked while the picture still decodes is not lost: the picture
// takes it on arrival. Turns that cancel out, or a picture the user left
// meanwhile, turn nothing.
TEST_F(ImagePreviewViewLoadTest, ATurnAskedWhileThePictureDecodesIsTakenOnArrival) {
  const struct {
    const char* name;
    std::vector<bool> lefts;  // the turns asked, left when true
    bool leftMeanwhile;
    bool turned;
  } cases[] = {
      {"one turn", {true}, false, true},
      {"three turns", {false, false, false}, false, true},
      {"left and right", {true, false}, false, false},
      {"the user stepped on", {true}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.Hold(paths[1]);
    ASSERT_TRUE(Open(paths[0]));
    view->Next();
    ASSERT_EQ(view->LoadState(), PreviewLoadState::kLoading);
    for (const bool left : c.lefts) EXPECT_FALSE(view->Rotate(left));
    if (c.leftMeanwhile) view->Next();
    const std::size_t before = state.Commits().size();
    state.Unhold();
    ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded(); }));
    ASSERT_TRUE(PumpUntil([&] { return state.LoadCount(paths[1]) > 0; }));
    PumpPending();
    EXPECT_EQ(PathOf(view->CurrentImage()), paths[c.leftMeanwhile ? 2 : 1]);
    view->CloseCurrent();
    const auto commits = state.Commits();
    ASSERT_EQ(commits.size(), before + (c.turned ? 1 : 0));
    if (c.turned) {
      EXPECT_EQ(commits.back(), paths[1]);
    }
  }
}

// A slide's interval counts from its arrival: while its picture decodes the
// show's timer waits, however the show came to it (its tick, a step by
// hand, or a show started while the picture was on its way), and a slide
// that arrives refused is shown its interval too.
TEST_F(ImagePreviewViewLoadTest, ASlideStillDecodingIsShownItsWholeInterval) {
  config.SetIntervalTime(4);
  config.SetSliderPlayLoop(1);
  const struct {
    const char* name;
    bool startedWhileLoading;
    bool byHand;
    bool refused;
  } cases[] = {
      {"the show's tick", false, false, false},
      {"a step by hand", false, true, false},
      {"started while loading", true, false, false},
      {"a refused slide", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.Hold(paths[1]);
    if (c.refused) Fail(paths[1], ImageFailure::kDamaged);
    ASSERT_TRUE(Open(paths[0]));
    if (c.startedWhileLoading) {
      view->Next();
      ASSERT_EQ(view->LoadState(), PreviewLoadState::kLoading);
      view->ToggleSlideShow(true);
      EXPECT_TRUE(view->IsSlideShowRunning());
      EXPECT_TRUE(host.fullScreen);
    } else {
      view->ToggleSlideShow(true);
      ASSERT_TRUE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
      if (c.byHand) {
        view->Next();
      } else {
        SendMessage(view->GetHwnd(), WM_TIMER, CImagePreviewView::kSlideTimer, 0);
      }
      ASSERT_EQ(view->LoadState(), PreviewLoadState::kLoading);
    }
    EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
    state.Unhold();
    ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded() || view->IsErrorShown(); }));
    EXPECT_EQ(view->CurrentIndex(), 1);
    EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
    EXPECT_EQ(view->SlideIntervalMs(), 4000u);
    view->ToggleSlideShow(false);
    EXPECT_FALSE(host.fullScreen);
    view->CloseCurrent();
    std::lock_guard lock(state.mutex);
    state.failing.clear();
  }
}

// While the picture decodes, the menu greys the items that need its pixels,
// and each of them chosen anyway (as its key does) says the picture is
// still loading; the window's items act at once, and Delete takes the file
// to the trash and shows the next picture.
TEST_F(ImagePreviewViewLoadTest, TheMenuWhileThePictureDecodes) {
  using Item = LM::CPreviewContextMenu;
  SOUI::SApplication toolkit(nullptr, nullptr);
  auto* layouts = new SOUI::SResProviderFiles;
  layouts->Init((fs::path(std::getenv("LUMO_SOURCE_DIR")) / "res/ui/viewer").wstring());
  toolkit.AddResProvider(layouts);
  layouts->Release();
  // The view made its menu before the layouts were there.
  view->PrepareContextMenu();
  config.SetDelFileToTipsDlg(0);
  state.Hold(paths[1]);
  ASSERT_TRUE(Open(paths[0]));
  view->Next();
  ASSERT_EQ(view->LoadState(), PreviewLoadState::kLoading);

  std::map<int, std::wstring> enabled;
  const int pixelItems[] = {Item::kFitView, Item::kActualSize, Item::kSaveAs, Item::kPrint,
                            Item::kCopy, Item::kCrop};
  const int otherItems[] = {Item::kFullScreen, Item::kSlideShow, Item::kDelete,
                            Item::kImageInfo};
  SOUI::SMenu::SetPickerForTesting([&](SOUI::SMenu& menu) {
    for (const int id : pixelItems) enabled[id] = menu.GetItemAttribute(id, L"enable");
    for (const int id : otherItems) enabled[id] = menu.GetItemAttribute(id, L"enable");
    return 0u;
  });
  view->ShowContextMenu(10, 10);
  SOUI::SMenu::SetPickerForTesting({});
  for (const int id : pixelItems) EXPECT_EQ(enabled[id], L"0") << id;
  for (const int id : otherItems) EXPECT_NE(enabled[id], L"0") << id;

  const std::wstring stillLoading = LM::GetLangText(L"IDS_MAINAPP_WAIT_LOADING");
  ASSERT_FALSE(stillLoading.empty());
  for (const int id : pixelItems) {
    popups.tips.text.clear();
    view->OnRightMenuCommand(id);
    EXPECT_EQ(popups.tips.text, stillLoading) << id;
  }
  // A zoom step (the tool bar's, the wheel's) alike.
  popups.tips.text.clear();
  view->ZoomInAt(nullptr);
  EXPECT_EQ(popups.tips.text, stillLoading);
  // The tool bar's fit beside it alike, never silence.
  popups.tips.text.clear();
  view->FitCommand();
  EXPECT_EQ(popups.tips.text, stillLoading);
  // Once the command's tip is gone, the picture's own tip is back.
  SendMessage(view->GetHwnd(), WM_TIMER, CImagePreviewView::kTipsTimer, 0);
  EXPECT_EQ(popups.tips.text, TipOf(ImageFailure::kStillLoading));
  EXPECT_TRUE(popups.tips.visible);
  EXPECT_FALSE(view->IsCropActive());
  EXPECT_FALSE(view->IsZoomed());

  // Its information tells the file's size, known before the pixels, and
  // no bare "*" where the dimensions will be.
  std::wstring size = L"<no dialog>", dimensions = L"<no dialog>";
  dialog_test::WhenShown<LM::CImageInfoWnd>([&](LM::CImageInfoWnd* dialog) {
    if (SOUI::SWindow* field = dialog->FindChildByName(L"edit_image_size"))
      size = field->GetWindowText();
    if (SOUI::SWindow* field = dialog->FindChildByName(L"edit_image_dimension"))
      dimensions = field->GetWindowText();
    QMetaObject::invokeMethod(
        qApp, [dialog] { dialog->EndDialog(IDOK); }, Qt::QueuedConnection);
  });
  view->ShowImageInfo();
  EXPECT_EQ(size, LM::FormatFileSizeText(fs::file_size(paths[1])));
  EXPECT_EQ(dimensions, L"");

  view->OnRightMenuCommand(Item::kFullScreen);
  EXPECT_TRUE(host.fullScreen);
  view->OnRightMenuCommand(Item::kFullScreen);
  EXPECT_FALSE(host.fullScreen);

  view->OnRightMenuCommand(Item::kDelete);
  EXPECT_FALSE(fs::exists(paths[1]));
  ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded(); }));
  EXPECT_EQ(PathOf(view->CurrentImage()), paths[2]);
}

// Every way off a turned picture commits its turn, once; deleting waits for
// the write so the trash gets the turned file. A turn the file refused at
// the click has nothing to commit.
TEST_F(ImagePreviewViewLoadTest, EveryWayOffATurnedPictureCommitsItOnce) {
  const fs::path other = folder.path() / "other";
  fs::create_directory(other);
  const std::wstring elsewhere = (other / "x.png").wstring();
  folder.WriteFile("other/x.png", "x");
  folder.WriteFile("notes.txt", "not a picture");
  config.SetDelFileToTipsDlg(0);
  const struct {
    const char* name;
    std::function<void()> leave;
    bool waited;
  } ways[] = {
      {"step", [&] { SendKey(Qt::Key_Right); }, false},
      {"close", [&] { view->CloseCurrent(); }, false},
      {"another folder", [&] { ASSERT_TRUE(Open(elsewhere)); }, false},
      {"a picture of another folder dropped", [&] { ASSERT_TRUE(view->OnDropFiles(elsewhere)); },
       false},
      {"delete", [&] { ASSERT_TRUE(view->DeleteCurrent()); }, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(Open(paths[0]));
    const std::size_t before = state.Commits().size();
    view->Rotate(false);
    EXPECT_EQ(state.Commits().size(), before) << "nothing is written at the click";
    way.leave();
    const auto commits = state.Commits();
    ASSERT_EQ(commits.size(), before + 1);
    EXPECT_EQ(commits.back(), paths[0]);
    std::lock_guard lock(state.mutex);
    EXPECT_EQ(state.commitWaited.back(), way.waited);
  }
  // Refused at the click: stepping off commits nothing.
  ASSERT_TRUE(Open(paths[1]));
  {
    std::lock_guard lock(state.mutex);
    state.rotateFailure = ImageFailure::kReadOnly;
  }
  const std::size_t before = state.Commits().size();
  view->Rotate(true);
  SendKey(Qt::Key_Right);
  EXPECT_EQ(state.Commits().size(), before);
}

// A commit that fails says which file and why once the write has ended:
// the view moved on by then.
TEST_F(ImagePreviewViewLoadTest, ACommitThatFailsSaysWhichFileAndWhy) {
  const struct {
    ImageFailure failure;
    const wchar_t* key;
  } cases[] = {
      {ImageFailure::kFileChanged, L"IDS_MAINAPP_FAIL_CHANGED"},
      {ImageFailure::kOutOfMemory, L"IDS_MAINAPP_FAIL_ROTATE_NOMEMORY"},
      {ImageFailure::kDiskFull, L"IDS_MAINAPP_FAIL_DISKFULL"},
      {ImageFailure::kReadOnly, L"IDS_MAINAPP_FAIL_READONLY"},
      {ImageFailure::kWriteFailed, L"IDS_MAINAPP_FAIL_WRITE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LM::ImageFailureLogText(c.failure));
    {
      std::lock_guard lock(state.mutex);
      state.writeBackFailure = c.failure;
    }
    ASSERT_TRUE(Open(paths[0]));
    popups.tips = {};
    view->Rotate(false);
    EXPECT_FALSE(popups.tips.visible) << "the file will take the turn, as far as is known";
    SendKey(Qt::Key_Right);
    ASSERT_TRUE(PumpUntil([&] { return popups.tips.visible; }));
    EXPECT_FALSE(LM::GetLangText(c.key).empty());
    EXPECT_EQ(popups.tips.text, L"a.png: " + LM::GetLangText(c.key));
  }

  // A write whose tidying of the folder brought back a file of the user's
  // that a killed save had hidden says where it is, with or without a
  // failure of its own.
  for (const ImageFailure failure : {ImageFailure::kNone, ImageFailure::kDiskFull}) {
    SCOPED_TRACE(LM::ImageFailureLogText(failure));
    {
      std::lock_guard lock(state.mutex);
      state.writeBackFailure = failure;
      state.writeBackBroughtBack = {(folder.path() / "photo (2).jpg").wstring()};
    }
    ASSERT_TRUE(Open(paths[0]));
    popups.tips = {};
    view->Rotate(false);
    SendKey(Qt::Key_Right);
    ASSERT_TRUE(PumpUntil([&] { return popups.tips.visible; }));
    EXPECT_NE(popups.tips.text.find(LM::GetLangText(L"IDS_MAINAPP_SWEPT_BACK") + L"\nphoto (2).jpg"),
              std::wstring::npos)
        << LM::UnicodeToUTF8(popups.tips.text);
  }
  {
    std::lock_guard lock(state.mutex);
    state.writeBackFailure = ImageFailure::kNone;
    state.writeBackBroughtBack.clear();
  }

  // A commit that ends after its view is gone reports to nobody.
  ASSERT_TRUE(Open(paths[1]));
  view->Rotate(false);
  view.reset();
  PumpPending();
}

// A big folder is read in the background: its picture is shown (or still
// decoding) first, and the list that arrives keeps that picture under its
// place in the folder, decoded once.
TEST_F(ImagePreviewViewLoadTest, FolderListedInTheBackgroundKeepsThePictureShown) {
  for (const char* name : {"d.png", "e10.png", "e9.png"}) folder.WriteFile(name, "x");
  const std::wstring e9 = (folder.path() / "e9.png").wstring();
  const std::wstring e10 = (folder.path() / "e10.png").wstring();
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "picture still decoding" : "picture shown");
    view->CloseCurrent();
    const std::size_t decodes = state.LoadCount(e9);
    std::promise<void> gate;
    if (late) state.Hold(e9);
    LM::IInternalFiles* files = OpenWhileListing(e9, gate.get_future().share());
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->IsListing());
    EXPECT_EQ(view->CurrentIndex(), 0);
    EXPECT_EQ(view->IsLoaded(), !late);

    gate.set_value();
    ASSERT_TRUE(PumpUntil([&] { return !files->IsListing(); }));
    // a b c d e9 e10
    EXPECT_EQ(view->CurrentIndex(), 4);
    if (late) {
      EXPECT_FALSE(view->IsLoaded());
      state.Unhold();
      ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded(); }));
    }
    EXPECT_EQ(PathOf(view->CurrentImage()), e9);
    EXPECT_EQ(view->CurrentIndex(), 4);
    EXPECT_EQ(state.LoadCount(e9), decodes + 1);
    EXPECT_TRUE(view->Next());
    EXPECT_EQ(PathOf(view->CurrentImage()), e10);
    EXPECT_TRUE(view->Previous());
    EXPECT_TRUE(view->Previous());
    EXPECT_EQ(PathOf(view->CurrentImage()), (folder.path() / "d.png").wstring());
  }
}

// Left and Right pressed before the folder is read are neither lost nor
// taken inside the one-picture list: they land, once the list is in, where
// they lead in the folder (wrapping at its ends), and nothing says the
// folder ended meanwhile.
TEST_F(ImagePreviewViewLoadTest, StepsBeforeTheFolderIsListedLandWhereTheyLead) {
  for (const char* name : {"d.png", "e10.png", "e9.png"}) folder.WriteFile(name, "x");
  const std::wstring e9 = (folder.path() / "e9.png").wstring();
  const struct {
    std::vector<Qt::Key> keys;
    const char* lands;
    int index;  // in a b c d e9 e10
  } cases[] = {
      {{Qt::Key_Right}, "e10.png", 5},
      {{Qt::Key_Right, Qt::Key_Right}, "a.png", 0},
      {{Qt::Key_Left}, "d.png", 3},
      {{Qt::Key_Left, Qt::Key_Right}, "e9.png", 4},
      {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
        Qt::Key_Right},
       "e10.png", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lands) + " after " + std::to_string(c.keys.size()) + " keys");
    view->CloseCurrent();
    const std::size_t decodes = state.LoadCount(e9);
    std::promise<void> gate;
    LM::IInternalFiles* files = OpenWhileListing(e9, gate.get_future().share());
    ASSERT_TRUE(files);
    ASSERT_TRUE(view->IsLoaded());
    popups.tips = {};
    for (const Qt::Key key : c.keys) SendKey(key);
    PumpPending();
    EXPECT_TRUE(files->IsListing());
    EXPECT_EQ(PathOf(view->CurrentImage()), e9) << "no step inside the one-picture list";
    EXPECT_FALSE(popups.tips.visible) << "the end of the folder is not known yet";

    gate.set_value();
    ASSERT_TRUE(PumpUntil([&] { return !files->IsListing(); }));
    const std::wstring lands = (folder.path() / c.lands).wstring();
    ASSERT_TRUE(PumpUntil([&] { return view->IsLoaded() && PathOf(view->CurrentImage()) == lands; }));
    EXPECT_EQ(view->CurrentIndex(), c.index);
    // The shown picture is decoded once, also when the steps cancel out.
    EXPECT_EQ(state.LoadCount(e9), decodes + 1);
  }
}

// Pictures added and removed while the folder is read are in the list that
// follows, when the host starts watching only once the list is in.
TEST_F(ImagePreviewViewLoadTest, FolderChangedWhileListedIsReadAgainOnceWatched) {
  host.watchBeginsWhenListed = true;
  for (const char* name : {"d.png", "e10.png", "e9.png"}) folder.WriteFile(name, "x");
  const std::wstring e9 = (folder.path() / "e9.png").wstring();
  std::promise<void> gate;
  LM::IInternalFiles* files = OpenWhileListing(e9, gate.get_future().share());
  ASSERT_TRUE(files);
  folder.WriteFile("f.png", "x");
  fs::remove(folder.path() / "b.png");
  fs::remove(folder.path() / "d.png");
  gate.set_value();
  ASSERT_TRUE(PumpUntil([&] { return !files->IsListing(); }));
  EXPECT_EQ(host.foldersListed, 1);
  // a c e9 e10 f
  ASSERT_TRUE(PumpUntil([&] {
    int count = 0;
    return files->GetCount(&count) == 0 && count == 5;
  }));
  int index = -1;
  EXPECT_EQ(files->IndexOf((folder.path() / "f.png").wstring(), &index), 0);
  EXPECT_EQ(index, 4);
  EXPECT_NE(files->IndexOf((folder.path() / "b.png").wstring(), &index), 0);
  EXPECT_EQ(PathOf(view->CurrentImage()), e9);
  EXPECT_EQ(view->CurrentIndex(), 2);
  EXPECT_TRUE(view->Next());
  EXPECT_TRUE(view->Next());
  EXPECT_EQ(PathOf(view->CurrentImage()), (folder.path() / "f.png").wstring());
}

}  // namespace
