// The real Lumosnap on a private X server: its exit codes, the single
// instance, and a whole capture driven by xdotool and read back by xclip.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

namespace {

// Block colours in paint order: top-left, top-right, bottom-left, bottom-right, following the i %
// 2 column and i / 2 row in paintEvent.
const QRgb kColours[4] = {0xffc83c28, 0xff1e140a, 0xff20a0f0, 0xfff0f0f0};

// Stands in for the desktop: four known blocks over the whole screen.
class Desktop : public QWidget {
 public:
  // A frameless 640 by 480 window covers the whole virtual screen that SetUpTestSuite starts, so
  // any capture reads only these blocks.
  Desktop() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) { setGeometry(0, 0, 640, 480); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int i = 0; i < 4; ++i) p.fillRect((i % 2) * 320, (i / 2) * 240, 320, 240, QColor(kColours[i]));
  }
};

// Returns the tool's exit code, -1000 if it ran past the timeout and had to be killed, or -1001 if
// it crashed; standard output is read only when out is given.
int RunTool(const QStringList& args, QByteArray* out = nullptr, int timeout_ms = 15000) {
  QProcess process;
  process.start(args.first(), args.mid(1));
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished();
    return -1000;
  }
  if (out) *out = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1001;
}

// Polls up to 100 times, 100 ms apart, for visible windows named exactly ScrnCap. The isEmpty
// check is needed because splitting empty output still yields one element, which would pass for a
// count of 1.
bool WaitForCaptureWindow(int expected_count) {
  for (int i = 0; i < 100; ++i) {
    QByteArray out;
    RunTool({"xdotool", "search", "--onlyvisible", "--name", "^ScrnCap$"}, &out);
    if (out.trimmed().split('\n').size() >= expected_count && !out.trimmed().isEmpty()) return true;
    QTest::qWait(100);
  }
  return false;
}

class LumosnapProgram : public ::testing::Test {
 protected:
  // The server, application and desktop are built once for the whole suite. A failure is kept in
  // error_ so that each test's SetUp reports it, instead of the suite stopping here. The platform
  // is set before QApplication exists so that Qt connects through xcb.
  static void SetUpTestSuite() {
    server_ = new lumo::test::XvfbServer;
    if (!server_->Start(640, 480, &error_)) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "lumosnap_program_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    desktop_ = new Desktop;
    desktop_->show();
    if (!QTest::qWaitForWindowExposed(desktop_)) error_ = "the desktop window did not show";
  }
  static void TearDownTestSuite() {
    delete desktop_;
    delete server_;  // ends every client still connected, xclip too
  }
  void SetUp() override {
    // The skip comes before the assert, so a machine without Xvfb skips these tests rather than
    // failing them.
    if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(error_.empty()) << error_;
  }

  static inline lumo::test::XvfbServer* server_ = nullptr;
  static inline QApplication* app_ = nullptr;
  static inline Desktop* desktop_ = nullptr;
  static inline std::string error_;
};

TEST_F(LumosnapProgram, WithoutOpenEndsAtOnceWithZero) {
  // Without an open argument, or with "/open", the program ends at once with 0.
  EXPECT_EQ(RunTool({LUMO_SNAP_EXE}), 0);
  EXPECT_EQ(RunTool({LUMO_SNAP_EXE, "open", "/open"}), 0);
}

TEST_F(LumosnapProgram, WithoutAScreenToReadItFailsClearly) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  // On the offscreen platform there is no screen to capture, so the program exits with 1 and the
  // message on stderr.
  process.start(LUMO_SNAP_EXE, {"-open"});
  ASSERT_TRUE(process.waitForFinished(15000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAllStandardError().contains("only X11 and Wayland are supported"));
}

TEST_F(LumosnapProgram, SelectDrawCopyThenWaitForTheClipboardsNextOwner) {
  QProcess first;
  // The upper-case "-OPEN" is accepted just as "-open" is.
  first.start(LUMO_SNAP_EXE, {"-OPEN"});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitForCaptureWindow(1));
  // While the first instance holds its capture window, a second start returns 255.
  EXPECT_EQ(RunTool({LUMO_SNAP_EXE, "-open"}), 255);  // the second start is refused

  // Select (300,200)-(400,300) across all four blocks, draw a rectangle, copy.
  RunTool({"xdotool", "mousemove", "300", "200", "sleep", "0.1", "mousedown", "1", "mousemove", "350",
       "250", "sleep", "0.1", "mousemove", "400", "300", "sleep", "0.1", "mouseup", "1"});
  // F3 picks the rectangle tool before the next drag.
  RunTool({"xdotool", "sleep", "0.2", "key", "F3", "sleep", "0.2"});
  // The drag runs from (310,210) to (350,260), which is (10,10)-(50,60) inside the selection;
  // Return then copies the result.
  RunTool({"xdotool", "mousemove", "310", "210", "sleep", "0.1", "mousedown", "1", "mousemove", "330",
       "230", "sleep", "0.1", "mousemove", "350", "260", "sleep", "0.1", "mouseup", "1", "sleep",
       "0.1", "key", "Return"});
  QImage copied;
  // The copy reaches the clipboard asynchronously, so this tries up to 50 times, 100 ms apart,
  // until xclip returns a PNG that loads.
  for (int i = 0; i < 50 && copied.isNull(); ++i) {
    QByteArray png;
    if (RunTool({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, &png) == 0)
      copied.loadFromData(png, "PNG");
    if (copied.isNull()) QTest::qWait(100);
  }
  ASSERT_FALSE(copied.isNull());
  copied = copied.convertToFormat(QImage::Format_RGB32);
  // The selection from (300,200) to (400,300) gives a 100 by 100 image, and its (0,0) is screen
  // (300,200) inside the top-left block.
  ASSERT_EQ(copied.size(), QSize(100, 100));
  EXPECT_EQ(copied.pixel(0, 0), kColours[0]);    // no frame or handle
  EXPECT_EQ(copied.pixel(99, 99), kColours[3]);
  EXPECT_EQ(copied.pixel(10, 30), qRgb(255, 0, 0));  // the stroke's left edge
  EXPECT_EQ(copied.pixel(15, 15), kColours[0]);      // hollow inside

  // The copy keeps the process, windowless; the guard is free meanwhile.
  EXPECT_FALSE(first.waitForFinished(500));
  QProcess second;
  second.start(LUMO_SNAP_EXE, {"-open"});
  // A new instance can open its capture window while the first still owns the clipboard.
  ASSERT_TRUE(WaitForCaptureWindow(1));
  RunTool({"xdotool", "key", "Escape"});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);

  // Another owner takes the clipboard: the first one ends.
  EXPECT_EQ(RunTool({"sh", "-c", "echo taken | xclip -selection clipboard -i"}), 0);
  ASSERT_TRUE(first.waitForFinished(10000)) << first.readAllStandardError().toStdString();
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
