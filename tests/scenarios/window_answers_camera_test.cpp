// The viewer's window answers its window manager while the commands of a
// day with a camera's photos run on an 8000 x 6000 JPEG shown fitted, which
// the view draws from a reduced decode until something needs the whole
// picture: a copy and another program's paste of it, Save as, the crop
// bar's Save as, the fit after a session of zoom steps, and leaving a
// picture just turned. The manager's ping (_NET_WM_PING, every 20 ms) is
// answered by the window's thread only, so the longest wait for an answer
// is the longest time the window was held; each command is judged beside
// the same window at rest in the same run, as the other window scenarios
// judge theirs. Before, the copy held the window 0.4 to 1.4 s at rest (the
// whole picture decoded for it on the window's thread), and a paste right
// after often got nothing.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/open_with_desktop.h"
#include "tests/support/window_answers_scenario.h"

namespace {

using namespace window_answers;

// The width and height a PNG's header gives; 0 x 0 for no PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | std::uint8_t(png[at + i]);
    return value;
  };
  return {be32(16), be32(20)};
}

TEST_F(WindowAnswersScenario, CommandsOnAFittedCameraPhotoHoldTheWindowNoLongerThanAtRest) {
  const fs::path folder = pictures.path();
  const fs::path small = Write(Noise({240, 180}, QImage::Format_RGB32), folder / "a-small.png", "PNG");
  // One photo, encoded once: each command meets it fresh, fitted and shown
  // from its reduced decode.
  const fs::path photo = Write(Noise({8000, 6000}, QImage::Format_RGB32), folder / "b-photo.jpg", "JPEG", 92);
  for (const char* name : {"c-photo.jpg", "d-photo.jpg", "e-photo.jpg", "f-photo.jpg"})
    fs::copy_file(photo, folder / name);
  ASSERT_NO_FATAL_FAILURE(Open(small));
  const auto next = [&](const std::string& name) {
    ASSERT_TRUE(desktop.Key("Right"));
    ASSERT_TRUE(desktop.WaitForWindow(viewer, name + " (8000 * 6000", 60s))
        << desktop.SaveShot("window_answers_camera_" + name);
    // What follows the arrival (the decode ahead) is done before the rest.
    DesktopSession::Pause(1500ms);
  };

  // Ctrl+C, and another program's paste as soon as the clipboard offers
  // the copy: the whole picture, not the reduced one, and the window
  // answers throughout.
  ASSERT_NO_FATAL_FAILURE(next("b-photo.jpg"));
  const std::string title = "b-photo.jpg (8000 * 6000";
  firstRest = LongestAtRest();
  const auto copy = LongestWhileCopying(title, "copy_fitted_camera_jpeg");
  ExpectAsAtRest(copy, "copy of a fitted camera JPEG");
  std::string png;
  const auto paste = LongestWhile(
      [&] {
        png = lumo::test::RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"},
                                     nullptr, 180s)
                  .value_or(std::string());
        return true;
      },
      title, "paste_elsewhere_fitted_camera_jpeg");
  ExpectAsAtRest(paste, "another program's paste of a fitted camera JPEG");
  EXPECT_EQ(PngSize(png), std::make_pair(8000u, 6000u)) << png.size() << " bytes pasted";

  // Save as: the dialog opens without the whole picture, which the write
  // waits for on its own thread.
  ASSERT_NO_FATAL_FAILURE(next("c-photo.jpg"));
  firstRest = LongestAtRest();
  ASSERT_NO_FATAL_FAILURE(
      SavedAsAtRest("c-photo.jpg (8000 * 6000", folder / "saved" / "photo.jpg", "_fitted_camera_jpeg"));

  // The same dialog led into a camera's folder: three thousand photos, each
  // with the small .THM a camera writes beside it, whose name alone does
  // not say what it holds. The dialog lists the folder without reading its
  // files on the window's thread; each sidecar read to tell its type held
  // the window about a second at each visit.
  const fs::path camera = folder / "DCIM";
  fs::create_directories(camera);
  const std::string thumbnail = [] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Noise({160, 120}, QImage::Format_RGB32).save(&buffer, "JPEG", 80);
    return bytes.toStdString();
  }();
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "IMG_%04d", i);
    fs::create_hard_link(photo, camera / (std::string(name) + ".JPG"));
    std::ofstream(camera / (std::string(name) + ".THM"), std::ios::binary) << thumbnail;
  }
  firstRest = LongestAtRest();
  const auto reopened = LongestWhile([&] { return desktop.Key("ctrl+s"); }, "Save as", "save_as_dialog_again");
  ExpectAsAtRest(reopened, "Save as dialog again");
  desktop.Key("ctrl+a");
  desktop.Type(camera.string());
  const auto intoCamera = LongestWhile([&] { return desktop.Key("Return"); }, "Save as",
                                       "save_as_dialog_camera_folder", 3000ms);
  ExpectAsAtRest(intoCamera, "Save as dialog entering a camera's folder");
  // The first Escape may only close the name's completion list.
  for (int i = 0; i < 3 && desktop.WaitForWindow(viewer, "Save as", 0ms); ++i) {
    ASSERT_TRUE(desktop.Key("Escape"));
    desktop.WaitForNoWindow(viewer, "Save as", 2s);
  }
  ASSERT_TRUE(desktop.WaitForNoWindow(viewer, "Save as")) << desktop.SaveShot("window_answers_camera_dialog_stays");

  const auto titleOf = [&] {
    for (const auto& window : desktop.Windows(viewer))
      if (!window.popup && !window.hidden && window.title.find(" (") != std::string::npos)
        return window.title;
    return std::string();
  };
  const auto popups = [&] {
    const auto windows = desktop.Windows(viewer);
    return std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w.popup && !w.hidden; });
  };
  // Zoom steps of the wheel past the reduced decode's size to beyond actual
  // size, each waited for (the navigator shows on the way), then the fit
  // from the view's menu; the steps together and the fit are each judged.
  const auto zoomStepsAndFit = [&](const std::string& what) {
    const std::string fitted = titleOf();
    firstRest = LongestAtRest();
    pinger.Reset();
    for (int step = 0; step < 8; ++step) {
      const std::string before = titleOf();
      // Ctrl and the wheel, on the middle of the picture.
      ASSERT_TRUE(desktop.KeyDown("ctrl"));
      const bool wheeled = desktop.Click(middle.first, middle.second, 4);
      ASSERT_TRUE(desktop.KeyUp("ctrl"));
      ASSERT_TRUE(wheeled);
      ASSERT_TRUE(DesktopSession::WaitUntil([&] { return titleOf() != before; }, 30s))
          << "zoom step " << step << ": " << before << " " << desktop.SaveShot("window_answers_camera_zoom");
      DesktopSession::Pause(400ms);
    }
    // The copies and the full picture the steps asked for are made meanwhile.
    DesktopSession::Pause(3000ms);
    const auto steps = pinger.Longest();
    std::cout << "zoom_steps_" << what << ": the window's longest unanswered ping " << steps.count() << " ms\n";
    ExpectAsAtRest(steps, "zoom steps on " + what);
    const auto before = popups();
    ASSERT_TRUE(desktop.Click(middle.first, middle.second, 3));
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return popups() > before; }, 30s))
        << desktop.SaveShot("window_answers_camera_no_menu");
    DesktopSession::Pause(300ms);
    pinger.Reset();
    ASSERT_TRUE(desktop.Key("Down") && desktop.Key("Return"));
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return titleOf() == fitted; }, 60s))
        << titleOf() << " " << desktop.SaveShot("window_answers_camera_no_fit");
    DesktopSession::Pause(1500ms);
    const auto fit = pinger.Longest();
    std::cout << "fit_after_zoom_steps_" << what << ": the window's longest unanswered ping " << fit.count()
              << " ms\n";
    ExpectAsAtRest(fit, "fit after zoom steps on " + what);
  };
  ASSERT_NO_FATAL_FAILURE(next("d-photo.jpg"));
  ASSERT_NO_FATAL_FAILURE(zoomStepsAndFit("camera_jpeg"));

  // A turn, a session of zoom steps and the fit on the turned picture, then
  // the next picture: the turn, its write and the end of the whole picture
  // happen off the window's thread.
  ASSERT_NO_FATAL_FAILURE(next("e-photo.jpg"));
  firstRest = LongestAtRest();
  const auto turn = LongestWhile([&] { return TurnRight(); }, "e-photo.jpg (6000 * 8000", "turn_camera_jpeg");
  ExpectAsAtRest(turn, "turn of a camera JPEG");
  ASSERT_NO_FATAL_FAILURE(zoomStepsAndFit("turned_camera_jpeg"));
  firstRest = LongestAtRest();
  const auto leave =
      LongestWhile([&] { return desktop.Key("Right"); }, "f-photo.jpg (8000 * 6000", "leave_turned_camera_jpeg");
  ExpectAsAtRest(leave, "leaving a turned camera JPEG");
  // The turn reached the file.
  EXPECT_TRUE(DesktopSession::WaitForLog(viewer, "Rotation written: " + (folder / "e-photo.jpg").string(), 1, 60s));

  // The crop bar's Save as, last: crop mode keeps the tool bar away.
  DesktopSession::Pause(1500ms);
  firstRest = LongestAtRest();
  ASSERT_NO_FATAL_FAILURE(
      CropSavedAsAtRest("f-photo.jpg (8000 * 6000", folder / "saved" / "part.jpg", "_fitted_camera_jpeg"));
}

}  // namespace
