// TIFFs as GIMP 2.10 and darktable 4.2 export them (committed with the
// script that made them, tests/data/editor_tiffs), and one of PIL's with a
// 300 KB colour profile beside its EXIF directory: every page of theirs
// holds both, and FreeImage's reader copied the profile from memory its
// read of the EXIF directory had freed. The decode helper ended by SIGSEGV
// on the large one. The viewer's road, the decode helper and Lumopeek each
// show every one at its size.

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// Named apart: the folder's tests are built as one unit.
namespace editor_tiffs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

constexpr char kPython[] = "/usr/bin/python3";
constexpr std::uint64_t kAddressSpace = std::uint64_t{4} << 30;

constexpr const char* kMakeLargeProfile = R"PY(
import struct, sys
from PIL import Image, ImageCms
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()
large = icc + bytes(range(256)) * 1200
large = struct.pack('>I', len(large)) + large[4:]
exif = Image.Exif()
exif[0x010F] = 'Lumo'
exif[0x8769] = {0x9003: '2026:12:16 10:00:00'}
Image.new('RGB', (16, 16), (30, 140, 220)).save(sys.argv[1], icc_profile=large, exif=exif.tobytes())
)PY";

TEST(EditorTiffs, EveryRoadShowsAPageWithAProfileAndExif) {
  if (!fs::exists(kPython) || std::system((std::string(kPython) + " -c 'import PIL.ImageCms' 2>/dev/null").c_str()) != 0) {
    lumo::test::FailInCi("PIL for /usr/bin/python3 is missing");
    GTEST_SKIP() << "PIL for /usr/bin/python3 is missing";
  }
  const char* bin = std::getenv("LUMO_BIN_DIR");
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_TRUE(bin && source);
  const fs::path helper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(helper) && fs::exists(peek) && fs::exists(road));

  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path();
  for (const char* editor : {"gimp-2.10-exif-icc.tif", "darktable-4.2-exif-icc.tif"}) {
    fs::copy_file(fs::path(source) / "tests/data/editor_tiffs" / editor, folder / editor);
  }
  std::ofstream(folder / "make.py") << kMakeLargeProfile;
  ASSERT_EQ(std::system((std::string(kPython) + " '" + (folder / "make.py").string() + "' '" +
                         (folder / "large_profile.tif").string() + "'")
                            .c_str()),
            0);
  for (const char* name : {"gimp-2.10-exif-icc.tif", "darktable-4.2-exif-icc.tif", "large_profile.tif"}) {
    SCOPED_TRACE(name);
    const fs::path file = folder / name;
    const fs::path logs = folder / (std::string("logs-") + name);
    fs::create_directories(logs);
    const fs::path shown = folder / "shown.png";
    fs::remove(shown);
    const ChildRun viewer = lumo::test::RunLimited({road.string(), file.string(), logs.string(), shown.string()}, {},
                                                   folder, 60s, kAddressSpace);
    EXPECT_EQ(viewer.code, 0) << "viewer: " << lumo::test::Told(viewer);
    EXPECT_EQ(QImage(QString::fromStdString(shown.string())).size(), QSize(16, 16)) << "viewer";

    const ChildRun decoded = lumo::test::RunLimited({helper.string(), "--format=" + std::to_string(FIF_TIFF)}, file,
                                                    folder, 60s, kAddressSpace);
    EXPECT_EQ(decoded.code, 0) << "helper: " << lumo::test::Told(decoded);
    EXPECT_EQ(lumo::test::HelperPicture(decoded.out).size(), QSize(16, 16)) << "helper";

    const fs::path preview = folder / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer =
        lumo::test::RunLimited({peek.string(), "-s", "64", file.string(), preview.string()}, {}, folder, 60s, kAddressSpace);
    EXPECT_EQ(thumbnailer.code, 0) << "Lumopeek: " << lumo::test::Told(thumbnailer);
    EXPECT_EQ(QImage(QString::fromStdString(preview.string())).size(), QSize(16, 16)) << "Lumopeek";
  }
}

}  // namespace
}  // namespace editor_tiffs
