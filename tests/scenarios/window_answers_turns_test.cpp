// The viewer's window answers its window manager while a large picture
// decoded by the helper program turns: the turn of what is shown and the
// turn kept for its file are made off the window's thread, whatever decoded
// the picture. Driven on a desktop with openbox as a user does: Right onto
// each picture, then the tool bar's turn button on it. The manager's ping
// (_NET_WM_PING, every 20 ms) is answered by the window's thread only, so
// the longest wait for an answer is the longest time the window was held.
// Each turn is judged beside the same window at rest in the same run: a
// turn done on the window's thread held it most of a second on these
// pictures, more on a loaded machine, where the rest grows alike.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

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

// Judged as the other commands are: beside the window at rest measured
// before and after each turn, so a loaded machine's scheduling has its room
// and a turn of the picture's pixels on the window's thread is still caught.
TEST_F(WindowAnswersScenario, HelperDecodedPicturesTurnWithoutHoldingTheWindow) {
  const fs::path folder = pictures.path();
  QImage small(240, 180, QImage::Format_RGB32);
  small.fill(0xFF3070C0u);
  const fs::path first = folder / "a-small.png";
  ASSERT_TRUE(small.save(QString::fromStdString(first.string()), "PNG"));
  ASSERT_NO_FATAL_FAILURE(WritePfm(folder / "b-float.pfm", kPfmSide));
  ASSERT_NO_FATAL_FAILURE(WritePcx(folder / "c-planes.pcx", kPcxSide));
  ASSERT_NO_FATAL_FAILURE(Open(first));
  firstRest = LongestAtRest();

  for (const auto& [name, side] : {std::pair<const char*, int>{"b-float.pfm", kPfmSide},
                                   std::pair<const char*, int>{"c-planes.pcx", kPcxSide}}) {
    const std::string title =
        std::string(name) + " (" + std::to_string(side) + " * " + std::to_string(side);
    // The turned picture is taken in and painted, before and while its
    // pre-scaled copies are made: a few seconds.
    LongestWhile([&] { return desktop.Key("Right"); }, title, std::string("arrival_") + name, 4000ms);
    LongestAtRest();
    const auto turn = LongestWhile([&] { return TurnRight(); }, title, std::string("turn_") + name, 4000ms);
    ExpectAsAtRest(turn, std::string("turn_") + name);
  }
}

}  // namespace
