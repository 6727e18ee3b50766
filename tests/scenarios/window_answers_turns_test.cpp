// The viewer's window answers its window manager while a large picture
// decoded by the helper program arrives and turns: its first paint reads
// only what it shows, and the turn of what is shown and the turn kept for
// its file are made off the window's thread, whatever decoded the picture;
// and while a large picture of the fallback decoder (Qt's readers) is
// printed or saved, which read it as FreeImage holds it, converted on their
// own thread. Driven on a desktop with openbox as a user does: Right onto
// each picture from a small one, then the tool bar's turn button on it; the
// keys and the picture's menu for the rest. The manager's ping
// (_NET_WM_PING, every 20 ms) is answered by the window's thread only, so
// the longest wait for an answer is the longest time the window was held.
// Each turn is judged beside the same window at rest in the same run: a
// turn done on the window's thread held it most of a second on these
// pictures, more on a loaded machine, where the rest grows alike.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/open_with_desktop.h"
#include "tests/support/window_answers_scenario.h"

namespace {

using namespace window_answers;

// A float PFM is stored whole (twelve bytes a pixel); a PCX of long runs
// stays small at any size, and larger holds the window longer.
constexpr int kPfmSide = 7000;
constexpr int kPcxSide = 9000;

// A colour PFM: three floats a pixel, rows bottom first, a gradient with
// a pattern so a turn shows.
void WritePfm(const fs::path& path, int side) {
  std::ofstream out(path, std::ios::binary);
  out << "PF\n" << side << ' ' << side << "\n-1.0\n";
  std::vector<float> row(static_cast<std::size_t>(side) * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      float* p = &row[static_cast<std::size_t>(x) * 3];
      p[0] = static_cast<float>(x) / side;
      p[1] = static_cast<float>(y) / side;
      p[2] = ((x / 64 + y / 64) & 1) ? 0.8f : 0.2f;
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * 4));
  }
  ASSERT_TRUE(out.good()) << path;
}

// A 24-bit PCX (three planes of 8 bits, run-length coded): bands that run
// long, so the file stays small while the picture is large.
void WritePcx(const fs::path& path, int side) {
  std::ofstream out(path, std::ios::binary);
  const int bytesPerLine = side + (side & 1);
  unsigned char header[128] = {};
  header[0] = 10;  // manufacturer
  header[1] = 5;   // version
  header[2] = 1;   // run-length coding
  header[3] = 8;   // bits a pixel a plane
  const auto put16 = [&header](int at, int value) {
    header[at] = static_cast<unsigned char>(value & 0xFF);
    header[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
  };
  put16(8, side - 1);  // x max
  put16(10, side - 1);  // y max
  put16(12, 72);
  put16(14, 72);
  header[65] = 3;  // planes
  put16(66, bytesPerLine);
  put16(68, 1);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<unsigned char> plane(static_cast<std::size_t>(bytesPerLine));
  std::vector<unsigned char> coded;
  for (int y = 0; y < side; ++y) {
    coded.clear();
    for (int c = 0; c < 3; ++c) {
      for (int x = 0; x < bytesPerLine; ++x) {
        const int band = c == 0 ? x / 200 : c == 1 ? y / 200 : (x + y) / 300;
        plane[static_cast<std::size_t>(x)] = static_cast<unsigned char>((band * 37) & 0xFF);
      }
      for (int x = 0; x < bytesPerLine;) {
        int run = 1;
        while (x + run < bytesPerLine && run < 63 && plane[static_cast<std::size_t>(x + run)] == plane[static_cast<std::size_t>(x)])
          ++run;
        const unsigned char value = plane[static_cast<std::size_t>(x)];
        if (run > 1 || value >= 0xC0) coded.push_back(static_cast<unsigned char>(0xC0 | run));
        coded.push_back(value);
        x += run;
      }
    }
    out.write(reinterpret_cast<const char*>(coded.data()), static_cast<std::streamsize>(coded.size()));
  }
  ASSERT_TRUE(out.good()) << path;
}

// A 32-bit BMP with a version 5 header whose bit fields carry alpha, as
// image editors write a transparent BMP: FreeImage refuses it, and the
// fallback decoder (Qt's readers) shows it. Left half opaque, right half
// clear.
void WriteAlphaBmp(const fs::path& path, int width, int height) {
  std::string header;
  const auto put = [&header](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4;
  header += "BM";
  put(14 + 124 + pixelBytes, 4);
  put(0, 4);
  put(14 + 124, 4);
  for (std::uint32_t field : {124u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    put(field, 4);
  put(1, 2);
  put(32, 2);
  for (std::uint32_t field : {3u, pixelBytes, 2835u, 2835u, 0u, 0u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                              0xFF000000u})
    put(field, 4);
  header += "BGRs";
  header.append(48, '\0');
  put(4, 4);
  header.append(12, '\0');
  std::ofstream out(path, std::ios::binary);
  out << header;
  std::string row;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t bgra = x < width / 2 ? 0xFFDC1E1Eu : 0x00000000u;
    for (int i = 0; i < 4; ++i) row += static_cast<char>((bgra >> (8 * i)) & 0xFF);
  }
  for (int y = 0; y < height; ++y) out << row;
  ASSERT_TRUE(out.good()) << path;
}

// Judged as the other commands are: beside the window at rest measured
// before and after each command, so a loaded machine's scheduling has its
// room and a read of the picture's pixels on the window's thread is still
// caught. Each picture is reached from a small one: its arrival (a paint
// that read the whole picture to learn whether it is transparent held the
// window 0.4 to 1.5 s) and its turn.
TEST_F(WindowAnswersScenario, HelperDecodedPicturesArriveAndTurnWithoutHoldingTheWindow) {
  const fs::path folder = pictures.path();
  QImage small(240, 180, QImage::Format_RGB32);
  small.fill(0xFF3070C0u);
  const fs::path first = folder / "a-small.png";
  ASSERT_TRUE(small.save(QString::fromStdString(first.string()), "PNG"));
  ASSERT_NO_FATAL_FAILURE(WritePfm(folder / "b-float.pfm", kPfmSide));
  ASSERT_TRUE(small.save(QString::fromStdString((folder / "c-small.png").string()), "PNG"));
  ASSERT_NO_FATAL_FAILURE(WritePcx(folder / "d-planes.pcx", kPcxSide));
  ASSERT_NO_FATAL_FAILURE(Open(first));
  firstRest = LongestAtRest();

  const struct {
    const char* name;
    int side;
    const char* smallAfter;  // where the next one is reached from
  } large[] = {{"b-float.pfm", kPfmSide, "c-small.png ("}, {"d-planes.pcx", kPcxSide, nullptr}};
  for (const auto& [name, side, smallAfter] : large) {
    const std::string title =
        std::string(name) + " (" + std::to_string(side) + " * " + std::to_string(side);
    // The picture is taken in and painted, before and while its pre-scaled
    // copies are made: a few seconds.
    const auto arrival =
        LongestWhile([&] { return desktop.Key("Right"); }, title, std::string("arrival_") + name, 4000ms);
    ExpectAsAtRest(arrival, std::string("arrival_") + name);
    const auto turn = LongestWhile([&] { return TurnRight(); }, title, std::string("turn_") + name, 4000ms);
    ExpectAsAtRest(turn, std::string("turn_") + name);
    if (!smallAfter) continue;
    ASSERT_TRUE(desktop.Key("Right"));
    ASSERT_TRUE(desktop.WaitForWindow(viewer, smallAfter, 60s)) << desktop.SaveShot("window_answers_no_small");
  }
}

// A picture FreeImage refuses goes to the fallback decoder, whose frame Qt
// holds: print, Save as and the crop bar's Save as take it as FreeImage
// holds it, made so on their own thread. Made on the window's thread, the
// 33 MP frame (the most Qt reads) held the window before each dialog.
TEST_F(WindowAnswersScenario, ALargePictureOfTheFallbackDecoderIsPrintedAndSavedWithoutHoldingTheWindow) {
  const fs::path folder = pictures.path();
  const fs::path small = Write(Noise({240, 180}, QImage::Format_RGB32), folder / "a-small.png", "PNG");
  ASSERT_NO_FATAL_FAILURE(WriteAlphaBmp(folder / "b-clear.bmp", 6400, 5200));
  ASSERT_NO_FATAL_FAILURE(Open(small));
  firstRest = LongestAtRest();
  const std::string title = "b-clear.bmp (6400 * 5200";
  // Its paints compose only the part shown on the checkerboard: composing
  // the whole transparent picture held the window 0.4 to 0.6 s.
  const auto arrival = LongestWhile([&] { return desktop.Key("Right"); }, title, "arrival_fallback", 4000ms);
  ExpectAsAtRest(arrival, "arrival of the fallback decoder's picture");
  const auto turn = LongestWhile([&] { return TurnRight(); }, "b-clear.bmp (5200 * 6400", "turn_fallback", 4000ms);
  ExpectAsAtRest(turn, "turn of the fallback decoder's picture");
  const auto back = LongestWhile([&] { return TurnRight() && TurnRight() && TurnRight(); }, title, "turned_back_fallback", 4000ms);
  ExpectAsAtRest(back, "turned back");

  // The copy takes the frame as Qt shares it; it becomes the PNG another
  // program pastes on the copy's own thread.
  const auto copy = LongestWhileCopying(title, "copy_fallback");
  ExpectAsAtRest(copy, "copy of the fallback decoder's picture");
  const std::string png =
      lumo::test::RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"}, nullptr, 120s)
          .value_or(std::string());
  QImage pasted;
  ASSERT_TRUE(pasted.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"))
      << png.size() << " bytes pasted";
  ASSERT_EQ(pasted.size(), QSize(6400, 5200));
  EXPECT_EQ(pasted.pixel(100, 2600), 0xFFDC1E1Eu) << "the picture shown is copied";
  EXPECT_EQ(qAlpha(pasted.pixel(6300, 2600)), 0) << "with its alpha";

  const auto print = LongestWhile([&] { return desktop.Key("ctrl+p"); }, "Print", "print_dialog_opens_fallback");
  ExpectAsAtRest(print, "print of the fallback decoder's picture");
  ASSERT_TRUE(desktop.Key("Escape"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, title, 30s));

  const fs::path saved = folder / "saved" / "clear.png";
  ASSERT_NO_FATAL_FAILURE(SavedAsAtRest(title, saved, "_fallback"));
  const QImage written(QString::fromStdString(saved.string()));
  ASSERT_EQ(written.size(), QSize(6400, 5200));
  EXPECT_EQ(written.pixel(100, 2600), 0xFFDC1E1Eu) << "the picture shown is saved";
  EXPECT_EQ(qAlpha(written.pixel(6300, 2600)), 0) << "with its alpha";

  ASSERT_NO_FATAL_FAILURE(CropSavedAsAtRest(title, folder / "saved" / "part.png", "_fallback"));
}

}  // namespace
