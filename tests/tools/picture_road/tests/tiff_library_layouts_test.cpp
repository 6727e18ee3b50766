// TIFF pages whose layout the decoder library's reader faults on (it sizes
// its rows wrongly and aborts on an assertion, or reads past them): a few
// bits a sample with several samples or with the samples in planes, a
// palette page of several samples, separated inks of float samples. Given
// to the viewer's load road in a child process, each is shown or refused
// with a reason, alone and as a later page of a multi-page file; the
// honest layouts beside them still open.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

constexpr auto kLayoutHangBound = 60s;
constexpr std::uint64_t kLayoutAddressSpace = std::uint64_t{4} << 30;

struct TiffLayoutRow {
  const char* name;
  unsigned bits;     // 0: no BitsPerSample tag
  unsigned samples;
  unsigned photometric;
  unsigned planar;
  unsigned sampleFormat;  // 0: no SampleFormat tag
};

// A little-endian TIFF of `layouts.size()` uncompressed 5 x 3 pages, one
// strip a plane each, the samples a pattern.
std::string LayoutTiff(const std::vector<TiffLayoutRow>& layouts) {
  constexpr std::uint32_t kWidth = 5, kHeight = 3;
  std::string file = "II*";
  file.push_back('\0');
  const auto put16 = [](std::string& to, std::uint32_t v) {
    to.push_back(static_cast<char>(v & 0xFF));
    to.push_back(static_cast<char>(v >> 8 & 0xFF));
  };
  const auto put32 = [&](std::string& to, std::uint32_t v) {
    put16(to, v & 0xFFFF);
    put16(to, v >> 16);
  };
  put32(file, 8);
  for (std::size_t p = 0; p < layouts.size(); ++p) {
    const TiffLayoutRow& l = layouts[p];
    const unsigned bits = l.bits == 0 ? 1 : l.bits;
    const unsigned planes = l.planar == 2 ? l.samples : 1;
    const std::uint32_t rowBytes = (kWidth * bits * (l.planar == 2 ? 1 : l.samples) + 7) / 8;
    const std::uint32_t stripBytes = rowBytes * kHeight;
    struct Entry {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    std::vector<Entry> entries = {{256, 4, 1, kWidth}, {257, 4, 1, kHeight}};
    if (l.bits != 0) entries.push_back({258, 3, 1, l.bits});
    entries.push_back({259, 3, 1, 1});
    entries.push_back({262, 3, 1, l.photometric});
    const std::size_t offsetsAt = entries.size();
    entries.push_back({273, 4, planes, 0});
    entries.push_back({277, 3, 1, l.samples});
    entries.push_back({278, 4, 1, kHeight});
    const std::size_t countsAt = entries.size();
    entries.push_back({279, 4, planes, 0});
    entries.push_back({284, 3, 1, l.planar});
    std::size_t mapAt = 0;
    if (l.photometric == 3) {
      mapAt = entries.size();
      entries.push_back({320, 3, 3u << bits, 0});
    }
    if (l.sampleFormat != 0) entries.push_back({339, 3, 1, l.sampleFormat});
    // After the directory: the colour map, the strip lists, the strips.
    const std::uint32_t dirAt = static_cast<std::uint32_t>(file.size());
    std::uint32_t at = dirAt + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
    std::string after;
    if (mapAt != 0) {
      entries[mapAt].value = at;
      for (std::uint32_t i = 0; i < entries[mapAt].count; ++i) put16(after, (i * 40503u) & 0xFFFF);
      at += static_cast<std::uint32_t>(entries[mapAt].count * 2);
    }
    const std::uint32_t listsAt = at;
    if (planes > 1) at += planes * 8;
    const std::uint32_t stripsAt = at;
    if (planes > 1) {
      entries[offsetsAt].value = listsAt;
      entries[countsAt].value = listsAt + planes * 4;
      for (unsigned i = 0; i < planes; ++i) put32(after, stripsAt + i * stripBytes);
      for (unsigned i = 0; i < planes; ++i) put32(after, stripBytes);
    } else {
      entries[offsetsAt].value = stripsAt;
      entries[countsAt].value = stripBytes;
    }
    for (std::uint32_t i = 0; i < stripBytes * planes; ++i) after.push_back(static_cast<char>(i * 37));
    put16(file, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      put16(file, e.tag);
      put16(file, e.type);
      put32(file, e.count);
      if (e.type == 3 && e.count == 1) {
        put16(file, e.value);
        put16(file, 0);
      } else {
        put32(file, e.value);
      }
    }
    const bool last = p + 1 == layouts.size();
    put32(file, last ? 0 : static_cast<std::uint32_t>(at + stripBytes * planes));
    file += after;
  }
  return file;
}

fs::path LayoutRoad() { return fs::read_symlink("/proc/self/exe").parent_path() / "picture_road"; }

ChildRun LoadLayout(const fs::path& folder, const std::string& name, const std::string& bytes) {
  const fs::path path = folder / (name + ".tif");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const fs::path logs = folder / (name + "-logs");
  fs::create_directories(logs);
  return lumo::test::RunLimited({LayoutRoad().string(), path.string(), logs.string()}, {}, folder, kLayoutHangBound,
                                kLayoutAddressSpace);
}

const std::vector<TiffLayoutRow>& FaultingLayouts() {
  static const std::vector<TiffLayoutRow> layouts = {
      {"1-bit, 16 samples, no bits tag", 0, 16, 1, 1, 0},
      {"1-bit grey in planes", 1, 1, 0, 2, 0},
      {"4-bit grey, 8 samples", 4, 8, 1, 1, 1},
      {"4-bit palette in planes", 4, 1, 3, 2, 0},
      {"8-bit palette of 4 samples", 8, 4, 3, 1, 2},
      {"16-bit float inks", 16, 3, 5, 1, 3},
      {"32-bit float CMYK", 32, 4, 5, 2, 3},
      {"two 8-bit inks in planes", 8, 2, 5, 2, 1},
  };
  return layouts;
}

TEST(TiffLibraryLayouts, FaultingLayoutsAreShownOrRefusedNeverTheEnd) {
  ASSERT_TRUE(fs::exists(LayoutRoad()));
  lumo::test::ScopedTempDir dir;
  const TiffLayoutRow honest{"8-bit grey", 8, 1, 1, 1, 0};
  int n = 0;
  for (const TiffLayoutRow& layout : FaultingLayouts()) {
    SCOPED_TRACE(layout.name);
    const ChildRun alone = LoadLayout(dir.path(), "alone" + std::to_string(n), LayoutTiff({layout}));
    EXPECT_TRUE(alone.code == 0 || alone.code == 1) << lumo::test::Told(alone);
    if (alone.code == 1) {
      EXPECT_FALSE(alone.out.empty()) << "a refusal says why";
    }
    // FreeImage reads every page of a multi-page file for its frames.
    const ChildRun second = LoadLayout(dir.path(), "second" + std::to_string(n), LayoutTiff({honest, layout}));
    EXPECT_EQ(second.code, 0) << lumo::test::Told(second);
    ++n;
  }
}

TEST(TiffLibraryLayouts, HonestLayoutsStillOpen) {
  ASSERT_TRUE(fs::exists(LayoutRoad()));
  lumo::test::ScopedTempDir dir;
  const std::vector<TiffLayoutRow> honest = {
      {"1-bit bilevel", 1, 1, 0, 1, 0},   {"4-bit palette", 4, 1, 3, 1, 0},
      {"8-bit palette", 8, 1, 3, 1, 1},   {"8-bit RGB in planes", 8, 3, 2, 2, 0},
      {"16-bit grey", 16, 1, 1, 1, 1},    {"8-bit CMYK", 8, 4, 5, 1, 0},
      {"16-bit CMYK in planes", 16, 4, 5, 2, 1},
  };
  int n = 0;
  for (const TiffLayoutRow& layout : honest) {
    SCOPED_TRACE(layout.name);
    const ChildRun run = LoadLayout(dir.path(), "honest" + std::to_string(n++), LayoutTiff({layout, layout}));
    EXPECT_EQ(run.code, 0) << lumo::test::Told(run);
  }
}

}  // namespace
