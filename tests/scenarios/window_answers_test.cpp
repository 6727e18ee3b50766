// The viewer's window answers its window manager while large pictures
// arrive and turn: the manager's ping (_NET_WM_PING, every 20 ms) is
// answered by the window's thread only, so the longest wait for an answer
// is the longest time the window could not be moved, closed or repainted.
// Driven on a desktop with openbox as a user does: Right onto a large
// picture, the turn button on it, the turn button pressed while the next
// large picture still loads, and Save as of that one; then every command
// that hands a large picture elsewhere. The window answers within a tenth of
// a second at rest and a few of them on a loaded machine; a copy of the
// picture made on the window's thread holds it several times that.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"
#include "tests/support/window_ping.h"
#include "tests/support/window_answers_scenario.h"

namespace {

using namespace window_answers;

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

  const auto copy = LongestWhileCopying(title, "copy_48mp_png");
  ExpectAsAtRest(copy, "copy");
  // Other programs read the copy, the PNG made once, three at a time. The
  // viewer serves it from a thread and an X connection of its own, in parts,
  // for as long as each reader takes: the window answers through the whole
  // transfer as it does at rest, and every reader gets the whole picture, on
  // a loaded machine too. (Served on the window's thread, each part held the
  // window for as long as the X server took to pass it on to the readers.)
  constexpr int kReaders = 3;
  std::vector<std::string> pngs(kReaders);
  std::chrono::milliseconds transfer{0};
  const auto paste = LongestWhile(
      [&] {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::future<std::string>> readers;
        for (int i = 0; i < kReaders; ++i)
          readers.push_back(std::async(std::launch::async, [] {
            return lumo::test::RunCapture(
                       {"xclip", "-selection", "clipboard", "-o", "-t", "image/png"}, nullptr, 180s)
                .value_or(std::string());
          }));
        for (int i = 0; i < kReaders; ++i) pngs[i] = readers[i].get();
        transfer = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        return true;
      },
      title, "paste_elsewhere_48mp_png");
  std::cout << "paste: " << kReaders << " readers, " << pngs[0].size() << " bytes in "
            << transfer.count() << " ms\n";
  ExpectAsAtRest(paste, "paste");
  for (const std::string& png : pngs) {
    ASSERT_GT(png.size(), 24u) << "no PNG for another program";
    const auto be32 = [&](std::size_t at) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) value = value << 8 | std::uint8_t(png[at + i]);
      return value;
    };
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(be32(16), 8000u);
    EXPECT_EQ(be32(20), 6000u);
    EXPECT_EQ(png.size(), pngs[0].size());
  }

  const auto print = LongestWhile([&] { return desktop.Key("ctrl+p"); }, "Print", "print_dialog_opens");
  ExpectAsAtRest(print, "print");
  ASSERT_TRUE(desktop.Key("Escape"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, title, 30s));

  const fs::path saved = folder / "saved" / "large.png";
  ASSERT_NO_FATAL_FAILURE(SavedAsAtRest(title, saved, "_48mp_png"));
  EXPECT_TRUE(fs::file_size(saved) > 0);

  ASSERT_NO_FATAL_FAILURE(CropSavedAsAtRest(title, folder / "saved" / "part.png", "_48mp_png"));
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

namespace {

// The first zoom step on a picture has the render device made. Its context
// (on a software rasteriser up to a second of starting threads and
// generating code) is made ahead, off the window's thread, from the
// picture's first paint: the step holds the window about as long as the
// window at rest. A large picture (past the copy budget) zooms without the
// device: its step is measured beside it and judged as the commands are.
// Each picture is opened by a viewer of its own, since the device is made
// once a process.
TEST_F(WindowAnswersScenario, TheFirstZoomStepHoldsTheWindowAboutAsLongAsAtRest) {
  const fs::path folder = pictures.path();
  struct Case {
    QSize size;
    const char* name;
    bool makesDevice;  // a picture past the copy budget zooms without it
  };
  for (const Case& one : {Case{{1200, 800}, "first-zoom-1200x800.png", true},
                          Case{{8000, 6000}, "first-zoom-8000x6000.png", false}}) {
    SCOPED_TRACE(one.name);
    const fs::path picture = Write(Noise(one.size, QImage::Format_RGB32), folder / one.name, "PNG");
    ASSERT_NO_FATAL_FAILURE(Open(picture));
    const auto rest = LongestAtRest();
    const std::string what = std::string("first_zoom_step_") + one.name;
    // Measured until the device is made and a second and a half beyond.
    const auto zoom = LongestWhile(
        [&] {
          return desktop.Click(zoomIn.first, zoomIn.second) &&
                 (!one.makesDevice || DesktopSession::WaitForLog(viewer, "Render device made", 1, 60s));
        },
        one.name + std::string(" ("), what);
    if (!one.makesDevice) {
      // The zoom of a large picture is the paint's own: judged as commands are.
      firstRest = rest;
      ExpectAsAtRest(zoom, what);
    } else {
      const auto restAfter = LongestAtRest();
      // The window at rest, measured on both sides of the step, says what
      // the machine's load costs it, and a moment's work is stretched by
      // the machine's share right after it, as for the other commands; a
      // context made on the window's thread held it a quarter of a second
      // and more at rest, seconds on a loaded machine.
      const auto moment = std::chrono::milliseconds(static_cast<long long>(100 * lastShare));
      const auto bound = 2 * std::max(rest, restAfter) + moment;
      EXPECT_LE(zoom, bound) << what << "; at rest " << rest.count() << " and "
                             << restAfter.count() << " ms, a moment " << moment.count() << " ms";
    }
    pinger.Stop();
    desktop.Kill(viewer);
  }
}

}  // namespace
