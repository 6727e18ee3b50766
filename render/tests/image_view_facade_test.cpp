/*
 * Tests for CImageView that replace its image object with FakeImage, made by a factory the view
 * calls with the role it wants. Every fake shares the fixture's FakeLog, so a test can see which
 * objects the view made and with what flags, and which frames, zoom levels, draw rectangles and
 * host windows it passed on. FakeSetup sets what each fake reports: its size, frames, delay,
 * device readiness and load, draw and rotation outcomes. The tests cover choosing the object by
 * host window, adding the first decode's side to the flags, load failures and fallback, frame
 * wrapping and delays, sizes and hit tests, fitted painting, zoom levels and zoom animation with
 * its anchor point.
 */
#include "render/views/image_view_facade.h"

#include <FreeImage.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/ui/window_api.h"
#include "render/views/image_free_view.h"
#include "render/views/image_rescale_loader.h"
#include "render/tests/qt_app_fixture.h"
#include "render/views/zoom_levels.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// What the facade asked of its image object.
struct FakeLog {
  // Pairs of (level, zoomingIn) in call order; LastLevel reads the first member of the last pair.
  std::vector<std::pair<int, bool>> levels;  // SetZoomLevel calls
  std::vector<int> selectedFrames;
  std::vector<ImageObjectRole> roles;
  std::vector<unsigned> loadFlags;
  std::vector<RECT> drawnInto;
  std::vector<HWND> hosts;  // SetHostWindow calls
};

// The defaults describe a 1000 x 800 still FreeImage picture that loads and draws and has its
// device ready; frames 0 counts as still, because IsMultiFrame needs more than one frame.
struct FakeSetup {
  int width = 1000;
  int height = 800;
  int frames = 0;
  int delay = 100;
  int kind = kImageKindFreeImage;
  bool deviceReady = true;
  bool loads = true;
  // When set, this overrides loads: only the object made for kWithoutHostWindow accepts the
  // picture, which lets a test force the window object to refuse and the fallback to succeed.
  bool loadsOnlyWithoutWindow = false;
  bool draws = true;
  ImageFailure rotationFailure = ImageFailure::kNone;
};

// Each instance holds its own copy of the setup and the role it was made for, and logs into a
// FakeLog owned by the fixture, which outlives every view the fixture makes.
class FakeImage : public IImageViewImpl {
 public:
  FakeImage(FakeSetup setup, FakeLog* log, ImageObjectRole role)
      : setup_(setup), log_(log), role_(role) {}
  int GetKind() override { return setup_.kind; }
  void SetHostWindow(HWND window) override { log_->hosts.push_back(window); }
  bool LoadFromMemory(const std::wstring&, const void*, unsigned, unsigned) override { return false; }
  bool LoadFromBitmap(HBITMAP) override { return true; }
  // The role and flags are logged before the outcome is decided, so a refused load still shows
  // which object was asked and with what flags.
  bool Load(const std::wstring&, unsigned flags) override {
    log_->roles.push_back(role_);
    log_->loadFlags.push_back(flags);
    if (setup_.loadsOnlyWithoutWindow) return role_ == ImageObjectRole::kWithoutHostWindow;
    return setup_.loads;
  }
  int GetWidth() override { return setup_.width; }
  int GetHeight() override { return setup_.height; }
  bool IsAnimated() override { return setup_.frames > 1; }
  bool IsMultiFrame() override { return setup_.frames > 1; }
  int GetFrameCount() override { return setup_.frames; }
  int GetFrameDelay() override { return setup_.delay; }
  // Every index is logged, out-of-range ones too, so the frame-stepping test can check that the
  // view never asks for a frame outside 0 to frames - 1.
  bool SelectFrame(int index) override {
    log_->selectedFrames.push_back(index);
    return index >= 0 && index < setup_.frames;
  }
  int GetCurrentFrame() override { return 0; }
  bool RotateLeft() override { return true; }
  bool RotateRight() override { return true; }
  // Logs the destination rectangle and returns setup_.draws, which lets a test make painting fail
  // after a successful load.
  bool Draw(HDC, const RECT* destination, const RECT*, bool, COLORREF, bool) override {
    log_->drawnInto.push_back(*destination);
    return setup_.draws;
  }
  HBITMAP CreateHBITMAP() override { return nullptr; }
  bool SetDecoderOption(unsigned, unsigned) override { return true; }
  void OnResize(const RECT*) override {}
  void UpdateDeviceSize() override {}
  bool EnsureDevice() override { return setup_.deviceReady; }
  bool IsDeviceReady() override { return setup_.deviceReady; }
  bool SaveFrame(const std::wstring&) override { return true; }
  bool Reserved24() override { return true; }
  void SetBackgroundColor(COLORREF) override {}
  void SetDeviceOption(int) override {}
  int ResetEffect(int) override { return 0; }
  void SetZoomLevel(int level, bool zoomingIn) override { log_->levels.emplace_back(level, zoomingIn); }
  fipImage* CloneImage() override { return nullptr; }
  const MetadataMap* GetMetadata() override { return nullptr; }
  // The view reads this after a turn; the rotation test expects it to become the view's last
  // failure while the turn itself still succeeds.
  ImageFailure GetRotationFailure() override { return setup_.rotationFailure; }

 private:
  FakeSetup setup_;
  FakeLog* log_;
  ImageObjectRole role_;
};

class ImageViewFacadeTest : public ::testing::Test {
 protected:
  // The factory captures setup by value and the fixture through this, so every object the view
  // makes, including a second one for a fallback decode, writes to the same log_.
  std::unique_ptr<CImageView> MakeView(FakeSetup setup = {}) {
    return std::make_unique<CImageView>(RGB(1, 2, 3), [this, setup](ImageObjectRole role) {
      return new FakeImage(setup, &log_, role);
    });
  }
  // Loads with no host window, so the picture goes through the kWithoutHostWindow object, then
  // clears log_ so that tests see only the calls made after loading.
  std::unique_ptr<CImageView> LoadedView(FakeSetup setup = {}) {
    auto view = MakeView(setup);
    EXPECT_TRUE(view->Load(picture_.wstring(), 6));
    log_ = {};
    return view;
  }
  // -100 stands for no level handed over, and cannot be confused with a real level such as 0.
  int LastLevel() const { return log_.levels.empty() ? -100 : log_.levels.back().first; }

  lumo::test::ScopedTempDir dir_;
  // The fake never reads this file, but it must exist: missing paths fail before any decoder is
  // asked. It is built from dir_, which works only because dir_ is declared first and so is
  // initialized first.
  std::filesystem::path picture_ = dir_.WriteFile("picture.png", "not decoded by the fake");
  FakeLog log_;
};

TEST_F(ImageViewFacadeTest, LoadChoosesImageObjectByWindow) {
  // No host window: only the fallback object, with flags 0.
  auto view = MakeView();
  ASSERT_TRUE(view->Load(picture_.wstring(), 6));
  ASSERT_EQ(log_.roles.size(), 1u);
  EXPECT_EQ(log_.roles[0], ImageObjectRole::kWithoutHostWindow);
  // The fallback object gets flags 0 even though 6 was passed.
  EXPECT_EQ(log_.loadFlags[0], 0u);
  EXPECT_DOUBLE_EQ(view->GetZoom(), 1.0);

  // A stale handle counts as no window.
  log_ = {};
  // 0x1234 was never registered, so the view cannot resolve it and loads as if it had no window.
  view->SetHostWindow(reinterpret_cast<HWND>(0x1234));
  ASSERT_TRUE(view->Load(picture_.wstring(), 6));
  EXPECT_EQ(log_.roles, std::vector<ImageObjectRole>{ImageObjectRole::kWithoutHostWindow});
}

// A picture decoded before its window exists (a side in the flags, no window
// yet) takes the window's path, and learns the window once it is made.
TEST_F(ImageViewFacadeTest, PictureForAWindowToComeTakesTheWindowPath) {
  // The low bits carry 6 and the first-shown side, 1280, sits above kFirstShownSideShift; a
  // nonzero side sends the load down the window path even when there is no window yet.
  const unsigned flags = 6 | (1280u << kFirstShownSideShift);
  auto view = MakeView();
  ASSERT_TRUE(view->Load(picture_.wstring(), flags));
  ASSERT_EQ(log_.roles, std::vector<ImageObjectRole>{ImageObjectRole::kForHostWindow});
  EXPECT_EQ(log_.loadFlags[0], flags);
  const HWND window = reinterpret_cast<HWND>(0x1234);
  view->SetHostWindow(window);
  ASSERT_FALSE(log_.hosts.empty());
  EXPECT_EQ(log_.hosts.back(), window);
}

// A picture for a window is first decoded for the window's longest side;
// a header-only load and a caller's own size request are left alone.
TEST_F(ImageViewFacadeTest, WindowSizeRequestsTheFirstDecodesSize) {
  // QWidget needs a widgets application. RegisterWindow gives the widget a handle the view can
  // resolve, and the view is released before that handle is unregistered.
  render_test::EnsureWidgetsApp();
  QWidget window;
  window.resize(640, 480);
  const HWND hwnd = RegisterWindow(&window);
  auto view = MakeView();
  view->SetHostWindow(hwnd);
  const struct {
    unsigned flags;
    unsigned passed;
  } cases[] = {
      {6, 6 | (640u << kFirstShownSideShift)},
      {FIF_LOAD_NOPIXELS, FIF_LOAD_NOPIXELS},
      {6 | (100u << kFirstShownSideShift), 6 | (100u << kFirstShownSideShift)},
  };
  // With a 640 x 480 window, plain flags 6 gain the longest side, 640; a header-only load and a
  // load that already names a side (100) pass through unchanged.
  for (const auto& c : cases) {
    log_ = {};
    ASSERT_TRUE(view->Load(picture_.wstring(), c.flags));
    ASSERT_EQ(log_.roles, std::vector<ImageObjectRole>{ImageObjectRole::kForHostWindow});
    EXPECT_EQ(log_.loadFlags[0], c.passed) << c.flags;
  }
  view.reset();
  UnregisterWindow(hwnd);
}

// A missing file or a directory fails before any object is made, so no role is logged and the
// width stays 0.
TEST_F(ImageViewFacadeTest, LoadFailures) {
  auto view = MakeView();
  EXPECT_FALSE(view->Load((dir_.path() / "missing.png").wstring(), 6));
  EXPECT_FALSE(view->Load(dir_.path().wstring(), 6));
  EXPECT_TRUE(log_.roles.empty());  // no decoder was even asked
  EXPECT_EQ(view->GetImageWidth(), 0);

  FakeSetup unreadable;
  unreadable.loads = false;
  auto other = MakeView(unreadable);
  EXPECT_FALSE(other->Load(picture_.wstring(), 6));
  EXPECT_EQ(other->GetImageWidth(), 0);
  SIZE size{7, 7};
  // A failed load leaves no size: GetDisplaySize returns false and sets the 7 x 7 to zero.
  EXPECT_FALSE(other->GetDisplaySize(&size));
  EXPECT_EQ(size.cx, 0);
}

// The window's object refusing a picture that the fallback decodes is a
// load, not a failure.
TEST_F(ImageViewFacadeTest, FallbackDecodeAfterWindowRefusalLoads) {
  FakeSetup setup;
  setup.loadsOnlyWithoutWindow = true;
  auto view = MakeView(setup);
  const unsigned flags = 6 | (1280u << kFirstShownSideShift);  // for a window to come
  ASSERT_TRUE(view->Load(picture_.wstring(), flags));
  // The window object is asked first and the fallback second; the view then reports the fallback's
  // width.
  EXPECT_EQ(log_.roles, (std::vector<ImageObjectRole>{ImageObjectRole::kForHostWindow,
                                                      ImageObjectRole::kWithoutHostWindow}));
  EXPECT_EQ(view->GetImageWidth(), setup.width);
}

// The view's tip reads why a turn did not reach the file.
TEST_F(ImageViewFacadeTest, RotationFailureIsTheLastFailure) {
  FakeSetup readOnly;
  readOnly.rotationFailure = ImageFailure::kReadOnly;
  auto view = LoadedView(readOnly);
  EXPECT_TRUE(view->RotateLeft());
  EXPECT_EQ(view->GetLastFailure(), ImageFailure::kReadOnly);
  EXPECT_TRUE(view->RotateRight());
  EXPECT_EQ(view->GetLastFailure(), ImageFailure::kReadOnly);

  auto writable = LoadedView();
  EXPECT_TRUE(writable->RotateRight());
  EXPECT_EQ(writable->GetLastFailure(), ImageFailure::kNone);
  EXPECT_FALSE(MakeView()->RotateLeft());  // nothing loaded
}

// Content is checked first, so a PNG named .dat is supported; a name is only the second test,
// which keeps a headerless .tga supported and rejects text and missing files.
TEST_F(ImageViewFacadeTest, SupportedFileByContentThenByName) {
  FIBITMAP* dib = FreeImage_Allocate(2, 2, 24);
  const auto png = dir_.path() / "real.dat";
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, dib, png.c_str(), 0));
  FreeImage_Unload(dib);
  const struct {
    std::filesystem::path path;
    bool supported;
  } cases[] = {
      {png, true},                                    // by content, whatever the name
      {dir_.WriteFile("headerless.tga", ""), true},   // by name: some formats carry no signature
      {dir_.WriteFile("notes.txt", "plain text"), false},
      {dir_.path() / "missing.bin", false},
  };
  auto view = MakeView();
  for (const auto& c : cases) EXPECT_EQ(view->IsSupportedFile(c.path.wstring()), c.supported) << c.path;
}

// A still picture reports a 1000 ms delay and frame number 1, cannot step, and SaveFrame succeeds
// without any file appearing, because the fake's SaveFrame writes nothing.
TEST_F(ImageViewFacadeTest, StillPictureFrames) {
  auto view = LoadedView();
  int current = -1;
  int count = -1;
  EXPECT_FALSE(view->IsMultiFrame());
  EXPECT_FALSE(view->GetFrameInfo(&current, &count));
  EXPECT_EQ(view->GetFrameDelay(), 1000);
  EXPECT_EQ(view->GetCurrentFrameNumber(), 1);
  EXPECT_FALSE(view->NextFrame());
  EXPECT_TRUE(view->SaveFrame((dir_.path() / "frame.png").wstring()));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "frame.png"));
}

// Steps wrap modulo the frame count: from 0, -1 gives 9 and +1 gives 0 again; -25 from 0 gives 5
// and +23 from 5 gives 28 mod 10 = 8.
TEST_F(ImageViewFacadeTest, AnimationFramesWrapBothWays) {
  FakeSetup animation;
  animation.frames = 10;
  auto view = LoadedView(animation);
  ASSERT_TRUE(view->FirstFrame());
  EXPECT_EQ(view->GetCurrentFrameNumber(), 0);
  ASSERT_TRUE(view->StepFrame(-1));
  EXPECT_EQ(view->GetCurrentFrameNumber(), 9);
  ASSERT_TRUE(view->NextFrame());
  EXPECT_EQ(view->GetCurrentFrameNumber(), 0);
  // Steps larger than the frame count still land on a real frame.
  ASSERT_TRUE(view->StepFrame(-25));
  EXPECT_EQ(view->GetCurrentFrameNumber(), 5);
  ASSERT_TRUE(view->StepFrame(23));
  EXPECT_EQ(view->GetCurrentFrameNumber(), 8);
  for (int frame : log_.selectedFrames) {
    EXPECT_GE(frame, 0);
    EXPECT_LT(frame, 10);
  }
  int current = -1;
  int count = -1;
  ASSERT_TRUE(view->GetFrameInfo(&current, &count));
  EXPECT_EQ(current, 8);
  EXPECT_EQ(count, 10);
}

// As browsers play them: only a delay of 10 ms or less (or none) is taken
// to mean "as fast as you can" and slowed to a tenth of a second.
TEST_F(ImageViewFacadeTest, OnlyInstantFrameDelaysAreSlowed) {
  // Delays above 10 ms are kept as stored, even 11; 10 ms and below, zero and negative delays all
  // become 100 ms.
  const struct {
    int stored;
    int expected;
  } cases[] = {{250, 250}, {100, 100}, {40, 40}, {20, 20}, {11, 11},
               {10, 100}, {1, 100}, {0, 100}, {-1, 100}, {-5000, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    FakeSetup animation;
    animation.frames = 3;
    animation.delay = c.stored;
    EXPECT_EQ(LoadedView(animation)->GetFrameDelay(), c.expected);
  }
}

// At zoom 0.5, 101 x 51 gives 50.5 x 25.5, which comes out as 50 x 25, so sizes are truncated. A
// zoom of 1e300 gives no size rather than an overflowed one.
TEST_F(ImageViewFacadeTest, DisplaySizeAndHitTest) {
  FakeSetup odd;
  odd.width = 101;
  odd.height = 51;
  auto view = LoadedView(odd);
  view->SetZoom(0.5);
  SIZE size;
  ASSERT_TRUE(view->GetDisplaySize(&size));
  EXPECT_EQ(size.cx, 50);
  EXPECT_EQ(size.cy, 25);

  view->SetZoom(1e300);  // far beyond any int: no size rather than garbage
  EXPECT_FALSE(view->GetDisplaySize(&size));

  view->SetZoom(1.0);
  QImage target(300, 200, QImage::Format_ARGB32_Premultiplied);
  CDeviceContext dc(target);
  const RECT client{0, 0, 300, 200};
  const POINT origin{10, 20};
  // At zoom 1 with origin (10, 20), the picture covers 10..111 by 20..71. The hit test counts the
  // right and bottom edges, (111, 71), as inside, and (112, 71) as outside; half of 101 x 51 is 50
  // x 25.
  ASSERT_TRUE(view->Paint(&dc, nullptr, &client, &origin, 0));
  const RECT& painted = view->GetPaintedRect();
  EXPECT_EQ(painted.right, 111);
  EXPECT_EQ(painted.bottom, 71);
  POINT corner{111, 71};
  EXPECT_TRUE(view->HitTest(&corner));
  POINT outside{112, 71};
  EXPECT_FALSE(view->HitTest(&outside));
  POINT half;
  view->GetHalfImageSize(&half);
  EXPECT_EQ(half.x, 50);
  EXPECT_EQ(half.y, 25);
}

// The picture is scaled down to fit the box but never enlarged, then centred. For example, 600 x
// 200 in 300 x 200 scales by 0.5 to 300 x 100, with top (200 - 100) / 2 = 50; 200 x 400 in a box
// at x 10 scales to 100 x 200, with left 10 + (300 - 100) / 2 = 110.
TEST_F(ImageViewFacadeTest, PaintFitPlacesPictureInBox) {
  struct Case {
    int width, height;
    RECT box;
    RECT expected;
  };
  const Case cases[] = {
      {100, 50, {0, 0, 300, 200}, {100, 75, 200, 125}},   // smaller: centred, not enlarged
      {600, 200, {0, 0, 300, 200}, {0, 50, 300, 150}},    // wider: width fills
      {200, 400, {10, 0, 310, 200}, {110, 0, 210, 200}},  // taller: height fills
      {600, 400, {0, 0, 300, 200}, {0, 0, 300, 200}},     // same shape: the box
  };
  for (const Case& c : cases) {
    FakeSetup setup;
    setup.width = c.width;
    setup.height = c.height;
    auto view = LoadedView(setup);
    QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
    CDeviceContext dc(target);
    ASSERT_TRUE(view->PaintFit(&dc, &c.box));
    const RECT& fit = view->GetPaintedRect();
    EXPECT_EQ(fit.left, c.expected.left);
    EXPECT_EQ(fit.top, c.expected.top);
    EXPECT_EQ(fit.right, c.expected.right);
    EXPECT_EQ(fit.bottom, c.expected.bottom);
  }
}

// When Draw fails, Paint returns false, the painted rectangle stays empty, and the client area is
// filled with the view's background colour, RGB(1, 2, 3) as passed to MakeView; with nothing
// loaded, Paint fails as well.
TEST_F(ImageViewFacadeTest, FailedDrawKeepsPaintedRectAndFillsBackground) {
  FakeSetup failing;
  failing.draws = false;
  auto view = LoadedView(failing);
  QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  {
    CDeviceContext dc(target);
    const RECT client{0, 0, 50, 50};
    const POINT origin{0, 0};
    EXPECT_FALSE(view->Paint(&dc, nullptr, &client, &origin, 0));
  }
  EXPECT_EQ(view->GetPaintedRect().right, 0);
  EXPECT_EQ(target.pixelColor(25, 25), QColor(1, 2, 3));

  auto empty = MakeView();
  CDeviceContext dc(target);
  const RECT client{0, 0, 50, 50};
  const POINT origin{0, 0};
  EXPECT_FALSE(empty->Paint(&dc, nullptr, &client, &origin, 0));
}

TEST_F(ImageViewFacadeTest, FrameBorderSurroundsThePicture) {
  auto view = LoadedView(FakeSetup{100, 50});
  QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
  const RECT client{0, 0, 200, 200};
  const POINT origin{50, 50};
  {
    CDeviceContext dc(target);
    ASSERT_TRUE(view->Paint(&dc, nullptr, &client, &origin, 0));
  }
  EXPECT_EQ(target.pixelColor(48, 75), QColor(1, 2, 3));
  view->SetFrameBorder(true);
  {
    CDeviceContext dc(target);
    ASSERT_TRUE(view->Paint(&dc, nullptr, &client, &origin, 0));
  }
  EXPECT_NE(target.pixelColor(48, 75), QColor(1, 2, 3));  // left edge of the frame
  EXPECT_NE(target.pixelColor(151, 101), QColor(1, 2, 3));  // bottom-right corner
  EXPECT_EQ(target.pixelColor(45, 75), QColor(1, 2, 3));    // beyond its four pixels
}

// 4000 x 3000 into 800 x 600 fits at 0.2, the smaller of 800 / 4000 and 600 / 3000, and level 5 is
// handed over with it; 1.0 is level 16. A picture smaller than the box fits at 1.0, and a box of
// zero width fails.
TEST_F(ImageViewFacadeTest, JumpsHandTheirLevel) {
  auto view = LoadedView(FakeSetup{4000, 3000});
  const RECT screen{0, 0, 800, 600};
  ASSERT_TRUE(view->FitToRect(&screen));
  EXPECT_EQ(view->GetZoom(), 0.2);  // the fitted value itself, not a table entry
  EXPECT_EQ(LastLevel(), 5);

  view->SetZoom(0.5);
  EXPECT_EQ(LastLevel(), 8);
  view->SetZoom(1.62);
  EXPECT_EQ(LastLevel(), 0);
  view->ActualSize();
  EXPECT_EQ(view->GetZoom(), 1.0);
  EXPECT_EQ(LastLevel(), 16);

  auto small = LoadedView(FakeSetup{100, 100});
  ASSERT_TRUE(small->FitToRect(&screen));
  EXPECT_EQ(small->GetZoom(), 1.0);
  EXPECT_EQ(LastLevel(), 16);
  const RECT empty{0, 0, 0, 600};
  EXPECT_FALSE(small->FitToRect(&empty));
}

// Table values are floats widened to double, so 1.1 appears as 1.100000023841858. ZoomIn moves
// only the target to the next entry, level 17; at 16, the last entry, more becomes false and a
// further ZoomIn fails, leaving more as it was. 0.05 is the lowest entry, level 0.
TEST_F(ImageViewFacadeTest, ZoomInAndOutStopAtTheTableEnds) {
  auto view = LoadedView();
  bool more = false;
  ASSERT_TRUE(view->ZoomIn(&more, 0, nullptr, nullptr));
  EXPECT_EQ(view->GetTargetZoom(), 1.100000023841858);
  EXPECT_EQ(log_.levels.back(), std::make_pair(17, true));
  EXPECT_TRUE(more);
  EXPECT_EQ(view->GetZoom(), 1.0);  // only the target moves

  view->SetZoom(15.0);
  more = true;
  ASSERT_TRUE(view->ZoomIn(&more, 0, nullptr, nullptr));
  EXPECT_EQ(view->GetTargetZoom(), 16.0);
  EXPECT_FALSE(more);
  more = true;
  EXPECT_FALSE(view->ZoomIn(&more, 0, nullptr, nullptr));
  EXPECT_TRUE(more);  // untouched

  view->SetZoom(0.1);
  ASSERT_TRUE(view->ZoomOut(&more, 0, nullptr, nullptr));
  EXPECT_EQ(view->GetTargetZoom(), 0.05000000074505806);
  EXPECT_EQ(log_.levels.back(), std::make_pair(0, false));
  EXPECT_FALSE(more);
  EXPECT_FALSE(view->ZoomOut(&more, 0, nullptr, nullptr));

  // Without a picture size the target moves but nothing is handed over.
  auto empty = MakeView();
  // Without a picture size, ZoomIn still moves the target but returns false, and no level is
  // handed to the image object.
  EXPECT_FALSE(empty->ZoomIn(&more, 0, nullptr, nullptr));
  EXPECT_EQ(empty->GetTargetZoom(), 1.100000023841858);
}

TEST_F(ImageViewFacadeTest, AnimationTickCounts) {
  struct Case {
    double from;
    double step;
    int movingTicks;
  };
  // 1.0 to 1.1: 0.005 per tick is raised to 0.01; 8 to 9: 0.05 per tick.
  const Case cases[] = {{1.0, 0.01, 10}, {8.0, 0.05, 20}};
  // Each case runs a zoom in to completion; the device stays in use on every moving tick and is
  // released once the zoom reaches its target. The 100-tick limit stops a runaway loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    auto view = LoadedView();
    view->SetZoom(c.from);
    ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(view->GetZoomStep(), c.step);
    int ticks = 0;
    while (view->AnimateZoomStep(0, true, false, nullptr, nullptr)) {
      EXPECT_TRUE(view->GetUseDevice());
      ASSERT_LT(++ticks, 100);
    }
    EXPECT_EQ(ticks, c.movingTicks);
    EXPECT_EQ(view->GetZoom(), view->GetTargetZoom());
    EXPECT_FALSE(view->GetUseDevice());
  }
}

// A picture beyond the copy budget is drawn through GDI, never through a
// device texture of the whole picture, and so is a playing animation (a
// texture made anew for each frame, the device made mid-play, all on the
// window's thread): like any GDI zoom it lands on its level at the first
// tick, each step of a run of steps too. The device is not ready for it, so
// the view ends each zoom on that tick.
TEST_F(ImageViewFacadeTest, LargePicturesAndAnimationsZoomAtOnceWithoutTheDevice) {
  // The copy budget, 2 x 1280 x 800 = 2,048,000 pixels, is a process-wide setting; a 6000 x 4000
  // picture is far above it.
  FakeSetup large;
  large.width = 6000;
  large.height = 4000;
  FakeSetup animation;
  animation.width = 1920;
  animation.height = 1080;
  animation.frames = 20;
  const struct {
    const char* name;
    FakeSetup setup;
  } cases[] = {{"large", large}, {"animation", animation}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRescaleLoader::Instance().SetCopyBudget(2 * 1280 * 800);
    auto view = LoadedView(c.setup);
    EXPECT_FALSE(view->IsDeviceReady());
    view->SetZoom(0.21);
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
      const POINT origin{100, 100};
      POINT anchor{300, 200};
      const double before = view->GetZoom();
      ASSERT_TRUE(view->AnimateZoomStep(0, true, true, &origin, &anchor));
      EXPECT_EQ(view->GetZoom(), view->GetTargetZoom());
      EXPECT_FALSE(view->GetUseDevice());
      // The point under the pointer stays put across the whole step.
      EXPECT_EQ(anchor.x, 300 - std::lround(200 * view->GetZoom() / before));
      EXPECT_FALSE(view->AnimateZoomStep(0, true, true, &origin, &anchor));
    }
  }
  // A still picture within the budget still animates frame by frame.
  auto view = LoadedView(large);
  view->SetZoom(0.21);
  // The budget is changed after loading, and the same large picture then reports its device ready
  // and animates in small ticks; the default budget is restored at the end so that later tests see
  // it.
  ImageRescaleLoader::Instance().SetCopyBudget(0);
  EXPECT_TRUE(view->IsDeviceReady());
  ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
  ASSERT_TRUE(view->AnimateZoomStep(0, true, false, nullptr, nullptr));
  EXPECT_LT(view->GetZoom(), view->GetTargetZoom());
  EXPECT_TRUE(view->GetUseDevice());
  ImageRescaleLoader::Instance().SetCopyBudget(DefaultCopyBudget());
}

// The anchor is placed relative to the origin: it is 200 right of and 100 below it. After the
// first tick to 1.01, x is 300 - round(200 * 1.01) = 98 and y is 200 - round(100 * 1.01) = 99.
TEST_F(ImageViewFacadeTest, AnimationEndsWithinToleranceAndKeepsAnchor) {
  auto view = LoadedView();
  view->SetZoom(1.0);
  ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
  const POINT origin{100, 100};
  POINT anchor{300, 200};
  ASSERT_TRUE(view->AnimateZoomStep(0, true, true, &origin, &anchor));
  EXPECT_EQ(anchor.x, 98);  // 300 - R(200 * 1.01)
  EXPECT_EQ(anchor.y, 99);

  // From 1.095, the gap to 1.1 is within the tolerance, so the first tick lands on the target and
  // reports no further movement.
  view->SetZoom(1.095);
  ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(view->GetTargetZoom(), 1.100000023841858);
  EXPECT_FALSE(view->AnimateZoomStep(0, true, false, nullptr, nullptr));
  EXPECT_EQ(view->GetZoom(), 1.100000023841858);
}

// Without a device the zoom jumps straight to 1.1 on the first tick: the anchor becomes 300 -
// round(200 * 1.1) = 80 and 200 - round(100 * 1.1) = 90, and the next tick reports nothing left to
// do.
TEST_F(ImageViewFacadeTest, WithoutDeviceAnimationJumpsAtOnce) {
  FakeSetup gdi;
  gdi.deviceReady = false;
  auto view = LoadedView(gdi);
  ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
  const POINT origin{100, 100};
  POINT anchor{300, 200};
  ASSERT_TRUE(view->AnimateZoomStep(0, true, true, &origin, &anchor));
  EXPECT_EQ(view->GetZoom(), view->GetTargetZoom());
  EXPECT_EQ(anchor.x, 80);
  EXPECT_EQ(anchor.y, 90);
  EXPECT_FALSE(view->AnimateZoomStep(0, true, true, &origin, &anchor));
}

// One tick brings the zoom to 1.01. SaveZoom makes a reversal start from 1.01, so ZoomOut targets
// 1.0 at level 16; snapping upward from 1.01 lands on 1.1 at level 17, and at 16 there is nothing
// above, so no level is handed over.
TEST_F(ImageViewFacadeTest, SavedZoomAndSnapping) {
  auto view = LoadedView();
  ASSERT_TRUE(view->ZoomIn(nullptr, 0, nullptr, nullptr));
  ASSERT_TRUE(view->AnimateZoomStep(0, true, false, nullptr, nullptr));  // zoom 1.01
  // Reversing mid-way starts from the zoom reached, not from the old target.
  view->SaveZoom();
  ASSERT_TRUE(view->ZoomOut(nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(view->GetTargetZoom(), 1.0);
  EXPECT_EQ(log_.levels.back(), std::make_pair(16, false));

  view->SnapZoom(true);
  EXPECT_EQ(view->GetZoom(), 1.100000023841858);
  EXPECT_EQ(log_.levels.back(), std::make_pair(17, true));
  view->SetZoom(16.0);
  log_.levels.clear();
  view->SnapZoom(true);  // nothing above
  EXPECT_EQ(view->GetZoom(), 16.0);
  EXPECT_TRUE(log_.levels.empty());
}

}  // namespace
}  // namespace LM
