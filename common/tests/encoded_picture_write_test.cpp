// Writing a picture over a user's file: the type by the name, the file
// whole or not at all, and which of encoding or writing failed.
#include "common/encoded_picture_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "common/free_image_handles.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The type comes from the extension alone, whatever the folders before it and whatever its case,
// so "part.JPG" gives FIF_JPEG. An unknown extension, no extension, or a type that can be read but
// is not offered for writing all give FIF_UNKNOWN.
TEST(EncodedPictureWrite, TheNameSaysTheWritableType) {
  EXPECT_EQ(WritableFormatOfName("/a/b/part.png"), FIF_PNG);
  EXPECT_EQ(WritableFormatOfName("part.JPG"), FIF_JPEG);
  EXPECT_EQ(WritableFormatOfName("part.xyz"), FIF_UNKNOWN);
  EXPECT_EQ(WritableFormatOfName("no extension"), FIF_UNKNOWN);
  EXPECT_EQ(WritableFormatOfName("photo.pcd"), FIF_UNKNOWN) << "read, never written";
}

// Three outcomes are kept apart. kWritten means the file is complete. kEncodeFailed means nothing
// was encoded, as with a null picture or one the format refuses. kWriteFailed means encoding
// succeeded but the file could not be placed.
TEST(EncodedPictureWrite, WritesWholeOrLeavesTheTargetAsItWas) {
  lumo::test::ScopedTempDir dir;
  const FreeImageBitmap picture(FreeImage_Allocate(6, 4, 24));
  ASSERT_TRUE(picture);

  const fs::path written = dir.path() / "new.png";
  EXPECT_EQ(WriteEncodedPicture(picture.get(), FIF_PNG, written.string()),
            EncodedPictureWrite::kWritten);
  const FreeImageBitmap back(FreeImage_Load(FIF_PNG, written.string().c_str(), 0));
  ASSERT_TRUE(back);
  // Reading the width back (6) shows the output decodes as a PNG, not merely that a file appeared.
  EXPECT_EQ(FreeImage_GetWidth(back.get()), 6u);

  // GIF takes only palette pictures: the encoder refuses, the old file stays.
  const fs::path kept = dir.WriteFile("kept.gif", "the user's own bytes");
  EXPECT_EQ(WriteEncodedPicture(picture.get(), FIF_GIF, kept.string()),
            EncodedPictureWrite::kEncodeFailed);
  EXPECT_EQ(Read(kept), "the user's own bytes");

  // The missing folder "gone" is not created on the way. The write fails instead, and no trace of
  // the folder is left behind.
  EXPECT_EQ(WriteEncodedPicture(picture.get(), FIF_PNG, (dir.path() / "gone" / "x.png").string()),
            EncodedPictureWrite::kWriteFailed);
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
  // A null picture counts as an encoding failure, checked before any file is touched.
  EXPECT_EQ(WriteEncodedPicture(nullptr, FIF_PNG, written.string()),
            EncodedPictureWrite::kEncodeFailed);
}

// The crop's icon: any side of 1 to 256, as icotool reads it (FreeImage's
// writer takes square ones of 16 to 256 alone); larger is refused, the
// target untouched.
TEST(EncodedPictureWrite, AnIconOfAnySideUpTo256IsWritten) {
  // std::system returns nonzero when the shell cannot run icotool, so the test is skipped rather
  // than failed on machines without it.
  if (std::system("icotool --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "icotool (icoutils) is missing";
  lumo::test::ScopedTempDir dir;
  // 96x64 is not square and 5x3 is below 16, so neither is a size the library's own writer takes.
  for (const auto& [width, height] : {std::pair{96, 64}, std::pair{5, 3}}) {
    const FreeImageBitmap picture(FreeImage_Allocate(width, height, 24));
    ASSERT_TRUE(picture);
    const fs::path icon = dir.path() / ("part-" + std::to_string(width) + ".ico");
    EXPECT_EQ(WriteEncodedPicture(picture.get(), FIF_ICO, icon.string()), EncodedPictureWrite::kWritten);
    // The trailing space after the height keeps a wrong height from matching by prefix; for
    // example "--height=3 " does not match a listing of "--height=30".
    const std::string listed = "icotool -l '" + icon.string() + "' | grep -q -- '--width=" + std::to_string(width) +
                               " --height=" + std::to_string(height) + " '";
    EXPECT_EQ(std::system(listed.c_str()), 0) << width << "x" << height;
  }
  // A side of 257 is one over the limit.
  const FreeImageBitmap large(FreeImage_Allocate(257, 20, 24));
  EXPECT_EQ(WriteEncodedPicture(large.get(), FIF_ICO, (dir.path() / "large.ico").string()),
            EncodedPictureWrite::kEncodeFailed);
  EXPECT_FALSE(fs::exists(dir.path() / "large.ico"));
}

// A 32-bit picture is reduced to 24 bits for JPEG and to an 8-bit palette for GIF, the copy
// fitting what each encoder accepts.
TEST(EncodedPictureWrite, DepthFallsToTrueColourThenToAPalette) {
  const FreeImageBitmap rgba(FreeImage_Allocate(5, 5, 32));
  ASSERT_TRUE(rgba);
  const FreeImageBitmap forJpeg(TrueColourOrPaletteCopy(rgba.get(), FIF_JPEG));
  ASSERT_TRUE(forJpeg);
  EXPECT_EQ(FreeImage_GetBPP(forJpeg.get()), 24u);
  const FreeImageBitmap forGif(TrueColourOrPaletteCopy(rgba.get(), FIF_GIF));
  ASSERT_TRUE(forGif);
  EXPECT_EQ(FreeImage_GetBPP(forGif.get()), 8u);
}

}  // namespace
}  // namespace LM
