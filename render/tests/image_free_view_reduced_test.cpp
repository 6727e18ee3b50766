// A JPEG first shown from a reduced decode while the full picture follows
// in the background.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <FreeImagePlus.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <fstream>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/address_space.h"
#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "platform/win/ui/device_context.h"
#include "render/views/image_free_view.h"
#include "render/lumoblit_impl.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/commit_turn.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::image_free_view_reduced {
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

  // An application for the loop the decode ahead is queued on, unless one
  // exists already.
  static std::unique_ptr<QCoreApplication> ApplicationLoop() {
    static int argc = 1;
    static char name[] = "render_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return nullptr;
    return std::make_unique<QCoreApplication>(argc, argv);
  }

  // Runs the application's loop until `done` holds (within ten seconds).
  template <typename Predicate>
  static bool WaitFor(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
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

// Lets background decodes of earlier tests end, so counts start from rest.
bool DecodesAtRest() {
  for (int i = 0; i < 1000 && CImageFreeView::BackgroundDecodesRunning() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return CImageFreeView::BackgroundDecodesRunning() == 0;
}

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
  EXPECT_EQ(view.TakeReducedNotice(), ImageFailure::kNone) << "the full picture came";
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
  // A stand-in decoded at 7/8 turns alike and is taken.
  const RECT sevenEighths{0, 0, kHeight * 7 / 8, kWidth * 7 / 8};
  Shot(view, sevenEighths);
  EXPECT_EQ(view.StandInDecodeEighths(), 7);
  gate.Open();
  ASSERT_TRUE(DecodesAtRest());
  Shot(view, sevenEighths);
  EXPECT_EQ(view.StandInEighths(), 7);
  EXPECT_EQ(view.GetWidth(), kHeight);
  view.WaitForFullPicture();
  EXPECT_EQ(view.GetWidth(), kHeight);
  EXPECT_EQ(view.GetHeight(), kWidth);
}

// A fitted JPEG, shown or read ahead, holds only its reduced decode. A
// moment after its first paint a stand-in of 3/4 its size is decoded
// ahead; a zoom or a paint the stand-in does not cover asks for one that
// does (a DCT-scaled decode below 7/8, the full picture past it), never
// for a picture dropped unseen; an operation on the whole picture decodes
// it in full. Every picture lands where the reduced one was painted.
TEST_F(ReducedDecodeTest, LargerDecodesFollowTheFirstPaintAndTheZoom) {
  // The decode ahead is queued behind the paint on the application's loop.
  const std::unique_ptr<QCoreApplication> app = ApplicationLoop();
  const std::wstring path = Jpeg("ahead.jpg");
  const RECT fit{50, 50, 450, 350};
  Gate gate;
  ASSERT_TRUE(DecodesAtRest());
  {
    // Read ahead and never shown: no decode.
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
  Settle(2 * kDecodeAheadAfterPaintMs);
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 0);

  CImageFreeView view;
  ASSERT_TRUE(view.Load(path, kFitFlags));
  ASSERT_TRUE(view.ShowsReducedDecode());
  EXPECT_EQ(view.StandInEighths(), 2);  // 400 of 1600 pixels
  EXPECT_EQ(view.GetWidth(), kWidth);
  EXPECT_EQ(view.GetHeight(), kHeight);
  // The fit's level asks for nothing; its first paint is drawn from the
  // reduced picture and the decode ahead follows it, never before it.
  view.SetZoomLevel(10, true);
  view.SetZoomLevel(10, true);
  EXPECT_EQ(view.StandInDecodeEighths(), 0);
  const QImage reduced = Shot(view, fit);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.StandInDecodeEighths(), 0);
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 0);
  ASSERT_TRUE(WaitFor([&] { return view.StandInDecodeEighths() == 6; }));
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 1);
  // A zoom to 3/4 while it runs is covered by it; the reduced picture
  // serves meanwhile, and the full picture is not decoded.
  view.SetZoomLevel(11, true);
  EXPECT_EQ(view.StandInDecodeEighths(), 6);
  EXPECT_EQ(PaintedArea(Shot(view, fit)), QRect(50, 50, 400, 300));
  EXPECT_EQ(view.StandInEighths(), 2);
  // A paint at 7/8 is not: the decode ahead stops and 7/8 decodes in its
  // place.
  Shot(view, RECT{0, 0, 1400, 1050});
  EXPECT_EQ(view.StandInDecodeEighths(), 7);
  gate.Open();
  ASSERT_TRUE(DecodesAtRest());
  const QImage sevenEighths = Shot(view, fit);
  EXPECT_EQ(view.StandInEighths(), 7);
  EXPECT_EQ(view.StandInDecodeEighths(), 0);
  EXPECT_FALSE(view.FullDecodeStarted());
  // Past 7/8 only the full picture will do.
  view.SetZoomLevel(16, true);
  EXPECT_TRUE(view.FullDecodeStarted());
  view.WaitForFullPicture();
  ASSERT_FALSE(view.ShowsReducedDecode());
  const QImage full = Shot(view, fit);
  for (const QImage* shot : {&reduced, &sevenEighths, &full}) {
    EXPECT_EQ(PaintedArea(*shot), QRect(50, 50, 400, 300));
    EXPECT_EQ(shot->pixelColor(100, 100), reduced.pixelColor(100, 100));
  }

  // A zoom step before any paint asks for its stand-in at once.
  CImageFreeView zoomed;
  ASSERT_TRUE(zoomed.Load(path, kFitFlags));
  zoomed.SetZoomLevel(10, true);
  zoomed.SetZoomLevel(11, true);
  EXPECT_EQ(zoomed.StandInDecodeEighths(), 6);
  EXPECT_FALSE(zoomed.FullDecodeStarted());

  // A paint larger than the reduced picture asks for what it shows.
  CImageFreeView larger;
  ASSERT_TRUE(larger.Load(path, kFitFlags));
  const RECT fiveEighths{0, 0, 1000, 750};
  Shot(larger, fiveEighths);
  EXPECT_EQ(larger.StandInDecodeEighths(), 5);
  ASSERT_TRUE(DecodesAtRest());
  const QImage drawn = Shot(larger, fiveEighths);
  EXPECT_EQ(larger.StandInEighths(), 5);
  EXPECT_EQ(drawn.pixelColor(100, 100), reduced.pixelColor(100, 100));
  // 7/8 beside 5/8 would come near the full picture: the reduced one
  // stands in alone while 7/8 decodes.
  Shot(larger, RECT{0, 0, 1400, 1050});
  EXPECT_EQ(larger.StandInDecodeEighths(), 7);
  EXPECT_EQ(larger.StandInEighths(), 2);
  Shot(larger, RECT{-300, -200, 1300, 1000});
  EXPECT_TRUE(larger.FullDecodeStarted());
  // Asking for the whole picture decodes it in full and waits for it.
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
  {
    // Turned, it is scaled from the unturned pixels held and turned after:
    // neither the full decode nor the turn is waited for.
    Gate gate;
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    ASSERT_TRUE(view.RotateRight());
    const auto asked = std::chrono::steady_clock::now();
    std::unique_ptr<fipImage> small(view.ScaledImage(150, 200));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "waited for the decode";
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getWidth(), 150u);
    EXPECT_EQ(small->getHeight(), 200u);
    EXPECT_FALSE(view.FullDecodeStarted());
    // The file's top left quadrant (red) is the top right one turned.
    RGBQUAD topRight{};
    ASSERT_TRUE(small->getPixelColor(110, 150, &topRight));  // rows run bottom-up
    EXPECT_NEAR(topRight.rgbRed, 200, 6);
    EXPECT_NEAR(topRight.rgbGreen, 40, 6);
    EXPECT_NEAR(topRight.rgbBlue, 40, 6);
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

// The file rewritten in place between the reduced decode and a larger one:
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
  // The view is told why it shows a reduced picture, once.
  EXPECT_EQ(view.TakeReducedNotice(), ImageFailure::kFileChanged);
  EXPECT_EQ(view.TakeReducedNotice(), ImageFailure::kNone);

  // Failed while the picture was only looked at (the decode its first paint
  // started): the reduced picture stands in where it was, and only an
  // operation on the whole picture takes it at its own size.
  const std::unique_ptr<QCoreApplication> app = ApplicationLoop();
  const std::wstring looked = Jpeg("looked.jpg");
  CImageFreeView shown;
  ASSERT_TRUE(shown.Load(looked, kFitFlags));
  {
    std::ofstream same(std::filesystem::path(looked), std::ios::binary | std::ios::trunc);
    same << lumo::test::EncodeJpeg(lumo::test::MakePicture(2000, 1000, 24, Quadrants), 90);
  }
  const RECT fit{50, 50, 450, 350};
  Shot(shown, fit);
  // The decode ahead finds another picture and is not used; the full
  // decode that follows it finds the same.
  ASSERT_TRUE(WaitFor([&] { return shown.StandInDecodeEighths() != 0; }));
  ASSERT_TRUE(DecodesAtRest());
  shown.SetZoomLevel(12, true);
  EXPECT_TRUE(shown.FullDecodeStarted());
  ASSERT_TRUE(DecodesAtRest());
  EXPECT_EQ(PaintedArea(Shot(shown, fit)), QRect(50, 50, 400, 300));
  EXPECT_TRUE(shown.ShowsReducedDecode());
  EXPECT_EQ(shown.GetWidth(), kWidth);
  std::unique_ptr<fipImage> clone(shown.CloneImage());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getWidth(), unsigned{kWidth / 4});
  EXPECT_EQ(shown.GetWidth(), kWidth / 4);
}

// The grey of a pixel of a FreeImage picture, counted from its top row.
int GreyAt(const fipImage& picture, int x, int y) {
  RGBQUAD colour{};
  FIBITMAP* dib = static_cast<FIBITMAP*>(const_cast<fipImage&>(picture));
  if (!FreeImage_GetPixelColor(dib, static_cast<unsigned>(x), FreeImage_GetHeight(dib) - 1 - static_cast<unsigned>(y),
                               &colour))
    return -1;
  return qGray(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
}

// A copy, a save or a print of a fitted JPEG takes the picture at once:
// the window's thread never waits for the full decode (which held it most
// of a second on a camera's photo), the reader waits for it on its own
// thread and gets the whole picture turned as shown, even once the view
// has let go of it. A file rewritten meanwhile hands on the stand-in, as
// the view keeps it.
TEST_F(ReducedDecodeTest, AHandOverOfAFittedJpegNeverWaitsForTheFullDecode) {
  const struct {
    const char* what;
    bool turned;
    bool viewGoes;
    bool rewritten;
  } cases[] = {
      {"as shown", false, false, false},
      {"turned", true, false, false},
      {"the view let go", false, true, false},
      {"turned, the view let go", true, true, false},
      {"the file rewritten", false, false, true},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    ASSERT_TRUE(DecodesAtRest());
    const std::wstring path = Jpeg("handed.jpg");
    auto gate = std::make_unique<Gate>();
    auto view = std::make_unique<CImageFreeView>();
    ASSERT_TRUE(view->Load(path, kFitFlags));
    ASSERT_TRUE(view->ShowsReducedDecode());
    if (one.turned) {
      ASSERT_TRUE(view->RotateRight());
    }
    if (one.rewritten) {
      std::ofstream same(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
      same << lumo::test::EncodeJpeg(lumo::test::MakePicture(2000, 1000, 24, Quadrants), 90);
    }
    const auto asked = std::chrono::steady_clock::now();
    const PictureHandOver handed = view->HandOverPicture();
    // The gate opens by itself after ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "waited for the decode";
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed.HeldAsIs(), nullptr);
    EXPECT_TRUE(view->ShowsReducedDecode());
    if (one.viewGoes) view.reset();
    std::future<std::shared_ptr<const fipImage>> read =
        std::async(std::launch::async, [&handed] { return handed.Get(); });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "read before the full decode came";
    gate->Open();
    const std::shared_ptr<const fipImage> picture = read.get();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(handed.Get(), picture) << "made once";
    if (one.rewritten) {
      EXPECT_EQ(picture->getWidth(), unsigned{kWidth / 4});
      EXPECT_EQ(picture->getHeight(), unsigned{kHeight / 4});
      continue;
    }
    ASSERT_EQ(picture->getWidth(), unsigned(one.turned ? kHeight : kWidth));
    ASSERT_EQ(picture->getHeight(), unsigned(one.turned ? kWidth : kHeight));
    // The 4 px stripes only the full picture keeps apart: stripe 398 black,
    // 399 white; turned to the right, row y of the file is column H-1-y.
    const auto grey = [&](int x, int y) {
      return one.turned ? GreyAt(*picture, kHeight - 1 - y, x) : GreyAt(*picture, x, y);
    };
    EXPECT_LT(grey(1593, 1180), 40);
    EXPECT_GT(grey(1597, 1180), 215);
    if (view) {
      // The view takes the same decode: the picture is decoded once.
      view->WaitForFullPicture();
      EXPECT_FALSE(view->ShowsReducedDecode());
      if (!one.turned) {
        EXPECT_EQ(view->SharedPicture(), picture);
      }
    }
  }
}

// A fitted picture whose full decode starts (a zoom, a copy, a save) is
// drawn as before it, filtered from its first reduced decode's display
// copy until the full picture is there: the larger stand-in beside it is
// never converted for the paint on the window's thread.
TEST_F(ReducedDecodeTest, AFittedPictureIsDrawnAsBeforeWhileItsFullDecodeRuns) {
  const std::unique_ptr<QCoreApplication> app = ApplicationLoop();
  ASSERT_TRUE(DecodesAtRest());
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Jpeg("fitted.jpg"), kFitFlags));
  view.SetZoomLevel(10, true);  // the fit's
  const RECT fit{50, 50, 450, 350};
  Shot(view, fit);
  // The stand-in decoded ahead, at 6/8, is taken beside the first decode.
  ASSERT_TRUE(WaitFor([&] { return view.StandInDecodeEighths() != 0; }));
  ASSERT_TRUE(DecodesAtRest());
  const QImage before = Shot(view, fit);
  ASSERT_EQ(view.StandInEighths(), 6);
  Gate gate;
  view.SetZoomLevel(20, true);
  ASSERT_TRUE(view.FullDecodeStarted());
  EXPECT_TRUE(Shot(view, fit) == before) << "drawn from another picture while the full one decodes";
  EXPECT_TRUE(view.ShowsReducedDecode());
}

// Leaves `headroom` bytes of address space above what is mapped now.
bool CapAddressSpaceAbove(std::uint64_t headroom) {
  const auto mapped = MappedBytes();
  if (!mapped) return false;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = *mapped + headroom;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Zoomed to its full size under an address-space limit that leaves no room
// for the full picture: the reduced picture goes on standing in where it
// was, and the view is told once that memory is short, not at every paint.
// Run in a child process, which alone takes the limit.
TEST_F(ReducedDecodeTest, AFullDecodeShortOfMemoryLeavesTheReducedPictureAndSaysWhyOnce) {
  const std::wstring path = Jpeg("short.jpg");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the first step that went wrong.
  const auto child = [&] {
    CImageFreeView view;
    if (!view.Load(path, kFitFlags) || !view.ShowsReducedDecode()) std::_Exit(2);
    if (!CapAddressSpaceAbove(std::uint64_t{48} << 20)) std::_Exit(3);
    const RECT actual{500 - kWidth, 400 - kHeight, 500, 400};
    Shot(view, actual);  // asks for the full picture
    if (!DecodesAtRest()) std::_Exit(4);
    if (view.TakeReducedNotice() != ImageFailure::kNone) std::_Exit(5);  // not known yet
    Shot(view, actual);  // learns that it failed
    if (!view.ShowsReducedDecode() || view.GetWidth() != kWidth) std::_Exit(6);
    if (view.TakeReducedNotice() != ImageFailure::kOutOfMemory) std::_Exit(7);
    view.SetZoomLevel(20, true);
    Shot(view, RECT{-2 * kWidth, -2 * kHeight, 500, 400});
    if (!DecodesAtRest()) std::_Exit(8);
    Shot(view, actual);
    if (view.TakeReducedNotice() != ImageFailure::kNone) std::_Exit(9);
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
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

// A picture let go while its background decode runs, and the library released at
// once: the decode is a job of the render library, so the join the last
// factory makes before the library is unloaded finds it and waits for it
// (its reads are cut short); nothing runs on after. The sanitizer build runs
// this too.
TEST_F(ReducedDecodeTest, ADecodeLeftRunningIsJoinedWhenTheLibraryIsReleased) {
  const std::wstring path = Jpeg("left.jpg");
  ASSERT_TRUE(DecodesAtRest());
  ILumoblit* factory = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &factory), S_OK);
  // Scaled and full decodes alike.
  for (const int level : {11, 16, 11}) {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path, kFitFlags));
    view.SetZoomLevel(10, true);
    view.SetZoomLevel(level, true);
    EXPECT_TRUE(view.StandInDecodeEighths() != 0 || view.FullDecodeStarted());
  }
  CLumoblitImpl::Destroy(factory);
  EXPECT_EQ(CImageFreeView::BackgroundDecodesRunning(), 0);
}

}  // namespace
}  // namespace LM::image_free_view_reduced
