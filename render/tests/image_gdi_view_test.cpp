#include "render/views/image_gdi_view.h"

#include <FreeImage.h>

#include <QGuiApplication>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/views/image_dx_view.h"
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
