// Every picture a library would decode from a file is judged before the
// decode, whatever holds it: a TIFF's page, sub-picture, EXIF thumbnail page
// and Photoshop thumbnail (classic and BigTIFF, both byte orders), a
// Photoshop document's thumbnails (hidden whatever they hold) and EXIF
// block, a JPEG's EXIF and JFXX thumbnails; and so is what a decoder keeps
// besides the pixels (a JPEG 2000 picture's components, an animated PNG's
// chunks). Each tiny file goes to the viewer's load road, to the decode
// helper (a full and a header pass) and to Lumopeek, each in a child
// process under an address-space limit and a time bound: a picture that
// holds a huge one inside is shown without it, a huge page is refused, and
// none takes much memory, hangs, or ends by a signal.

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nested_pictures.h"
#include "road_child.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace nested_pictures {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;
using lumo::test::TiffInside;

// Only a hang reaches it; the answers take well under a second.
constexpr auto kHangBound = 120s;
// Room for the pictures inside to be decoded when nothing judges them (a
// few hundred megabytes each), so that a missing judgement shows as memory
// taken rather than as an allocation refused.
constexpr std::uint64_t kAddressSpace = std::uint64_t{3} << 30;
// A program with Qt and its plug-ins takes tens of megabytes; the pictures
// inside took hundreds to gigabytes.
constexpr long kPeakKb = 200 * 1024;

// Past the pixel budget: a page this size is refused.
constexpr std::uint32_t kHugeSide = 46000;
// Within the pixel budget, far past a thumbnail's.
constexpr std::uint32_t kLargeSide = 20000;
constexpr std::uint32_t kLargeJpegSide = 12000;

struct Case {
  std::string name;  // also the file's name
  FREE_IMAGE_FORMAT fif;
  std::string bytes;
  bool shown;  // else refused by its page's size
};

std::vector<Case> Cases() {
  using namespace lumo::test;
  const std::string largeJpeg = TinyJpeg(kLargeJpegSide, kLargeJpegSide);
  std::vector<Case> cases;
  for (const bool bigTiff : {false, true}) {
    for (const bool bigEndian : {false, true}) {
      const std::string kind = std::string(bigTiff ? "bigtiff" : "tiff") + (bigEndian ? "-be" : "-le");
      auto tiff = [&](std::uint32_t page, TiffInside inside, std::uint32_t inner) {
        return Tiff(bigEndian, bigTiff, page, inside, inner, largeJpeg);
      };
      cases.push_back({kind + "-page.tif", FIF_TIFF, tiff(kHugeSide, TiffInside::kNothing, 0), false});
      cases.push_back({kind + "-subifd.tif", FIF_TIFF, tiff(16, TiffInside::kSubPicture, kLargeSide), true});
      cases.push_back({kind + "-exif-thumbnail.tif", FIF_TIFF, tiff(16, TiffInside::kThumbnail, kLargeSide), true});
      cases.push_back({kind + "-photoshop-thumbnail.tif", FIF_TIFF, tiff(16, TiffInside::kPhotoshop, 0), true});
    }
  }
  cases.push_back({"psd-page.psd", FIF_PSD, Psd(kHugeSide, kHugeSide, ""), false});
  cases.push_back({"psd-thumbnail.psd", FIF_PSD, Psd(16, 16, PhotoshopThumbnail(1036, largeJpeg)), true});
  cases.push_back({"psd-old-thumbnail.psd", FIF_PSD, Psd(16, 16, PhotoshopThumbnail(1033, largeJpeg)), true});
  // Photoshop thumbnails are hidden whatever they hold: one whose JPEG runs
  // past its block, one behind a size read as negative.
  cases.push_back({"psd-overrunning-thumbnail.psd", FIF_PSD,
                   Psd(16, 16, PhotoshopOverrunningThumbnail(1036, largeJpeg)), true});
  cases.push_back({"psd-thumbnail-after-negative.psd", FIF_PSD,
                   Psd(16, 16, PhotoshopNegativeResource() + PhotoshopThumbnail(1033, largeJpeg)), true});
  cases.push_back({"psd-exif-thumbnail.psd", FIF_PSD,
                   Psd(16, 16, PhotoshopResource(1058, ExifTiffWithThumbnail(largeJpeg))), true});
  cases.push_back({"psd-exif-directory.psd", FIF_PSD, Psd(16, 16, PhotoshopResource(1058, ExifTiffEntryBomb(24))),
                   true});
  cases.push_back({"jpeg-page.jpg", FIF_JPEG, TinyJpeg(kHugeSide, kHugeSide), false});
  cases.push_back({"jpeg-exif-thumbnail.jpg", FIF_JPEG, JpegWithExif(ExifTiffWithThumbnail(largeJpeg)), true});
  cases.push_back({"jpeg-jfxx-thumbnail.jpg", FIF_JPEG, JpegWithJfxx(largeJpeg), true});
  cases.push_back({"jpeg-exif-directory.jpg", FIF_JPEG, JpegWithExif(ExifTiffEntryBomb(60000)), true});
  // Thousands of components, each kept apart at 32 bits a sample by the
  // decoder: refused by the budget from the header, as a huge page is.
  cases.push_back({"j2k-components.j2k", FIF_J2K, J2kCodestream(4000, 4000, 16384), false});
  cases.push_back({"jp2-components.jp2", FIF_JP2, Jp2(4000, 4000, 16384), false});
  // Past 30 MiB an animated PNG goes to our own frame reader, which keeps
  // no record of the chunks no frame uses.
  cases.push_back({"apng-unused-chunks.png", FIF_PNG, ApngWithUnusedChunks((std::size_t{31} << 20) / 12), true});
  return cases;
}

TEST(NestedPictures, EveryRoadJudgesThePicturesInsideAFile) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "LUMO_BIN_DIR must name the folder of Lumodecode and Lumopeek";
  const fs::path decodeHelper = fs::path(bin) / "Lumodecode";
  const fs::path peek = fs::path(bin) / "Lumopeek";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(decodeHelper) && fs::exists(peek) && fs::exists(road));

  lumo::test::ScopedTempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const fs::path logs = dir.path() / ("logs-" + c.name);
    fs::create_directories(logs);

    const ChildRun viewer = lumo::test::RunLimited({road.string(), path.string(), logs.string()}, {}, dir.path(),
                                                   kHangBound, kAddressSpace);
    const std::string answer = viewer.out.substr(0, viewer.out.find('\n'));
    EXPECT_EQ(answer, c.shown ? "loaded" : "over the pixel budget") << "viewer: " << lumo::test::Told(viewer);
    EXPECT_LT(viewer.peakKb, kPeakKb) << "viewer";

    for (const bool header : {false, true}) {
      std::vector<std::string> args = {decodeHelper.string(), "--format=" + std::to_string(c.fif)};
      if (header) args.push_back("--header");
      const ChildRun helper = lumo::test::RunLimited(args, path, dir.path(), kHangBound, kAddressSpace);
      const char* pass = header ? "helper's header pass" : "helper";
      // A page past the budget is refused, or fails its allocation, by the
      // helper's own answer: never by a signal.
      if (c.shown) {
        EXPECT_EQ(helper.code, 0) << pass << ": " << lumo::test::Told(helper);
      } else {
        EXPECT_GE(helper.code, 0) << pass << ": " << lumo::test::Told(helper);
      }
      EXPECT_FALSE(helper.killedAtBound) << pass;
      EXPECT_LT(helper.peakKb, kPeakKb) << pass;
    }

    const fs::path preview = dir.path() / "preview.png";
    fs::remove(preview);
    const ChildRun thumbnailer = lumo::test::RunLimited({peek.string(), "-s", "64", path.string(), preview.string()},
                                                        {}, dir.path(), kHangBound, kAddressSpace);
    // A preview, or the refusal's line: never a signal.
    EXPECT_TRUE(thumbnailer.code == 0 ||
                (thumbnailer.code == 1 && thumbnailer.err.find("Lumopeek: refused: ") != std::string::npos))
        << "Lumopeek: " << lumo::test::Told(thumbnailer);
    if (!c.shown) {
      EXPECT_EQ(thumbnailer.code, 1) << "Lumopeek: " << lumo::test::Told(thumbnailer);
    }
    EXPECT_LT(thumbnailer.peakKb, kPeakKb) << "Lumopeek";
    std::printf("%s: viewer %lld ms %ld KB, Lumopeek %lld ms %ld KB\n", c.name.c_str(),
                static_cast<long long>(viewer.took.count()), viewer.peakKb,
                static_cast<long long>(thumbnailer.took.count()), thumbnailer.peakKb);
  }
}

}  // namespace
}  // namespace nested_pictures
