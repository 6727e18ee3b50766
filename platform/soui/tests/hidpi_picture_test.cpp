#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/soui/s_res_provider_zip.h"
#include "platform/soui/s_skin_img_frame.h"
#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/tests/test_app.h"
#include "tests/support/zip_fixture.h"
#include "platform/soui/toolkit_text.h"
#include "tests/support/test_env.h"

namespace SOUI {
namespace {

// A PNG of one colour, with an optional border of another.
std::string Png(QSize size, QColor fill, int border = 0, QColor edge = Qt::black) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(edge);
  QPainter(&image).fillRect(image.rect().adjusted(border, border, -border, -border), fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Draws the skin's frame 0 over a target of `logical` size and returns the
// target's pixels.
QImage DrawOn(SSkinObjBase* skin, QSize logical, qreal ratio) {
  QImage target(logical * ratio, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  target.fill(Qt::white);
  QPainter painter(&target);
  SRenderTarget rt(&painter);
  skin->Draw(&rt, QRect(QPoint(0, 0), logical), 0);
  painter.end();
  return target;
}

class HiDpiPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    // "pic" has a double-size twin in another colour; "plain" has none.
    std::string zip = soui_test::MakeZip({
        {"img/pic.png", Png({4, 2}, Qt::red)},
        {"img/pic@2x.png", Png({8, 4}, Qt::blue)},
        {"img/plain.png", Png({2, 2}, Qt::green)},
        {"img/frame@2x.png", Png({8, 8}, Qt::blue, 2, Qt::red)},
    });
    provider_ = new SResProviderZip;
    ASSERT_TRUE(provider_->InitFromMemory(zip.data(), zip.size()));
    app_->AddResProvider(provider_, nullptr);
  }
  void TearDown() override { provider_->Release(); }

  SSkinObjBase* Skin(const char* xml) {
    doc_.reset();
    EXPECT_TRUE(doc_.load_string(xml));
    SSkinObjBase* skin = app_->CreateSkinByName(Utf8ToWide(doc_.first_child().name()));
    EXPECT_NE(skin, nullptr);
    skin->InitFromXml(doc_.first_child());
    return skin;
  }

  std::unique_ptr<SApplication> app_;
  SResProviderZip* provider_ = nullptr;
  pugi::xml_document doc_;
};

TEST_F(HiDpiPictureTest, LoadingPicksTheDoubleSizePictureAboveOneHundredPercent) {
  struct Case {
    const wchar_t* id;
    int scale;
    qreal ratio;
    QColor colour;
  } cases[] = {
      {L"img:pic", 100, 1.0, Qt::red},
      {L"img:pic", 200, 2.0, Qt::blue},
      {L"pic", 150, 2.0, Qt::blue},
      {L"img:plain", 200, 1.0, Qt::green},  // no twin: the plain picture
      {L"img:pic@2x", 200, 1.0, Qt::blue},  // already the twin: no "@2x@2x"
  };
  for (const Case& c : cases) {
    QImage image = app_->LoadImage2(c.id, c.scale);
    SCOPED_TRACE(QString::fromWCharArray(c.id).toStdString() + " " + std::to_string(c.scale));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.devicePixelRatio(), c.ratio);
    EXPECT_EQ(image.pixelColor(0, 0), c.colour);
  }
  EXPECT_EQ(app_->LoadImage2(L"img:pic", 200).deviceIndependentSize(), QSizeF(4, 2));

  // Files beside each other on the disc follow the same rule.
  lumo::test::ScopedTempDir dir;
  std::wstring file = L"file:" + dir.WriteFile("a.b.png", Png({2, 2}, Qt::red)).wstring();
  dir.WriteFile("a.b@2x.png", Png({4, 4}, Qt::blue));
  EXPECT_EQ(app_->LoadImage2(file, 200).pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(app_->LoadImage2(file, 100).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(HiDpiPictureTest, SkinDrawsTheTwinOnDoubleRatioTargetsAndKeepsItsSize) {
  SSkinObjBase* skin = Skin(R"(<imglist name="s" src="img:pic" states="2"/>)");
  EXPECT_EQ(skin->GetSkinSize(), QSize(2, 2));
  EXPECT_EQ(DrawOn(skin, {2, 2}, 1.0).pixelColor(1, 1), QColor(Qt::red));
  QImage sharp = DrawOn(skin, {2, 2}, 2.0);
  EXPECT_EQ(sharp.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(sharp.pixelColor(3, 3), QColor(Qt::blue)) << "one frame fills the logical size";
  skin->Release();

  // The skin's own scale asks for the twin on any target.
  SSkinObjBase* scaled = Skin(R"(<imglist name="t" src="img:pic" states="2" scale="200"/>)");
  EXPECT_EQ(DrawOn(scaled, {2, 2}, 1.0).pixelColor(1, 1), QColor(Qt::blue));
  scaled->Release();

  SSkinObjBase* plain = Skin(R"(<imglist name="p" src="img:plain"/>)");
  EXPECT_EQ(DrawOn(plain, {2, 2}, 2.0).pixelColor(3, 3), QColor(Qt::green));
  plain->Release();

  // A tint given before the twin was first drawn still reaches the twin.
  SSkinObjBase* tinted = Skin(R"(<imglist name="c" src="img:pic" states="2"/>)");
  tinted->OnColorize(RGB(0, 200, 0));
  QImage target(4, 4, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2.0);
  QPainter painter(&target);
  SRenderTarget rt(&painter);
  const QImage& twin = static_cast<SSkinImgList*>(tinted)->ImageFor(&rt);
  painter.end();
  EXPECT_EQ(twin.devicePixelRatio(), 2.0);
  const QColor colour = twin.pixelColor(0, 0);
  EXPECT_GT(colour.green(), colour.blue());
  EXPECT_GT(colour.green(), colour.red());
  tinted->Release();
}

TEST_F(HiDpiPictureTest, NineGridMarginsStayLogicalOnTheTwin) {
  // Only the twin exists: 8 x 8 with a 2-pixel red border, i.e. 4 x 4 with
  // a 1-pixel border in logical pixels.
  SSkinObjBase* frame = Skin(R"(<imgframe name="f" src="img:frame" margin="1"/>)");
  EXPECT_EQ(frame->GetSkinSize(), QSize(4, 4));
  QImage drawn = DrawOn(frame, {10, 10}, 2.0);
  EXPECT_EQ(drawn.pixelColor(1, 10), QColor(Qt::red)) << "border";
  EXPECT_EQ(drawn.pixelColor(2, 10), QColor(Qt::blue)) << "the middle starts after the border";
  EXPECT_EQ(drawn.pixelColor(10, 10), QColor(Qt::blue));
  frame->Release();
}

}  // namespace
}  // namespace SOUI
