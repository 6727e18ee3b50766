// A TIFF of a 1 x 1 page and thousands of directories that name one another
// (tests/support/tiff_directory_bomb.h), small and padded past the slack so
// that every budget walk runs, given to the viewer's load road, to the
// decode helper and to Lumopeek in a child process: each shows the pixel or
// refuses the file, in little memory, and none ends by a signal.

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"
#include "tests/support/tiff_directory_bomb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

// Only a hang reaches it, on any machine; the real figures are far below.
constexpr auto kHangBound = 30s;
constexpr std::uint64_t kBombAddressSpace = std::uint64_t{2} << 30;
// A walk that queued every name took over a gigabyte; a program with Qt
// and its plug-ins takes tens of megabytes before it reads a byte.
constexpr long kBombPeakKb = 200 * 1024;

struct Bomb {
  unsigned entries;
  std::uint64_t paddedTo;  // 0: as written
};

TEST(TiffDirectoryBomb, EveryRoadAnswersWithinItsBounds) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "LUMO_BIN_DIR must name the folder of Lumodecode and Lumopeek";
  const fs::path decodeHelper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(decodeHelper) && fs::exists(peek) && fs::exists(road));

  lumo::test::ScopedTempDir dir;
  // 3 MB as written; 25 MB padded to 70 MB, past the slack every file has.
  for (const Bomb b : {Bomb{64, 0}, Bomb{512, std::uint64_t{70} << 20}}) {
    const fs::path path = dir.path() / ("bomb" + std::to_string(b.entries) + ".tif");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << lumo::test::TiffDirectoryBomb(4096, b.entries);
    if (b.paddedTo != 0) fs::resize_file(path, b.paddedTo);
    const std::string what = std::to_string(b.entries) + " entries, " +
                             std::to_string(fs::file_size(path) >> 20) + " MB";
    const fs::path logs = dir.path() / ("logs" + std::to_string(b.entries));
    fs::create_directories(logs);

    const ChildRun viewer = lumo::test::RunLimited({road.string(), path.string(), logs.string()}, {},
                                                   dir.path(), kHangBound, kBombAddressSpace);
    EXPECT_EQ(viewer.code, 0) << what << ", viewer: " << viewer.out << viewer.err;
    EXPECT_LT(viewer.peakKb, kBombPeakKb) << what << ", viewer";

    const ChildRun helper =
        lumo::test::RunLimited({decodeHelper.string(), "--format=" + std::to_string(FIF_TIFF)}, path,
                               dir.path(), kHangBound, kBombAddressSpace);
    EXPECT_EQ(helper.code, 0) << what << ", helper: " << helper.err;
    EXPECT_LT(helper.peakKb, kBombPeakKb) << what << ", helper";

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer =
        lumo::test::RunLimited({peek.string(), "-s", "64", path.string(), preview.string()}, {}, dir.path(),
                               kHangBound, kBombAddressSpace);
    // A preview, or the refusal's line and exit code: never a signal.
    EXPECT_TRUE(thumbnailer.code == 0 || (thumbnailer.code == 1 &&
                                          thumbnailer.err.find("Lumopeek: refused: ") == 0))
        << what << ", Lumopeek: " << thumbnailer.code << " " << thumbnailer.err;
    EXPECT_EQ(thumbnailer.code == 0, fs::exists(preview)) << what;
    EXPECT_LT(thumbnailer.peakKb, kBombPeakKb) << what << ", Lumopeek";

    std::printf("%s: viewer %lld ms %ld KB, helper %lld ms %ld KB, Lumopeek %lld ms %ld KB\n", what.c_str(),
                static_cast<long long>(viewer.took.count()), viewer.peakKb,
                static_cast<long long>(helper.took.count()), helper.peakKb,
                static_cast<long long>(thumbnailer.took.count()), thumbnailer.peakKb);
  }
}

}  // namespace
