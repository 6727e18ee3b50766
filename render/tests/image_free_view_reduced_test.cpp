// A JPEG first shown from a reduced decode while the full picture follows
// in the background.

#include <gtest/gtest.h>

#include <FreeImagePlus.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <fstream>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "platform/win/ui/device_context.h"
#include "render/image_free_view.h"
#include "render/lumoblit_impl.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/commit_turn.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
// Shown 400 px wide at most: a quarter-size decode covers it.
constexpr unsigned kFitFlags = 6u | (400u << kFirstShownSideShift);

// Flat quadrants, and in the bottom-right corner 4 px black and white
// stripes that only the full picture keeps apart.
QColor Quadrants(int x, int y) {
  if (x >= 1500 && y >= 1100) return (x / 4) % 2 ? QColor(Qt::white) : QColor(Qt::black);
  if (y < kHeight / 2) return x < kWidth / 2 ? QColor(200, 40, 40) : QColor(40, 200, 40);
  return x < kWidth / 2 ? QColor(40, 40, 200) : QColor(220, 220, 60);
}

// Holds the background decode back until opened.
class Gate {
 public:
  Gate() {
    // Opens by itself after a while, so a paint that wrongly waits for the
    // full picture shows as a failure rather than a hang.
    CImageFreeView::SetFullDecodeHook([this] {
      std::unique_lock hold(lock_);
      changed_.wait_for(hold, std::chrono::seconds(10), [this] { return open_; });
    });
  }
  ~Gate() {
    Open();
    CImageFreeView::SetFullDecodeHook(nullptr);
  }
  void Open() {
    std::lock_guard hold(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

class ReducedDecodeTest : public ::testing::Test {
 protected:
  std::wstring Jpeg(const char* name, int orientation = kOrientationUpright) {
    std::string bytes =
        lumo::test::EncodeJpeg(lumo::test::MakePicture(kWidth, kHeight, 24, Quadrants), 95);
    if (orientation != kOrientationUpright) bytes = *WithJpegOrientation(bytes, orientation);
    return dir_.WriteFile(name, bytes).wstring();
  }

  // The picture drawn into `destination` on a grey 500 x 400 surface.
  static QImage Shot(CImageFreeView& view, const RECT& destination) {
    QImage surface(500, 400, QImage::Format_ARGB32_Premultiplied);
    surface.fill(QColor(128, 128, 128));
    CDeviceContext dc(surface);
    const RECT client{0, 0, 500, 400};
    EXPECT_TRUE(view.Draw(&dc, &destination, &client, false, 0, false));
    return surface;
  }

  // Runs the application's loop for about that long.
  static void Settle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Whether the full decode starts once the picture has been shown for a
  // moment (and not much later).
  static bool StartsAfterItsPaint(CImageFreeView& view) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!view.FullDecodeStarted() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return view.FullDecodeStarted();
  }

  static QRect PaintedArea(const QImage& shot) {
    QRect area;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, y) != qRgb(128, 128, 128)) area |= QRect(x, y, 1, 1);
      }
    }
    return area;
  }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(ReducedDecodeTest, SwapKeepsPlaceAndSizeAndZoomDrawsTheFullPicture) {
  const std::wstring path = Jpeg("quadrants.jpg");
  const RECT fit{50, 50, 450, 350};
  Gate gate;
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path, kFitFlags));
  ASSERT_TRUE(view.ShowsReducedDecode());
  // The view works with the full picture's size from the start.
  EXPECT_EQ(view.GetWidth(), kWidth);
  EXPECT_EQ(view.GetHeight(), kHeight);
  const QImage reduced = Shot(view, fit);
  EXPECT_TRUE(view.ShowsReducedDecode());
  // A zoom beyond the reduced picture does not wait for the full one: it
  // is drawn stretched until the full picture arrives.
  Shot(view, RECT{-1100, -800, 500, 400});
  EXPECT_TRUE(view.ShowsReducedDecode());

  gate.Open();
  view.WaitForFullPicture();
  ASSERT_FALSE(view.ShowsReducedDecode());
  EXPECT_EQ(view.GetWidth(), kWidth);
  EXPECT_EQ(view.GetHeight(), kHeight);
  const QImage full = Shot(view, fit);

  EXPECT_EQ(PaintedArea(reduced), QRect(50, 50, 400, 300));
  EXPECT_EQ(PaintedArea(full), QRect(50, 50, 400, 300));
  // Same colours too, but for the quadrants' edges and the striped corner.
  int differing = 0;
  for (int y = 50; y < 350; ++y) {
    for (int x = 50; x < 450; ++x) {
      const QColor a = reduced.pixelColor(x, y);
      const QColor b = full.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > 24 || std::abs(a.green() - b.green()) > 24 ||
          std::abs(a.blue() - b.blue()) > 24) {
        ++differing;
      }
    }
  }
  EXPECT_LT(differing, 400 * 300 / 50);

  // At full size the stripes show black and white: the full picture, not
  // the reduced one stretched.
  const RECT actual{500 - kWidth, 400 - kHeight, 500, 400};
  const QImage zoomed = Shot(view, actual);
  const auto grey = [&](int x, int y) { return qGray(zoomed.pixel(x + actual.left, y + actual.top)); };
  EXPECT_LT(grey(1593, 1180), 40);   // stripe 398: black
  EXPECT_GT(grey(1597, 1180), 215);  // stripe 399: white
}

// Everything that keeps or hands on the picture works on the full one:
// the turn, its write-back, the clone (save-as) and the bitmap (copy).
TEST_F(ReducedDecodeTest, TurnCloneAndBitmapUseTheFullPicture) {
  const std::wstring path = Jpeg("turn.jpg");
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    ASSERT_TRUE(view.ShowsReducedDecode());
    std::unique_ptr<fipImage> clone(view.CloneImage());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getWidth(), unsigned{kWidth});
    EXPECT_FALSE(view.ShowsReducedDecode());
  }
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    ASSERT_TRUE(view.ShowsReducedDecode());
    HBITMAP bitmap = view.CreateHBITMAP();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->size(), QSize(kWidth, kHeight));
  }
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    ASSERT_TRUE(view.ShowsReducedDecode());
    ASSERT_TRUE(view.RotateRight());
    EXPECT_EQ(view.GetWidth(), kHeight);
    EXPECT_EQ(view.GetHeight(), kWidth);
    EXPECT_EQ(lumo::test::CommitNow(view), ImageFailure::kNone);
  }
  // The turned file holds the full picture.
  fipImage written;
  ASSERT_TRUE(written.load(std::filesystem::path(path).c_str(), 0));
  EXPECT_EQ(written.getWidth(), unsigned{kHeight});
  EXPECT_EQ(written.getHeight(), unsigned{kWidth});
}

// A picture whose EXIF tag turns it: both decodes turn alike, so the size
// the view works with never changes.
TEST_F(ReducedDecodeTest, ExifTurnAppliesToBothDecodes) {
  Gate gate;
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Jpeg("turned.jpg", 6), kFitFlags));
  ASSERT_TRUE(view.ShowsReducedDecode());
  EXPECT_EQ(view.GetWidth(), kHeight);
  EXPECT_EQ(view.GetHeight(), kWidth);
  gate.Open();
  view.WaitForFullPicture();
  EXPECT_EQ(view.GetWidth(), kHeight);
  EXPECT_EQ(view.GetHeight(), kWidth);
}

// Lets background decodes of earlier tests end, so counts start from rest.
bool DecodesAtRest() {
  for (int i = 0; i < 1000 && CImageFreeView::BackgroundDecodesRunning() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return CImageFreeView::BackgroundDecodesRunning() == 0;
}

// A fitted JPEG, shown or read ahead, holds only its reduced decode: the
// full decode starts when something needs more (a zoom away from the fit,
// a paint larger than the reduced picture, the whole picture asked for),
// never for a picture dropped unseen, and the full picture then lands where
// the reduced one was painted.
TEST_F(ReducedDecodeTest, TheFullDecodeStartsOnceTheFirstPaintIsDone) {
  // The start is queued behind the paint on the application's loop.
  int argc = 1;
  char name[] = "render_tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  const std::wstring path = Jpeg("ahead.jpg");
  const RECT fit{50, 50, 450, 350};
  Gate gate;
  ASSERT_TRUE(DecodesAtRest());
  {
    // Read ahead and never shown: no full decode.
    CImageFreeView unseen;
    ASSERT_TRUE(unseen.Load(path, kFitFlags));
    EXPECT_TRUE(unseen.ShowsReducedDecode());
    unseen.SetZoomLevel(10, true);
  }
  {
    // Shown and let go before its paint reached the screen: none either.
    CImageFreeView passed;
    ASSERT_TRUE(passed.Load(path, kFitFlags));
    Shot(passed, fit);
  }
  Settle(2 * kFullDecodeAfterPaintMs);
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 0);

  CImageFreeView view;
  ASSERT_TRUE(view.Load(path, kFitFlags));
  ASSERT_TRUE(view.ShowsReducedDecode());
  EXPECT_EQ(view.GetWidth(), kWidth);
  EXPECT_EQ(view.GetHeight(), kHeight);
  // The fit's level asks for nothing; its first paint is drawn from the
  // reduced picture and the full decode follows it, never before it.
  view.SetZoomLevel(10, true);
  view.SetZoomLevel(10, true);
  EXPECT_FALSE(view.FullDecodeStarted());
  const QImage reduced = Shot(view, fit);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.FullDecodeStarted());
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 0);
  ASSERT_TRUE(StartsAfterItsPaint(view));
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 1);
  // The reduced one serves until the full picture is there.
  view.SetZoomLevel(11, true);
  EXPECT_EQ(PaintedArea(Shot(view, fit)), QRect(50, 50, 400, 300));
  EXPECT_TRUE(view.ShowsReducedDecode());
  gate.Open();
  view.WaitForFullPicture();
  ASSERT_FALSE(view.ShowsReducedDecode());
  const QImage full = Shot(view, fit);
  EXPECT_EQ(PaintedArea(reduced), QRect(50, 50, 400, 300));
  EXPECT_EQ(PaintedArea(full), QRect(50, 50, 400, 300));
  EXPECT_EQ(full.pixelColor(100, 100), reduced.pixelColor(100, 100));

  // A zoom step before any paint starts it at once.
  CImageFreeView zoomed;
  ASSERT_TRUE(zoomed.Load(path, kFitFlags));
  zoomed.SetZoomLevel(10, true);
  zoomed.SetZoomLevel(11, true);
  EXPECT_TRUE(zoomed.FullDecodeStarted());

  // A paint larger than the reduced picture starts it too.
  CImageFreeView larger;
  ASSERT_TRUE(larger.Load(path, kFitFlags));
  Shot(larger, fit);
  EXPECT_FALSE(larger.FullDecodeStarted());
  Shot(larger, RECT{-300, -200, 1300, 1000});
  EXPECT_TRUE(larger.FullDecodeStarted());
  // Asking for the whole picture starts the decode and waits for it.
  CImageFreeView cloned;
  ASSERT_TRUE(cloned.Load(path, kFitFlags));
  std::unique_ptr<fipImage> clone(cloned.CloneImage());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getWidth(), unsigned{kWidth});
}

// The navigator's overview is scaled from the picture held: from the reduced
// decode while it covers the overview (the full decode neither started nor
// waited for), else from the full picture, with the pixels the clone widened
// to 32 bits and then scaled gave.
TEST_F(ReducedDecodeTest, TheOverviewIsScaledFromThePictureHeld) {
  const std::wstring path = Jpeg("overview.jpg");
  {
    Gate gate;
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    ASSERT_TRUE(view.ShowsReducedDecode());
    std::unique_ptr<fipImage> small(view.ScaledImage(200, 150));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getWidth(), 200u);
    EXPECT_EQ(small->getHeight(), 150u);
    EXPECT_FALSE(view.FullDecodeStarted());
    EXPECT_TRUE(view.ShowsReducedDecode());
    RGBQUAD top_left{};
    ASSERT_TRUE(small->getPixelColor(50, 110, &top_left));  // rows run bottom-up
    EXPECT_NEAR(top_left.rgbRed, 200, 6);
    EXPECT_NEAR(top_left.rgbGreen, 40, 6);
    EXPECT_NEAR(top_left.rgbBlue, 40, 6);
    // Larger than the reduced picture: the full one is waited for.
    gate.Open();
    std::unique_ptr<fipImage> large(view.ScaledImage(800, 600));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->getWidth(), 800u);
    EXPECT_FALSE(view.ShowsReducedDecode());
  }
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path, 6u));
  ASSERT_FALSE(view.ShowsReducedDecode());
  std::unique_ptr<fipImage> small(view.ScaledImage(300, 225));
  ASSERT_NE(small, nullptr);
  FreeImageBitmap fromSmall(FreeImage_ConvertTo32Bits(*small));
  std::unique_ptr<fipImage> clone(view.CloneImage());
  ASSERT_NE(clone, nullptr);
  FreeImageBitmap wide(FreeImage_ConvertTo32Bits(*clone));
  FreeImageBitmap fromWide(ScaleBitmap(wide.get(), 300, 225));
  ASSERT_TRUE(fromSmall && fromWide);
  int differing = 0;
  for (unsigned y = 0; y < 225; ++y) {
    const BYTE* a = FreeImage_GetScanLine(fromSmall.get(), static_cast<int>(y));
    const BYTE* b = FreeImage_GetScanLine(fromWide.get(), static_cast<int>(y));
    for (unsigned i = 0; i < 300 * 4; ++i) differing += a[i] != b[i] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
}

// The file rewritten in place between the reduced decode and the full one:
// the other picture is never swapped in; the reduced one stays.
TEST_F(ReducedDecodeTest, AFileRewrittenBeforeTheFullDecodeIsNotSwappedIn) {
  const std::wstring path = Jpeg("rewritten.jpg");
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path, kFitFlags));
  ASSERT_TRUE(view.ShowsReducedDecode());
  {
    std::ofstream same(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    same << lumo::test::EncodeJpeg(lumo::test::MakePicture(2000, 1000, 24, Quadrants), 90);
  }
  view.WaitForFullPicture();
  EXPECT_FALSE(view.ShowsReducedDecode());
  EXPECT_EQ(view.GetWidth(), kWidth / 4);
  EXPECT_EQ(view.GetHeight(), kHeight / 4);

  // Failed while the picture was only looked at (the decode its first paint
  // started): the reduced picture stands in where it was, and only an
  // operation on the whole picture takes it at its own size.
  int argc = 1;
  char name[] = "render_tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  const std::wstring looked = Jpeg("looked.jpg");
  CImageFreeView shown;
  ASSERT_TRUE(shown.Load(looked, kFitFlags));
  {
    std::ofstream same(std::filesystem::path(looked), std::ios::binary | std::ios::trunc);
    same << lumo::test::EncodeJpeg(lumo::test::MakePicture(2000, 1000, 24, Quadrants), 90);
  }
  const RECT fit{50, 50, 450, 350};
  Shot(shown, fit);
  ASSERT_TRUE(StartsAfterItsPaint(shown));
  for (int i = 0; i < 5000 && CImageFreeView::BackgroundDecodesRunning() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  shown.SetZoomLevel(12, true);
  EXPECT_EQ(PaintedArea(Shot(shown, fit)), QRect(50, 50, 400, 300));
  EXPECT_TRUE(shown.ShowsReducedDecode());
  EXPECT_EQ(shown.GetWidth(), kWidth);
  std::unique_ptr<fipImage> clone(shown.CloneImage());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getWidth(), unsigned{kWidth / 4});
  EXPECT_EQ(shown.GetWidth(), kWidth / 4);
}

// Small pictures, damaged ones and other formats take the one full decode.
TEST_F(ReducedDecodeTest, OnlyLargeJpegsAreReducedAndDamageFailsWithItsReason) {
  const std::string jpeg = lumo::test::ReadBytes(std::filesystem::path(Jpeg("whole.jpg")));
  const auto small = dir_.path() / "small.jpg";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_JPEG, lumo::test::MakePicture(600, 400, 24, Quadrants),
                                        small));
  const auto png = dir_.path() / "large.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PNG, lumo::test::MakePicture(1600, 1200, 24, Quadrants),
                                        png));
  for (const auto& [file, width] : {std::pair{small, 600}, std::pair{png, 1600}}) {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(file.wstring(), kFitFlags)) << file;
    EXPECT_FALSE(view.ShowsReducedDecode()) << file;
    EXPECT_EQ(view.GetWidth(), width) << file;
  }

  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"header-cut.jpg", jpeg.substr(0, 20)},
      {"no-frame.jpg", std::string("\xFF\xD8\xFF\xD9", 4) + std::string(4000, '\x55')},
  };
  for (const auto& d : damaged) {
    CImageFreeView view;
    EXPECT_FALSE(view.Load(dir_.WriteFile(d.name, d.bytes).wstring(), kFitFlags)) << d.name;
    EXPECT_EQ(view.GetLoadFailure(), ImageFailure::kDamaged) << d.name;
    EXPECT_FALSE(view.ShowsReducedDecode());
    EXPECT_EQ(view.GetWidth(), 0);
  }
}

// A picture let go while its full decode runs, and the library released at
// once: the decode is a job of the render library, so the join the last
// factory makes before the library is unloaded finds it and waits for it
// (its reads are cut short); nothing runs on after. The sanitizer build runs
// this too.
TEST_F(ReducedDecodeTest, ADecodeLeftRunningIsJoinedWhenTheLibraryIsReleased) {
  const std::wstring path = Jpeg("left.jpg");
  ASSERT_TRUE(DecodesAtRest());
  ILumoblit* factory = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &factory), S_OK);
  for (int i = 0; i < 3; ++i) {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    view.SetZoomLevel(10, true);
    view.SetZoomLevel(11, true);
    EXPECT_TRUE(view.FullDecodeStarted());
  }
  CLumoblitImpl::Destroy(factory);
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 0);
}

}  // namespace
}  // namespace LM
