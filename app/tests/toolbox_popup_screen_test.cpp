// The toolbox popup on a real X screen: a copy of the program folder whose
// dat/qr.dat lists programs with icons on a loopback server, started under
// an Xvfb of the test's own. The test hook moves the pointer onto the
// footer's toolbox button; the popup must then be mapped beside it by the
// placement rule and show the served icons, which the screenshot keeps.

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include "common/dat_lib.h"
#include "common/native_path.h"
#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

extern char** environ;

namespace {

using lumo::test::OnPath;
using lumo::test::ScopedEnv;
using lumo::test::StartProcess;
using lumo::test::WaitProcess;

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The first line of the process's log holding the text; empty when none
// came within the bound.
std::string WaitForLine(const fs::path& log, pid_t pid, const std::string& text) {
  const std::string tag = " " + std::to_string(pid) + ":";
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in = lumo::test::OpenLogOfThisRun(log);
    for (std::string line; std::getline(in, line);)
      if (line.find(tag) != std::string::npos && line.find(text) != std::string::npos) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// A button picture as the list's server has them: four states side by
// side (normal, hover, pressed, disabled), each 130 x 40 with the program's
// 24 px mark on a light face.
std::string ButtonPicture(QColor mark) {
  constexpr int kState = 130;
  QImage icon(4 * kState, 40, QImage::Format_ARGB32);
  const QColor faces[] = {QColor(250, 250, 250), QColor(232, 240, 250), QColor(214, 226, 242),
                          QColor(240, 240, 240)};
  for (int state = 0; state < 4; ++state) {
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < kState; ++x) icon.setPixelColor(state * kState + x, y, faces[state]);
    for (int y = 8; y < 32; ++y)
      for (int x = 8; x < 32; ++x) icon.setPixelColor(state * kState + x, y, mark);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  icon.save(&buffer, "PNG");
  return bytes.toStdString();
}

void WritePackedList(const fs::path& path, const std::string& xml) {
  fs::create_directories(path.parent_path());
  LM::DatLibDescription packed;
  packed.payload = xml.data();
  packed.payload_size = static_cast<uint32_t>(xml.size());
  packed.key = 0x21;
  ASSERT_TRUE(LM::DatLib::WriteFile(LM::FromNativePath(path.string()), packed));
}

std::string Soft(const std::string& id, const std::string& icon, const std::string& name) {
  return "<Soft id=\"" + id + "\"><Icon>" + icon + "</Icon><FileName>" + name +
         "</FileName><DisplayName>" + name + "</DisplayName><Discript>" + name +
         "</Discript><Url>https://example.invalid/" + name +
         "</Url><IsDownload>0</IsDownload></Soft>";
}

// Where the X server has the window, and whether it is on the screen.
struct MappedWindow {
  QRect rect;
  bool viewable = false;
};

MappedWindow Describe(const std::string& id) {
  const std::string info = Output("xwininfo -id " + id + " 2>/dev/null");
  MappedWindow window;
  auto number = [&](const char* label) {
    const std::regex pattern(std::string(label) + R"(:\s+(-?\d+))");
    std::smatch match;
    return std::regex_search(info, match, pattern) ? std::stoi(match[1]) : 0;
  };
  window.rect = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                      number("Width"), number("Height"));
  window.viewable = info.find("Map State: IsViewable") != std::string::npos;
  return window;
}

// Pixels of each colour inside and outside a rectangle of the screen.
struct ColourCount {
  int inside = 0;
  int outside = 0;
};

std::map<QRgb, ColourCount> CountColours(const QImage& screen, const QRect& inside,
                                         const std::vector<QRgb>& colours) {
  std::map<QRgb, ColourCount> counts;
  for (QRgb colour : colours) counts[colour];
  for (int y = 0; y < screen.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      auto found = counts.find(row[x] | 0xff000000u);
      if (found == counts.end()) continue;
      (inside.contains(x, y) ? found->second.inside : found->second.outside) += 1;
    }
  }
  return counts;
}

TEST(ToolboxPopupScreenTest, HoveringTheToolboxButtonShowsThePopupBesideItWithTheIcons) {
  if (lumo::test::ToolMissing("Xvfb") || lumo::test::ToolMissing("import") ||
      lumo::test::ToolMissing("xwininfo"))
    GTEST_SKIP() << "needs Xvfb, import and xwininfo";
  const char* built = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(built && fs::exists(fs::path(built) / "Imagebox"));
  lumo::test::ScopedTempDir copy;
  const fs::path bin = copy.path() / "bin";
  fs::copy(built, bin, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ScopedEnv machine("LUMO_MACHINE_CONFIG_DIR", (lumo::test::SandboxRoot() / "machine").string());

  // Colours no skin of the viewer uses, so every such pixel is an icon's.
  const std::vector<QColor> icons = {QColor(255, 0, 255), QColor(0, 255, 0), QColor(255, 255, 0)};
  lumo::test::HttpTestServer server(false);
  std::string list = "<Main>";
  for (size_t i = 0; i < icons.size(); ++i) {
    const std::string name = "tool" + std::to_string(i);
    server.Route("/" + name + ".png", lumo::test::HttpTestReply::Body(ButtonPicture(icons[i])));
    list += Soft(std::to_string(i + 1), server.Url("/" + name + ".png"), name);
  }
  WritePackedList(bin / "dat" / "qr.dat", list + "</Main>");

  lumo::test::ScopedTempDir pictures;
  const fs::path picture = pictures.path() / "grey.png";
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(128, 128, 128));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));

  lumo::test::XvfbServer x;
  std::string error;
  ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, &error)) << error;
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  ScopedEnv exitAfter("LUMO_MAIN_FRAME_EXIT_AFTER", "2");
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());
  pid_t viewer = -1;
  {
    ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_status_wnd_toolbox");
    viewer = StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
  }
  ASSERT_GT(viewer, 0);

  const std::string line =
      WaitForLine(log, viewer, "Test hook: hovering btn_status_wnd_toolbox at ");
  std::smatch match;
  const std::regex hovered(R"(at (-?\d+) (-?\d+) (\d+) (\d+); toolbox popup window (\d+))");
  ASSERT_TRUE(std::regex_search(line, match, hovered)) << "no hover logged in " << log;
  const QRect button(std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]),
                     std::stoi(match[4]));
  const std::string popupId = match[5];
  ASSERT_NE(popupId, "0") << "the main window made no toolbox popup";

  // The icons come from the server while the window starts: wait until the
  // popup is mapped, keeps its place and size, and every icon is drawn in it.
  // Its first moment on the X server may still show the size the window
  // was made with before its layout's; a loaded machine stretches that
  // moment past a poll.
  std::vector<QRgb> colours;
  for (const QColor& icon : icons) colours.push_back(icon.rgb());
  MappedWindow popup;
  MappedWindow before;
  QImage screen;
  std::map<QRgb, ColourCount> counts;
  const fs::path shot = pictures.path() / "screen.png";
  auto allIconsShown = [&] {
    return popup.viewable && before.viewable && popup.rect == before.rect &&
           std::all_of(counts.begin(), counts.end(), [](const auto& count) {
             return count.second.inside >= 24 * 24;
           });
  };
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!allIconsShown() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    before = popup;
    popup = Describe(popupId);
    if (!popup.viewable) continue;
    ASSERT_EQ(std::system(("import -window root -screen '" + shot.string() + "'").c_str()), 0);
    screen.load(QString::fromStdString(shot.string()));
    screen = screen.convertToFormat(QImage::Format_RGB32);
    counts = CountColours(screen, popup.rect, colours);
  }
#ifdef LUMO_SCREENSHOT_DIR
  fs::create_directories(LUMO_SCREENSHOT_DIR "/viewer");
  screen.save(QStringLiteral(LUMO_SCREENSHOT_DIR "/viewer/toolbox-popup.png"));
#endif
  ASSERT_TRUE(popup.viewable) << "the popup was never mapped";
  // Left of the button by its width and 10 more, its bottom 18 below the
  // button's top, kept on the screen.
  const int left = std::clamp(button.left() - button.width() - 10, 0,
                              kScreenWidth - popup.rect.width());
  const int top = std::clamp(button.top() + 18 - popup.rect.height(), 0,
                             kScreenHeight - popup.rect.height());
  EXPECT_EQ(popup.rect.topLeft(), QPoint(left, top))
      << "button " << button.x() << "," << button.y() << " " << button.width() << "x"
      << button.height() << ", popup " << popup.rect.width() << "x" << popup.rect.height();
  for (const auto& [colour, count] : counts) {
    EXPECT_GE(count.inside, 24 * 24) << "icon " << std::hex << colour << " not in the popup";
    EXPECT_EQ(count.outside, 0) << "icon " << std::hex << colour << " drawn outside the popup";
  }

  // A second start hands its picture over and the first one ends, popup
  // and all, cleanly.
  const pid_t second =
      StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(viewer), 0);
}

}  // namespace
