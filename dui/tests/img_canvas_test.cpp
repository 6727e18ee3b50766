// The image canvas: centred and cut pictures, the fallback picture, and
// paths that are no regular file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include "dui/s_img_canvas.h"
#include "dui/tests/dui_test_support.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// The program folder is the test's temporary folder.
class TestCanvas : public SImgCanvas {
  // Registers the canvas under the XML tag testcanvas used by the layout.
  SOUI_CLASS_NAME(TestCanvas, SImgCanvas, L"testcanvas")
 public:
  // Static because the canvas is built by the application's factory from the layout, so the test
  // can hand it the folder only through shared state; SetUp sets it before the window is created.
  static std::wstring folder;

 protected:
  // The fallback picture is looked up under this folder, as ico/default.png in the test below.
  std::wstring ProgramFolder() const override { return folder; }
};
std::wstring TestCanvas::folder;

// The canvas covers (20,20) to (59,59) in a 200 × 100 white window and has a green background of
// its own.
const char kImgCanvasLayout[] = R"(
<SOUI size="200,100">
  <root colorBkgnd="#ffffff">
    <testcanvas name="canvas" pos="20,20,@40,@40" colorBkgnd="#00ff00"/>
  </root>
</SOUI>)";

// Four quadrants of one colour each, so a pixel tells which part shows.
QImage Quadrants(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  QPainter painter(&image);
  // For an odd side the right and bottom quadrants get the extra row and column; with side 10, h
  // is 5 and red fills 0 to 4 each way.
  const int h = side / 2;
  painter.fillRect(0, 0, h, h, Qt::red);
  painter.fillRect(h, 0, side - h, h, Qt::blue);
  painter.fillRect(0, h, h, side - h, Qt::yellow);
  painter.fillRect(h, h, side - h, side - h, Qt::cyan);
  return image;
}

class DuiImgCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TestCanvas::folder = dir_.path().toStdWString();
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<TestCanvas>();
    ASSERT_TRUE(doc_.load_string(kImgCanvasLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    canvas_ = static_cast<TestCanvas*>(host_.FindChildByName(L"canvas"));
    ASSERT_NE(canvas_, nullptr);
  }
  void TearDown() override { host_.DestroyWindow(); }
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }
  std::wstring Save(const QImage& image, const QString& name) {
    const QString path = dir_.filePath(name);
    // Creates any sub-folder in the name first, such as ico for ico/default.png.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdWString();
  }

  QTemporaryDir dir_;
  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  TestCanvas* canvas_ = nullptr;
};

TEST_F(DuiImgCanvasTest, SmallPictureIsCentredAtItsOwnSize) {
  EXPECT_TRUE(canvas_->LoadFromFile(Save(Quadrants(10), "small.png")));
  const QImage shot = Shot();
  // 10 × 10 in 40 × 40 at (20,20): from (35,35) to (44,44).
  EXPECT_EQ(shot.pixelColor(35, 35), QColor(Qt::red));
  // The offset is (40 − 10) / 2 = 15 each way, so the last picture pixel lands at 20 + 15 + 9 =
  // 44.
  EXPECT_EQ(shot.pixelColor(44, 44), QColor(Qt::cyan));
  EXPECT_EQ(shot.pixelColor(34, 35), QColor(Qt::white)) << "nothing else is painted";
  EXPECT_EQ(shot.pixelColor(45, 44), QColor(Qt::white));
}

TEST_F(DuiImgCanvasTest, LargePictureIsCentredAndCutByTheControl) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Quadrants(100).save(&buffer, "PNG");
  EXPECT_TRUE(canvas_->LoadFromMemory(bytes.constData(), static_cast<size_t>(bytes.size())));
  const QImage shot = Shot();
  // The middle 40 × 40 of 100 × 100 shows; its quadrants meet at (40,40).
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::red));
  // The offset is (40 − 100) / 2 = −30, so screen pixel (20,20) shows picture pixel (30,30) in the
  // red quadrant and (59,59) shows (69,69) in the cyan one.
  EXPECT_EQ(shot.pixelColor(59, 59), QColor(Qt::cyan));
  EXPECT_EQ(shot.pixelColor(19, 20), QColor(Qt::white)) << "nothing outside the control";
  EXPECT_EQ(shot.pixelColor(60, 59), QColor(Qt::white));
}

TEST_F(DuiImgCanvasTest, UnreadablePicturesShowTheFallbackOrThePlainBackground) {
  const std::string garbage = "not a picture";
  // Without the fallback picture: the plain window paint.
  EXPECT_TRUE(canvas_->LoadFromFile(dir_.filePath("missing.png").toStdWString()));
  EXPECT_TRUE(canvas_->GetPicture().isNull());
  EXPECT_EQ(Shot().pixelColor(40, 40), QColor(Qt::green));

  // Once ico/default.png exists under the program folder, the same missing file brings up this
  // picture instead of the background.
  Save(dui_test::Strip({40, 40}, {Qt::magenta}), "ico/default.png");
  EXPECT_TRUE(canvas_->LoadFromFile(dir_.filePath("missing.png").toStdWString()));
  EXPECT_EQ(Shot().pixelColor(40, 40), QColor(Qt::magenta));
  // Clearing the picture first makes sure the magenta seen next comes from the unreadable bytes
  // falling back, not from the previous load.
  canvas_->SetPicture(QImage());
  EXPECT_TRUE(canvas_->LoadFromMemory(garbage.data(), garbage.size()));
  EXPECT_EQ(Shot().pixelColor(40, 40), QColor(Qt::magenta));
}

TEST_F(DuiImgCanvasTest, PathsThatAreNoRegularFileAreNotOpened) {
  // Opening a pipe nobody writes to would wait for a writer for ever.
  const QString fifo = dir_.filePath("pipe.png");
  // Both a FIFO and the folder itself are tried; each load reports success and leaves no picture.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& path : {fifo, dir_.path()}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(canvas_->LoadFromFile(path.toStdWString()));
    EXPECT_TRUE(canvas_->GetPicture().isNull());
  }
}

}  // namespace
}  // namespace SOUI
