// Netpbm (P1 to P7), PFM and Radiance files declare their whole size in a
// line of text, in any spelling their library reads (a comment touching
// the signature, bytes before a number, zeros in front, digits past 64
// bits, CR LF lines, comments of any length). Each road (the viewer's load,
// the decode helper, Lumopeek) judges that line before it reads the raster: a header past the pixel budget, or
// a file far longer than its header allows, is refused at once, with
// little memory, and the viewer writes one log line for the open. An
// honest file with a few trailing bytes still loads. Large files are sparse.

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "road_child.h"

// Named apart: the folder's tests are built as one unit.
namespace declared_size {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// A hang bound no loaded machine reaches; the refusals take milliseconds.
constexpr auto kTimeBound = 240s;
constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 30;
// The helper once read a gigabyte of such a file before it answered.
constexpr long kPeakKb = 200 * 1024;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

enum class Verdict { kLoads, kOverPixelBudget, kTooLarge, kRefused };

struct Case {
  const char* name;  // also the file's name, extension included
  FREE_IMAGE_FORMAT fif;  // FIF_UNKNOWN: the helper has no decoder for it
  std::string header;
  std::uint64_t size;  // the file's length; the raster is a hole or grey
  Verdict verdict;
};

// The header, then `size` bytes in all: grey samples for a small file,
// a hole for a large one.
fs::path Write(const fs::path& folder, const Case& c) {
  const fs::path path = folder / c.name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << c.header;
    if (c.size <= (std::uint64_t{64} << 20)) out << std::string(c.size - c.header.size(), '\x40');
  }
  fs::resize_file(path, c.size);
  return path;
}

std::string Pgm(unsigned side) { return "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n"; }

// The lines the run logged, after the line with its answer.
std::vector<std::string> LoggedLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = out.find('\n');
  while (at != std::string::npos && at + 1 < out.size()) {
    const std::size_t end = out.find('\n', at + 1);
    const std::string line = out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (!line.empty()) lines.push_back(line);
    at = end;
  }
  return lines;
}

TEST(DeclaredSize, EachRoadJudgesTheHeaderBeforeTheRaster) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(bin);
  const fs::path decodeHelper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(decodeHelper) && fs::exists(peek) && fs::exists(road));

  const std::string p6Huge = "P6\n60000 60000\n255\n";
  const std::string p4Huge = "P4\n16000 16000\n";
  const std::string pfmHuge = "PF\n12000 12000\n-1.0\n";
  const std::string pamHuge = "P7\nWIDTH 60000\nHEIGHT 60000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
  const std::string pfmSmall = "Pf\n100 100\n-1.0\n";
  // Twice the pixel budget once the zeros are read; the library once
  // decoded it, for half a minute.
  const std::string paddedDigits = "P4\n0000000016000 0000000016000\n";
  const std::string crlf = "#?RADIANCE\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n";
  const std::string longComment = "#?RADIANCE\n#" + std::string(20000, 'c') + "\nFORMAT=32-bit_rle_rgbe\n\n";
  const std::vector<Case> cases = {
      {"huge.ppm", FIF_PPMRAW, p6Huge, p6Huge.size() + 64, Verdict::kOverPixelBudget},
      {"huge-sparse.ppm", FIF_PPMRAW, p6Huge, 2 * kGiB, Verdict::kOverPixelBudget},
      {"huge.pbm", FIF_PBMRAW, p4Huge, p4Huge.size() + 2000 * 16000, Verdict::kOverPixelBudget},
      {"huge.pfm", FIF_PFM, pfmHuge, pfmHuge.size() + 64, Verdict::kOverPixelBudget},
      {"huge.pam", FIF_UNKNOWN, pamHuge, 2 * kGiB, Verdict::kRefused},
      {"huge-text.pgm", FIF_PGM, "P2\n60000 60000\n255\n", 2 * kGiB, Verdict::kOverPixelBudget},
      // Within the pixel budget, the file far past what the header allows.
      {"padded.pgm", FIF_PGMRAW, Pgm(1000), 2 * kGiB, Verdict::kTooLarge},
      {"padded.pfm", FIF_PFM, pfmSmall, 2 * kGiB, Verdict::kTooLarge},
      {"padded-text.ppm", FIF_PPM, "P3\n2 1\n255\n255 0 0 0 0 255\n", 2 * kGiB, Verdict::kTooLarge},
      // Honest, a kilobyte of trailing bytes after the raster.
      {"honest.pgm", FIF_PGMRAW, Pgm(1000), Pgm(1000).size() + 1000 * 1000 + 1024, Verdict::kLoads},
      // The spellings the library reads besides, each past the pixel budget,
      // padded past it, and honest.
      {"padded-digits.pbm", FIF_PBM, paddedDigits, paddedDigits.size() + 1024, Verdict::kOverPixelBudget},
      {"comment-at-signature.ppm", FIF_PBM, "P6#x\n60000 60000\n255\n", 1024, Verdict::kOverPixelBudget},
      {"bytes-before-numbers.ppm", FIF_PBM, "P6\nx-60000 +60000\n255\n", 1024, Verdict::kOverPixelBudget},
      {"digits-past-64-bits.ppm", FIF_PBM, "P6\n18446744073709551620 3\n255\n", 1024,
       Verdict::kOverPixelBudget},
      {"comment-at-signature.pfm", FIF_PFM, "PF#c\n0012000 12000\n-1.0\n", 1024, Verdict::kOverPixelBudget},
      {"crlf.hdr", FIF_HDR, crlf + "-Y 60000 +X 60000\r\n", 1024, Verdict::kOverPixelBudget},
      {"long-comment.hdr", FIF_HDR, longComment + "-Y 60000 +X 60000\n", 64 * 1024, Verdict::kOverPixelBudget},
      {"padded-comment-at-signature.pgm", FIF_PBM, "P5#c\n0001000 1000\n255\n", 2 * kGiB, Verdict::kTooLarge},
      {"padded-crlf.hdr", FIF_HDR, crlf + "-Y 3 +X 4\r\n", 2 * kGiB, Verdict::kTooLarge},
      {"honest-comment-at-signature.pgm", FIF_PBM, "P5#c\n0004 x3\n255\n", 1024, Verdict::kLoads},
      {"honest-crlf.hdr", FIF_HDR, crlf + "-Y 3 +X 4\r\n", 1024, Verdict::kLoads},
      {"honest-long-comment.hdr", FIF_HDR, longComment + "-Y 3 +X 4\n", 64 * 1024, Verdict::kLoads},
  };
  lumo::test::ScopedTempDir dir;
  for (const Case& c : cases) {
    const fs::path path = Write(dir.path(), c);
    const fs::path logs = dir.path() / (std::string("logs-") + c.name);
    fs::create_directories(logs);

    const ChildRun viewer = lumo::test::RunLimited({road.string(), path.string(), logs.string()}, {}, dir.path(),
                                                   kTimeBound, kAddressSpace);
    const std::string answer = viewer.out.substr(0, viewer.out.find('\n'));
    switch (c.verdict) {
      case Verdict::kLoads: EXPECT_EQ(answer, "loaded") << c.name << ": " << viewer.out; break;
      case Verdict::kOverPixelBudget: EXPECT_EQ(answer, "over the pixel budget") << c.name; break;
      case Verdict::kTooLarge: EXPECT_EQ(answer, "the file is too large for the viewer") << c.name; break;
      case Verdict::kRefused: EXPECT_EQ(viewer.code, 1) << c.name << ": " << lumo::test::Told(viewer); break;
    }
    EXPECT_LT(viewer.peakKb, kPeakKb) << c.name << ", viewer";
    if (c.verdict != Verdict::kLoads) {
      // One open, one line about it.
      EXPECT_EQ(LoggedLines(viewer.out).size(), 1u) << c.name << ":\n" << viewer.out;
    }

    if (c.fif != FIF_UNKNOWN) {
      const ChildRun helper = lumo::test::RunLimited(
          {decodeHelper.string(), "--format=" + std::to_string(c.fif)}, path, dir.path(), kTimeBound, kAddressSpace);
      // Its exit codes: pixels written, over the file budget, over the pixel budget.
      const int expected = c.verdict == Verdict::kLoads ? 0 : c.verdict == Verdict::kTooLarge ? 5 : 7;
      EXPECT_EQ(helper.code, expected) << c.name << ", helper: " << lumo::test::Told(helper);
      EXPECT_LT(helper.peakKb, kPeakKb) << c.name << ", helper";
      const ChildRun header = lumo::test::RunLimited(
          {decodeHelper.string(), "--format=" + std::to_string(c.fif), "--header"}, path, dir.path(), kTimeBound,
          kAddressSpace);
      EXPECT_EQ(header.code, expected) << c.name << ", helper's header pass: " << lumo::test::Told(header);
      EXPECT_LT(header.peakKb, kPeakKb) << c.name << ", helper's header pass";
    }

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "64", path.string(), preview.string()},
                                                        {}, dir.path(), kTimeBound, kAddressSpace);
    if (c.verdict != Verdict::kLoads) {
      EXPECT_EQ(thumbnailer.code, 1) << c.name << ", Lumopeek: " << lumo::test::Told(thumbnailer);
      EXPECT_FALSE(fs::exists(preview)) << c.name;
    }
    EXPECT_NE(thumbnailer.code, -1) << c.name << ", Lumopeek: " << lumo::test::Told(thumbnailer);
    EXPECT_LT(thumbnailer.peakKb, kPeakKb) << c.name << ", Lumopeek";
    std::printf("%s: viewer %lld ms, Lumopeek %lld ms\n", c.name, static_cast<long long>(viewer.took.count()),
                static_cast<long long>(thumbnailer.took.count()));
    fs::remove(path);
  }
}

}  // namespace
}  // namespace declared_size
