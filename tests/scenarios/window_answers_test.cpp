// The viewer's window answers its window manager while large pictures
// arrive and turn: the manager's ping (_NET_WM_PING, every 20 ms) is
// answered by the window's thread only, so the longest wait for an answer
// is the longest time the window could not be moved, closed or repainted.
// Driven on a desktop with openbox as a user does: Right onto a large
// picture, the turn button on it, the turn button pressed while the next
// large picture still loads, and Save as of that one. The bound is generous: the window answers
// within a tenth of a second, a loaded machine stays well inside a second,
// and before the work left the window's thread the turn of the deep picture
// alone held it well past one.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <QColor>
#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/window_ping.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowPinger;
using namespace std::chrono_literals;

// Noise keeps the files large and their decodes slow, as photographs are.
QImage Noise(QSize size, QImage::Format format) {
  QImage image(size, format);
  std::uint32_t state = 2463534242u;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = 0xFF000000u | (state & 0x00FFFFFFu);
    }
  }
  return image;
}

fs::path Write(const QImage& image, const fs::path& path, const char* format, int quality = -1) {
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format, quality)) << path;
  return path;
}

class WindowAnswersScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop.Start(options, &error)) << error;
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  }

  // Opens the small first picture, finds the turn and zoom buttons (the
  // hook only tells where they are; the clicks are the user's) and starts
  // the pings.
  void Open(const fs::path& picture) {
    viewer = desktop.StartProgram(
        "Imagebox", {"--FastOpen=" + picture.string()},
        {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN",
          "Hover:btn_status_wnd_zoom_in,Hover:btn_status_wnd_right_rotate"}});
    ASSERT_GT(viewer, 0);
    const auto window = desktop.WaitForWindow(viewer, picture.filename().string() + " (");
    ASSERT_TRUE(window) << desktop.SaveShot("window_answers_open");
    ASSERT_NO_FATAL_FAILURE(turnRight = CentreOf("btn_status_wnd_right_rotate"));
    ASSERT_NO_FATAL_FAILURE(zoomIn = CentreOf("btn_status_wnd_zoom_in"));
    ASSERT_TRUE(desktop.Click(window->x + window->width / 2, window->y + window->height / 2));
    ASSERT_TRUE(desktop.WaitForFocus(window->id));
    std::string error;
    ASSERT_TRUE(pinger.Start(desktop.display(), window->id, 20ms, &error)) << error;
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return pinger.Answered() > 5; }, 10s))
        << "the window takes no pings";
  }

  // The longest unanswered ping while `act` runs and until `title` shows,
  // then a second and a half more (the paints and zooms that follow).
  std::chrono::milliseconds LongestWhile(const std::function<bool()>& act, const std::string& title,
                                         const std::string& what) {
    DesktopSession::Pause(300ms);
    pinger.Reset();
    EXPECT_TRUE(act()) << what;
    EXPECT_TRUE(desktop.WaitForWindow(viewer, title, 60s)) << desktop.SaveShot("window_answers_" + what);
    DesktopSession::Pause(1500ms);
    const auto longest = pinger.Longest();
    std::cout << what << ": the window's longest unanswered ping " << longest.count() << " ms\n";
    return longest;
  }

  bool TurnRight() { return desktop.Click(turnRight.first, turnRight.second); }

  // Where the hook found a control of the main window.
  std::pair<int, int> CentreOf(const std::string& control) {
    const std::string hook = "Test hook: hovering " + control + " at ";
    EXPECT_TRUE(DesktopSession::WaitForLog(viewer, hook));
    const auto lines = DesktopSession::LogLines(viewer, hook);
    if (lines.empty()) return {};
    std::istringstream numbers(lines.front().substr(lines.front().find(" at ") + 4));
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(numbers >> x >> y >> w >> h) << lines.front();
    return {x + w / 2, y + h / 2};
  }

  // The longest unanswered ping of the window at rest over as long as a
  // command's measure lasts: what the machine's own load costs it, which
  // the commands are judged beside.
  std::chrono::milliseconds LongestAtRest() {
    DesktopSession::Pause(300ms);
    pinger.Reset();
    DesktopSession::Pause(2500ms);
    const auto longest = pinger.Longest();
    std::cout << "at rest: the window's longest unanswered ping " << longest.count() << " ms\n";
    return longest;
  }

  // A command may hold the window a moment beyond the window at rest (a
  // dialog made, a busy machine's scheduling), never the seconds a large
  // picture's copy or encoding takes (1 to 9 s on this picture). The rest is
  // measured again right after the command, when the window is idle, so a
  // machine whose load rose meanwhile is judged by its load then.
  void ExpectAsAtRest(std::chrono::milliseconds longest, const std::string& what) {
    const auto rest = std::max(firstRest, LongestAtRest());
    EXPECT_LE(longest, 3 * rest + 1500ms) << what << "; at rest " << rest.count() << " ms";
  }

  DesktopOptions options;
  DesktopSession desktop;
  lumo::test::ScopedTempDir pictures;
  WindowPinger pinger;
  pid_t viewer = -1;
  std::pair<int, int> turnRight;
  std::pair<int, int> zoomIn;
  // The window at rest once the first picture shows.
  std::chrono::milliseconds firstRest{0};
};

TEST_F(WindowAnswersScenario, LargePicturesArriveAndTurnWithoutHoldingTheWindow) {
  const fs::path folder = pictures.path();
  const fs::path small = Write(Noise({240, 180}, QImage::Format_RGB32), folder / "a-small.png", "PNG");
  Write(Noise({6000, 4000}, QImage::Format_RGB32), folder / "b-photo.jpg", "JPEG", 92);
  // Sixteen bits a channel: the paint cannot read it as it is.
  Write(Noise({8000, 6000}, QImage::Format_RGB32).convertToFormat(QImage::Format_RGBX64),
        folder / "c-deep.tif", "TIFF");
  Write(Noise({8000, 6000}, QImage::Format_RGB32), folder / "d-large.png", "PNG");
  ASSERT_NO_FATAL_FAILURE(Open(small));
  firstRest = LongestAtRest();

  struct Step {
    const char* what;
    bool turn;  // else Right
    const char* title;
  };
  // Right onto each large picture, then its turn; the last turn is asked
  // while the picture still loads, and is taken as it arrives.
  for (const Step& step : {Step{"arrival_24mp_jpeg", false, "b-photo.jpg (6000 * 4000"},
                           Step{"turn_24mp_jpeg", true, "b-photo.jpg (4000 * 6000"},
                           Step{"arrival_48mp_deep_tiff", false, "c-deep.tif (8000 * 6000"},
                           Step{"turn_48mp_deep_tiff", true, "c-deep.tif (6000 * 8000"}}) {
    const auto longest = LongestWhile(
        [&] { return step.turn ? TurnRight() : desktop.Key("Right"); }, step.title, step.what);
    ExpectAsAtRest(longest, step.what);
  }
  const auto onArrival = LongestWhile(
      [&] { return desktop.Key("Right") && TurnRight(); }, "d-large.png (6000 * 8000",
      "turn_asked_while_loading_48mp_png");
  ExpectAsAtRest(onArrival, "onArrival");

  // Save as PNG of the large picture: its encoding takes seconds.
  const fs::path saved = folder / "saved" / "large.png";
  fs::create_directories(saved.parent_path());
  ASSERT_TRUE(desktop.Key("ctrl+s"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, "Save as")) << desktop.SaveShot("window_answers_no_save");
  desktop.Key("ctrl+a");
  desktop.Type(saved.string());
  const auto whileSaving = LongestWhile(
      [&] {
        return desktop.Key("Return") &&
               DesktopSession::WaitForLog(viewer, "written to " + saved.string(), 1, 120s);
      },
      "d-large.png (6000 * 8000", "save_as_png_48mp");
  ExpectAsAtRest(whileSaving, "whileSaving");
  EXPECT_TRUE(fs::file_size(saved) > 0);
}

// Every command that hands a large picture on (copy, print, save as)
// leaves the window answering as it does at rest in the same run: the
// picture is shared with the work, never copied or encoded on the window's
// thread.
TEST_F(WindowAnswersScenario, CommandsOnALargePictureHoldTheWindowNoLongerThanAtRest) {
  const fs::path folder = pictures.path();
  const fs::path small = Write(Noise({240, 180}, QImage::Format_RGB32), folder / "a-small.png", "PNG");
  Write(Noise({8000, 6000}, QImage::Format_RGB32), folder / "b-large.png", "PNG");
  ASSERT_NO_FATAL_FAILURE(Open(small));
  const char* const title = "b-large.png (8000 * 6000";
  ASSERT_TRUE(desktop.Key("Right"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, title, 60s)) << desktop.SaveShot("window_answers_large");
  firstRest = LongestAtRest();

  const auto copy = LongestWhile(
      [&] {
        return desktop.Key("ctrl+c") && DesktopSession::WaitUntil([&] {
                 const auto targets = desktop.ClipboardTargets();
                 return std::find(targets.begin(), targets.end(), "image/png") != targets.end();
               }, 30s);
      },
      title, "copy_48mp_png");
  ExpectAsAtRest(copy, "copy");

  const auto print = LongestWhile([&] { return desktop.Key("ctrl+p"); }, "Print", "print_dialog_opens");
  ExpectAsAtRest(print, "print");
  ASSERT_TRUE(desktop.Key("Escape"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, title, 30s));

  const fs::path saved = folder / "saved" / "large.png";
  fs::create_directories(saved.parent_path());
  const auto dialog = LongestWhile([&] { return desktop.Key("ctrl+s"); }, "Save as", "save_as_dialog_opens");
  ExpectAsAtRest(dialog, "dialog");
  desktop.Key("ctrl+a");
  desktop.Type(saved.string());
  const auto whileSaving = LongestWhile(
      [&] {
        return desktop.Key("Return") &&
               DesktopSession::WaitForLog(viewer, "written to " + saved.string(), 1, 120s);
      },
      title, "save_as_write_48mp_png");
  ExpectAsAtRest(whileSaving, "whileSaving");
  EXPECT_TRUE(fs::file_size(saved) > 0);
  // The long write said what it was doing, and that it was done.
  EXPECT_TRUE(DesktopSession::WaitForLog(viewer, "Tip shown: Saved as: large.png"));
}

// Leaving full screen, the picture is fitted to the window at each size the
// window system gives: never shown at the full screen's zoom in the smaller
// window, cut, until the window has settled. A picture three times as wide
// as tall fills the window's width once fitted; at the full screen's zoom
// it would stand taller than a third of that width.
TEST_F(WindowAnswersScenario, LeavingFullScreenShowsThePictureFittedAtOnce) {
  const QColor red(220, 30, 30);
  QImage wide(6000, 2000, QImage::Format_RGB32);
  wide.fill(red);
  const fs::path picture = Write(wide, pictures.path() / "wide.jpg", "JPEG", 95);
  ASSERT_NO_FATAL_FAILURE(Open(picture));
  const auto windowOf = [&] {
    for (const auto& window : desktop.Windows(viewer))
      if (!window.popup && !window.hidden) return std::optional<lumo::test::WindowInfo>(window);
    return std::optional<lumo::test::WindowInfo>();
  };
  ASSERT_TRUE(desktop.Key("Return"));
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const auto window = windowOf();
    return window && window->fullscreen;
  }, 15s)) << desktop.SaveShot("window_answers_no_full_screen");
  DesktopSession::Pause(1000ms);

  ASSERT_TRUE(desktop.Key("Return"));
  // Sampled from the moment the window has left full screen, however late
  // a loaded machine makes that moment.
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const auto window = windowOf();
    return window && !window->fullscreen;
  }, 15s)) << desktop.SaveShot("window_answers_still_full_screen");
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  int samples = 0;
  while (std::chrono::steady_clock::now() < end) {
    const auto window = windowOf();
    const QImage screen = desktop.Grab();
    if (!window || window->fullscreen || window->width >= screen.width()) continue;
    // The picture's height in the middle column of the window.
    int tall = 0;
    for (int y = window->y; y < window->y + window->height && y < screen.height(); ++y) {
      const QColor at = screen.pixelColor(window->x + window->width / 2, y);
      if (std::abs(at.red() - red.red()) < 30 && at.green() < 80 && at.blue() < 80) ++tall;
    }
    ++samples;
    EXPECT_LE(tall, window->width / 3 + 8)
        << "shown at the full screen's zoom in a window " << window->width << " wide; "
        << desktop.SaveShot("window_answers_cut_" + std::to_string(samples));
  }
  EXPECT_GT(samples, 0) << "the window never left full screen";
}

// --- Zoom commands and a playing animation ---------------------------------
// Actual size and the fit after it on 8000 x 6000 pictures (a JPEG, a PNG,
// a TIFF of sixteen bits a channel), a few seconds of a playing 1080p
// animation and a zoom step during its play hold the window no longer than
// a busy machine's scheduling holds it at rest: the overview, the part of
// a deep picture on screen and the next frame are made without the
// picture's whole on the window's thread. Judged closer to the rest than
// the commands above: before, at rest, actual size held the window 130 to
// 470 ms, the play 90 ms and a zoom step during it 220 to 650 ms.

// A GIF of `frames` frames of grey noise, 100 ms each, with a white patch
// that moves a step each frame: every frame is a full-screen image that
// costs a real decode and composition.
fs::path WriteNoiseAnimation(const fs::path& path, int width, int height, int frames) {
  std::string out = "GIF89a";
  const auto put16 = [&](int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  put16(width);
  put16(height);
  out += '\xF3';  // a global table of 16 entries
  out += '\0';
  out += '\0';
  for (int i = 0; i < 16; ++i) out.append(3, static_cast<char>(i == 15 ? 255 : i * 15));
  out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  std::uint32_t state = 2463534242u;
  for (int frame = 0; frame < frames; ++frame) {
    out += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);  // kept, 100 ms
    out += ',';
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    out += '\0';
    // Codes of five bits, literals only, a clear code before the table
    // would widen them: plain LZW every reader takes.
    constexpr int kCodeSize = 4, kClear = 1 << kCodeSize, kWidth = kCodeSize + 1;
    constexpr int kRun = (1 << kWidth) - (kClear + 2);
    out += static_cast<char>(kCodeSize);
    std::string data;
    std::uint32_t acc = 0;
    int bits = 0;
    const auto code = [&](int value) {
      acc |= static_cast<std::uint32_t>(value) << bits;
      for (bits += kWidth; bits >= 8; bits -= 8, acc >>= 8) data += static_cast<char>(acc & 0xFF);
    };
    code(kClear);
    int sinceClear = 0;
    const int patchX = (frame * width) / frames;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const bool patch = x >= patchX && x < patchX + width / 8 && y >= height / 3 &&
                           y < 2 * height / 3;
        if (sinceClear++ == kRun) {
          code(kClear);
          sinceClear = 1;
        }
        code(patch ? 15 : static_cast<int>(state % 15));
      }
    }
    code(kClear + 1);
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    for (std::size_t i = 0; i < data.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - i);
      out += static_cast<char>(n);
      out.append(data, i, n);
    }
    out += '\0';
  }
  out += ';';
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  return path;
}

TEST_F(WindowAnswersScenario, ZoomCommandsAndAPlayingAnimationHoldTheWindowNoLongerThanAtRest) {
  const fs::path folder = pictures.path();
  const fs::path small = Write(Noise({240, 180}, QImage::Format_RGB32), folder / "a-small.png", "PNG");
  const QImage large = Noise({8000, 6000}, QImage::Format_RGB32);
  Write(large, folder / "b-photo.jpg", "JPEG", 92);
  Write(large, folder / "c-large.png", "PNG");
  // Sixteen bits a channel: the paint cannot read it as it is.
  Write(large.convertToFormat(QImage::Format_RGBX64), folder / "d-deep.tif", "TIFF");
  WriteNoiseAnimation(folder / "e-play.gif", 1920, 1080, 20);
  ASSERT_NO_FATAL_FAILURE(Open(small));
  const auto titleOf = [&] {
    for (const auto& window : desktop.Windows(viewer))
      if (!window.popup && !window.hidden && window.title.find(" (") != std::string::npos)
        return window.title;
    return std::string();
  };
  // The window's share of a command beside the window at rest, measured
  // again after it: a busy machine's scheduling stretches both alike, work
  // as large as the picture adds to the command alone.
  const auto expectNearRest = [&](std::chrono::milliseconds longest, const std::string& what) {
    const auto rest = std::max(firstRest, LongestAtRest());
    EXPECT_LE(longest, 3 * rest + 100ms) << what << "; at rest " << rest.count() << " ms";
  };
  // The longest unanswered ping from `act` until the title shows the zoom
  // `zoomed` waits for, and a second more (the paints that follow).
  const auto longestUntilZoom = [&](const std::function<bool()>& act,
                                    const std::function<bool(const std::string&)>& zoomed,
                                    const std::string& what) {
    pinger.Reset();
    EXPECT_TRUE(act()) << what;
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return zoomed(titleOf()); }, 60s))
        << what << ": " << titleOf() << " " << desktop.SaveShot("window_answers_" + what);
    DesktopSession::Pause(1000ms);
    const auto longest = pinger.Longest();
    std::cout << what << ": the window's longest unanswered ping " << longest.count() << " ms\n";
    return longest;
  };
  const auto window = desktop.WaitForWindow(viewer);
  ASSERT_TRUE(window);
  const auto popups = [&] {
    const auto windows = desktop.Windows(viewer);
    return std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w.popup && !w.hidden; });
  };
  // The view's menu opens unmeasured (it lists the desktop's programs); the
  // command is its first enabled item: actual size on a fitted picture,
  // the fit once zoomed.
  const auto openMenu = [&] {
    const auto before = popups();
    ASSERT_TRUE(desktop.Click(window->x + window->width / 2, window->y + window->height / 2, 3));
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return popups() > before; }, 30s))
        << desktop.SaveShot("window_answers_no_menu");
    DesktopSession::Pause(300ms);
  };
  const auto firstItem = [&] { return desktop.Key("Down") && desktop.Key("Return"); };

  for (const std::string name : {"b-photo.jpg", "c-large.png", "d-deep.tif"}) {
    ASSERT_TRUE(desktop.Key("Right"));
    ASSERT_TRUE(desktop.WaitForWindow(viewer, name + " (8000 * 6000", 60s));
    // The full picture and the copies for the fit are made meanwhile.
    DesktopSession::Pause(3000ms);
    firstRest = LongestAtRest();
    const auto fitTitle = titleOf();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    const auto actual = longestUntilZoom(
        firstItem, [](const std::string& title) { return title.ends_with(" 100%"); },
        "actual_size_" + name);
    expectNearRest(actual, "actual size of " + name);
    ASSERT_NO_FATAL_FAILURE(openMenu());
    const auto fit = longestUntilZoom(
        firstItem, [&](const std::string& title) { return title == fitTitle; },
        "fit_after_actual_size_" + name);
    expectNearRest(fit, "fit after actual size of " + name);
  }

  ASSERT_TRUE(desktop.Key("Right"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, "e-play.gif (1920 * 1080", 60s));
  DesktopSession::Pause(1000ms);
  pinger.Reset();
  DesktopSession::Pause(3000ms);
  const auto playing = pinger.Longest();
  std::cout << "playing_1080p_gif: the window's longest unanswered ping " << playing.count() << " ms\n";
  const auto playFit = titleOf();
  DesktopSession::Pause(300ms);
  const auto zoomStep = longestUntilZoom(
      [&] { return desktop.Click(zoomIn.first, zoomIn.second); },
      [&](const std::string& title) { return !title.empty() && title != playFit; },
      "zoom_step_playing_1080p_gif");
  // Judged beside the window at rest on a still picture, not beside the
  // animation's own paints.
  ASSERT_TRUE(desktop.Key("Left"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, "d-deep.tif (8000 * 6000", 60s));
  DesktopSession::Pause(3000ms);
  expectNearRest(playing, "playing");
  expectNearRest(zoomStep, "zoom step while playing");
}

}  // namespace
