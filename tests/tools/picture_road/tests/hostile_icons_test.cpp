// Icons and cursors whose entries lie, on every road a picture takes (the
// viewer's load, the decode helper's full and header passes, Lumopeek):
// an entry's bitmap header with a bit count no icon has (a library's icon
// reader then writes past its rows), or other fields that disagree with the
// directory or the file, and a PNG entry whose own header declares a
// picture far larger than its directory record. Each is refused as damaged
// at once, with little memory, never by a signal; an honest cursor is read
// as an icon is. The files are an ImageMagick icon with its header's
// fields overwritten, and PNG entries written here.

#include <FreeImage.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace hostile_icons {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Only a hang reaches it.
constexpr auto kHangBound = 120s;
// Room for the large PNG to be decoded when nothing judges it, so a missing
// judgement shows as memory taken (hundreds of megabytes, for seconds).
constexpr std::uint64_t kAddressSpace = std::uint64_t{3} << 30;
constexpr long kPeakKb = 200 * 1024;

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }

std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(crc);
}

// A whole PNG of `side` x `side` pixels of colour and alpha, a few rows of
// its data given: a decoder allocates the picture, then reads what there is.
std::string LargePng(std::uint32_t side) {
  std::string rows(4 * (1 + 4 * std::size_t{side}), '\0');
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", Be32(side) + Be32(side) + std::string("\x08\x06\0\0\0", 5)) +
         Chunk("IDAT", packed) + Chunk("IEND", "");
}

// An icon of one PNG entry whose record says 16 x 16.
std::string IconAroundPng(const std::string& png) {
  return Le16(0) + Le16(1) + Le16(1) + std::string("\x10\x10\0\0", 4) + Le16(1) + Le16(32) +
         Le32(static_cast<std::uint32_t>(png.size())) + Le32(22) + png;
}

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
  std::string name;
  std::string bytes;
  bool shown;  // else refused as damaged
};

// ImageMagick's 16 x 16 icon, one 32-bit entry at byte 22: its bitmap
// header's fields overwritten, each at its place.
std::vector<Case> Cases(const std::string& magickIcon, const std::string& cursor) {
  auto with = [&magickIcon](std::size_t at, const std::string& value) {
    std::string bytes = magickIcon;
    bytes.replace(at, value.size(), value);
    return bytes;
  };
  constexpr std::size_t kHeader = 22;
  return {
      {"honest.ico", magickIcon, true},
      {"cursor.cur", cursor, true},
      // The bit count: the reader sizes rows by it and writes past them.
      {"bits-fffe.ico", with(kHeader + 14, Le16(0xFFFE)), false},
      {"bits-1151.ico", with(kHeader + 14, Le16(1151)), false},
      {"bits-12.ico", with(kHeader + 14, Le16(12)), false},
      {"bits-64.ico", with(kHeader + 14, Le16(64)), false},
      {"planes-0.ico", with(kHeader + 12, Le16(0)), false},
      {"compressed.ico", with(kHeader + 16, Le32(1)), false},
      {"wider-than-its-record.ico", with(kHeader + 4, Le32(4000)), false},
      {"taller-than-its-record.ico", with(kHeader + 8, Le32(8000)), false},
      {"cut-short.ico", magickIcon.substr(0, magickIcon.size() - 600), false},
      // A 16 x 16 record over a picture of a hundred million pixels.
      {"png-11000.ico", IconAroundPng(LargePng(11000)), false},
      {"png-8192.ico", IconAroundPng(LargePng(8192)), false},
  };
}

TEST(HostileIcons, EveryRoadRefusesALyingEntryAtOnce) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "LUMO_BIN_DIR must name the folder of Lumodecode and Lumopeek";
  const fs::path decodeHelper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(decodeHelper) && fs::exists(peek) && fs::exists(road));

  lumo::test::ScopedTempDir dir;
  const fs::path source = dir.path() / "source.png";
  ASSERT_TRUE(Succeeds("convert -size 16x16 gradient:red-blue -alpha set -channel A -fx 'i<8?1:0' +channel png32:" +
                       source.string()));
  ASSERT_TRUE(Succeeds("convert " + source.string() + " ico:" + (dir.path() / "magick.ico").string()));
  ASSERT_TRUE(Succeeds("icotool -c --cursor -o " + (dir.path() / "cursor.cur").string() + " " + source.string()));
  const std::string magickIcon = ReadBytes(dir.path() / "magick.ico");
  ASSERT_EQ(magickIcon.substr(0, 4), std::string("\0\0\1\0", 4));
  ASSERT_EQ(magickIcon.substr(22 + 14, 2), Le16(32));

  for (const Case& c : Cases(magickIcon, ReadBytes(dir.path() / "cursor.cur"))) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const fs::path logs = dir.path() / ("logs-" + c.name);
    fs::create_directories(logs);

    const ChildRun viewer = lumo::test::RunLimited({road.string(), path.string(), logs.string()}, {}, dir.path(),
                                                   kHangBound, kAddressSpace);
    const std::string answer = viewer.out.substr(0, viewer.out.find('\n'));
    EXPECT_EQ(answer, c.shown ? "loaded" : "the picture is damaged") << "viewer: " << lumo::test::Told(viewer);
    EXPECT_LT(viewer.peakKb, kPeakKb) << "viewer";

    for (const bool header : {false, true}) {
      std::vector<std::string> args = {decodeHelper.string(), "--format=" + std::to_string(FIF_ICO)};
      if (header) args.push_back("--header");
      const ChildRun helper = lumo::test::RunLimited(args, path, dir.path(), kHangBound, kAddressSpace);
      const char* pass = header ? "helper's header pass" : "helper";
      // Not decodable, by the helper's own answer.
      EXPECT_EQ(helper.code, c.shown ? 0 : 3) << pass << ": " << lumo::test::Told(helper);
      EXPECT_LT(helper.peakKb, kPeakKb) << pass;
    }

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "64", path.string(), preview.string()},
                                                        {}, dir.path(), kHangBound, kAddressSpace);
    if (c.shown) {
      EXPECT_EQ(thumbnailer.code, 0) << "Lumopeek: " << lumo::test::Told(thumbnailer);
    } else {
      EXPECT_EQ(thumbnailer.code, 1) << "Lumopeek: " << lumo::test::Told(thumbnailer);
      EXPECT_NE(thumbnailer.err.find("Lumopeek: refused: not a picture that can be read, or damaged"),
                std::string::npos)
          << thumbnailer.err;
      EXPECT_FALSE(fs::exists(preview));
    }
    EXPECT_LT(thumbnailer.peakKb, kPeakKb) << "Lumopeek";
    std::printf("%s: viewer %lld ms %ld KB, Lumopeek %lld ms %ld KB\n", c.name.c_str(),
                static_cast<long long>(viewer.took.count()), viewer.peakKb,
                static_cast<long long>(thumbnailer.took.count()), thumbnailer.peakKb);
  }
}

}  // namespace
}  // namespace hostile_icons
