#include <FreeImagePlus.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/picture_header/exif_orientation_tag.h"
#include "platform/win/ui/window_api.h"
#include "render/output/picture_mime_data.h"
#include "render/output/shown_picture.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/picture_fixtures.h"
#include "render/views/image_free_view.h"
#include "render/views/image_view_facade.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

class ImageViewClipboardTest : public render_test::GuiAppTest {
 protected:
  void SetUp() override { QGuiApplication::clipboard()->clear(); }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(ImageViewClipboardTest, ThePictureIsCopiedAsShownNotAsTheFileHoldsIt) {
  const auto file = dir_.path() / "still.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(4, 3, 24, lumo::test::Distinct), file));
  QObject window;
  CImageView view(RGB(0, 0, 0));
  view.SetHostWindow(RegisterWindow(&window));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.RotateLeft());
  ASSERT_TRUE(view.CopyToClipboard(nullptr));

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->hasUrls());
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(3, 4)) << "turned as on screen";
  // A left turn brings the top-right pixel to the top-left corner.
  EXPECT_EQ(copied.pixelColor(0, 0), lumo::test::Distinct(3, 0));
  EXPECT_EQ(copied.pixelColor(1, 2), lumo::test::Distinct(1, 1));

  // The shown picture is in memory: a file gone meanwhile still copies.
  std::filesystem::remove(file);
  EXPECT_TRUE(view.CopyToClipboard(nullptr));
}

// The PNG other programs paste is made on a job thread as the picture is
// copied: it is ready without anyone asking, holds the picture as shown, and
// is the only image type offered (Qt would encode any other on the window's
// thread at the paste).
TEST_F(ImageViewClipboardTest, ThePngOtherProgramsPasteIsMadeInTheBackground) {
  const auto file = dir_.path() / "wide.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(5, 4, 24, lumo::test::Distinct), file));
  CImageView view(RGB(0, 0, 0));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.RotateRight());
  ASSERT_TRUE(view.CopyToClipboard(nullptr));

  const auto* data = dynamic_cast<const PictureMimeData*>(QGuiApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!data->Ready() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(data->Ready());
  QStringList images;
  for (const QString& format : data->formats()) {
    if (format.startsWith("image/")) images << format;
  }
  EXPECT_EQ(images, QStringList{"image/png"});
  const QImage png = QImage::fromData(data->data("image/png"), "PNG");
  ASSERT_EQ(png.size(), QSize(4, 5)) << "turned as on screen";
  EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32),
            QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32));
  // A right turn brings the bottom-left pixel to the top-left corner.
  EXPECT_EQ(png.pixelColor(0, 0), lumo::test::Distinct(0, 3));
  EXPECT_EQ(png.pixelColor(3, 4), lumo::test::Distinct(4, 0));

  // Transparent pixels stay transparent in it.
  const auto clear = dir_.path() / "clear.bmp";
  ASSERT_TRUE(lumo::test::WriteAlphaBmpV5(clear, 3, 2, [](int x, int y) {
    return x == 1 && y == 0 ? QColor(0, 0, 0, 0) : QColor(255, 0, 0);
  }));
  CImageView transparent(RGB(0, 0, 0));
  ASSERT_TRUE(transparent.Load(clear.wstring(), 6));
  ASSERT_TRUE(transparent.CopyToClipboard(nullptr));
  const auto* clearData =
      dynamic_cast<const PictureMimeData*>(QGuiApplication::clipboard()->mimeData());
  ASSERT_NE(clearData, nullptr);
  const QImage clearPng = QImage::fromData(clearData->data("image/png"), "PNG");
  ASSERT_EQ(clearPng.size(), QSize(3, 2));
  EXPECT_EQ(clearPng.pixelColor(1, 0).alpha(), 0);
  EXPECT_EQ(clearPng.pixelColor(0, 0), QColor(255, 0, 0));
}

// Another program's paste is answered on the window's thread: the PNG is
// not offered before it is encoded, where the answer would wait for it.
TEST_F(ImageViewClipboardTest, ThePngIsOfferedOnceEncodedNeverWaitedFor) {
  const auto file = dir_.path() / "large.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(3000, 2000, 24, lumo::test::Distinct), file));
  CImageView view(RGB(0, 0, 0));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.CopyToClipboard(nullptr));
  const auto* data = dynamic_cast<const PictureMimeData*>(QGuiApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  const QStringList early = data->formats();
  const bool hadPng = data->hasFormat("image/png");
  if (!data->Ready()) {
    EXPECT_FALSE(early.contains("image/png")) << "offered before it was encoded";
    EXPECT_FALSE(hadPng);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!data->Ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(data->Ready());
  EXPECT_TRUE(data->formats().contains("image/png"));
  EXPECT_TRUE(data->hasFormat("image/png"));
}

// A picture of 16 bits a sample, each sample's low byte apart from its
// high one, and with alpha partly transparent.
FIBITMAP* WidePicture(bool alpha) {
  FIBITMAP* dib = FreeImage_AllocateT(alpha ? FIT_RGBA16 : FIT_RGB16, 300, 200);
  if (!dib) return nullptr;
  for (unsigned y = 0; y < 200; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < 300; ++x) {
      const WORD samples[4] = {static_cast<WORD>(x * 211 + y * 7), static_cast<WORD>(y * 331 + 0x80),
                               static_cast<WORD>((x + y) * 97 + 0xFF), static_cast<WORD>(x * 250 + y)};
      std::memcpy(row + x * (alpha ? 8 : 6), samples, alpha ? 8 : 6);
    }
  }
  return dib;
}

// The PNG of a photo is written from the decoder's rows, turned on the way
// as the view shows it: upright by its EXIF orientation, then by the view's
// turns, whether the view holds the whole picture or a reduced decode still
// stands in; a 16-bit TIFF as its display form keeps its samples. Its pixels are those of the turned picture's display form, as the
// picture was copied before it was written from its rows.
TEST_F(ImageViewClipboardTest, ACopiedPictureIsItsUprightPictureTurnedAsShownPixelForPixel) {
  enum class Kind { kJpeg, kWideTiff, kWideTiffWithAlpha };
  const struct {
    const char* what;
    Kind kind;
    int orientation;
    int rightTurns;  // negative: to the left
    bool fitted;     // shown from a reduced decode when copied
  } cases[] = {
      {"upright, whole", Kind::kJpeg, kOrientationUpright, 0, false},
      {"turned right by its tag, fitted", Kind::kJpeg, 6, 0, true},
      {"turned left by its tag and right in the view, whole", Kind::kJpeg, 8, 1, false},
      {"upright and right in the view, fitted", Kind::kJpeg, kOrientationUpright, 1, true},
      {"upside down by its tag and left in the view, fitted", Kind::kJpeg, 3, -1, true},
      {"turned right by its tag and twice in the view, whole", Kind::kJpeg, 6, 2, false},
      {"16-bit TIFF", Kind::kWideTiff, kOrientationUpright, 0, false},
      {"16-bit TIFF turned left", Kind::kWideTiff, kOrientationUpright, -1, false},
      {"16-bit TIFF with alpha turned right", Kind::kWideTiffWithAlpha, kOrientationUpright, 1, false},
  };
  // 1600 x 1200: large enough to be shown reduced, and neither side a
  // multiple of the rows and columns written at once.
  const std::string upright = lumo::test::EncodeJpeg(
      lumo::test::MakePicture(1600, 1200, 24,
                              [](int x, int y) { return QColor(x % 251, y % 241, (x / 7 + 3 * y) % 256); }),
      90);
  int named = 0;
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    std::filesystem::path file;
    if (one.kind == Kind::kJpeg) {
      std::string bytes = upright;
      if (one.orientation != kOrientationUpright) bytes = *WithJpegOrientation(bytes, one.orientation);
      file = dir_.WriteFile("photo" + std::to_string(++named) + ".jpg", bytes);
    } else {
      file = dir_.path() / ("wide" + std::to_string(++named) + ".tif");
      ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_TIFF, WidePicture(one.kind == Kind::kWideTiffWithAlpha), file));
    }
    const auto turn = [&one](CImageView& view) {
      for (int i = 0; i < std::abs(one.rightTurns); ++i)
        ASSERT_TRUE(one.rightTurns > 0 ? view.RotateRight() : view.RotateLeft());
    };
    // Views of a window, as the viewer's are: the pictures are FreeImage's.
    QObject window;
    // What the screen shows: the whole picture's turned copy, as painted.
    CImageView whole(RGB(0, 0, 0));
    whole.SetHostWindow(RegisterWindow(&window));
    ASSERT_TRUE(whole.Load(file.wstring(), 6));
    turn(whole);
    const std::unique_ptr<fipImage> shown(whole.CloneImage());
    ASSERT_NE(shown, nullptr);
    const QImage expected = ImageForTransfer(static_cast<FIBITMAP*>(*shown));
    ASSERT_FALSE(expected.isNull());
    // Only a picture that keeps its alpha has it in the PNG.
    const bool alpha = one.kind == Kind::kWideTiffWithAlpha;
    const QImage::Format form = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // A 16-bit TIFF is held as the screen shows it, at 8 bits a sample.
    EXPECT_EQ(shown->getImageType(), FIT_BITMAP);

    CImageView view(RGB(0, 0, 0));
    view.SetHostWindow(RegisterWindow(&window));
    ASSERT_TRUE(view.Load(file.wstring(), one.fitted ? 6u | (400u << kFirstShownSideShift) : 6u));
    turn(view);
    ASSERT_TRUE(view.CopyToClipboard(nullptr));
    const auto* data = dynamic_cast<const PictureMimeData*>(QGuiApplication::clipboard()->mimeData());
    ASSERT_NE(data, nullptr);
    const QImage png = QImage::fromData(data->data("image/png"), "PNG");
    ASSERT_EQ(png.size(), expected.size());
    EXPECT_EQ(png.hasAlphaChannel(), alpha);
    EXPECT_TRUE(png.convertToFormat(form) == expected.convertToFormat(form));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().convertToFormat(form) == expected.convertToFormat(form))
        << "this process's paste";
  }
}

TEST_F(ImageViewClipboardTest, AFallbackDecodedPictureKeepsItsAlpha) {
  const auto file = dir_.path() / "clear.bmp";
  ASSERT_TRUE(lumo::test::WriteAlphaBmpV5(file, 3, 2, [](int x, int y) {
    return x == 1 && y == 0 ? QColor(0, 0, 0, 0) : QColor(255, 0, 0);
  }));
  CImageView view(RGB(0, 0, 0));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.CopyToClipboard(nullptr));
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(3, 2));
  EXPECT_EQ(copied.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(copied.pixelColor(1, 0).alpha(), 0);
}

TEST_F(ImageViewClipboardTest, AnimationIsCopiedAsFileAndShownFrame) {
  const auto file = dir_.path() / "moving.gif";
  ASSERT_TRUE(lumo::test::WriteMultiPage(FIF_GIF, file, {16, 16, 16}, {50, 200, 200}));
  CImageView view(RGB(0, 0, 0));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.IsMultiFrame());
  ASSERT_TRUE(view.CopyToClipboard(nullptr));

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile(QString::fromStdString(file.string())));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(16, 16));
}

TEST_F(ImageViewClipboardTest, NothingLoadedNothingCopied) {
  CImageView view(RGB(0, 0, 0));
  EXPECT_FALSE(view.CopyToClipboard(nullptr));
}

}  // namespace
}  // namespace LM
