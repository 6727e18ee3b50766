// Files dragged onto the viewer from a source that offers Copy, Move and
// Link (a file manager, which carries out the action the target chose): on
// the picture and on the tool bar the viewer takes a picture as a copy,
// never a move, and refuses a file that is no picture alike on both: the
// picture shown stays and the refusal names the file.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;

// The footer tool bar's height under the picture, as the window lays it out.
constexpr int kToolBar = 43;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last line of the report that begins with `what`, without it; empty
// when there is none.
std::string LastReported(const fs::path& report, const std::string& what) {
  std::istringstream lines(ReadAll(report));
  std::string found;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(what + " ", 0) == 0) found = line.substr(what.size() + 1);
  return found;
}

struct Drop {
  const char* name;
  const char* target;  // "picture" or "tool bar"
  fs::path file;
  const char* chosen;         // the action the source is told
  bool opens;                 // false: refused, the tip and the log name it
  std::string shownAfter;     // the title part of the picture shown after it
  QColor centreAfter;         // the picture's colour at the view's centre after it
};

class DropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni();
  }

  // Drags `file` from a fresh source window to (x, y), holds there until the
  // target answered (or until `refused` holds, for a target that refuses at
  // once and so never answers a position), releases, and gives the action
  // the source was told. A `moveOnly` source offers Move alone.
  std::string DragTo(const fs::path& file, int x, int y, const std::string& shot,
                     bool moveOnly = false, std::function<bool()> refused = nullptr) {
    const fs::path report = files_.path() / ("report_" + std::to_string(++drags_) + ".txt");
    std::vector<std::string> command = {DRAG_SOURCE_PATH, file.string(), report.string()};
    if (moveOnly) command.push_back("move-only");
    const pid_t source = lumo::test::StartProcess(command);
    EXPECT_GT(source, 0);
    if (source <= 0) return {};
    const auto window = desktop_.WaitForWindow(source, "drag source");
    EXPECT_TRUE(window) << "no drag source window";
    std::string ended;
    if (window) {
      const int x0 = window->x + window->width / 2;
      const int y0 = window->y + window->height / 2;
      desktop_.MoveTo(x0, y0);
      desktop_.ButtonDown(1);
      const int steps = 12;
      for (int i = 1; i <= steps; ++i) {
        desktop_.MoveTo(x0 + (x - x0) * i / steps, y0 + (y - y0) * i / steps);
        DesktopSession::Pause(std::chrono::milliseconds(20));
      }
      // The target answers each position it is told; a release before the
      // answer at the last one would drop on what the pointer passed.
      const bool answered = DesktopSession::WaitUntil([&] {
        desktop_.MoveTo(x, y + ((drags_ + answers_++) % 2));
        DesktopSession::Pause(std::chrono::milliseconds(50));
        return refused ? refused() : !LastReported(report, "hover").empty();
      });
      EXPECT_TRUE(answered) << "the target never answered" << desktop_.SaveShot(shot + "_hover");
      desktop_.ButtonUp(1);
      DesktopSession::WaitUntil([&] { return !LastReported(report, "ended").empty(); },
                                std::chrono::seconds(20));
      ended = LastReported(report, "ended");
    }
    // Ended once the viewer has read the names, after the checks.
    sources_.push_back(source);
    return ended;
  }

  void TearDown() override { EndSources(); }

  void EndSources() {
    for (const pid_t source : sources_) {
      ::kill(source, SIGTERM);
      lumo::test::WaitProcess(source, std::chrono::seconds(10));
    }
    sources_.clear();
  }

  DesktopOptions options_;
  DesktopSession desktop_;
  std::vector<pid_t> sources_;
  lumo::test::ScopedTempDir files_;
  int drags_ = 0;
  int answers_ = 0;
};

QImage Filled(QColor colour) {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST_F(DropsTest, APictureIsTakenAsACopyAndAFileThatIsNoPictureIsRefusedAlike) {
  const QColor red(200, 40, 40), green(40, 180, 60), blue(40, 60, 200);
  for (const char* folder : {"start", "other", "third"}) fs::create_directory(files_.path() / folder);
  const fs::path start = files_.path() / "start" / "start.png";
  const fs::path greenPicture = files_.path() / "other" / "green.png";
  const fs::path bluePicture = files_.path() / "third" / "blue.png";
  const fs::path notes = files_.path() / "other" / "notes.txt";
  ASSERT_TRUE(Filled(red).save(QString::fromStdString(start.string())));
  ASSERT_TRUE(Filled(green).save(QString::fromStdString(greenPicture.string())));
  ASSERT_TRUE(Filled(blue).save(QString::fromStdString(bluePicture.string())));
  std::ofstream(notes) << "a text, no picture";

  const pid_t viewer = desktop_.StartProgram("Imagebox", {"--FastOpen=" + start.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "start.png");
  ASSERT_TRUE(window) << "no viewer window";
  const int picture_x = window->x + window->width / 2;
  const int picture_y = window->y + (window->height - kToolBar) / 2;
  const int bar_y = window->y + window->height - kToolBar / 2;
  // Between the bar's middle buttons: on the bar, not on a button's edge.
  const int bar_x = window->x + window->width / 4;

  // The source settles the action at the drop from the target's last
  // answer, so a refused file ends as a copy too: never as a move.
  const Drop drops[] = {
      {"picture on the picture", "picture", greenPicture, "Copy", true, "green.png", green},
      {"text on the picture", "picture", notes, "Copy", false, "green.png", green},
      {"text on the tool bar", "tool bar", notes, "Copy", false, "green.png", green},
      {"picture on the tool bar", "tool bar", bluePicture, "Copy", true, "blue.png", blue},
  };
  std::size_t refusals = 0;
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.name);
    std::string shot = std::string("drops_") + drop.name;
    for (char& c : shot) c = c == ' ' ? '_' : c;
    const bool onPicture = std::string(drop.target) == "picture";
    EXPECT_EQ(DragTo(drop.file, onPicture ? picture_x : bar_x, onPicture ? picture_y : bar_y, shot),
              drop.chosen)
        << desktop_.SaveShot(shot);
    if (!drop.opens) {
      ++refusals;
      EXPECT_TRUE(DesktopSession::WaitForLog(viewer, "Open of " + drop.file.string() + " refused",
                                             refusals))
          << "the refusal was not told";
    }
    const auto shown = desktop_.WaitForWindow(viewer, drop.shownAfter);
    ASSERT_TRUE(shown) << "the viewer does not show " << drop.shownAfter << desktop_.SaveShot(shot);
    EXPECT_TRUE(DesktopSession::WaitUntil([&] {
      return desktop_.Grab().pixelColor(picture_x, picture_y) == drop.centreAfter;
    })) << "the picture shown is not the one expected" << desktop_.SaveShot(shot);
    // The source was never told to move: every file is where it was.
    for (const fs::path& file : {start, greenPicture, bluePicture, notes})
      EXPECT_TRUE(fs::exists(file)) << file;
    EndSources();
  }
  EXPECT_EQ(DesktopSession::LogLines(viewer, "refused").size(), refusals);
}

// A source that can only move (no copy, no link) is refused on the picture
// and on the tool bar alike, as the viewer never moves the user's file; the
// forbidden pointer alone would not say why, so a tip does.
TEST_F(DropsTest, ASourceThatOffersOnlyMoveIsRefusedWithATipSayingWhy) {
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  const QColor red(200, 40, 40);
  for (const char* folder : {"start", "other"}) fs::create_directory(files_.path() / folder);
  const fs::path start = files_.path() / "start" / "start.png";
  const fs::path other = files_.path() / "other" / "green.png";
  ASSERT_TRUE(Filled(red).save(QString::fromStdString(start.string())));
  ASSERT_TRUE(Filled(QColor(40, 180, 60)).save(QString::fromStdString(other.string())));

  const pid_t viewer = desktop_.StartProgram("Imagebox", {"--FastOpen=" + start.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop_.WaitForWindow(viewer, "start.png");
  ASSERT_TRUE(window) << "no viewer window";
  const int picture_x = window->x + window->width / 2;
  const int picture_y = window->y + (window->height - kToolBar) / 2;
  const struct {
    const char* target;
    int x, y;
  } targets[] = {
      {"picture", picture_x, picture_y},
      {"tool bar", window->x + window->width / 4, window->y + window->height - kToolBar / 2},
  };
  const std::string refusal = "Drop refused: the source offers only to move the file";
  const std::string tip = "Tip shown: This drag would move the file";
  std::size_t refusals = 0;
  for (const auto& target : targets) {
    SCOPED_TRACE(target.target);
    const std::string shot = std::string("drops_move_only_") + (target.y == picture_y ? "picture" : "bar");
    const std::size_t seen = ++refusals;
    const std::string ended = DragTo(other, target.x, target.y, shot, true, [&] {
      return DesktopSession::LogLines(viewer, refusal).size() >= seen;
    });
    EXPECT_EQ(ended, "Ignore") << desktop_.SaveShot(shot);
    EXPECT_EQ(DesktopSession::LogLines(viewer, refusal).size(), seen) << "told more than once";
    EXPECT_GE(DesktopSession::LogLines(viewer, tip).size(), seen) << "no tip told why";
    EXPECT_TRUE(desktop_.WaitForWindow(viewer, "start.png")) << "the picture shown changed";
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] { return desktop_.Grab().pixelColor(picture_x, picture_y) == red; }))
        << "the picture shown changed" << desktop_.SaveShot(shot);
    EXPECT_TRUE(fs::exists(other)) << "the dragged file was moved";
    EndSources();
    // The tip is told once while it is up; the next drag comes after it.
    DesktopSession::Pause(std::chrono::seconds(5));
  }
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "Open of ").empty());
}

}  // namespace
