#include "render/views/image_gdi_view.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QGuiApplication>
#include <QImageWriter>
#include <QTransform>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <thread>

#include "render/views/image_dx_view.h"
#include "render/output/shown_picture.h"
#include "render/tests/commit_turn.h"
#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM {
namespace {

// Smooth scaling may shift a channel by a few steps at a cell's centre.
bool Near(const QColor& actual, const QColor& expected) {
  return std::abs(actual.red() - expected.red()) <= 8 &&
         std::abs(actual.green() - expected.green()) <= 8 &&
         std::abs(actual.blue() - expected.blue()) <= 8;
}

class ImageGDIViewTest : public render_test::GuiAppTest {
 protected:
  lumo::test::ScopedTempDir dir_;
};

TEST_F(ImageGDIViewTest, OnlyInstantFrameDelaysPlayAtATenthOfASecond) {
  const auto file = dir_.path() / "moving.gif";
  // Frame times in milliseconds; the file stores hundredths: 0, 4 and 20.
  ASSERT_TRUE(lumo::test::WriteMultiPage(FIF_GIF, file, {16, 16, 16}, {0, 40, 200}));
  CImageGDIView view;
  ASSERT_TRUE(view.Load(file.wstring(), 0));
  EXPECT_TRUE(view.IsAnimated());
  ASSERT_EQ(view.GetFrameCount(), 3);
  std::vector<int> delays;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(view.SelectFrame(i));
    delays.push_back(view.GetFrameDelay());
  }
  EXPECT_EQ(delays, (std::vector<int>{100, 40, 200}));
  EXPECT_FALSE(view.SelectFrame(3));
  // Every frame turns in the view; writing one frame back would lose the others.
  EXPECT_TRUE(view.RotateLeft());
  EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kCannotWriteFormat);
}

TEST_F(ImageGDIViewTest, OpensWhatFreeImageCannotAndTheDeviceImageFallsBackToIt) {
  if (!QImageWriter::supportedImageFormats().contains("icns")) {
    lumo::test::FailInCi("qt6-image-formats-plugins gives no icns plug-in");
    GTEST_SKIP() << "no icns image plug-in";
  }
  const auto file = dir_.path() / "icon.icns";
  QImage picture(32, 32, QImage::Format_ARGB32);
  picture.fill(QColor(0, 128, 255));
  ASSERT_TRUE(QImageWriter(QString::fromStdString(file.string()), "icns").write(picture));
  ASSERT_EQ(FreeImage_GetFileType(file.c_str(), 0), FIF_UNKNOWN);

  CImageGDIView view;
  ASSERT_TRUE(view.Load(file.wstring(), 0));
  EXPECT_EQ(view.GetWidth(), 32);
  EXPECT_FALSE(view.IsAnimated());
  EXPECT_EQ(view.GetFrameDelay(), 100);

  CImageDXView device(std::vector<RenderDeviceFactory>{});
  ASSERT_TRUE(device.Load(file.wstring(), 6));
  ASSERT_NE(device.Decoder(), nullptr);
  EXPECT_EQ(device.Decoder()->GetKind(), kImageKindGdiPlus);
}

// Copy, print and Save as hand the shown frame to their own thread as Qt
// holds it: the window's thread neither copies nor converts it (a 48 MP
// frame held the window most of a second), and the work's thread gets it as
// FreeImage holds it, upright and with its alpha, once for every reader.
TEST_F(ImageGDIViewTest, HandsItsFrameOverToBeConvertedWhereItIsRead) {
  constexpr int kWidth = 3000;
  constexpr int kHeight = 2000;
  auto frame = std::make_shared<QImage>(kWidth, kHeight, QImage::Format_ARGB32);
  frame->fill(QColor(10, 20, 30));
  frame->setPixelColor(0, 0, QColor(200, 100, 50, 128));
  CImageGDIView view;
  ASSERT_TRUE(view.LoadFromBitmap(frame));
  frame.reset();

  // A sanitizer's allocator keeps no count the C library's would report.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps no count of what is held";
#endif
#endif
  const auto held = [] {
    const struct mallinfo2 now = mallinfo2();
    return now.uordblks + now.hblkhd;
  };
  const std::size_t before = held();
  const PictureHandOver handed = view.HandOverPicture();
  const std::size_t after = held();
  ASSERT_TRUE(handed);
  EXPECT_LT(after - std::min(after, before), std::size_t{kWidth} * kHeight)
      << "the frame was converted where it was handed over";

  std::shared_ptr<const fipImage> made;
  std::thread reader([&] { made = handed.Get(); });
  reader.join();
  ASSERT_NE(made, nullptr);
  EXPECT_GE(held() - std::min(held(), before), std::size_t{kWidth} * kHeight * 4) << "made on the reader's thread";
  EXPECT_EQ(made->getWidth(), unsigned{kWidth});
  EXPECT_EQ(made->getHeight(), unsigned{kHeight});
  EXPECT_EQ(made->getBitsPerPixel(), 32u);
  RGBQUAD corner{};
  ASSERT_TRUE(FreeImage_GetPixelColor(const_cast<fipImage&>(*made), 0, kHeight - 1, &corner));
  // The frame is held premultiplied: its colour comes back within a step.
  EXPECT_NEAR(corner.rgbRed, 200, 2);
  EXPECT_EQ(corner.rgbReserved, 128) << "the frame's alpha travels";
  EXPECT_EQ(handed.Get(), made) << "every reader shares the one picture made";

  // Made from the frame's rows as Qt's own conversion would make it, every
  // level of alpha divided out alike (rounded, where Qt truncates).
  auto varied = std::make_shared<QImage>(256, 64, QImage::Format_ARGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) varied->setPixelColor(x, y, QColor(x, 255 - x, y * 4, x));
  const QImage premultiplied = varied->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_TRUE(view.LoadFromBitmap(varied));
  const std::shared_ptr<const fipImage> fromRows = view.HandOverPicture().Get();
  fipImage fromQt;
  fromQt = BitmapFromFrame(premultiplied);
  ASSERT_TRUE(fromRows && fromQt.isValid());
  int worst = 0;
  for (int y = 0; y < 64; ++y) {
    const BYTE* ours = FreeImage_GetScanLine(const_cast<fipImage&>(*fromRows), y);
    const BYTE* qts = FreeImage_GetScanLine(fromQt, y);
    for (int i = 0; i < 256 * 4; ++i) worst = std::max(worst, std::abs(int{ours[i]} - int{qts[i]}));
  }
  EXPECT_LE(worst, 1);
}

// The navigator's overview of a frame is scaled from the frame's own
// pixels, no full-size copy made on the window's thread, and comes out as
// the copy's would: upright, bicubic, alpha kept (straight).
TEST_F(ImageGDIViewTest, ScalesItsOverviewFromTheFrameAsItsCopyWould) {
  for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32}) {
    auto frame = std::make_shared<QImage>(300, 200, format);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        frame->setPixelColor(x, y, QColor(x * 255 / 299, y * 255 / 199, (x / 10 + y / 10) % 2 * 200,
                                          format == QImage::Format_ARGB32 ? 55 + y : 255));
    CImageGDIView view;
    ASSERT_TRUE(view.LoadFromBitmap(frame));
    const std::unique_ptr<fipImage> overview(view.ScaledImage(60, 40));
    const std::unique_ptr<fipImage> fromCopy(view.IImageViewImpl::ScaledImage(60, 40));
    ASSERT_TRUE(overview && fromCopy);
    ASSERT_EQ(overview->getWidth(), 60u);
    ASSERT_EQ(overview->getHeight(), 40u);
    EXPECT_EQ(overview->isTransparent(), fromCopy->isTransparent());
    int worst = 0;
    for (unsigned y = 0; y < 40; ++y) {
      const BYTE* ours = FreeImage_GetScanLine(*overview, static_cast<int>(y));
      const BYTE* theirs = FreeImage_GetScanLine(*fromCopy, static_cast<int>(y));
      for (unsigned i = 0; i < 60 * 4; ++i) worst = std::max(worst, std::abs(int{ours[i]} - int{theirs[i]}));
    }
    // Scaled premultiplied rather than after a division by alpha, the
    // colours of the least opaque rows may differ by the division's step.
    EXPECT_LE(worst, format == QImage::Format_RGB32 ? 1 : 5) << "format " << format;
  }
}

TEST_F(ImageGDIViewTest, RotationIsWrittenWhenCommitted) {
  const auto file = dir_.path() / "wide.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(6, 4, 24, lumo::test::Distinct), file));
  const std::string before = lumo::test::ReadBytes(file);
  CImageGDIView view;
  ASSERT_TRUE(view.Load(file.wstring(), 0));
  ASSERT_TRUE(view.RotateRight());
  EXPECT_EQ(lumo::test::ReadBytes(file), before) << "nothing is written at the click";
  EXPECT_EQ(lumo::test::CommitNow(view), ImageFailure::kNone);
  EXPECT_TRUE(view.TakePendingTurn().Empty());
  CImageGDIView again;
  ASSERT_TRUE(again.Load(file.wstring(), 0));
  EXPECT_EQ(again.GetWidth(), 4);
  EXPECT_EQ(again.GetHeight(), 6);

  // A format outside the lossless writers keeps the turn in the view.
  if (QImageWriter::supportedImageFormats().contains("icns")) {
    const auto icon = dir_.path() / "icon.icns";
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(QColor(0, 128, 255));
    ASSERT_TRUE(QImageWriter(QString::fromStdString(icon.string()), "icns").write(picture));
    const std::string before = lumo::test::ReadBytes(icon);
    CImageGDIView lossy;
    ASSERT_TRUE(lossy.Load(icon.wstring(), 0));
    EXPECT_TRUE(lossy.RotateLeft());
    EXPECT_EQ(lossy.GetRotationFailure(), ImageFailure::kCannotWriteFormat);
    EXPECT_TRUE(lossy.TakePendingTurn().Empty());
    EXPECT_EQ(lossy.GetWidth(), 16);  // turned in the view all the same
    EXPECT_EQ(lumo::test::ReadBytes(icon), before);
  }
}

// A still picture turns on a job thread: from the click on, whether the job
// is done or not, its sides, the picture handed over and its overview are
// the turned picture's, for every count of quarters asked in a row.
TEST_F(ImageGDIViewTest, ATurnStillBeingMadeIsShownAndHandedOverTurned) {
  const auto file = dir_.path() / "wide.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PNG, lumo::test::MakePicture(6, 4, 24, lumo::test::Distinct), file));
  const QImage stored(QString::fromStdString(file.string()));
  ASSERT_FALSE(stored.isNull());
  for (int quarters : {1, 2, 3, 5}) {
    SCOPED_TRACE(quarters);
    CImageGDIView view;
    ASSERT_TRUE(view.Load(file.wstring(), 0));
    for (int i = 0; i < quarters; ++i) ASSERT_TRUE(view.RotateRight());
    const QImage want =
        stored.transformed(QTransform().rotate(90.0 * (quarters % 4))).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(view.GetWidth(), want.width());
    EXPECT_EQ(view.GetHeight(), want.height());
    const std::shared_ptr<const fipImage> handed = view.HandOverPicture().Get();
    ASSERT_TRUE(handed);
    ASSERT_EQ(static_cast<int>(handed->getWidth()), want.width());
    ASSERT_EQ(static_cast<int>(handed->getHeight()), want.height());
    for (int y = 0; y < want.height(); ++y) {
      for (int x = 0; x < want.width(); ++x) {
        RGBQUAD pixel{};
        ASSERT_TRUE(handed->getPixelColor(static_cast<unsigned>(x), static_cast<unsigned>(want.height() - 1 - y), &pixel));
        EXPECT_EQ(qRgb(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue), want.pixel(x, y)) << x << "," << y;
      }
    }
    const std::unique_ptr<fipImage> overview(view.ScaledImage(want.width() * 2, want.height() * 2));
    ASSERT_TRUE(overview);
    EXPECT_EQ(static_cast<int>(overview->getWidth()), want.width() * 2);
    EXPECT_EQ(static_cast<int>(overview->getHeight()), want.height() * 2);
    view.ForgetPendingTurn();
  }
}

TEST_F(ImageGDIViewTest, DrawsOnlyTheVisiblePart) {
  const auto file = dir_.path() / "quarters.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(4, 4, 24, [](int x, int y) {
        if (x < 2) return y < 2 ? QColor(Qt::red) : QColor(Qt::blue);
        return y < 2 ? QColor(Qt::green) : QColor(Qt::white);
      }),
      file));
  CImageGDIView view;
  ASSERT_TRUE(view.Load(file.wstring(), 0));
  QImage window(100, 100, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::black);
  {
    CDeviceContext dc(window);
    // 200x200 at (-50, -50): the client shows the picture's 2x2 part from (1, 1).
    const RECT dst{-50, -50, 150, 150};
    const RECT client{0, 0, 100, 100};
    ASSERT_TRUE(view.Draw(&dc, &dst, &client, false, 0, false));
  }
  EXPECT_TRUE(Near(window.pixelColor(25, 25), Qt::red));
  EXPECT_TRUE(Near(window.pixelColor(75, 25), Qt::green));
  EXPECT_TRUE(Near(window.pixelColor(25, 75), Qt::blue));
  EXPECT_TRUE(Near(window.pixelColor(75, 75), Qt::white));
}

TEST_F(ImageGDIViewTest, RefusesWhatItCannotRead) {
  CImageGDIView view;
  EXPECT_FALSE(view.Load(L"", 0));
  EXPECT_FALSE(view.Load((dir_.path() / "missing.png").wstring(), 0));
  EXPECT_FALSE(view.Load(dir_.WriteFile("junk.gif", "GIF89a\x01").wstring(), 0));
  EXPECT_EQ(view.GetCurrentFrame(), -1);
  EXPECT_EQ(view.GetFrameCount(), 0);
  EXPECT_EQ(view.CreateHBITMAP(), nullptr);
}

}  // namespace
}  // namespace LM
