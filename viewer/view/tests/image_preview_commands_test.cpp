// The image view's commands through the context menu and the calls the main
// window makes: the built render library shows real pictures, the save
// dialog and the program starter are stand-ins that record what they were
// asked.
#include <FreeImage.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_menu.h"
#include "viewer/view/open_with_menu.h"
#include "platform/soui/s_res_provider_files.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/fake_trash.h"
#include "platform/win/os/file_replace.h"
#include "render/views/image_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/preview_context_menu.h"
#include "viewer/view/preview_save_as.h"
#include "viewer/pipeline/recycle_bin.h"
#include "viewer/view/tests/view_commands_fixture.h"
#include "viewer/view/tests/view_test_support.h"

namespace {

using namespace view_commands_test;

TEST_F(ViewCommandsTest, FitItemGreyedWhileFittedAndWheelChecksFollowTheMode) {
  ASSERT_TRUE(Open(MakeFolder({"big.png"}, 1600, 1200) / "big.png"));
  // What the menu shows when it pops up.
  std::wstring fitEnabled, fitColour;
  SOUI::SMenu::SetPickerForTesting([&](SOUI::SMenu& menu) {
    fitEnabled = menu.GetItemAttribute(CPreviewContextMenu::kFitView, L"enable");
    fitColour = menu.GetItemAttribute(CPreviewContextMenu::kFitView, L"colorTextDisable");
    return 0u;
  });
  view->ShowContextMenu(10, 10);
  EXPECT_EQ(fitEnabled, L"0");
  EXPECT_EQ(fitColour, L"#969696");
  EXPECT_EQ(host.fullScreenToggles + host.openDialogs + static_cast<int>(started.size()), 0)
      << "a dismissed menu does nothing";

  // A smaller window keeps the zoom: the picture overflows without a zoom
  // step, and the fit is offered; back at its size, the picture fits again.
  for (const auto& [width, height, offered] :
       {std::tuple{400, 300, L"1"}, std::tuple{800, 600, L"0"}}) {
    host.widget.resize(width, height);
    view->UpdateLayout();
    ASSERT_FALSE(view->IsZoomed());
    view->ShowContextMenu(10, 10);
    EXPECT_EQ(fitEnabled, offered) << width << "x" << height;
  }

  view->ActualSize();
  ASSERT_TRUE(view->IsZoomed());
  view->ShowContextMenu(10, 10);
  EXPECT_EQ(fitEnabled, L"1");
  EXPECT_EQ(Attribute(CPreviewContextMenu::kCrop, L"enable"), L"1");

  struct Case {
    int mode;
    const wchar_t* steps;
    const wchar_t* zooms;
  };
  // Mode 0 leaves the marks of mode 2 before it.
  for (const Case& c : {Case{1, L"1", L"0"}, Case{2, L"0", L"1"}, Case{0, L"0", L"1"}}) {
    config.SetMouseWheelStatus(c.mode);
    EXPECT_EQ(view->UpdateMenuStates(), c.mode);
    EXPECT_EQ(Attribute(CPreviewContextMenu::kWheelSteps, L"check"), c.steps) << c.mode;
    EXPECT_EQ(Attribute(CPreviewContextMenu::kWheelZooms, L"check"), c.zooms) << c.mode;
  }
  EXPECT_EQ(view->ContextMenu()->Menu().GetMenuString(CPreviewContextMenu::kWallpaperTiled,
                                                       MF_BYCOMMAND),
            Text(L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_TITLE"));
}

// The menu as it pops up over a fitted picture: the fit item in its grey.
TEST_F(ViewCommandsTest, ShownMenuDrawsTheFitItemGreyAndIsKeptAsAPicture) {
  ASSERT_TRUE(Open(MakeFolder({"big.png"}, 1600, 1200) / "big.png"));
  QImage shot;
  int greyInFit = 0, greyInActual = 0;
  QTimer::singleShot(0, [&] {
    QMenu* menu = view->ContextMenu()->Menu().GetQMenu();
    shot = menu->grab().toImage();
    auto grey = [&](int id) {
      int count = 0;
      for (QAction* action : menu->actions()) {
        if (action->menu() || action->data().toInt() != id) continue;
        const QRect row = menu->actionGeometry(action);
        for (int y = row.top(); y <= row.bottom(); ++y)
          for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - 0x96) < 8 && std::abs(c.green() - 0x96) < 8 &&
                std::abs(c.blue() - 0x96) < 8)
              ++count;
          }
      }
      return count;
    };
    greyInFit = grey(CPreviewContextMenu::kFitView);
    greyInActual = grey(CPreviewContextMenu::kActualSize);
    SOUI::SMenu::EndMenu();
  });
  view->ShowContextMenu(20, 20);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(greyInFit, 10);
  EXPECT_LT(greyInActual * 4, greyInFit);
  EXPECT_EQ(host.fullScreenToggles + host.openDialogs + static_cast<int>(started.size()), 0);
#ifdef LUMO_SCREENSHOT_DIR
  fs::create_directories(LUMO_SCREENSHOT_DIR);
  EXPECT_TRUE(shot.save(QString::fromStdString(std::string(LUMO_SCREENSHOT_DIR) + "/context_menu.png")));
#endif
}

TEST_F(ViewCommandsTest, EachItemActsOnceAndTheOthersNotAtAll) {
  const fs::path dir = MakeFolder({"a.png", "b.png", "c.png"}, 1600, 1200);
  ASSERT_TRUE(Open(dir / "a.png"));
  int copies = 0;
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, view, [&] { ++copies; });

  // Inert ids first: nothing anywhere changes.
  for (int id : {0, 14, 999}) {
    view->OnRightMenuCommand(id);
    EXPECT_EQ(host.fullScreenToggles + host.openDialogs + copies, 0) << id;
    EXPECT_TRUE(requests.empty() && started.empty()) << id;
    EXPECT_EQ(Count(), 3) << id;
  }

  view->OnRightMenuCommand(CPreviewContextMenu::kActualSize);
  EXPECT_TRUE(view->IsZoomed());
  view->OnRightMenuCommand(CPreviewContextMenu::kFitView);
  EXPECT_FALSE(view->IsZoomed());
  // The lock shows as item 3's check mark, both ways.
  ASSERT_FALSE(view->IsLockZoom());
  EXPECT_EQ(Attribute(CPreviewContextMenu::kLockZoom, L"check"), L"0");
  view->OnRightMenuCommand(CPreviewContextMenu::kLockZoom);
  EXPECT_TRUE(view->IsLockZoom());
  EXPECT_EQ(Attribute(CPreviewContextMenu::kLockZoom, L"check"), L"1");
  view->OnRightMenuCommand(CPreviewContextMenu::kLockZoom);
  EXPECT_FALSE(view->IsLockZoom());
  EXPECT_EQ(Attribute(CPreviewContextMenu::kLockZoom, L"check"), L"0");
  view->OnRightMenuCommand(CPreviewContextMenu::kFullScreen);
  EXPECT_EQ(host.fullScreenToggles, 1);
  view->OnRightMenuCommand(CPreviewContextMenu::kOpenImage);
  EXPECT_EQ(host.openDialogs, 1);
  view->OnRightMenuCommand(CPreviewContextMenu::kSaveAs);
  EXPECT_EQ(requests.size(), 1u);
  view->OnRightMenuCommand(CPreviewContextMenu::kCrop);
  EXPECT_TRUE(view->IsCropActive());
  EXPECT_TRUE(view->CancelCrop());
  view->OnRightMenuCommand(CPreviewContextMenu::kWheelSteps);
  EXPECT_EQ(config.GetMouseWheelStatus(), 1);
  EXPECT_EQ(Attribute(CPreviewContextMenu::kWheelSteps, L"check"), L"1");
  view->OnRightMenuCommand(CPreviewContextMenu::kWheelZooms);
  EXPECT_EQ(config.GetMouseWheelStatus(), 2);
  view->OnRightMenuCommand(CPreviewContextMenu::kScreenCapture);
  EXPECT_EQ(started.size(), 1u);
  view->OnRightMenuCommand(CPreviewContextMenu::kCopy);
  PumpPending();
  EXPECT_EQ(copies, 1);
  view->OnRightMenuCommand(CPreviewContextMenu::kDelete);
  EXPECT_EQ(Count(), 2) << "one file per command";
  EXPECT_FALSE(fs::exists(dir / "a.png"));
  view->OnRightMenuCommand(CPreviewContextMenu::kSlideShow);
  EXPECT_TRUE(view->IsSlideShowRunning());
  view->ToggleSlideShow(false);
  // The wallpaper cannot be set here: the tip names the step that failed.
  const fs::path notAFolder = dir / "data-home-is-a-file";
  std::ofstream(notAFolder) << "x";
  const struct {
    const char* desktop;
    std::string dataHome;
    const wchar_t* key;
  } wallpapers[] = {
      {nullptr, "", L"IDS_MAINAPP_FAIL_WALLPAPER_DESKTOP"},
      {"LumoUnknownDesktop", "", L"IDS_MAINAPP_FAIL_WALLPAPER_DESKTOP"},
      {"KDE", notAFolder.string(), L"IDS_MAINAPP_FAIL_WALLPAPER_COPY"},
  };
  for (const auto& c : wallpapers) {
    lumo::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    std::optional<lumo::test::ScopedEnv> dataHome;
    if (!c.dataHome.empty()) dataHome.emplace("XDG_DATA_HOME", c.dataHome);
    popups.tips = {};
    view->OnRightMenuCommand(CPreviewContextMenu::kWallpaperStretched);
    EXPECT_EQ(popups.tips.text, Text(c.key)) << (c.desktop ? c.desktop : "no desktop");
    EXPECT_TRUE(popups.tips.visible);
  }

  EXPECT_EQ(host.openDialogs, 1);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(ViewCommandsTest, OtherProgramsStartFromArgumentVectors) {
  const std::wstring folder = programFolder.wstring() + L"/";
  view->StartScreenCapture();  // needs no picture
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::wstring>{folder + L"Lumosnap", L"-open"}));

  view->OpenSettingsProgram();
  EXPECT_EQ(started.size(), 1u) << "a missing settings program is not started";
  std::ofstream(programFolder / "Lumoprefs") << "#!/bin/sh\n";
  view->OnRightMenuCommand(CPreviewContextMenu::kSettings);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], (std::vector<std::wstring>{folder + L"Lumoprefs"}));
}

TEST_F(ViewCommandsTest, SaveAsProposesTheNameAndTypesAndListsASaveInTheFolder) {
  const fs::path dir = MakeFolder({"a.png"});
  ASSERT_TRUE(Open(dir / "a.png"));
  const std::wstring folder = dir.wstring() + L"/";

  // Cancelled dialogs: only what they were asked.
  for (int autoRename : {0, 1}) {
    config.SetSaveAutoRename(autoRename);
    EXPECT_TRUE(view->SaveAs());
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].fileName, L"a.png");
  EXPECT_EQ(requests[1].fileName, L"a - " + Text(L"IDS_MAINAPP_APPTITLE") + L".png");
  const Request& asked = requests[0];
  EXPECT_EQ(asked.folder, folder);
  EXPECT_EQ(asked.defaultExtension, L"png");
  EXPECT_EQ(asked.title, Text(L"IDS_MAINAPP_SAVEDILOG_TITLE"));
  std::vector<std::wstring> patterns;
  for (const auto& [display, pattern] : asked.filters) {
    patterns.push_back(pattern);
    EXPECT_NE(display.find(L"(" + pattern + L")"), std::wstring::npos) << display;
  }
  ASSERT_EQ(patterns.size(), 4u) << "PNG first, then GIF, BMP and JPG";
  EXPECT_EQ(patterns[0], L"*.png");
  EXPECT_EQ(patterns[1], L"*.gif");
  EXPECT_EQ(patterns[2], L"*.bmp");
  EXPECT_EQ(patterns[3].rfind(L"*.jpg", 0), 0u);

  // Into the picture's folder: converted there and listed.
  dialogAnswer = folder + L"a.bmp";
  ASSERT_TRUE(SaveAsWritten());
  int index = -1;
  EXPECT_EQ(view->FolderList()->IndexOf(dialogAnswer, &index), 0);
  EXPECT_TRUE(PumpUntil([&] { return Decodable(dir / "a.bmp") == FIF_BMP; }));
  EXPECT_EQ(fs::path(view->GetCurrentPath()).filename(), "a.png")
      << "the listed save moved the shown picture's index, not the picture";

  // Elsewhere: written, not listed. A folder differing only in case is
  // another folder.
  const fs::path other = dir / "A";
  fs::create_directories(other);
  dialogAnswer = other.wstring() + L"/c.jpg";
  ASSERT_TRUE(SaveAsWritten());
  EXPECT_NE(view->FolderList()->IndexOf(dialogAnswer, &index), 0);
  EXPECT_TRUE(PumpUntil([&] { return Decodable(other / "c.jpg") == FIF_JPEG; }));
  EXPECT_EQ(Count(), 2);

  // Gone before the dialog: nothing asked.
  fs::remove(dir / "a.png");
  requests.clear();
  EXPECT_FALSE(view->SaveAs());
  EXPECT_TRUE(requests.empty());
}

TEST_F(ViewCommandsTest, SaveAsTakesThePictureAsShownAndAFailureAddsNothing) {
  const fs::path dir = MakeFolder({"a.png", "b.png"}, 64, 48);
  ASSERT_TRUE(Open(dir / "a.png"));
  view->Rotate(true);
  PumpPending();

  // The turn is on screen, so it is in the copy, whatever the file holds.
  dialogAnswer = (dir / "turned.jpg").wstring();
  ASSERT_TRUE(SaveAsWritten());
  FIBITMAP* saved = FreeImage_Load(FIF_JPEG, (dir / "turned.jpg").c_str(), 0);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(saved), 48u);
  EXPECT_EQ(FreeImage_GetHeight(saved), 64u);
  FreeImage_Unload(saved);
  EXPECT_EQ(Count(), 3);

  // Into the picture's own folder, where the name is taken by a folder: the
  // reason shows, nothing is listed or left.
  fs::create_directories(dir / "x.png");
  dialogAnswer = (dir / "x.png").wstring();
  EXPECT_FALSE(SaveAsWritten());
  EXPECT_EQ(TakeMessage(), Text(L"IDS_MAINAPP_FAIL_SAVE_ISFOLDER"));
  EXPECT_TRUE(fs::is_empty(dir / "x.png"));
  EXPECT_EQ(Count(), 3);
  // Into the picture's own folder, but refused by type: nothing listed.
  dialogAnswer = (dir / "x.txt").wstring();
  EXPECT_FALSE(SaveAsWritten());
  EXPECT_EQ(TakeMessage(), Text(L"IDS_MAINAPP_FAIL_SAVEAS_TYPE"));
  EXPECT_FALSE(fs::exists(dir / "x.txt"));
  EXPECT_EQ(Count(), 3);
}

// A 16-bit TIFF or PNG, held as the screen shows it, is saved with its
// every bit and turned as shown; once another file has taken its place,
// the picture as shown is saved.
TEST_F(ViewCommandsTest, SaveAsOfASixteenBitTiffOrPngKeepsItsSixteenBits) {
  const fs::path dir = MakeFolder({"a.png"}, 8, 8);
  const struct {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    FREE_IMAGE_TYPE type;
    int saveFlags;
  } cases[] = {{"deep.tif", FIF_TIFF, FIT_RGB16, TIFF_DEFLATE},  {"deep-rgba.tif", FIF_TIFF, FIT_RGBA16, TIFF_DEFLATE},
               {"deep.png", FIF_PNG, FIT_RGB16, 0},              {"deep-rgba.png", FIF_PNG, FIT_RGBA16, 0},
               {"deep-grey.png", FIF_PNG, FIT_UINT16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned channels = c.type == FIT_UINT16 ? 1 : c.type == FIT_RGB16 ? 3 : 4;
    FIBITMAP* deep = FreeImage_AllocateT(c.type, 64, 48);
    ASSERT_NE(deep, nullptr);
    for (unsigned y = 0; y < 48; ++y) {
      auto* sample = reinterpret_cast<WORD*>(FreeImage_GetScanLine(deep, static_cast<int>(y)));
      for (unsigned i = 0; i < 64 * channels; ++i) sample[i] = static_cast<WORD>(997 * i + 31 * y + 1);
    }
    const fs::path source = dir / c.name;
    ASSERT_TRUE(FreeImage_Save(c.fif, deep, source.c_str(), c.saveFlags));
    // A turn to the left, as FreeImage turns by a positive angle.
    FIBITMAP* turned = FreeImage_Rotate(deep, 90);
    FreeImage_Unload(deep);
    ASSERT_NE(turned, nullptr);
    ASSERT_TRUE(Open(source));
    view->Rotate(true);
    PumpPending();

    const fs::path target = dir / (std::string("saved-") + c.name);
    dialogAnswer = target.wstring();
    ASSERT_TRUE(SaveAsWritten());
    FIBITMAP* saved = FreeImage_Load(c.fif, target.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(FreeImage_GetImageType(saved), c.type);
    ASSERT_EQ(FreeImage_GetWidth(saved), 48u);
    ASSERT_EQ(FreeImage_GetHeight(saved), 64u);
    for (unsigned y = 0; y < 64; ++y) {
      EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(saved, static_cast<int>(y)),
                            FreeImage_GetScanLine(turned, static_cast<int>(y)), 48 * channels * 2),
                0)
          << "row " << y;
    }
    FreeImage_Unload(saved);
    FreeImage_Unload(turned);

    // Another file of other sides in its place: what is on screen is saved.
    FIBITMAP* other = FreeImage_AllocateT(c.type, 30, 20);
    ASSERT_NE(other, nullptr);
    const fs::path replacement = dir / (std::string("other-") + c.name);
    ASSERT_TRUE(FreeImage_Save(c.fif, other, replacement.c_str(), c.saveFlags));
    FreeImage_Unload(other);
    fs::rename(replacement, source);
    const fs::path fallback = dir / (std::string("fallback-") + c.name);
    dialogAnswer = fallback.wstring();
    ASSERT_TRUE(SaveAsWritten());
    saved = FreeImage_Load(c.fif, fallback.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(FreeImage_GetImageType(saved), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetWidth(saved), 48u);
    EXPECT_EQ(FreeImage_GetHeight(saved), 64u);
    FreeImage_Unload(saved);
  }
}

// Another program writes a file at the chosen name while the frame is
// written: the name was free when the user confirmed it, so that file is
// kept whole, the frame goes beside it, and the user is told where. (Save as
// writes in the render library, whose copy of the seam this test cannot
// reach: its race is tried in the render tests.) A name the user agreed to
// replace is replaced.
TEST_F(ViewCommandsTest, ANameFreeWhenConfirmedIsOnlyCreated) {
  const fs::path dir = MakeFolder({"a.png"}, 64, 48);
  ASSERT_TRUE(Open(dir / "a.png"));
  const auto theirs = [](const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "another program's file";
  };
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* name;
    std::vector<std::string> takenInGap;
    std::string savedAs;
  };
  const Case cases[] = {
      {"one file appears", {"new.png"}, "new (2).png"},
      {"the next name is taken too", {"new.png", "new (2).png"}, "new (3).png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename() != "a.png") fs::remove(entry.path());
    popups.tips = {};
    LM::win::SetBeforeRenameHookForTesting([&](const std::string&) {
      for (const std::string& name : c.takenInGap) theirs(dir / name);
    });
    dialogAnswer = (dir / "new.png").wstring();
    EXPECT_TRUE(view->SaveCurrentFrame());
    LM::win::SetBeforeRenameHookForTesting({});
    for (const std::string& name : c.takenInGap)
      EXPECT_EQ(read(dir / name), "another program's file") << name;
    EXPECT_EQ(Decodable(dir / c.savedAs), FIF_PNG);
    const std::wstring told = popups.tips.text;
    EXPECT_NE(told.find(LM::UTF8ToUnicode(c.savedAs)), std::wstring::npos) << LM::UnicodeToUTF8(told);
    EXPECT_NE(told.find(L"new.png"), std::wstring::npos);
  }

  // The dialog found the name free; another program takes it before the
  // save looks again: the dialog's answer holds, for every save.
  struct Road {
    const char* name;
    std::function<bool()> save;
  };
  const Road roads[] = {{"save as", [&] { return SaveAsWritten(); }},
                        {"frame", [&] { return view->SaveCurrentFrame(); }}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    fs::remove(dir / "late.png");
    fs::remove(dir / "late (2).png");
    popups.tips = {};
    dialogAnswer = (dir / "late.png").wstring();
    afterDialog = [&] { theirs(dir / "late.png"); };
    EXPECT_TRUE(road.save());
    afterDialog = nullptr;
    EXPECT_EQ(read(dir / "late.png"), "another program's file");
    EXPECT_EQ(Decodable(dir / "late (2).png"), FIF_PNG);
    const std::wstring told = TakeMessage() + popups.tips.text;
    EXPECT_NE(told.find(L"late (2).png"), std::wstring::npos) << LM::UnicodeToUTF8(told);
  }

  // A viewer killed between a swap and its check left the user's file
  // hidden under a temporary name: the next save in the folder brings it
  // back and says so.
  theirs(dir / (std::string(LM::win::kReplaceTempPrefix) + "Ab3dEf7hIj9L-x-pic.png"));
  popups.tips = {};
  dialogAnswer = (dir / "frame.png").wstring();
  LM::win::MoveSweepClockForTesting(2 * LM::win::kStaleReplaceSeconds);
  EXPECT_TRUE(view->SaveCurrentFrame());
  LM::win::MoveSweepClockForTesting(0);
  EXPECT_EQ(read(dir / "pic (2).png"), "another program's file");
  EXPECT_NE(popups.tips.text.find(L"pic (2).png"), std::wstring::npos)
      << LM::UnicodeToUTF8(popups.tips.text);

  // Agreed to replace: the file there is replaced, nothing is put beside.
  theirs(dir / "old.png");
  dialogAnswer = (dir / "old.png").wstring();
  ASSERT_TRUE(SaveAsWritten());
  EXPECT_EQ(Decodable(dir / "old.png"), FIF_PNG);
  EXPECT_FALSE(fs::exists(dir / "old (2).png"));
  EXPECT_EQ(TakeMessage(), L"");
}

// A file the viewer cannot decode shows the error picture, the viewer's own
// placeholder: every command that takes the shown picture has none, writes
// and prints nothing, asks no dialog, and says so.
TEST_F(ViewCommandsTest, TheErrorPictureIsNoPictureForEveryCommand) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const fs::path dir = folders.back()->path();
  std::string noise(3000, '\0');
  unsigned seed = 12345;
  for (char& byte : noise) byte = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  const fs::path broken = folders.back()->WriteFile("broken.png", noise);
  EXPECT_FALSE(Open(broken));
  ASSERT_TRUE(PumpUntil([&] { return view->IsErrorShown(); }));
  dialogAnswer = (dir / "saved.png").wstring();

  using Item = CPreviewContextMenu::ItemId;
  struct Case {
    const char* command;
    std::function<void()> run;
    const wchar_t* tip;
  };
  const Case cases[] = {
      {"save as", [&] { EXPECT_FALSE(view->SaveAs()); }, L"IDS_MAINAPP_NOPICTURE_SAVE"},
      {"save as from the menu", [&] { view->OnRightMenuCommand(Item::kSaveAs); },
       L"IDS_MAINAPP_NOPICTURE_SAVE"},
      {"frame save", [&] { EXPECT_FALSE(view->SaveCurrentFrame()); }, L"IDS_MAINAPP_NOPICTURE_SAVE"},
      {"print", [&] { EXPECT_FALSE(view->Print(nullptr)); }, L"IDS_MAINAPP_NOPICTURE_PRINT"},
      {"print from the menu", [&] { view->OnRightMenuCommand(Item::kPrint); },
       L"IDS_MAINAPP_NOPICTURE_PRINT"},
      {"copy", [&] { EXPECT_FALSE(view->CopyToClipboard()); }, L"IDS_MAINAPP_NOPICTURE_COPY"},
      {"wallpaper", [&] { view->OnRightMenuCommand(Item::kWallpaperStretched); },
       L"IDS_MAINAPP_NOPICTURE_WALLPAPER"},
      {"crop", [&] { view->OnRightMenuCommand(Item::kCrop); }, L"IDS_MAINAPP_NOPICTURE_CROP"},
      {"rotate left", [&] { EXPECT_FALSE(view->Rotate(true)); }, L"IDS_MAINAPP_NOPICTURE_ROTATE"},
      {"rotate right", [&] { EXPECT_FALSE(view->Rotate(false)); }, L"IDS_MAINAPP_NOPICTURE_ROTATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    popups.tips = {};
    QGuiApplication::clipboard()->clear();
    c.run();
    PumpPending();
    EXPECT_EQ(popups.tips.text, Text(c.tip));
    EXPECT_TRUE(popups.tips.visible);
    EXPECT_TRUE(requests.empty()) << "no dialog asked";
    EXPECT_EQ(TakeMessage(), L"");
    EXPECT_FALSE(view->IsCropActive());
    EXPECT_TRUE(view->IsErrorShown());
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_TRUE(started.empty());
  }
  // The file and its folder are as they were, also once the view leaves it.
  view->CloseCurrent();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"broken.png"});
  std::ifstream in(broken, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), noise);
}

TEST(SaveAsTarget, ANameWithAWritableExtensionKeepsItElseTakesTheChosenTypes) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* patterns;
    const wchar_t* target;
  };
  const Case cases[] = {
      {L"/p/x", L"*.png", L"/p/x.png"},
      {L"/p/x", L"*.jpg;*.jpeg;*.jpe", L"/p/x.jpg"},
      {L"/p/x.", L"*.bmp", L"/p/x.bmp"},
      {L"/p/x.png", L"*.jpg;*.jpeg;*.jpe", L"/p/x.png"},  // the name's type wins
      {L"/p/X.JPEG", L"*.png", L"/p/X.JPEG"},
      {L"/p/x.tif", L"*.gif", L"/p/x.tif"},
      {L"/p/my.holiday", L"*.gif", L"/p/my.holiday.gif"},  // no picture extension
      {L"/p/scan.pcx", L"*.png", L"/p/scan.pcx.png"},      // read, never written
      {L"/p.d/x", L"*.png", L"/p.d/x.png"},                // a dot in the folder only
      {L"/p/x", L"*.*", L"/p/x"},                          // no type to take
  };
  for (const Case& c : cases)
    EXPECT_EQ(LM::SaveTargetForChoice(c.typed, c.patterns), c.target) << c.typed << " " << c.patterns;
}

TEST(SaveDialog, ChoosingATypeGivesTheNameItsExtension) {
  const std::vector<std::wstring> offered = {L"*.png", L"*.jpg;*.jpeg;*.jpe", L"*.bmp"};
  struct Case {
    const wchar_t* name;
    const wchar_t* chosen;
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"b_3.png", L"*.jpg;*.jpeg;*.jpe", L"b_3.jpg"},
      {L"b_3.JPEG", L"*.bmp", L"b_3.bmp"},      // any offered extension, any case
      {L"b_3.jpg", L"*.jpg;*.jpeg;*.jpe", L"b_3.jpg"},
      {L"b.v2.png", L"*.bmp", L"b.v2.bmp"},     // only the last dot
      {L"notes.txt", L"*.png", L"notes.txt"},   // the user's own extension stays
      {L"b_3", L"*.png", L"b_3"},               // none: the save adds it
      {L".png", L"*.bmp", L".png"},             // a hidden name, not an extension
      {L"b_3.png", L"*.*", L"b_3.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LM::NameForChosenType(c.name, c.chosen, offered), c.result) << c.name << " " << c.chosen;
}

TEST(SaveDialog, TheNameFollowsTheTypeTheUserChooses) {
  view_test::EnsureApp();
  lumo::test::ScopedTempDir dir;
  const Request request =
      LM::BuildFrameSaveRequest((dir.path() / "b.gif").wstring(), 3, /*autoRename=*/false);
  QStringList before, after;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    before = dialog->selectedFiles();
    // The user picks the second type, JPG, in the dialog's type box.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    if (types) {
      types->setCurrentIndex(1);
      Q_EMIT types->activated(1);
    }
    after = dialog->selectedFiles();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::wstring chosen = LM::RunQtSaveDialog(request).path;
  ASSERT_EQ(before.size(), 1);
  EXPECT_EQ(QFileInfo(before.front()).fileName(), "b_3.png");
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(QFileInfo(after.front()).fileName(), "b_3.jpg");
  EXPECT_EQ(chosen, request.folder + L"b_3.jpg");
}

// The file system counts a name's bytes, Qt's dialog its characters: a
// 274-byte name in plain ASCII gets past the dialog, its Save never greyed
// out, to the save's check, which says the name is too long, as it does for
// a Chinese name of as many bytes.
TEST_F(ViewCommandsTest, ALongPlainNameReachesTheCheckThatSaysWhy) {
  const fs::path dir = MakeFolder({"a.png"}, 16, 12);
  ASSERT_TRUE(Open(dir / "a.png"));
  // The proposed name is a free one: a file selected in the dialog's list
  // would be the answer, whatever is typed, until the name field has the
  // focus, which a busy machine may not give it.
  Request request = LM::BuildSaveAsRequest((dir / "a.png").wstring(), FIF_PNG, true);
  const QString typed = QString(270, QLatin1Char('n')) + QStringLiteral(".png");
  bool saveEnabled = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) dialog = shown;
    }
    if (!dialog) return;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (!name || !save) {
      dialog->reject();
      return;
    }
    name->setText(typed);
    saveEnabled = save->isEnabled();
    if (saveEnabled) save->click();
    else dialog->reject();
  });
  answer.start(10);
  const LM::SaveDialogAnswer chosen = LM::RunQtSaveDialog(request);
  answer.stop();
  EXPECT_TRUE(saveEnabled);
  ASSERT_EQ(chosen.path, request.folder + typed.toStdWString());

  // What the dialog answered is what the save is given.
  dialogAnswer = chosen.path;
  EXPECT_FALSE(SaveAsWritten());
  EXPECT_EQ(TakeMessage(), Text(L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG"));
  EXPECT_EQ(Count(), 1);
}

TEST(SaveAsRequest, AFormatFreeImageCannotWriteOffersTheFourTypesAndPng) {
  const Request request = LM::BuildSaveAsRequest(L"/p/scan.pcx", FIF_PCX, false);
  ASSERT_EQ(request.filters.size(), 4u);
  EXPECT_EQ(request.filters[0].second, L"*.png");
  EXPECT_EQ(request.defaultExtension, L"png");
  EXPECT_EQ(request.fileName, L"scan.png");
  EXPECT_EQ(request.folder, L"/p/");
  EXPECT_FALSE(LM::InSameFolder(L"/p/a.png", L"/P/b.png"));
  EXPECT_TRUE(LM::InSameFolder(L"/p/a.png", L"/p/./b.png"));
}

TEST(SaveDialog, QtDialogGetsThePairsAsNameFiltersAndProposesTheName) {
  view_test::EnsureApp();
  lumo::test::ScopedTempDir dir;
  Request request;
  request.title = L"Save as";
  request.folder = dir.path().wstring() + L"/";
  request.fileName = L"a - x.png";
  request.defaultExtension = L"png";
  request.filters = {{L"PNG file(*.png)", L"*.png"}, {L"JPG file(*.jpg;*.jpeg)", L"*.jpg;*.jpeg"}};
  QStringList filters, selected;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    filters = dialog->nameFilters();
    selected = dialog->selectedFiles();
    title = dialog->windowTitle();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::wstring chosen = LM::RunQtSaveDialog(request).path;
  EXPECT_EQ(filters, (QStringList{"PNG file (*.png)", "JPG file (*.jpg *.jpeg)"}));
  EXPECT_EQ(title, "Save as");
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().toStdWString(), request.folder + request.fileName);
  EXPECT_EQ(chosen, request.folder + request.fileName);
}

TEST_F(ViewCommandsTest, FrameSaveWritesTheShownFrameOrSaysWhyNot) {
  folders.push_back(std::make_unique<lumo::test::ScopedTempDir>());
  const fs::path dir = folders.back()->path();
  ASSERT_TRUE(view_test::WriteAnimatedGif(dir / "b.gif", {kRed, kGreen, kBlue}, 40, 30));
  ASSERT_TRUE(Open(dir / "b.gif"));
  view->SetAnimationPlaying(false);
  for (int step = 0; step < 3 && view->CurrentImage()->GetCurrentFrameNumber() != 2; ++step)
    view->StepFrameForward();
  ASSERT_EQ(view->CurrentImage()->GetCurrentFrameNumber(), 2);

  // The third frame is frame 3, and the name is of the type the dialog
  // opens on.
  dialogAnswer.clear();
  EXPECT_TRUE(view->SaveCurrentFrame()) << "cancelled";
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fileName, L"b_3.png");
  EXPECT_EQ(requests[0].defaultExtension, L"png");
  ASSERT_EQ(requests[0].filters.size(), 4u);
  EXPECT_EQ(requests[0].filters.front().second, L"*.png");

  dialogAnswer = (dir / "b_2.jpg").wstring();
  ASSERT_TRUE(view->SaveCurrentFrame());
  ASSERT_EQ(Decodable(dir / "b_2.jpg"), FIF_JPEG);
  QImage written(QString::fromStdString((dir / "b_2.jpg").string()));
  if (!written.isNull()) {
    const QColor centre = written.pixelColor(20, 15);
    EXPECT_GT(centre.blue(), 150) << "the third frame, blue";
    EXPECT_LT(centre.red(), 90);
  }

  // A name of no writable type, and a folder that is not there: false, a
  // tip, and no file.
  const std::pair<fs::path, const wchar_t*> refused[] = {
      {dir / "b.unknowntype", L"IDS_MAINAPP_FAIL_SAVEFRAME"},
      {dir / "missing" / "b.png", L"IDS_MAINAPP_FAIL_SAVE_NOFOLDER"}};
  for (const auto& [target, reason] : refused) {
    popups.tips = {};
    dialogAnswer = target.wstring();
    EXPECT_FALSE(view->SaveCurrentFrame()) << target;
    EXPECT_EQ(popups.tips.text, Text(reason)) << target;
    EXPECT_FALSE(fs::exists(target));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), 2u) << "b.gif and b_2.jpg only";
}

TEST_F(ViewCommandsTest, DeleteShowsTheNextPictureOrTheEmptyPage) {
  const fs::path dir = MakeFolder({"a.png", "b.png", "c.png"});
  ASSERT_TRUE(Open(dir / "c.png"));
  ASSERT_EQ(view->CurrentIndex(), 2);
  ASSERT_TRUE(view->DeleteCurrent());
  EXPECT_EQ(view->CurrentIndex(), 0) << "the last one went: the first follows";
  EXPECT_EQ(fs::path(view->GetCurrentPath()).filename(), "a.png");
  EXPECT_EQ(Count(), 2);
  EXPECT_FALSE(fs::exists(dir / "c.png"));
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
  EXPECT_TRUE(fs::exists(trash / "c.png"));
  EXPECT_TRUE(host.widget.isEnabled()) << "the window takes input again";

  ASSERT_TRUE(Open(MakeFolder({"only.png"}) / "only.png"));
  ASSERT_TRUE(view->DeleteCurrent());
  EXPECT_EQ(host.defaultPages, 1);
  EXPECT_EQ(view->CurrentImage(), nullptr);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(view->DeleteCurrent()) << "nothing left to delete";
}

// With the setting on, the question comes first: No keeps everything as
// it was; Yes, or the setting off, sends the picture to the trash.
TEST_F(ViewCommandsTest, DeleteAsksFirstWhenTheSettingsSaySo) {
  const fs::path dir = MakeFolder({"a.png", "b.png"});
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
  ASSERT_TRUE(Open(dir / "a.png"));
  config.SetDelFileToTipsDlg(1);

  deleteAnswer = false;
  EXPECT_FALSE(view->DeleteCurrent());
  EXPECT_EQ(asked, std::vector<std::wstring>{(dir / "a.png").wstring()});
  EXPECT_TRUE(fs::exists(dir / "a.png"));
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(view->CurrentIndex(), 0);
  EXPECT_TRUE(view->IsLoaded()) << "the picture stays shown";
  EXPECT_TRUE(host.widget.isEnabled());

  deleteAnswer = true;
  ASSERT_TRUE(view->DeleteCurrent());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(fs::exists(dir / "a.png"));
  EXPECT_TRUE(fs::exists(trash / "a.png"));
  EXPECT_EQ(fs::path(view->GetCurrentPath()).filename(), "b.png");

  config.SetDelFileToTipsDlg(0);
  ASSERT_TRUE(view->DeleteCurrent());
  EXPECT_EQ(asked.size(), 2u) << "not asked with the setting off";
  EXPECT_TRUE(fs::exists(trash / "b.png"));
}

// A trash that refuses keeps the picture where it is, shown and listed, and
// the tip says why; nothing is ever deleted without the trash.
TEST_F(ViewCommandsTest, TrashRefusalKeepsThePictureAndSaysWhy) {
  using LM::win::shell::TrashFailure;
  LM::win::shell::FakeTrash fakeTrash;
  LM::SetRecycleBinForTesting(&fakeTrash);
  const fs::path dir = MakeFolder({"a.png", "b.png"});
  const std::string native = (dir / "a.png").string();
  const struct {
    TrashFailure reason;
    const wchar_t* key;
  } cases[] = {
      {TrashFailure::kNotSupported, L"IDS_MAINAPP_DELETE_FAIL_NOTRASH"},
      {TrashFailure::kPermissionDenied, L"IDS_MAINAPP_DELETE_FAIL_DENIED"},
      {TrashFailure::kNotFound, L"IDS_MAINAPP_DELETE_FAIL_MISSING"},
      {TrashFailure::kOther, L"IDS_MAINAPP_DELETE_FAIL_OTHER"},
  };
  ASSERT_TRUE(Open(dir / "a.png"));
  for (const auto& c : cases) {
    SCOPED_TRACE(LM::win::shell::TrashFailureName(c.reason));
    fakeTrash.FailFor(native, {c.reason, L"told by the system"});
    popups.tips = {};
    EXPECT_FALSE(view->DeleteCurrent());
    EXPECT_EQ(popups.tips.text, Text(c.key));
    EXPECT_FALSE(popups.tips.text.empty());
    EXPECT_TRUE(popups.tips.visible);
    EXPECT_TRUE(fs::exists(dir / "a.png"));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(view->CurrentIndex(), 0);
    EXPECT_TRUE(view->IsLoaded());
    EXPECT_TRUE(host.widget.isEnabled());
  }
  EXPECT_EQ(fakeTrash.Requests().size(), std::size(cases));
  LM::SetRecycleBinForTesting(nullptr);
}

// Showing a picture collects the list again only for another extension;
// opening the menu always does. The sub-menu then holds exactly the new
// entries from 170 on.
TEST(OpenWithMenu, CollectsOncePerExtensionAndTheMenuMatchesTheIds) {
  view_test::EnsureApp();
  int collected = 0;
  std::vector<std::wstring> names;
  LM::COpenWithMenu list([&](const std::wstring&, const std::wstring&,
                             LM::OpenWith::ProgramList& programs) {
    ++collected;
    for (const std::wstring& name : names) {
      auto entry = std::make_unique<LM::OpenWith::ProgramEntry>();
      entry->name = name;
      entry->valid = name != L"hidden";
      programs.push_back(std::move(entry));
    }
  });
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<menu><item id=\"17\">Open with</item></menu>"));
  SOUI::SMenu menu;
  ASSERT_TRUE(menu.LoadMenu(doc.document_element()));
  auto texts = [&] {
    std::vector<std::wstring> shown;
    SOUI::SMenu* sub = menu.ItemSubMenu(17);
    for (int i = 0; i < sub->GetMenuItemCount(); ++i)
      shown.push_back(sub->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
    return shown;
  };

  names = {L"A<B&C", L"hidden", L"B", L"chooser"};
  EXPECT_TRUE(list.Update(&menu, L"/p/a.jpg", L".jpg"));
  EXPECT_EQ(texts(), (std::vector<std::wstring>{L"A<B&C", L"B", L"chooser"}));
  EXPECT_EQ(list.EntryOf(170)->name, L"A<B&C");
  EXPECT_EQ(list.EntryOf(171)->name, L"B") << "an invalid entry takes no id";
  EXPECT_EQ(list.EntryOf(173), nullptr);

  names = {L"C", L"chooser"};
  EXPECT_FALSE(list.Update(&menu, L"/p/b.jpg", L".jpg"));
  EXPECT_EQ(collected, 1);
  EXPECT_EQ(texts().size(), 3u);

  for (const wchar_t* extension : {L".png", L".PNG"}) {
    EXPECT_TRUE(list.Update(&menu, L"/p/c", extension)) << extension;
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"C", L"chooser"})) << extension;
    EXPECT_EQ(list.EntryOf(170)->name, L"C");
    EXPECT_EQ(list.EntryOf(172), nullptr) << "no id outlives its item";
  }
  EXPECT_EQ(collected, 3);

  // Opening the menu collects again: a program installed meanwhile is
  // listed, an unchanged list keeps its items and ids.
  names = {L"C", L"New", L"chooser"};
  EXPECT_TRUE(list.Refresh(&menu, L"/p/d.png", L".PNG"));
  EXPECT_EQ(texts(), (std::vector<std::wstring>{L"C", L"New", L"chooser"}));
  EXPECT_EQ(list.EntryOf(171)->name, L"New");
  EXPECT_FALSE(list.Refresh(&menu, L"/p/e.png", L".PNG"));
  EXPECT_EQ(list.EntryOf(172)->name, L"chooser");
  names = {L"chooser"};
  EXPECT_TRUE(list.Refresh(&menu, L"/p/e.png", L".PNG"));
  EXPECT_EQ(texts(), (std::vector<std::wstring>{L"chooser"}));
  EXPECT_EQ(list.EntryOf(171), nullptr) << "no id outlives its item";
  EXPECT_EQ(collected, 6);
}

TEST(SaveDialog, TheChosenTypeGivesTheExtensionAndTheReplaceIsAskedOfTheFinalName) {
  view_test::EnsureApp();
  lumo::test::ScopedTempDir dir;
  std::ofstream(dir.path() / "x.jpg") << "old";
  Request request;
  request.title = L"Save as";
  request.folder = dir.path().wstring() + L"/";
  request.fileName = L"a.png";
  request.defaultExtension = L"png";
  request.filters = {{L"PNG file(*.png)", L"*.png"}, {L"JPG file(*.jpg;*.jpeg)", L"*.jpg;*.jpeg"}};
  // Answers whatever modal window is up: the dialog gets a bare name with
  // the JPG type, the replace question a yes.
  QString typed, question;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (!dialog->isVisible()) return;
      dialog->selectNameFilter(dialog->nameFilters().at(1));
      // Typed as a user types it: selectFile leaves the name field alone
      // once that field has the focus, which a busy machine may give it first.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name) name->setText(typed);
      else dialog->selectFile(typed);
      QMetaObject::invokeMethod(dialog, "accept");
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      question = box->text();
      for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::YesRole) button->click();
    }
  });
  answer.start(10);
  typed = "y";
  LM::SaveDialogAnswer chosen = LM::RunQtSaveDialog(request);
  EXPECT_EQ(chosen.path, request.folder + L"y.jpg");
  EXPECT_FALSE(chosen.replaceAgreed);
  EXPECT_TRUE(question.isEmpty()) << "nothing to replace";
  typed = "x";
  chosen = LM::RunQtSaveDialog(request);
  EXPECT_EQ(chosen.path, request.folder + L"x.jpg");
  EXPECT_TRUE(chosen.replaceAgreed) << "the save keeps to the answer it was given";
  EXPECT_TRUE(question.contains("x.jpg")) << question.toStdString();
  typed = "x.png";
  question.clear();
  chosen = LM::RunQtSaveDialog(request);
  EXPECT_EQ(chosen.path, request.folder + L"x.png") << "the typed type wins";
  EXPECT_FALSE(chosen.replaceAgreed);
  EXPECT_TRUE(question.isEmpty());
}

}  // namespace
