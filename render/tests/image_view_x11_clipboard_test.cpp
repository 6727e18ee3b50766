// The copy on an X11 desktop (a private Xvfb): served from a thread of its
// own, it reaches another program (xclip) and this one alike, turned as
// shown; Qt notices it; a later copy and Qt's own clipboard use each replace
// it; an animation is its file as well.

#include <FreeImage.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "render/views/image_view_facade.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace LM {
namespace {

using namespace std::chrono_literals;

// Another program's paste, while this program's window thread goes on
// handling its events, as it would: whoever owns the copy can answer.
std::string PastedElsewhere(const std::string& target) {
  auto paste = std::async(std::launch::async, [target] {
    return lumo::test::RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", target},
                                  nullptr, 30s)
        .value_or(std::string());
  });
  while (paste.wait_for(5ms) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return paste.get();
}

bool SpinUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Copies the view's picture and waits until Qt, in this process, has
// learnt of the copy from the X server.
bool CopiedAndNoticed(CImageView& view) {
  int changes = 0;
  const QMetaObject::Connection watch =
      QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++changes;
      });
  const bool noticed = view.CopyToClipboard(nullptr) && SpinUntil([&] { return changes > 0; });
  QObject::disconnect(watch);
  return noticed;
}

class ImageViewX11ClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (lumo::test::OnPath("Xvfb") && !lumo::test::UseOwnXServer(&xserver_error_))
      xserver_error_ = "Xvfb did not start: " + xserver_error_;
    render_test::EnsureGuiApp();
  }
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xclip"})
      if (lumo::test::ToolMissing(tool)) GTEST_SKIP() << "needs " << tool;
    ASSERT_EQ(xserver_error_, "");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  }

  static inline std::string xserver_error_;
  lumo::test::ScopedTempDir dir_;
};

TEST_F(ImageViewX11ClipboardTest, TheCopyReachesOtherProgramsAndThisOneAndIsReplacedCleanly) {
  const auto file = dir_.path() / "wide.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(5, 4, 24, lumo::test::Distinct), file));
  CImageView view(RGB(0, 0, 0));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.RotateRight());

  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_TRUE(CopiedAndNoticed(view)) << "Qt did not notice the copy";

  const std::string targets = PastedElsewhere("TARGETS");
  EXPECT_NE(targets.find("image/png\n"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("text/uri-list"), std::string::npos) << "a still picture is no file";
  const std::string png = PastedElsewhere("image/png");
  const QImage elsewhere = QImage::fromData(reinterpret_cast<const uchar*>(png.data()),
                                            static_cast<int>(png.size()), "PNG");
  ASSERT_EQ(elsewhere.size(), QSize(4, 5)) << "turned as on screen";
  // A right turn brings the bottom-left pixel to the top-left corner.
  EXPECT_EQ(elsewhere.pixelColor(0, 0), lumo::test::Distinct(0, 3));
  EXPECT_EQ(elsewhere.pixelColor(3, 4), lumo::test::Distinct(4, 0));
  // This program pastes it through the X server as well: the window's
  // thread waits in Qt while the copy's own thread answers.
  EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32),
            elsewhere.convertToFormat(QImage::Format_RGB32));

  // A later copy replaces the earlier: the picture turned once more.
  ASSERT_TRUE(view.RotateRight());
  ASSERT_TRUE(CopiedAndNoticed(view)) << "Qt did not notice the second copy";
  const std::string second = PastedElsewhere("image/png");
  EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(second.data()),
                             static_cast<int>(second.size()), "PNG")
                .size(),
            QSize(5, 4));

  // Qt's own clipboard takes over from the copy without a fight.
  clipboard->setText(QStringLiteral("plain words"));
  EXPECT_TRUE(SpinUntil([&] { return PastedElsewhere("UTF8_STRING") == "plain words"; }));
  EXPECT_EQ(PastedElsewhere("TARGETS").find("image/png"), std::string::npos);
}

TEST_F(ImageViewX11ClipboardTest, AnAnimationIsItsFileAsWell) {
  const auto file = dir_.path() / "moving.gif";
  ASSERT_TRUE(lumo::test::WriteMultiPage(FIF_GIF, file, {16, 16, 16}, {50, 200, 200}));
  CImageView view(RGB(0, 0, 0));
  ASSERT_TRUE(view.Load(file.wstring(), 6));
  ASSERT_TRUE(view.IsMultiFrame());
  // This program reads what Qt learnt of the copy from the X server.
  ASSERT_TRUE(CopiedAndNoticed(view)) << "Qt did not notice the copy";
  EXPECT_EQ(PastedElsewhere("text/uri-list"),
            QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded().toStdString() +
                "\r\n");
  const std::string png = PastedElsewhere("image/png");
  EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(png.data()),
                             static_cast<int>(png.size()), "PNG")
                .size(),
            QSize(16, 16));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

}  // namespace
}  // namespace LM
