// Small hostile files whose decoders, given them, took seconds or
// gigabytes, or wrote outside their buffers: a PNG chunk claiming two
// gigabytes, an OpenEXR file cut inside its header or of thousands of
// parts, a Photoshop document whose run-length rows do not match its
// header. Each road (the viewer's load, the decode helper, Lumopeek) refuses
// each with its reason, within a small part of its processor time (our own
// checks read a few kilobytes) and without ending by a signal. Honest files
// of the same formats, built alike, still open.

#include <FreeImage.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/decode/decoded_pixels_format.h"
#include "road_child.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace hostile_bounds {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Only ends a hang; the decoders took 20 to 55 s before their checks.
constexpr auto kHangBound = 120s;
constexpr std::uint64_t kAddressSpace = std::uint64_t{8} << 30;
// Processor time of a refusal by our own checks, Qt's start included; a
// decoder left to these files spent its whole CPU limit.
constexpr auto kRefusalCpu = 3s;

std::string Be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le32(std::uint32_t v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
std::string Le64(std::uint64_t v) { return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32)); }

std::string PngChunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(crc);
}

// A 1 x 1 grey PNG; `beforeData` goes between IHDR and IDAT as it is.
std::string GreyPng(const std::string& beforeData) {
  const unsigned char row[2] = {0, 0x80};
  unsigned char packed[64];
  uLongf packedSize = sizeof packed;
  compress(packed, &packedSize, row, sizeof row);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\0\0\0\0", 5)) +
         beforeData + PngChunk("IDAT", std::string(reinterpret_cast<char*>(packed), packedSize)) +
         PngChunk("IEND", "");
}

// A text chunk whose length says 0x7fffffff, in a file of 220 bytes.
std::string PngOfHugeTextChunk() {
  std::string bytes = GreyPng(Be32(0x7FFFFFFF) + "tEXtComment" + std::string(1, '\0') + "hello");
  bytes.resize(220, '\0');
  return bytes;
}

// OpenEXR: one 1 x 1 HALF channel "R", uncompressed, in `parts` parts (one
// part: the single-part form).
std::string ExrAttribute(const std::string& name, const std::string& type, const std::string& value) {
  return name + '\0' + type + '\0' + Le32(static_cast<std::uint32_t>(value.size())) + value;
}
std::string Exr(unsigned parts) {
  const bool multi = parts > 1;
  const std::string box = Le32(0) + Le32(0) + Le32(0) + Le32(0);
  const std::string one = Le32(0x3F800000);
  std::string headers;
  for (unsigned p = 0; p < parts; ++p) {
    headers += ExrAttribute("channels", "chlist", std::string("R\0", 2) + Le32(1) + std::string(4, '\0') + Le32(1) + Le32(1) + '\0');
    if (multi) headers += ExrAttribute("chunkCount", "int", Le32(1));
    headers += ExrAttribute("compression", "compression", std::string(1, '\0'));
    headers += ExrAttribute("dataWindow", "box2i", box);
    headers += ExrAttribute("displayWindow", "box2i", box);
    headers += ExrAttribute("lineOrder", "lineOrder", std::string(1, '\0'));
    if (multi) headers += ExrAttribute("name", "string", "part" + std::to_string(p));
    headers += ExrAttribute("pixelAspectRatio", "float", one);
    headers += ExrAttribute("screenWindowCenter", "v2f", Le32(0) + Le32(0));
    headers += ExrAttribute("screenWindowWidth", "float", one);
    if (multi) headers += ExrAttribute("type", "string", "scanlineimage");
    headers += '\0';
  }
  if (multi) headers += '\0';
  std::string bytes = std::string("\x76\x2f\x31\x01", 4) + Le32(multi ? 0x1002 : 2) + headers;
  const std::uint64_t tables = bytes.size() + std::uint64_t{8} * parts;
  // A chunk: its part (multi-part only), its line, its size, one half.
  const std::uint64_t chunk = (multi ? 4 : 0) + 4 + 4 + 2;
  for (unsigned p = 0; p < parts; ++p) bytes += Le64(tables + p * chunk);
  for (unsigned p = 0; p < parts; ++p) {
    if (multi) bytes += Le32(p);
    bytes += Le32(0) + Le32(2) + std::string("\x00\x3C", 2);  // 1.0
  }
  return bytes;
}

// A colour PNG of `width` x `height` in stored (uncompressed) deflate
// blocks, a gradient: reading it is a matter of moving its bytes.
std::string StoredPng(unsigned width, unsigned height) {
  const std::size_t rowBytes = std::size_t{width} * 3 + 1;
  std::string raw(rowBytes * height, '\0');
  for (unsigned y = 0; y < height; ++y) {
    for (std::size_t x = 1; x < rowBytes; ++x) raw[y * rowBytes + x] = static_cast<char>((x * 7 + y * 13) & 0xFF);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 0);
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         PngChunk("IHDR", Be32(width) + Be32(height) + std::string("\x08\x02\0\0\0", 5)) + PngChunk("IDAT", packed) +
         PngChunk("IEND", "");
}

// A PFM of `side` x `side` colour floats.
std::string Pfm(unsigned side) {
  std::string bytes = "PF\n" + std::to_string(side) + " " + std::to_string(side) + "\n-1.0\n";
  const float shades[3] = {0.25f, 0.5f, 0.75f};
  std::string row(std::size_t{side} * 12, '\0');
  for (unsigned x = 0; x < side; ++x) std::memcpy(row.data() + x * 12, shades, 12);
  for (unsigned y = 0; y < side; ++y) bytes += row;
  return bytes;
}

// A 4 x 4 RGB Photoshop document of 8 bits a sample whose merged picture
// is run-length coded: `counts` one a row of every channel, then `rows`.
std::string Psd(const std::vector<unsigned>& counts, const std::string& rows, unsigned side = 4) {
  std::string bytes = std::string("8BPS") + Be16(1) + std::string(6, '\0') + Be16(3) + Be32(side) + Be32(side) +
                      Be16(8) + Be16(3) + Be32(0) + Be32(0) + Be32(0) + Be16(1);
  for (const unsigned c : counts) bytes += Be16(c);
  return bytes + rows;
}
// Each row a repeat of 4 bytes (two bytes coded), a shade a row.
std::string PsdRows() {
  std::string rows;
  for (int r = 0; r < 12; ++r) rows += std::string("\xFD", 1) + static_cast<char>(0x40 + r * 10);
  return rows;
}
std::string HonestPsd() { return Psd(std::vector<unsigned>(12, 2), PsdRows()); }

struct Hostile {
  const char* name;
  const char* suffix;
  FREE_IMAGE_FORMAT fif;
  std::string bytes;
};

std::vector<Hostile> HostileFiles() {
  std::vector<Hostile> files;
  files.push_back({"PNG text chunk of 0x7fffffff bytes", "png", FIF_PNG, PngOfHugeTextChunk()});
  const std::string exr = Exr(1);
  files.push_back({"OpenEXR cut to 9 bytes", "exr", FIF_EXR, exr.substr(0, 9)});
  files.push_back({"OpenEXR cut inside its header", "exr", FIF_EXR, exr.substr(0, exr.size() / 2)});
  files.push_back({"OpenEXR cut inside its offsets", "exr", FIF_EXR, exr.substr(0, exr.size() - 14)});
  files.push_back({"OpenEXR of 10,000 parts", "exr", FIF_EXR, Exr(10000)});
  const std::string rows = PsdRows();
  const std::vector<unsigned> twos(12, 2);
  std::vector<unsigned> pastEnd = twos;
  pastEnd[5] = 0xFFFF;
  files.push_back({"PSD row count past the file", "psd", FIF_PSD, Psd(pastEnd, rows)});
  // A repeat of 128 bytes in a row of 4.
  std::string longRun = rows;
  longRun[0] = '\x81';
  files.push_back({"PSD run past its row", "psd", FIF_PSD, Psd(twos, longRun)});
  // A literal of 128 bytes claimed by a row of 2.
  std::string longLiteral = rows;
  longLiteral[0] = '\x7F';
  files.push_back({"PSD literal past its count", "psd", FIF_PSD, Psd(twos, longLiteral)});
  std::string shortRow = rows;
  shortRow[2] = '\xFF';  // a repeat of 2
  files.push_back({"PSD row short of its width", "psd", FIF_PSD, Psd(twos, shortRow)});
  files.push_back({"PSD rows cut from the file", "psd", FIF_PSD, Psd(twos, rows.substr(0, 7))});
  files.push_back({"PSD table cut from the file", "psd", FIF_PSD, Psd(twos, "").substr(0, 40)});
  std::vector<unsigned> zero = twos;
  zero[0] = 0;
  files.push_back({"PSD row of no bytes", "psd", FIF_PSD, Psd(zero, rows.substr(2))});
  // Ten thousand rows declared and counted, a tenth of them coded.
  files.push_back({"PSD of rows the file lacks", "psd", FIF_PSD,
                   Psd(std::vector<unsigned>(30000, 2), rows, 10000)});
  return files;
}

struct Roads {
  fs::path decodeHelper, peek, road;
};

Roads FindRoads() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  if (!bin) return {};
  return {fs::path(bin) / "Lumodecode", fs::path(bin) / "Lumopeek",
          fs::read_symlink("/proc/self/exe").parent_path() / "picture_road"};
}

TEST(HostileBounds, EveryRoadRefusesWithItsReasonWithinItsTime) {
  const Roads roads = FindRoads();
  ASSERT_TRUE(fs::exists(roads.decodeHelper) && fs::exists(roads.peek) && fs::exists(roads.road))
      << "LUMO_BIN_DIR must name the folder of Lumodecode and Lumopeek";
  lumo::test::ScopedTempDir dir;
  int n = 0;
  for (const Hostile& h : HostileFiles()) {
    SCOPED_TRACE(h.name);
    const fs::path path = dir.path() / ("hostile" + std::to_string(n++) + "." + h.suffix);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << h.bytes;
    const fs::path logs = dir.path() / ("logs" + std::to_string(n));
    fs::create_directories(logs);

    const ChildRun viewer = lumo::test::RunLimited({roads.road.string(), path.string(), logs.string()}, {},
                                                   dir.path(), kHangBound, kAddressSpace);
    EXPECT_EQ(viewer.code, 1) << lumo::test::Told(viewer);
    EXPECT_EQ(viewer.out.rfind("the picture is damaged", 0), 0u) << lumo::test::Told(viewer);
    EXPECT_LT(viewer.cpu, kRefusalCpu) << lumo::test::Told(viewer);

    const ChildRun helper =
        lumo::test::RunLimited({roads.decodeHelper.string(), "--format=" + std::to_string(h.fif)}, path,
                               dir.path(), kHangBound, kAddressSpace);
    EXPECT_EQ(helper.code, LM::kDecodeHelperNotDecodable) << lumo::test::Told(helper);
    EXPECT_LT(helper.cpu, kRefusalCpu) << lumo::test::Told(helper);

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun peek = lumo::test::RunLimited({roads.peek.string(), "-s", "64", path.string(), preview.string()},
                                                 {}, dir.path(), kHangBound, kAddressSpace);
    EXPECT_EQ(peek.code, 1) << lumo::test::Told(peek);
    EXPECT_EQ(peek.err.rfind("Lumopeek: refused: ", 0), 0u) << lumo::test::Told(peek);
    EXPECT_FALSE(fs::exists(preview));
    EXPECT_LT(peek.cpu, kRefusalCpu) << lumo::test::Told(peek);
    std::printf("%s: viewer %lld ms CPU, helper %lld ms, Lumopeek %lld ms\n", h.name,
                static_cast<long long>(viewer.cpu.count()), static_cast<long long>(helper.cpu.count()),
                static_cast<long long>(peek.cpu.count()));
  }
}

// The same builders make honest files the checks let through: a PNG with a
// text chunk, single- and multi-part OpenEXR, a run-length Photoshop
// document.
TEST(HostileBounds, HonestFilesBuiltAlikeStillOpen) {
  const Roads roads = FindRoads();
  ASSERT_TRUE(fs::exists(roads.decodeHelper) && fs::exists(roads.road));
  lumo::test::ScopedTempDir dir;
  const std::vector<Hostile> honest = {
      {"PNG with a text chunk", "png", FIF_PNG, GreyPng(PngChunk("tEXt", std::string("Comment\0hi", 10)))},
      {"single-part OpenEXR", "exr", FIF_EXR, Exr(1)},
      {"OpenEXR of three parts", "exr", FIF_EXR, Exr(3)},
      {"run-length PSD", "psd", FIF_PSD, HonestPsd()},
  };
  int n = 0;
  for (const Hostile& h : honest) {
    SCOPED_TRACE(h.name);
    const fs::path path = dir.path() / ("honest" + std::to_string(n++) + "." + h.suffix);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << h.bytes;
    const fs::path logs = dir.path() / ("logs" + std::to_string(n));
    fs::create_directories(logs);
    const ChildRun viewer = lumo::test::RunLimited({roads.road.string(), path.string(), logs.string()}, {},
                                                   dir.path(), kHangBound, kAddressSpace);
    EXPECT_EQ(viewer.code, 0) << lumo::test::Told(viewer);
    const ChildRun helper =
        lumo::test::RunLimited({roads.decodeHelper.string(), "--format=" + std::to_string(h.fif)}, path,
                               dir.path(), kHangBound, kAddressSpace);
    EXPECT_EQ(helper.code, 0) << lumo::test::Told(helper);
  }
}

// Three loops that keep one core busy for as long as they live: a program
// pinned to it is given a quarter of it, as on a machine four times
// oversubscribed.
class BusyCore {
 public:
  explicit BusyCore(int core) {
    for (int i = 0; i < 3; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) loops_.push_back(pid);
    }
  }
  ~BusyCore() {
    for (const pid_t pid : loops_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  BusyCore(const BusyCore&) = delete;
  BusyCore& operator=(const BusyCore&) = delete;

 private:
  std::vector<pid_t> loops_;
};

// The last core this test may run on.
int LastCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  int last = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &allowed)) last = c;
  }
  return last;
}

// A bound meant for a hostile file never refuses an honest one because the
// machine is busy: pinned to one core beside three busy loops, a large PNG
// still gets its preview and a large PFM is still shown, as at rest, and a
// cut OpenEXR file is still refused as damaged.
TEST(HostileBounds, ABusyCoreChangesNoAnswer) {
  const Roads roads = FindRoads();
  ASSERT_TRUE(fs::exists(roads.decodeHelper) && fs::exists(roads.peek) && fs::exists(roads.road));
  const fs::path taskset = "/usr/bin/taskset";
  if (!fs::exists(taskset)) GTEST_SKIP() << "no taskset";
  lumo::test::ScopedTempDir dir;
  const fs::path png = dir.path() / "large.png", pfm = dir.path() / "large.pfm", exr = dir.path() / "cut.exr";
  // 48 million pixels, 144 MB; 2400 x 2400 floats, 69 MB.
  std::ofstream(png, std::ios::binary | std::ios::trunc) << StoredPng(8000, 6000);
  std::ofstream(pfm, std::ios::binary | std::ios::trunc) << Pfm(2400);
  std::ofstream(exr, std::ios::binary | std::ios::trunc) << Exr(1).substr(0, 9);
  const fs::path logs = dir.path() / "logs";
  fs::create_directories(logs);
  const std::string core = std::to_string(LastCore());
  auto pinned = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {taskset.string(), "-c", core});
    return lumo::test::RunLimited(args, {}, dir.path(), kHangBound, kAddressSpace);
  };

  const BusyCore busy(LastCore());
  const fs::path preview = dir.path() / "preview.png";
  const ChildRun peek = pinned({roads.peek.string(), "-s", "256", png.string(), preview.string()});
  EXPECT_EQ(peek.code, 0) << lumo::test::Told(peek);
  EXPECT_TRUE(fs::exists(preview));

  const ChildRun shown = pinned({roads.road.string(), pfm.string(), logs.string()});
  EXPECT_EQ(shown.code, 0) << lumo::test::Told(shown);

  const ChildRun refused = pinned({roads.road.string(), exr.string(), logs.string()});
  EXPECT_EQ(refused.code, 1) << lumo::test::Told(refused);
  EXPECT_EQ(refused.out.rfind("the picture is damaged", 0), 0u) << lumo::test::Told(refused);
  std::printf("pinned beside three busy loops: Lumopeek %lld ms, PFM shown in %lld ms, cut EXR refused in %lld ms\n",
              static_cast<long long>(peek.took.count()), static_cast<long long>(shown.took.count()),
              static_cast<long long>(refused.took.count()));
}

}  // namespace
}  // namespace hostile_bounds
