// Crop mode over real pictures shown by the built render library: the
// selection's start, its handles and their limits, the bar's place, the
// view's forwarding and Esc, and the file the save writes.
#include "viewer/view/crop_selection.h"

#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_view.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/tests/view_test_support.h"

namespace {

namespace fs = std::filesystem;
using LM::CCropSelection;
using LM::CImagePreviewView;
using Request = LM::PreviewViewServices::SaveDialogRequest;
using view_test::PumpPending;

// Every pixel tells where it came from: red = x, green = y (mod 256), blue
// = the hundreds of x.
bool WriteCoordinatePicture(const fs::path& path, int width, int height) {
  // A 24-bit picture, so each pixel is three bytes in the scan line.
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) return false;
  for (int y = 0; y < height; ++y) {
    // FreeImage's rows run bottom-up.
    BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      // For pixel (250, 7): red 250, green 7, blue 2.
      line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(x % 256);
      line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(y % 256);
      line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(x / 100);
    }
  }
  // The bitmap is freed whether or not the save worked.
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.string().c_str(), 0) != FALSE;
  FreeImage_Unload(bitmap);
  return saved;
}

// A bar that records where it was put.
class RecordingBar : public LM::IViewCropBar {
 public:
  void Show(bool visible) override { shown = visible; }
  bool IsShown() const override { return shown; }
  void MoveTo(POINT p) override { at = p; }
  // A fixed size, which the placement checks subtract: the bar's left is the selection's right
  // less 140.
  SIZE BarSize() const override { return SIZE{140, 26}; }
  void SetBusy(bool b) override { busy = b; }
  bool IsBusy() const override { return busy; }
  // No dimming picture, so the view draws without one.
  QImage DimmingPicture() const override { return {}; }
  bool shown = false;
  bool busy = false;
  POINT at{};
};

class PopupsWithBar : public view_test::RecordingPopups {
 public:
  std::unique_ptr<LM::IViewCropBar> CreateCropBar(CImagePreviewView&) override {
    auto made = std::make_unique<RecordingBar>();
    // A raw pointer to the bar the view owns; it stays valid while the view does.
    bar = made.get();
    return made;
  }
  RecordingBar* bar = nullptr;
};

class CropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_test::EnsureApp();
    // Fails with a hint when the render library could not be loaded.
    ASSERT_TRUE(view_test::RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    config.Init();
    config.ClearFirstUse();
    LM::PreviewViewServices services;
    services.renderSource = &view_test::RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    services.popups = &popups;
    services.config = &config;
    // Every request is recorded; an empty answer is a cancelled dialog, and a file already at the
    // answer counts as one the user agreed to replace.
    services.saveDialog = [this](const Request& request) {
      requests.push_back(request);
      // Asked as the desktop's dialog asks: a file at the chosen name is
      // one the user agreed to replace.
      return LM::PreviewViewServices::SaveDialogAnswer{answer, std::filesystem::exists(answer)};
    };
    // The host is sized and the view laid out before pending events are pumped, so the first test
    // sees a view of known size.
    host.widget.resize(1000, 800);
    view = std::make_unique<CImagePreviewView>(&host, services);
    host.view = view.get();
    ASSERT_NE(view->Create(&host.widget, L"PreviewView"), nullptr);
    host.widget.show();
    view->show();
    view->UpdateLayout();
    PumpPending();
  }
  void TearDown() override {
    // The view is destroyed before events are pumped, so work it posted runs down while the
    // fixture's other members still exist.
    view.reset();
    PumpPending();
  }

  bool Open(const fs::path& path) {
    view->CloseCurrent();
    auto list = std::make_unique<LM::CDiscFiles>();
    if (!list->Open(path.wstring())) return false;
    // The patterns decide which files in the folder join the list, which is what Count reports.
    list->AddPatterns(L"*.png *.bmp *.jpg *.tif");
    // True only when the list was taken and a picture is loaded.
    const bool shown = view->SetFiles(std::move(list), path.wstring()) && view->IsLoaded();
    PumpPending();
    return shown;
  }
  // A picture shown at the zoom, its top-left at the view's point.
  void Show(int width, int height, double zoom, POINT origin) {
    // The same file name is rewritten on each call, so loops show a new picture at each size
    // through one path.
    ASSERT_TRUE(WriteCoordinatePicture(dir.path() / "pic.png", width, height));
    ASSERT_TRUE(Open(dir.path() / "pic.png"));
    view->CurrentImage()->SetZoom(zoom);
    view->SetOrigin(origin);
  }
  int Count() {
    // Stays -1 when the list does not report a count.
    int count = -1;
    view->FolderList()->GetCount(&count);
    return count;
  }
  void Send(UINT msg, int x, int y) {
    LRESULT result = 0;
    // MAKELPARAM packs x in the low word and y in the high word, as a real mouse message carries
    // them.
    view->ProcessWindowMessage(msg, 0, MAKELPARAM(x, y), result);
  }
  void Key(UINT key) {
    LRESULT result = 0;
    view->ProcessWindowMessage(WM_KEYDOWN, key, 0, result);
  }

  view_test::AppGuard app;
  view_test::FakeHost host;
  PopupsWithBar popups;
  LM::CUserConfig config;
  std::unique_ptr<CImagePreviewView> view;
  lumo::test::ScopedTempDir dir;
  std::vector<Request> requests;
  std::wstring answer;
};

void ExpectRect(const RECT& r, const RECT& want, const std::string& what) {
  EXPECT_EQ(r.left, want.left) << what;
  EXPECT_EQ(r.top, want.top) << what;
  EXPECT_EQ(r.right, want.right) << what;
  EXPECT_EQ(r.bottom, want.bottom) << what;
}

// 400x300 at zoom 1 from (10, 20): the picture spans (10, 20)-(410, 320), and the selection is its
// second quarter, 100x75, from (10+100, 20+75).
TEST_F(CropTest, StartsOnTheSecondQuarterLabelledInPicturePixels) {
  Show(400, 300, 1.0, POINT{10, 20});
  CCropSelection crop;
  crop.Start(view.get(), view->FolderList());
  EXPECT_TRUE(crop.IsActive());
  ExpectRect(crop.Selection(), RECT{110, 95, 210, 170}, "start");
  ExpectRect(crop.PictureRect(), RECT{10, 20, 410, 320}, "picture");
  EXPECT_EQ(crop.Label(), L"100 x 75");

  // At half zoom the same 100x75 screen pixels cover 200x150 of the picture.
  view->CurrentImage()->SetZoom(0.5);
  crop.FollowView();
  EXPECT_EQ(crop.Label(), L"200 x 150") << "the same pixels on screen, twice the picture's";
  crop.End();
  EXPECT_FALSE(crop.IsActive());
}

TEST_F(CropTest, HandlesDragWithinThePictureAndKeepTheMinimumSize) {
  Show(400, 300, 1.0, POINT{10, 20});
  struct Case {
    const char* what;
    POINT grab;
    int code;
    POINT by;
    RECT want;
  };
  // The minimum is 18 screen pixels each way (110 to 128, 192 to 210); edges move on one axis
  // only; an inside drag keeps the 100x75 size against the picture's sides; a press outside
  // changes nothing.
  const Case cases[] = {
      {"bottom-right far out", {210, 170}, CCropSelection::kBottomRight, {1000, 1000}, {110, 95, 410, 320}},
      {"bottom-right far in", {210, 170}, CCropSelection::kBottomRight, {-1000, -1000}, {110, 95, 128, 113}},
      {"top-left far out", {110, 95}, CCropSelection::kTopLeft, {-1000, -1000}, {10, 20, 210, 170}},
      {"top-left far in", {110, 95}, CCropSelection::kTopLeft, {1000, 1000}, {192, 152, 210, 170}},
      {"top-right", {210, 95}, CCropSelection::kTopRight, {1000, -1000}, {110, 20, 410, 170}},
      {"bottom-left", {110, 170}, CCropSelection::kBottomLeft, {-20, 1000}, {90, 95, 210, 320}},
      {"right edge", {210, 132}, CCropSelection::kRightEdge, {50, 9}, {110, 95, 260, 170}},
      {"top edge", {160, 95}, CCropSelection::kTopEdge, {7, -10}, {110, 85, 210, 170}},
      {"left edge", {110, 132}, CCropSelection::kLeftEdge, {-500, 0}, {10, 95, 210, 170}},
      {"bottom edge", {160, 170}, CCropSelection::kBottomEdge, {0, -1000}, {110, 95, 210, 113}},
      {"move against the left", {160, 132}, CCropSelection::kInside, {-1000, 0}, {10, 95, 110, 170}},
      {"move against the bottom-right", {160, 132}, CCropSelection::kInside, {1000, 1000}, {310, 245, 410, 320}},
      {"press outside", {50, 50}, CCropSelection::kOutside, {30, 30}, {110, 95, 210, 170}},
  };
  for (const Case& c : cases) {
    // A fresh selection each case, so every drag starts from (110, 95, 210, 170).
    CCropSelection crop;
    crop.Start(view.get(), view->FolderList());
    EXPECT_EQ(crop.HitTest(c.grab), c.code) << c.what;
    crop.MouseDown(c.grab);
    // In two steps: the second starts where the first left the pointer.
    const POINT half{c.grab.x + c.by.x / 2, c.grab.y + c.by.y / 2};
    crop.MouseMove(half);
    crop.MouseMove(POINT{c.grab.x + c.by.x, c.grab.y + c.by.y});
    crop.MouseUp(POINT{c.grab.x + c.by.x, c.grab.y + c.by.y});
    ExpectRect(crop.Selection(), c.want, c.what);
    // The release ends the drag.
    EXPECT_FALSE(crop.IsDragging()) << c.what;
  }
}

TEST_F(CropTest, BarSitsUnderTheSelectionOrInsideItNearTheBottom) {
  Show(400, 300, 1.0, POINT{10, 20});
  CCropSelection crop;
  crop.Start(view.get(), view->FolderList());
  RecordingBar* bar = popups.bar;
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->shown);
  const QPoint v = view->mapToGlobal(QPoint(0, 0));
  // The bar's right edge lines up with the selection's right at 210 and its top sits 5 pixels
  // under the bottom at 170, in screen coordinates.
  EXPECT_EQ(bar->at.x, v.x() + 210 - 140);
  EXPECT_EQ(bar->at.y, v.y() + 170 + 5);

  // Hidden while dragging, back after.
  crop.MouseDown(POINT{160, 132});
  // The inside drag is clamped at the picture's bottom, which the later check relies on.
  crop.MouseMove(POINT{160, 132 + 2000});
  EXPECT_FALSE(bar->shown);
  crop.MouseUp(POINT{160, 132 + 2000});
  EXPECT_TRUE(bar->shown);
  // The picture reaches the view's bottom: no room under the selection.
  const int bottom = view->height();
  // The picture's bottom now meets the view's, and the selection, already at the picture's bottom,
  // moves with it.
  view->SetOrigin(POINT{10, bottom - 300});
  crop.FollowView();
  const RECT s = crop.Selection();
  EXPECT_EQ(s.bottom, bottom);
  // Inside the selection: 5 pixels in from its right and 4 below its top.
  EXPECT_EQ(bar->at.x, v.x() + s.right - 140 - 5);
  EXPECT_EQ(bar->at.y, v.y() + s.top + 4);
}

TEST_F(CropTest, SelectionFollowsAPictureMovedOrZoomedWhileCropping) {
  Show(400, 300, 1.0, POINT{0, 0});
  // The view's own selection, so it must follow without a FollowView call.
  view->StartCrop();
  CCropSelection* crop = view->CropSelection();
  const RECT before = crop->Selection();
  const POINT origin = view->GetOrigin();
  view->SetOrigin(POINT{origin.x + 30, origin.y - 10});
  view->CurrentImage()->SetZoom(0.5);
  (void)view->grab();
  const RECT after = crop->Selection();
  EXPECT_EQ(after.left, before.left + 30);
  EXPECT_EQ(after.top, before.top - 10);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  // 400 picture pixels at half zoom span 200 on screen; the unchanged 100x75 screen selection now
  // labels 200x150.
  EXPECT_EQ(crop->PictureRect().right - crop->PictureRect().left, 200);
  EXPECT_EQ(crop->Label(), L"200 x 150");
}

TEST_F(CropTest, LabelGoesInsideTheSelectionAtThePicturesTop) {
  Show(400, 300, 1.0, POINT{10, 20});
  // A black background, so the only white in the shot is the label's text.
  view->SetBackgroundColor(RGB(0, 0, 0));
  view->StartCrop();
  ASSERT_TRUE(view->IsCropActive());
  const RECT s = view->CropSelection()->Selection();
  // The picture has no white: white is the label's text.
  auto whiteRows = [&](int from, int to) {
    const QImage shot = view->grab().toImage();
    int white = 0;
    for (int y = std::max(0, from); y < to; ++y)
      for (int x = s.left + 2; x < s.left + 60; ++x)
        white += shot.pixelColor(x, y) == QColor(Qt::white);
    return white;
  };
  // Room above the selection puts the label there, leaving the inside free.
  EXPECT_GT(whiteRows(s.top - 30, s.top), 0) << "label above";
  EXPECT_EQ(whiteRows(s.top + 1, s.top + 20), 0);

  // The top edge up to the picture's top.
  view->CropSelection()->MouseDown(POINT{(s.left + s.right) / 2, s.top});
  view->CropSelection()->MouseMove(POINT{(s.left + s.right) / 2, s.top - 2000});
  view->CropSelection()->MouseUp(POINT{(s.left + s.right) / 2, s.top - 2000});
  const RECT t = view->CropSelection()->Selection();
  // Dragged to the picture's top, there is no room above, so the label moves inside.
  ASSERT_EQ(t.top, view->CropSelection()->PictureRect().top);
  EXPECT_GT(whiteRows(t.top + 1, t.top + 20), 0) << "label inside";
}

// The label tells the size the save writes, at zooms whose pixels do not
// divide evenly, with the selection moved off the grid by its handle.
TEST_F(CropTest, LabelIsTheSizeTheSaveWrites) {
  struct Case {
    double zoom;
    int dragLeftBy;
  };
  // Zooms such as 0.7 and one third leave fractional picture pixels per screen pixel, and the left
  // edge is shifted by a few pixels off the grid.
  const Case cases[] = {{0.7, 0}, {0.7, 3}, {1.0 / 3.0, 1}, {1.5, 1}, {0.45, 7}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.dragLeftBy);
    // An odd size (403x301) at an odd origin, so no division comes out even.
    Show(403, 301, c.zoom, POINT{11, 17});
    CCropSelection crop;
    crop.Start(view.get(), view->FolderList());
    const RECT s = crop.Selection();
    const int y = (s.top + s.bottom) / 2;
    crop.MouseDown(POINT{s.left, y});
    crop.MouseMove(POINT{s.left + c.dragLeftBy, y});
    crop.MouseUp(POINT{s.left + c.dragLeftBy, y});

    // A new name per case, so no case reads a file another wrote.
    const fs::path target = dir.path() / ("label" + std::to_string(n++) + ".png");
    answer = target.wstring();
    const std::wstring label = crop.Label();
    ASSERT_TRUE(crop.Save());
    // The file is read back only after WaitForSave, once the write has ended.
    view->WaitForSave();
    FIBITMAP* saved = FreeImage_Load(FIF_PNG, target.string().c_str(), 0);
    ASSERT_NE(saved, nullptr);
    // The label's text must equal the written file's width and height.
    EXPECT_EQ(label, std::to_wstring(FreeImage_GetWidth(saved)) + L" x " +
                         std::to_wstring(FreeImage_GetHeight(saved)));
    FreeImage_Unload(saved);
    crop.End();
  }
}

TEST_F(CropTest, SavesThePicturesPixelsAndAddsOnlyWithinItsFolder) {
  // 800x400 at half zoom shows 400x200; its second quarter, 100x50 on screen, is 200x100 picture
  // pixels from (200, 100).
  Show(800, 400, 0.5, POINT{0, 0});
  CCropSelection crop;
  crop.Start(view.get(), view->FolderList());
  EXPECT_EQ(crop.Label(), L"200 x 100");
  ASSERT_EQ(Count(), 1);

  answer = (dir.path() / "part.png").wstring();
  // Set busy beforehand so the check after the save shows the save cleared it.
  popups.bar->busy = true;
  ASSERT_TRUE(crop.Save());
  view->WaitForSave();
  EXPECT_FALSE(popups.bar->busy);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fileName, L"pic");
  // The dialog proposes the picture's name without extension and its folder with a trailing
  // separator.
  EXPECT_EQ(requests[0].folder, dir.path().wstring() + L"/");
  EXPECT_FALSE(requests[0].filters.empty());
  FIBITMAP* saved = FreeImage_Load(FIF_PNG, (dir.path() / "part.png").string().c_str(), 0);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(saved), 200u);
  EXPECT_EQ(FreeImage_GetHeight(saved), 100u);
  // The part starts at the picture's (200, 100).
  for (POINT p : {POINT{0, 0}, POINT{199, 0}, POINT{0, 99}, POINT{123, 45}}) {
    RGBQUAD c{};
    // FreeImage's rows run bottom-up, so row y of the part is 99 - y.
    FreeImage_GetPixelColor(saved, p.x, 99 - p.y, &c);
    // For (123, 45): red (200+123) % 256 = 67, green 145, blue 3.
    EXPECT_EQ(c.rgbRed, (200 + p.x) % 256) << p.x << "," << p.y;
    EXPECT_EQ(c.rgbGreen, (100 + p.y) % 256) << p.x << "," << p.y;
    EXPECT_EQ(c.rgbBlue, (200 + p.x) / 100) << p.x << "," << p.y;
  }
  FreeImage_Unload(saved);
  // A file written in the picture's folder joins the list; one written elsewhere (below) does not.
  EXPECT_EQ(Count(), 2) << "a file beside the picture joins its list";

  // Another folder.
  lumo::test::ScopedTempDir other;
  answer = (other.path() / "elsewhere.jpg").wstring();
  ASSERT_TRUE(crop.Save());
  view->WaitForSave();
  // The type comes from the chosen name's extension, not from the source.
  EXPECT_EQ(FreeImage_GetFileType((other.path() / "elsewhere.jpg").string().c_str(), 0), FIF_JPEG)
      << "the chosen name's type";
  EXPECT_EQ(Count(), 2);
}

// The part of a 16-bit TIFF or PNG, held as the screen shows it, is written
// with its every bit where the type keeps them, and at 8 bits in a JPEG.
TEST_F(CropTest, ThePartOfASixteenBitPictureKeepsItsSixteenBits) {
  for (const auto& [name, fif] : {std::pair{"deep.tif", FIF_TIFF}, std::pair{"deep.png", FIF_PNG}}) {
    SCOPED_TRACE(name);
    FIBITMAP* deep = FreeImage_AllocateT(FIT_RGB16, 800, 400);
    ASSERT_NE(deep, nullptr);
    for (unsigned y = 0; y < 400; ++y) {
      auto* sample = reinterpret_cast<WORD*>(FreeImage_GetScanLine(deep, static_cast<int>(y)));
      // Each sample gets a distinct value, so a dropped, shifted or swapped bit shows in the
      // comparison.
      for (unsigned i = 0; i < 800 * 3; ++i) sample[i] = static_cast<WORD>(997 * i + 31 * y + 1);
    }
    const fs::path source = dir.path() / name;
    ASSERT_TRUE(FreeImage_Save(fif, deep, source.c_str(), 0));
    // The part the selection starts on: from the picture's (200, 100).
    FIBITMAP* part = FreeImage_Copy(deep, 200, 100, 400, 200);
    FreeImage_Unload(deep);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(Open(source));
    view->CurrentImage()->SetZoom(0.5);
    view->SetOrigin(POINT{0, 0});
    CCropSelection crop;
    crop.Start(view.get(), view->FolderList());
    ASSERT_EQ(crop.Label(), L"200 x 100");

    const fs::path target = dir.path() / (std::string("part-") + name);
    answer = target.wstring();
    ASSERT_TRUE(crop.Save());
    view->WaitForSave();
    FIBITMAP* saved = FreeImage_Load(fif, target.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(FreeImage_GetImageType(saved), FIT_RGB16);
    ASSERT_EQ(FreeImage_GetWidth(saved), 200u);
    ASSERT_EQ(FreeImage_GetHeight(saved), 100u);
    for (unsigned y = 0; y < 100; ++y) {
      // 200 pixels of three 16-bit samples is 1200 bytes per row.
      EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(saved, static_cast<int>(y)),
                            FreeImage_GetScanLine(part, static_cast<int>(y)), 200 * 6),
                0)
          << "row " << y;
    }
    FreeImage_Unload(saved);
    FreeImage_Unload(part);

    answer = (dir.path() / (std::string("part-") + name + ".jpg")).wstring();
    ASSERT_TRUE(crop.Save());
    view->WaitForSave();
    saved = FreeImage_Load(FIF_JPEG, (dir.path() / (std::string("part-") + name + ".jpg")).c_str(), 0);
    ASSERT_NE(saved, nullptr);
    // A JPEG cannot keep 16 bits, so the part comes back as a plain 24-bit bitmap.
    EXPECT_EQ(FreeImage_GetImageType(saved), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(saved), 24u);
    EXPECT_EQ(FreeImage_GetWidth(saved), 200u);
    FreeImage_Unload(saved);
  }
}

// A zoom out while cropping keeps the selection's size on screen: it then
// reaches past the picture, and the part written stops at the picture.
TEST_F(CropTest, SelectionPastThePictureCropsToItsEdge) {
  Show(400, 300, 1.0, POINT{0, 0});
  CCropSelection crop;
  crop.Start(view.get(), view->FolderList());
  crop.MouseDown(POINT{200, 150});
  crop.MouseMove(POINT{600, 450});
  crop.MouseUp(POINT{600, 450});
  // The drag's end is clamped at the picture's bottom-right, (400, 300).
  ExpectRect(crop.Selection(), RECT{100, 75, 400, 300}, "to the corner");
  view->CurrentImage()->SetZoom(0.5);
  crop.FollowView();
  // At half zoom the screen selection (100, 75)-(400, 300) maps to picture pixels (200, 150)-(800,
  // 600), cut at the picture's 400x300 edge.
  ExpectRect(crop.CropRect(), RECT{200, 150, 400, 300}, "clamped");
  answer = (dir.path() / "edge.png").wstring();
  ASSERT_TRUE(crop.Save());
  view->WaitForSave();
  FIBITMAP* saved = FreeImage_Load(FIF_PNG, (dir.path() / "edge.png").string().c_str(), 0);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(saved), 200u);
  // The written part stops at the picture: 400 - 200 by 300 - 150.
  EXPECT_EQ(FreeImage_GetHeight(saved), 150u);
  FreeImage_Unload(saved);
}

TEST_F(CropTest, FailedOrCancelledSaveKeepsCropMode) {
  Show(400, 300, 1.0, POINT{0, 0});
  view->StartCrop();
  ASSERT_TRUE(view->IsCropActive());
  CCropSelection* crop = view->CropSelection();

  // Cancelled: no tip, still cropping.
  answer.clear();
  view->SaveCrop();
  view->WaitForSave();
  EXPECT_TRUE(view->IsCropActive());
  EXPECT_EQ(crop->LastSaveResult(), CCropSelection::SaveResult::kCancelled);
  EXPECT_FALSE(popups.tips.visible);

  // The tip says why, in the language chosen now.
  const char* sourceDir = std::getenv("LUMO_SOURCE_DIR");
  // The language files are loaded here, from LUMO_SOURCE_DIR or else the working folder, so the
  // tips can be matched against their English and Chinese texts.
  ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", LM::UTF8ToUnicode(std::string(sourceDir ? sourceDir : ".") + "/res/lang/")));
  LM::SetCurrentLanguage("English");

  // A folder that is not there.
  answer = (dir.path() / "gone" / "part.png").wstring();
  view->SaveCrop();
  view->WaitForSave();
  EXPECT_TRUE(view->IsCropActive());
  EXPECT_EQ(crop->LastSaveResult(), CCropSelection::SaveResult::kWriteFailed);
  EXPECT_TRUE(popups.tips.visible);
  EXPECT_EQ(popups.tips.text, LM::GetLangText(L"IDS_MAINAPP_FAIL_SAVE_NOFOLDER"));
  EXPECT_EQ(popups.tips.text.rfind(L"Not saved: that folder no longer exists", 0), 0u)
      << LM::UnicodeToUTF8(popups.tips.text);
  popups.tips.visible = false;

  // An unknown type by name.
  LM::SetCurrentLanguage("Chinese");
  // An extension no type matches fails before any writing, with its own text, here in Chinese.
  answer = (dir.path() / "part.xyz").wstring();
  view->SaveCrop();
  view->WaitForSave();
  EXPECT_EQ(crop->LastSaveResult(), CCropSelection::SaveResult::kUnknownFormat);
  EXPECT_TRUE(view->IsCropActive());
  EXPECT_TRUE(popups.tips.visible);
  EXPECT_EQ(popups.tips.text, LM::GetLangText(L"IDS_MAINAPP_FAIL_CROPSAVE_TYPE"));
  EXPECT_EQ(popups.tips.text.rfind(L"未能保存裁剪的图片", 0), 0u);
  popups.tips.visible = false;

  // A folder nobody may write into (the picture's own folder stays writable).
  const fs::path locked = dir.path() / "locked";
  fs::create_directories(locked);
  ::chmod(locked.string().c_str(), 0555);
  // Skipped when the process can still write into a 0555 folder, such as when running as root.
  if (::access(locked.string().c_str(), W_OK) != 0) {
    answer = (locked / "part.png").wstring();
    view->SaveCrop();
    view->WaitForSave();
    EXPECT_TRUE(view->IsCropActive());
    EXPECT_EQ(crop->LastSaveResult(), CCropSelection::SaveResult::kWriteFailed);
    EXPECT_TRUE(popups.tips.visible);
    EXPECT_EQ(popups.tips.text, LM::GetLangText(L"IDS_MAINAPP_FAIL_CROPSAVE_WRITE"));
    // A failed write leaves no temporary or partial file in the folder.
    EXPECT_TRUE(fs::is_empty(locked)) << "nothing half-written left behind";
    EXPECT_FALSE(popups.bar->busy);
  }
  ::chmod(locked.string().c_str(), 0755);

  // A disk with no room left: the tip says so, and nothing is left there.
  {
    lumo::test::SmallDisk disk;
    SCOPED_TRACE(disk.Describe());
    LM::SetCurrentLanguage("English");
    answer = (disk.path() / "part.png").wstring();
    disk.Fill(0);
    view->SaveCrop();
    view->WaitForSave();
    disk.Release();
    // Whether the small disk reports a full disk decides which result and which tip text are
    // expected.
    const bool full = disk.ReportsFullDisk();
    EXPECT_TRUE(view->IsCropActive());
    EXPECT_EQ(crop->LastSaveResult(), full ? CCropSelection::SaveResult::kDiskFull
                                           : CCropSelection::SaveResult::kWriteFailed);
    EXPECT_EQ(popups.tips.text, LM::GetLangText(full ? L"IDS_MAINAPP_FAIL_SAVE_DISKFULL"
                                                     : L"IDS_MAINAPP_FAIL_CROPSAVE_WRITE"));
    // Neither outcome leaves the target on the disk.
    EXPECT_FALSE(fs::exists(disk.path() / "part.png"));
    popups.tips.visible = false;
  }
  // None of the failed saves added a file to the list.
  EXPECT_EQ(Count(), 1);

  // Written: crop mode ends.
  answer = (dir.path() / "part.bmp").wstring();
  view->SaveCrop();
  view->WaitForSave();
  // Only a written file ends crop mode, and the bar goes with it.
  EXPECT_FALSE(view->IsCropActive());
  EXPECT_FALSE(popups.bar->shown);
  EXPECT_TRUE(fs::exists(dir.path() / "part.bmp"));
}

TEST_F(CropTest, WithoutAPictureNothingStartsOrSaves) {
  view->StartCrop();
  EXPECT_FALSE(view->IsCropActive());
  CCropSelection crop;
  // No list and no loaded picture: Start must still be safe to call.
  crop.Start(view.get(), nullptr);
  EXPECT_TRUE(crop.Label().empty()) << "no zoom to divide by";
  EXPECT_FALSE(crop.Save());
  EXPECT_EQ(crop.LastSaveResult(), CCropSelection::SaveResult::kNoPicture);
  // With no picture the save fails before any dialog is asked.
  EXPECT_TRUE(requests.empty());
}

TEST_F(CropTest, ViewForwardsPointerAndEscEndsCropThenSlideShowThenFullScreen) {
  ASSERT_TRUE(WriteCoordinatePicture(dir.path() / "a.png", 400, 300));
  ASSERT_TRUE(WriteCoordinatePicture(dir.path() / "b.png", 400, 300));
  ASSERT_TRUE(Open(dir.path() / "a.png"));
  view->StartCrop();
  ASSERT_TRUE(view->IsCropActive());
  const RECT s = view->CropSelection()->Selection();
  // A press inside the selection drags it; the 10 by 5 move shifts it by exactly that.
  Send(WM_LBUTTONDOWN, s.left + 30, s.top + 30);
  Send(WM_MOUSEMOVE, s.left + 40, s.top + 35);
  Send(WM_LBUTTONUP, s.left + 40, s.top + 35);
  const RECT moved = view->CropSelection()->Selection();
  EXPECT_EQ(moved.left, s.left + 10);
  EXPECT_EQ(moved.top, s.top + 5);
  EXPECT_EQ(moved.right - moved.left, s.right - s.left);
  EXPECT_FALSE(view->IsDragging()) << "the view's own pan did not run";

  // The right button ends it instead of opening the menu.
  Send(WM_RBUTTONUP, 5, 5);
  EXPECT_FALSE(view->IsCropActive());

  view->StartCrop();
  view->ToggleSlideShow(true);
  const int toggles = host.fullScreenToggles;
  // Each Esc ends one thing, in order: crop mode, then the slide show, then full screen.
  Key(VK_ESCAPE);
  EXPECT_FALSE(view->IsCropActive());
  EXPECT_TRUE(view->IsSlideShowRunning());
  Key(VK_ESCAPE);
  EXPECT_FALSE(view->IsSlideShowRunning());
  const int afterShow = host.fullScreenToggles;
  // Stopping the show may itself change the full-screen count, so only the third Esc is counted
  // exactly.
  EXPECT_GE(afterShow, toggles);
  Key(VK_ESCAPE);
  EXPECT_EQ(host.fullScreenToggles, afterShow + 1);

  // Another picture ends crop mode: the selection was made on this one.
  view->StartCrop();
  // Moving to another picture ends crop mode.
  view->Next();
  EXPECT_FALSE(view->IsCropActive());
}

}  // namespace

// Save as and the crop of the same pictures, written in each type both
// offer, held against ImageMagick's reading of the picture as the view shows
// it: CMYK JPEG files as PIL and ImageMagick write them (one with an EXIF
// turn, one turned in the view), a float TIFF and a picture of one pixel,
// whose default selection is that pixel.
TEST_F(CropTest, SaveAsAndTheCropWriteWhatTheViewShows) {
  // Skipped when either outside tool is missing, since both write the source pictures.
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is missing";
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "PIL is missing";
  const fs::path folder = dir.path();
  // 41x27 split at x 20 and y 13 into four colours, so the halves are uneven and sharp edges meet
  // inside the picture.
  QImage quadrants(41, 27, QImage::Format_RGB32);
  for (int y = 0; y < quadrants.height(); ++y)
    for (int x = 0; x < quadrants.width(); ++x)
      quadrants.setPixel(x, y, y < 13 ? (x < 20 ? qRgb(220, 30, 30) : qRgb(20, 200, 40))
                                      : (x < 20 ? qRgb(30, 40, 210) : qRgb(240, 240, 240)));
  ASSERT_TRUE(quadrants.save(QString::fromStdString((folder / "q.png").string()), "PNG"));
  ASSERT_TRUE(QImage(1, 1, QImage::Format_RGB32).save(QString::fromStdString((folder / "one.png").string()), "PNG"));
  const std::string cd = "cd '" + folder.string() + "' && ";
  // ImageMagick writes two CMYK JPEG files and a zip-compressed 32-bit floating-point TIFF.
  ASSERT_EQ(std::system((cd + "convert q.png -colorspace CMYK -quality 95 magick-cmyk.jpg && "
                              "convert q.png -colorspace CMYK -quality 95 turned-cmyk.jpg && "
                              "convert q.png -depth 32 -define quantum:format=floating-point -compress zip float.tif")
                             .c_str()),
            0);
  // PIL writes a CMYK JPEG and the same with an EXIF orientation tag (0x0112).
  ASSERT_EQ(std::system((cd + "/usr/bin/python3 -c \"from PIL import Image\n"
                              "q = Image.open('q.png').convert('CMYK'); q.save('pil-cmyk.jpg', quality=95)\n"
                              "e = Image.Exif(); e[0x0112] = 6; q.save('exif-turned-cmyk.jpg', quality=95, exif=e.tobytes())\"")
                             .c_str()),
            0);

  struct Variant {
    const char* file;
    bool turnInView;
  };
  // Only turned-cmyk.jpg is turned in the view; its reference gets the matching 90-degree turn.
  const Variant variants[] = {{"magick-cmyk.jpg", false}, {"pil-cmyk.jpg", false}, {"exif-turned-cmyk.jpg", false},
                              {"turned-cmyk.jpg", true},  {"float.tif", false},    {"one.png", false}};
  struct Type {
    const char* extension;
    double meanError;  // per channel, against ImageMagick's reading
  };
  // The source is a JPEG in most rows: its ink turned into colour rounds on
  // both sides, and JPEG and GIF encode it once more; a JPEG's halved
  // chroma smears the sharp edges of so small a picture.
  const Type types[] = {{"png", 1.5}, {"bmp", 1.5}, {"jpg", 8.0}, {"gif", 4.0}};

  // What differs between a written file and the part of the view's picture.
  auto differences = [](const fs::path& file, const QImage& want) -> std::string {
    // As viewers read it: turned as its EXIF tag says.
    QImageReader reader(QString::fromStdString(file.string()));
    // EXIF turns are applied, as viewers read the file.
    reader.setAutoTransform(true);
    const QImage got = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (got.isNull()) return "not read back";
    if (got.size() != want.size()) {
      return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
             std::to_string(want.width()) + "x" + std::to_string(want.height());
    }
    double sum = 0;
    int clear = 0;
    for (int y = 0; y < got.height(); ++y) {
      for (int x = 0; x < got.width(); ++x) {
        const QRgb g = got.pixel(x, y), w = want.pixel(x, y);
        // Any pixel that is not fully opaque is reported instead of an error figure.
        if (qAlpha(g) != 255) ++clear;
        sum += std::abs(qRed(g) - qRed(w)) + std::abs(qGreen(g) - qGreen(w)) + std::abs(qBlue(g) - qBlue(w));
      }
    }
    if (clear > 0) return std::to_string(clear) + " pixels not opaque";
    // The error is averaged over the three colour channels of every pixel.
    return "mean error " + std::to_string(sum / (3.0 * got.width() * got.height()));
  };
  auto meanError = [](const std::string& found) {
    // Any other finding becomes 1e9, so the EXPECT_LE fails and prints the finding.
    return found.rfind("mean error ", 0) == 0 ? std::stod(found.substr(11)) : 1e9;
  };

  for (const Variant& v : variants) {
    SCOPED_TRACE(v.file);
    const fs::path judged = folder / "judged.png";
    fs::remove(judged);
    // The reference is ImageMagick's reading, EXIF-turned, optionally rotated, converted to sRGB
    // and 8 bits as a 32-bit PNG.
    ASSERT_EQ(std::system(("convert '" + (folder / v.file).string() + "' -auto-orient " +
                           (v.turnInView ? "-rotate 90 " : "") + "-colorspace sRGB -depth 8 png32:'" +
                           judged.string() + "'")
                              .c_str()),
              0);
    const QImage shown = QImage(QString::fromStdString(judged.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shown.isNull());
    ASSERT_TRUE(Open(folder / v.file));
    if (v.turnInView) {
      // Turned in the view before saving, so the save must write the turned picture.
      ASSERT_TRUE(view->Rotate(false));
      PumpPending();
    }
    for (const Type& t : types) {
      SCOPED_TRACE(t.extension);
      const fs::path saved = folder / (std::string("saved-") + v.file + "." + t.extension);
      answer = saved.wstring();
      EXPECT_TRUE(view->SaveAs());
      view->WaitForSave();
      const std::string savedFound = differences(saved, shown);
      EXPECT_LE(meanError(savedFound), t.meanError) << "save as: " << savedFound;

      CCropSelection crop;
      crop.Start(view.get(), view->FolderList());
      // CropRect is in picture pixels, the coordinates of the reference, so the same rectangle
      // cuts the expected part from it.
      const RECT part = crop.CropRect();
      ASSERT_GT(part.right - part.left, 0) << "an empty selection to start with";
      ASSERT_GT(part.bottom - part.top, 0) << "an empty selection to start with";
      const fs::path cropped = folder / (std::string("cropped-") + v.file + "." + t.extension);
      answer = cropped.wstring();
      EXPECT_TRUE(crop.Save()) << static_cast<int>(crop.LastSaveResult());
      view->WaitForSave();
      const std::string croppedFound =
          differences(cropped, shown.copy(part.left, part.top, part.right - part.left, part.bottom - part.top));
      EXPECT_LE(meanError(croppedFound), t.meanError) << "crop: " << croppedFound;
      crop.End();
    }
  }
}

// A picture of one pixel, at its size and enlarged, starts with that pixel
// selected; a selection left beside a picture zoomed out under it holds
// nothing, and Save as says so rather than doing nothing.
TEST_F(CropTest, TheSelectionHoldsAPixelOrSaveAsSaysWhyNot) {
  for (const double zoom : {1.0, 100.0}) {
    SCOPED_TRACE(zoom);
    Show(1, 1, zoom, POINT{5, 5});
    CCropSelection crop;
    crop.Start(view.get(), view->FolderList());
    // The one pixel is selected both at its own size and enlarged a hundredfold.
    ExpectRect(crop.CropRect(), RECT{0, 0, 1, 1}, "the one pixel");
    answer = (dir.path() / ("one-" + std::to_string(static_cast<int>(zoom)) + ".png")).wstring();
    EXPECT_TRUE(crop.Save());
    view->WaitForSave();
    EXPECT_TRUE(fs::exists(answer));
  }

  Show(400, 300, 1.0, POINT{0, 0});
  CCropSelection crop;
  crop.Start(view.get(), view->FolderList());
  // At 0.01 the picture shrinks to 4x3 screen pixels while the selection keeps its place on
  // screen, beside it.
  view->CurrentImage()->SetZoom(0.01);
  crop.FollowView();
  // A selection over no picture pixels gives an empty crop rectangle.
  ExpectRect(crop.CropRect(), RECT{}, "beside the picture");
  answer = (dir.path() / "nothing.png").wstring();
  EXPECT_FALSE(crop.Save());
  EXPECT_EQ(crop.LastSaveResult(), CCropSelection::SaveResult::kEmptySelection);
  EXPECT_TRUE(popups.tips.visible);
  EXPECT_EQ(popups.tips.text, LM::GetLangText(L"IDS_MAINAPP_FAIL_CROPSAVE_EMPTY"));
  // The empty selection fails with a tip and writes nothing.
  EXPECT_FALSE(fs::exists(dir.path() / "nothing.png"));
}
