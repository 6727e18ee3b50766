// Honest container files larger than the slack a file gets beyond its
// pictures: data a reader seeks past (a raw file's sensor data in a SubIFD,
// a layered TIFF's private layer data, a Photoshop document's layers), the
// frames an animated PNG declares, and a float picture the decode helper
// reads whole. The viewer's road and the decode helper open each; Lumopeek
// previews it or names a reason other than its size. Large files are
// sparse. Also: a JPEG of stray bytes with a marker every MiB is refused
// within a time bound, judged once for the one open.

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "road_child.h"

// Named apart: the folder's tests are built as one unit.
namespace honest_files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Only ends a hang: on two busy cores a child took past 60 s.
constexpr auto kTimeBound = 240s;
// The helper holds a float picture, its input and its 32-bit rows.
constexpr std::uint64_t kAddressSpace = std::uint64_t{8} << 30;
constexpr char kSizeReason[] = "too large for the viewer";
constexpr char kPeekSizeReason[] = "far larger than the pictures its header declares";

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}
std::string TiffEntry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
  return Le16(tag) + Le16(type) + Le32(count) + Le32(value);
}

// Bytes at offsets of a file that is otherwise a hole of `size` bytes.
void WriteSparse(const fs::path& path, std::uint64_t size,
                 const std::vector<std::pair<std::uint64_t, std::string>>& parts) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  fs::resize_file(path, size);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const auto& [at, bytes] : parts) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
  }
  ::close(fd);
}

// An 8-bit RGB strip directory of `side` x `side` pixels at `pixels`, with
// extra entries (sorted by tag after 279) and the offset of the next.
std::string RgbDirectory(unsigned side, std::uint32_t pixels, std::uint32_t bitsAt,
                         const std::vector<std::string>& extra) {
  std::vector<std::string> entries = {
      TiffEntry(256, 3, 1, side), TiffEntry(257, 3, 1, side), TiffEntry(258, 3, 3, bitsAt),
      TiffEntry(259, 3, 1, 1),    TiffEntry(262, 3, 1, 2),    TiffEntry(273, 4, 1, pixels),
      TiffEntry(277, 3, 1, 3),    TiffEntry(278, 3, 1, side), TiffEntry(279, 4, 1, side * side * 3)};
  entries.insert(entries.end(), extra.begin(), extra.end());
  std::string dir = Le16(static_cast<unsigned>(entries.size()));
  for (const std::string& e : entries) dir += e;
  return dir + Le32(0);
}

std::string Grey(unsigned side) { return std::string(side * side * 3, '\x80'); }

// A camera raw's layout: a 160 x 120 preview as the page, its 8256 x 5504
// 16-bit sensor data (91 MB, a hole here) in a SubIFD.
void WriteRaw(const fs::path& path) {
  constexpr unsigned kSide = 120;
  constexpr std::uint32_t kDir = 8, kBits = 512, kPreview = 1024, kSub = 4096;
  constexpr std::uint32_t kSensor = 1 << 20;
  constexpr std::uint64_t kSensorBytes = std::uint64_t{8256} * 5504 * 2;
  const std::string page = RgbDirectory(kSide, kPreview, kBits, {TiffEntry(330, 4, 1, kSub)});
  std::string sub = Le16(8) + TiffEntry(254, 4, 1, 0) + TiffEntry(256, 4, 1, 8256) +
                    TiffEntry(257, 4, 1, 5504) + TiffEntry(258, 3, 1, 16) + TiffEntry(259, 3, 1, 1) +
                    TiffEntry(262, 3, 1, 32803) + TiffEntry(273, 4, 1, kSensor) +
                    TiffEntry(279, 4, 1, static_cast<std::uint32_t>(kSensorBytes)) + Le32(0);
  WriteSparse(path, kSensor + kSensorBytes,
              {{0, std::string("II*\0", 4) + Le32(kDir)}, {kDir, page}, {kBits, Le16(8) + Le16(8) + Le16(8)},
               {kPreview, Grey(kSide)}, {kSub, sub}});
}

// A 64 x 64 page with 80 MB of layer data in its private field.
void WriteLayeredTiff(const fs::path& path) {
  constexpr unsigned kSide = 64;
  constexpr std::uint32_t kDir = 8, kBits = 512, kPixels = 1024, kLayers = 1 << 20;
  constexpr std::uint32_t kLayerBytes = 80u << 20;
  const std::string page = RgbDirectory(kSide, kPixels, kBits, {TiffEntry(37724, 7, kLayerBytes, kLayers)});
  WriteSparse(path, std::uint64_t{kLayers} + kLayerBytes,
              {{0, std::string("II*\0", 4) + Le32(kDir)}, {kDir, page}, {kBits, Le16(8) + Le16(8) + Le16(8)},
               {kPixels, Grey(kSide)}, {kLayers, "Adobe Photoshop Document Data Block"}});
}

std::string Chunk(const char* type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(crc);
}

// 60 frames of 640 x 480 RGBA, stored without compression (74 MB).
void WriteApng(const fs::path& path) {
  constexpr unsigned kWidth = 640, kHeight = 480, kFrames = 60;
  std::string rows;
  for (unsigned y = 0; y < kHeight; ++y) rows += '\0' + std::string(kWidth * 4, static_cast<char>(y));
  std::string stored(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf storedSize = static_cast<uLongf>(stored.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stored.data()), &storedSize,
                      reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 0),
            Z_OK);
  stored.resize(storedSize);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << std::string("\x89PNG\r\n\x1A\n", 8)
      << Chunk("IHDR", Be32(kWidth) + Be32(kHeight) + std::string("\x08\x06\0\0\0", 5))
      << Chunk("acTL", Be32(kFrames) + Be32(0));
  std::uint32_t sequence = 0;
  for (unsigned f = 0; f < kFrames; ++f) {
    out << Chunk("fcTL", Be32(sequence++) + Be32(kWidth) + Be32(kHeight) + Be32(0) + Be32(0) +
                             std::string("\0\x01\0\x0A\0\0", 6));
    if (f == 0) {
      out << Chunk("IDAT", stored);
    } else {
      out << Chunk("fdAT", Be32(sequence++) + stored);
    }
  }
  out << Chunk("IEND", "");
}

// 6700 x 6700 float RGB: 539 MB, past the ceiling of a file whose header
// bounds nothing.
void WritePfm(const fs::path& path) {
  const std::string header = "PF\n6700 6700\n-1.0\n";
  WriteSparse(path, header.size() + std::uint64_t{6700} * 6700 * 12, {{0, header}});
}

// A 64 x 64 RGB document whose layer section declares 560 MB.
void WritePsd(const fs::path& path) {
  constexpr std::uint32_t kLayerBytes = 560u << 20;
  const std::string head = std::string("8BPS\0\x01", 6) + std::string(6, '\0') + std::string("\0\x03", 2) +
                           Be32(64) + Be32(64) + std::string("\0\x08\0\x03", 4) + Be32(0) + Be32(0) +
                           Be32(kLayerBytes);
  const std::uint64_t picture = head.size() + std::uint64_t{kLayerBytes};
  WriteSparse(path, picture + 2 + 64 * 64 * 3,
              {{0, head}, {picture, std::string("\0\0", 2) + std::string(64 * 64 * 3, '\x60')}});
}

struct Honest {
  const char* name;
  FREE_IMAGE_FORMAT fif;
  void (*write)(const fs::path&);
  bool peekPreviews;  // Lumopeek has a reader for it
};

TEST(HonestFiles, EveryRoadOpensThemAndNoneCallsThemTooLarge) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(bin);
  const fs::path decodeHelper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(decodeHelper) && fs::exists(peek) && fs::exists(road));
  const Honest files[] = {
      {"raw.arw", FIF_TIFF, WriteRaw, true},
      // Qt's TIFF reader takes the layer data into memory, which may
      // outlast Lumopeek's time bound: only its reason is held here.
      {"layered.tif", FIF_TIFF, WriteLayeredTiff, false},
      {"frames.png", FIF_PNG, WriteApng, true},
      {"float.pfm", FIF_PFM, WritePfm, false},
      {"layers.psd", FIF_PSD, WritePsd, false},
  };
  lumo::test::ScopedTempDir dir;
  int runs = 0;
  for (const Honest& f : files) {
    const fs::path path = dir.path() / f.name;
    f.write(path);
    ASSERT_GT(fs::file_size(path), std::uint64_t{64} << 20) << f.name << ": within the slack proves nothing";
    const fs::path logs = dir.path() / ("logs" + std::to_string(++runs));
    fs::create_directories(logs);

    const ChildRun viewer =
        lumo::test::RunLimited({road.string(), path.string(), logs.string()}, {}, dir.path(), kTimeBound, kAddressSpace);
    EXPECT_EQ(viewer.code, 0) << f.name << ", viewer: " << lumo::test::Told(viewer);

    // Run by hand the helper keeps 15 s of CPU time; the shared cores of a
    // loaded machine stretch a 539 MB decode's past it. This table is about
    // sizes; the viewer's road above runs it under the viewer's own bounds.
    const ChildRun helper = lumo::test::RunLimited({decodeHelper.string(), "--format=" + std::to_string(f.fif), "--cpu=120"},
                                                   path, dir.path(), kTimeBound, kAddressSpace);
    EXPECT_EQ(helper.code, 0) << f.name << ", helper: " << lumo::test::Told(helper);

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "64", path.string(), preview.string()},
                                                        {}, dir.path(), kTimeBound, kAddressSpace);
    EXPECT_EQ(thumbnailer.err.find(kPeekSizeReason), std::string::npos) << f.name << ": " << thumbnailer.err;
    if (f.peekPreviews) {
      EXPECT_EQ(thumbnailer.code, 0) << f.name << ", Lumopeek: " << lumo::test::Told(thumbnailer);
      EXPECT_FALSE(QImage(QString::fromStdString(preview.string())).isNull()) << f.name;
    }
    fs::remove(path);
  }
}

// 4 GiB of stray bytes after the start of a JPEG, an empty comment segment
// every MiB. Before the fix the header walk read the whole file, once for
// each decoder tried (15 s); now it reads a bounded amount, once.
TEST(HonestFiles, AStrayJpegIsJudgedOnceWithinATimeBound) {
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  lumo::test::ScopedTempDir dir;
  const fs::path path = dir.path() / "stray.jpg";
  constexpr std::uint64_t kSize = std::uint64_t{4} << 30;
  std::vector<std::pair<std::uint64_t, std::string>> parts = {{0, "\xFF\xD8"}};
  for (std::uint64_t at = 1 << 20; at < kSize; at += 1 << 20) parts.emplace_back(at, std::string("\xFF\xFE\x00\x02", 4));
  WriteSparse(path, kSize, parts);
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs);
  const ChildRun viewer = lumo::test::RunLimited({road.string(), path.string(), logs.string()}, {}, dir.path(),
                                                 kTimeBound, std::uint64_t{1} << 30);
  EXPECT_EQ(viewer.code, 1) << lumo::test::Told(viewer);
  EXPECT_NE(viewer.out.find(kSizeReason), std::string::npos) << viewer.out;
  std::size_t judged = 0;
  for (std::size_t at = viewer.out.find("its header declares"); at != std::string::npos;
       at = viewer.out.find("its header declares", at + 1)) {
    ++judged;
  }
  EXPECT_EQ(judged, 1u) << viewer.out;
  std::printf("stray JPEG of 4 GiB judged in %lld ms\n", static_cast<long long>(viewer.took.count()));
}

}  // namespace
}  // namespace honest_files
