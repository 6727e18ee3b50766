// A TIFF page with a colour profile and an EXIF directory, as GIMP and
// darktable export every TIFF: FreeImage's reader copied the profile from
// memory its read of the EXIF directory had freed, so the picture shown,
// and every file written from it, took heap bytes for the profile's first
// ones. Such a page, alone or the first of several, is shown with its
// profile as libtiff reads it from the file and its EXIF tags, and the
// picture saved as PNG and as TIFF carries that profile as PIL reads it.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <FreeImagePlus.h>

#include "render/output/picture_save.h"
#include "render/views/image_free_view.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// Named apart: the folder's tests are built as one unit.
namespace tiff_profile_read {
namespace {

using namespace LM;
namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
constexpr unsigned kViewerFlags = 6;

// Beside the editors' exports: pages of PIL's with a profile of 300 KB (a
// large one, freed back to the system) and EXIF, alone and three to a file.
constexpr const char* kMakeProfiledPages = R"PY(
import struct, sys, os
from PIL import Image, ImageCms
os.chdir(sys.argv[1])
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()
large = icc + bytes(range(256)) * 1200
large = struct.pack('>I', len(large)) + large[4:]
exif = Image.Exif()
exif[0x010F] = 'Lumo'
exif[0x8769] = {0x9003: '2026:12:16 10:00:00'}
rgb = Image.new('RGB', (6, 4), (30, 140, 220))
rgb.save('large_profile.tif', icc_profile=large, exif=exif.tobytes())
rgb.save('profiled_pages.tif', icc_profile=icc, exif=exif.tobytes(), save_all=True,
         append_images=[rgb.transpose(Image.FLIP_LEFT_RIGHT), rgb.convert('L').convert('RGB')])
)PY";

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Each page's profile as libtiff reads it.
std::vector<std::string> StoredProfiles(const fs::path& path) {
  std::vector<std::string> profiles;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return profiles;
  do {
    std::uint32_t size = 0;
    void* data = nullptr;
    profiles.emplace_back();
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) && data) {
      profiles.back().assign(static_cast<const char*>(data), size);
    }
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return profiles;
}

std::string ShownProfile(IImageViewImpl& view) {
  const std::unique_ptr<fipImage> shown(view.CloneImage());
  if (!shown || !shown->isValid()) return "(no picture)";
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(*shown);
  return profile && profile->data ? std::string(static_cast<const char*>(profile->data), profile->size) : "";
}

TEST(TiffProfileRead, APageWithAProfileAndExifIsShownAndSavedWithItsProfile) {
  if (!fs::exists(kPython)) GTEST_SKIP() << "PIL is missing";
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_TRUE(source);
  lumo::test::ScopedTempDir dir;
  for (const char* editor : {"gimp-2.10-exif-icc.tif", "darktable-4.2-exif-icc.tif"}) {
    fs::copy_file(fs::path(source) / "tests/data/editor_tiffs" / editor, dir.path() / editor);
  }
  std::ofstream(dir.path() / "make.py") << kMakeProfiledPages;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir.path() / "make.py") + " " + Quoted(dir.path())));

  for (const char* file :
       {"gimp-2.10-exif-icc.tif", "darktable-4.2-exif-icc.tif", "large_profile.tif", "profiled_pages.tif"}) {
    SCOPED_TRACE(file);
    const fs::path path = dir.path() / file;
    const std::vector<std::string> stored = StoredProfiles(path);
    ASSERT_FALSE(stored.empty());
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
    ASSERT_FALSE(stored.front().empty());
    EXPECT_TRUE(ShownProfile(view) == stored.front());
    // The EXIF directory FreeImage is not given is read all the same: the
    // picture's information names when it was taken.
    const MetadataMap* metadata = view.GetMetadata();
    ASSERT_TRUE(metadata);
    const auto taken = metadata->find(L"DateTimeOriginal");
    ASSERT_TRUE(taken != metadata->end());
    EXPECT_EQ(taken->second.size(), 19u);
    // Saved as the user saves it, read back by PIL.
    const std::unique_ptr<fipImage> shown(view.CloneImage());
    ASSERT_TRUE(shown && shown->isValid());
    std::ofstream(dir.path() / "profile.icc", std::ios::binary) << stored.front();
    for (const char* type : {".png", ".tif"}) {
      const fs::path saved = dir.path() / (std::string("saved-") + file + type);
      ASSERT_EQ(SavePictureFile(*shown, saved.wstring()), PictureSaveResult::kSaved) << type;
      EXPECT_TRUE(Shell(std::string(kPython) + " -c \"import sys; from PIL import Image; sys.exit(Image.open(" +
                        "sys.argv[1]).info.get('icc_profile') != open(sys.argv[2], 'rb').read())\" " +
                        Quoted(saved) + " " + Quoted(dir.path() / "profile.icc")))
          << type;
    }
  }
}

}  // namespace
}  // namespace tiff_profile_read
