#include "render/output/picture_save.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/os/file_replace.h"
#include "render/output/free_image_converter.h"
#include "render/shared/picture_for_format.h"
#include "render/output/shown_picture.h"
#include "render/tests/memory_bound_child.h"
#include "render/tests/picture_fixtures.h"
#include "render/shared/bitmap_turn.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// Left half opaque distinct colours, right half fully transparent.
QColor HalfClear(int x, int y) {
  QColor c = lumo::test::Distinct(x, y);
  c.setAlpha(x < 2 ? 255 : 0);
  return c;
}

fipImage Transparent() {
  fipImage picture;
  picture = lumo::test::MakePicture(4, 3, 32, HalfClear);
  return picture;
}

struct Decoded {
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
  unsigned width = 0, height = 0, bpp = 0;
  bool transparent = false;
};

Decoded Decode(const fs::path& file) {
  Decoded d;
  d.format = FreeImage_GetFileType(file.c_str(), 0);
  if (d.format == FIF_UNKNOWN) return d;
  FIBITMAP* dib = FreeImage_Load(d.format, file.c_str(), 0);
  if (!dib) return {};
  d.width = FreeImage_GetWidth(dib);
  d.height = FreeImage_GetHeight(dib);
  d.bpp = FreeImage_GetBPP(dib);
  d.transparent = FreeImage_IsTransparent(dib) != FALSE;
  FreeImage_Unload(dib);
  return d;
}

// What a shell command prints.
std::string SavedFileReadOut(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

class PictureSaveTest : public ::testing::Test {
 protected:
  lumo::test::ScopedTempDir dir_;
};

TEST_F(PictureSaveTest, EachTypeIsWrittenAsItsExtensionSaysKeepingAlphaWhereItCan) {
  struct Case {
    const char* name;
    FREE_IMAGE_FORMAT format;
    bool keepsAlpha;
  };
  const Case cases[] = {
      {"a.png", FIF_PNG, true},   {"a.jpg", FIF_JPEG, false}, {"a.JPEG", FIF_JPEG, false},
      {"a.bmp", FIF_BMP, true},   {"a.gif", FIF_GIF, false},  {"a.tif", FIF_TIFF, true},
      {"a.tga", FIF_TARGA, true}, {"a.webp", FIF_WEBP, true},
  };
  const fipImage picture = Transparent();
  for (const Case& c : cases) {
    const fs::path target = dir_.path() / c.name;
    ASSERT_EQ(SavePictureFile(picture, target.wstring()), PictureSaveResult::kSaved) << c.name;
    const Decoded d = Decode(target);
    EXPECT_EQ(d.format, c.format) << c.name;
    EXPECT_EQ(d.width, 4u) << c.name;
    EXPECT_EQ(d.height, 3u) << c.name;
    EXPECT_EQ(d.transparent, c.keepsAlpha) << c.name;
  }
  // Without alpha, a JPEG shows white where the picture was clear.
  fipImage jpeg;
  ASSERT_TRUE(jpeg.load((dir_.path() / "a.jpg").c_str()));
  RGBQUAD pixel{};
  ASSERT_TRUE(jpeg.getPixelColor(3, 1, &pixel));
  EXPECT_GT(pixel.rgbRed, 230);
  EXPECT_GT(pixel.rgbGreen, 230);
  EXPECT_GT(pixel.rgbBlue, 230);
}

TEST_F(PictureSaveTest, FailuresSayWhyAndLeaveNoFile) {
  const fipImage picture = Transparent();
  EXPECT_EQ(SavePictureFile(fipImage(), (dir_.path() / "a.png").wstring()),
            PictureSaveResult::kNoPicture);
  for (const char* name : {"a", "a.txt", "a.pcx"}) {
    EXPECT_EQ(SavePictureFile(picture, (dir_.path() / name).wstring()),
              PictureSaveResult::kUnknownType)
        << name;
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  // A name taken by a folder is not replaced, and said to be one.
  fs::create_directories(dir_.path() / "taken.png");
  EXPECT_EQ(SavePictureFile(picture, (dir_.path() / "taken.png").wstring()),
            PictureSaveResult::kIsFolder);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "taken.png"));

  // A folder that takes no files; an existing target in it stays as it was.
  const fs::path locked = dir_.path() / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "old.png") << "old";
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  if (access(locked.c_str(), W_OK) == 0) {
    chmod(locked.c_str(), 0755);
    GTEST_SKIP() << "running with rights that write into read-only folders";
  }
  EXPECT_EQ(SavePictureFile(picture, (locked / "new.png").wstring()),
            PictureSaveResult::kFolderReadOnly);
  EXPECT_EQ(SavePictureFile(picture, (locked / "old.png").wstring()),
            PictureSaveResult::kFolderReadOnly);
  chmod(locked.c_str(), 0755);
  EXPECT_FALSE(fs::exists(locked / "new.png"));
  EXPECT_EQ(lumo::test::ReadBytes(locked / "old.png"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

// Save as to a name that was free when the user confirmed it, raced by
// another program that writes that name while the picture is encoded and
// written: its file is kept whole, the picture goes beside it and the
// caller learns where. Over a name the user agreed to replace, it replaces.
TEST_F(PictureSaveTest, ANameFreeWhenConfirmedIsOnlyCreated) {
  const fipImage picture = Transparent();
  const fs::path target = dir_.path() / "new.png";
  win::SetBeforeRenameHookForTesting(
      [&](const std::string&) { std::ofstream(target) << "another program's file"; });
  std::wstring savedAs;
  EXPECT_EQ(SavePictureFile(picture, target.wstring(), false, &savedAs), PictureSaveResult::kSaved);
  win::SetBeforeRenameHookForTesting({});
  EXPECT_EQ(lumo::test::ReadBytes(target), "another program's file");
  EXPECT_EQ(savedAs, (dir_.path() / "new (2).png").wstring());
  EXPECT_EQ(FreeImage_GetFileType((dir_.path() / "new (2).png").c_str(), 0), FIF_PNG);

  EXPECT_EQ(SavePictureFile(picture, target.wstring(), true, &savedAs), PictureSaveResult::kSaved);
  EXPECT_EQ(savedAs, target.wstring());
  EXPECT_EQ(FreeImage_GetFileType(target.c_str(), 0), FIF_PNG);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
}

TEST_F(PictureSaveTest, WideAndPalettePicturesAreBroughtToWhatTheTypeStores) {
  // High dynamic range (as a helper-decoded EXR may be) into JPEG and GIF.
  fipImage wide(FIT_RGBF, 5, 4, 96);
  ASSERT_TRUE(wide.isValid());
  for (const char* name : {"wide.jpg", "wide.gif", "wide.png"}) {
    ASSERT_EQ(SavePictureFile(wide, (dir_.path() / name).wstring()), PictureSaveResult::kSaved)
        << name;
    EXPECT_EQ(Decode(dir_.path() / name).width, 5u) << name;
  }
  // A palette picture into a JPEG becomes colour, not a refused file.
  fipImage palette;
  palette = FreeImage_ColorQuantize(lumo::test::MakePicture(6, 6, 24, lumo::test::Distinct),
                                    FIQ_WUQUANT);
  ASSERT_EQ(palette.getBitsPerPixel(), 8u);
  ASSERT_EQ(SavePictureFile(palette, (dir_.path() / "p.jpg").wstring()), PictureSaveResult::kSaved);
  EXPECT_EQ(Decode(dir_.path() / "p.jpg").bpp, 24u);
  // With a transparent entry (a GIF as the view holds it) into a GIF: the
  // palette goes as it is, and so does its transparency.
  BYTE clear[256];
  std::fill(std::begin(clear), std::end(clear), BYTE{255});
  clear[0] = 0;
  FreeImage_SetTransparencyTable(palette, clear, 256);
  ASSERT_TRUE(palette.isTransparent());
  ASSERT_EQ(SavePictureFile(palette, (dir_.path() / "p.gif").wstring()), PictureSaveResult::kSaved);
  const Decoded gif = Decode(dir_.path() / "p.gif");
  EXPECT_EQ(gif.bpp, 8u);
  EXPECT_TRUE(gif.transparent);
}

// A one-bit picture saved as netpbm: each name's kind (PBM, PGM, PPM), and
// black where it was black, as PIL and netpbm's own tools read it, whichever
// palette order the bitmap had (a BMP's black may be either entry).
TEST_F(PictureSaveTest, ABitmapSavedAsNetpbmKeepsItsBlackInTheKindItsNameSays) {
  if (lumo::test::ToolMissing("/usr/bin/python3") || lumo::test::ToolMissing("pamfile")) {
    GTEST_SKIP() << "PIL or netpbm is missing";
  }
  for (const bool blackFirst : {true, false}) {
    fipImage bitmap(FIT_BITMAP, 7, 5, 1);
    RGBQUAD* palette = bitmap.getPalette();
    palette[blackFirst ? 0 : 1] = RGBQUAD{0, 0, 0, 0};
    palette[blackFirst ? 1 : 0] = RGBQUAD{255, 255, 255, 0};
    std::string want;
    for (unsigned y = 0; y < 5; ++y) {
      for (unsigned x = 0; x < 7; ++x) {
        const bool black = (x + 2 * y) % 3 == 0;
        BYTE index = black == blackFirst ? 0 : 1;
        ASSERT_TRUE(bitmap.setPixelIndex(x, 4 - y, &index));
        want += black ? '1' : '0';
      }
    }
    for (const auto& [name, kind] : {std::pair{"a.pbm", "PBM"}, std::pair{"a.pgm", "PGM"}, std::pair{"a.ppm", "PPM"}}) {
      SCOPED_TRACE(std::string(name) + (blackFirst ? ", black first" : ", white first"));
      const fs::path target = dir_.path() / name;
      ASSERT_EQ(SavePictureFile(bitmap, target.wstring()), PictureSaveResult::kSaved);
      const std::string file = "'" + target.string() + "'";
      EXPECT_EQ(SavedFileReadOut("pamfile " + file + " | cut -d: -f2 | cut -c2-4"), std::string(kind) + "\n");
      const std::string blackOf = " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert(\"L\"); "
                                  "print(\"\".join(\"1\" if v < 128 else \"0\" for v in im.getdata()))' ";
      EXPECT_EQ(SavedFileReadOut("/usr/bin/python3" + blackOf + file), want + "\n") << "as PIL reads it";
      EXPECT_EQ(SavedFileReadOut("pnmtopng " + file + " > " + file + ".png && /usr/bin/python3" + blackOf +
                                          file + ".png"),
                want + "\n")
          << "as netpbm reads it";
    }
  }
}

TEST_F(PictureSaveTest, TheOrientationTagIsClearedSinceThePixelsAreUpright) {
  // A photo whose tag says "turn right", already shown (and saved) upright.
  const fs::path source = dir_.path() / "tagged.jpg";
  fipImage tagged;
  tagged = lumo::test::MakePicture(8, 4, 24, lumo::test::Distinct);
  FITAG* tag = FreeImage_CreateTag();
  WORD orientation = 6;
  FreeImage_SetTagKey(tag, "Orientation");
  FreeImage_SetTagID(tag, 0x0112);
  FreeImage_SetTagType(tag, FIDT_SHORT);
  FreeImage_SetTagCount(tag, 1);
  FreeImage_SetTagLength(tag, 2);
  FreeImage_SetTagValue(tag, &orientation);
  FreeImage_SetMetadata(FIMD_EXIF_MAIN, tagged, "Orientation", tag);
  FreeImage_DeleteTag(tag);
  ASSERT_EQ(SavePictureFile(tagged, source.wstring()), PictureSaveResult::kSaved);
  FITAG* found = nullptr;
  EXPECT_FALSE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, tagged, "Orientation", &found) == FALSE)
      << "the shown picture keeps its tag for the information panel";
  fipImage saved;
  ASSERT_TRUE(saved.load(source.c_str()));
  found = nullptr;
  FreeImage_GetMetadata(FIMD_EXIF_MAIN, saved, "Orientation", &found);
  if (found) {
    EXPECT_EQ(*static_cast<const WORD*>(FreeImage_GetTagValue(found)), 1);
  }
  EXPECT_EQ(saved.getWidth(), 8u);
}

// A photograph saved with its orientation cleared differs from its own
// file in that tag alone: pixels, palette, transparency, background,
// resolution, colour profile, thumbnail and every other tag are written as
// they are shown, and the shown picture keeps its tag.
TEST_F(PictureSaveTest, ClearingTheOrientationChangesNothingElseInTheFile) {
  const auto tag = [](FIBITMAP* dib, FREE_IMAGE_MDMODEL model, const char* key, WORD id, FREE_IMAGE_MDTYPE type,
                      const void* value, DWORD count, DWORD length) {
    FITAG* made = FreeImage_CreateTag();
    FreeImage_SetTagKey(made, key);
    FreeImage_SetTagID(made, id);
    FreeImage_SetTagType(made, type);
    FreeImage_SetTagCount(made, count);
    FreeImage_SetTagLength(made, length);
    FreeImage_SetTagValue(made, value);
    FreeImage_SetMetadata(model, dib, key, made);
    FreeImage_DeleteTag(made);
  };
  const auto dressed = [&](int bpp, bool withProfile) {
    FIBITMAP* dib = lumo::test::MakePicture(40, 24, 24, lumo::test::Distinct);
    if (bpp == 8) {
      FIBITMAP* palette = FreeImage_ColorQuantize(dib, FIQ_WUQUANT);
      FreeImage_Unload(dib);
      dib = palette;
      BYTE table[3] = {0, 128, 255};
      FreeImage_SetTransparencyTable(dib, table, 3);
      RGBQUAD behind{10, 20, 30, 0};
      FreeImage_SetBackgroundColor(dib, &behind);
    }
    FreeImage_SetDotsPerMeterX(dib, 11811);
    FreeImage_SetDotsPerMeterY(dib, 5905);
    if (withProfile) {
      // Bytes libpng would check as a profile: the other types carry them.
      char profile[200];
      for (std::size_t i = 0; i < sizeof profile; ++i) profile[i] = static_cast<char>(i * 7);
      FreeImage_CreateICCProfile(dib, profile, sizeof profile);
    }
    FIBITMAP* thumbnail = lumo::test::MakePicture(8, 5, 24, lumo::test::Distinct);
    FreeImage_SetThumbnail(dib, thumbnail);
    FreeImage_Unload(thumbnail);
    const WORD turnRight = 6;
    tag(dib, FIMD_EXIF_MAIN, "Orientation", 0x0112, FIDT_SHORT, &turnRight, 1, 2);
    const char make[] = "Lumo test camera";
    tag(dib, FIMD_EXIF_MAIN, "Make", 0x010F, FIDT_ASCII, make, sizeof make, sizeof make);
    const char comment[] = "kept";
    tag(dib, FIMD_COMMENTS, "Comment", 0, FIDT_ASCII, comment, sizeof comment, sizeof comment);
    return dib;
  };
  const auto bytesOf = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    const char* what;
    int bpp;
    bool withProfile;
    const char* name;
  } cases[] = {
      {"colour photograph as JPEG", 24, true, "photo.jpg"},
      {"colour as PNG", 24, false, "photo.png"},
      {"palette with transparency and background as PNG", 8, false, "palette.png"},
      {"colour as TIFF", 24, true, "photo.tif"},
  };
  for (const auto& c : cases) {
    fipImage shown;
    shown = dressed(c.bpp, c.withProfile);
    ASSERT_TRUE(shown.isValid()) << c.what;
    fipImage upright;
    upright = FreeImage_Clone(shown);
    ClearBitmapOrientation(upright);
    const fs::path saved = dir_.path() / (std::string("saved-") + c.name);
    const fs::path expected = dir_.path() / (std::string("expected-") + c.name);
    ASSERT_EQ(SavePictureFile(shown, saved.wstring()), PictureSaveResult::kSaved) << c.what;
    ASSERT_EQ(SavePictureFile(upright, expected.wstring()), PictureSaveResult::kSaved) << c.what;
    // A TIFF's JPEG data (its thumbnail's too) ends on an odd length, and
    // libtiff leaves the pad byte after it unset: that byte says nothing of
    // what was kept.
    std::string written = bytesOf(saved);
    const std::string wanted = bytesOf(expected);
    if (written.size() == wanted.size()) {
      for (std::size_t i = 2; i < wanted.size(); ++i) {
        if (wanted.compare(i - 2, 2, "\xFF\xD9") == 0) written[i] = wanted[i];
      }
    }
    EXPECT_EQ(written, wanted) << c.what;
    FITAG* found = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, shown, "Orientation", &found) && found) << c.what;
    EXPECT_EQ(*static_cast<const WORD*>(FreeImage_GetTagValue(found)), 6) << c.what;
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, shown), 1u) << c.what;
  }
}

// Save as of a photograph carrying an orientation holds no second copy of
// it while the file is written (a 48 MP one would take 144 MB more).
TEST_F(PictureSaveTest, ClearingTheOrientationHoldsNoSecondPicture) {
  const fs::path target = dir_.path() / "large.jpg";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr int kWidth = 6000;
        constexpr int kHeight = 4000;
        fipImage shown;
        shown = FreeImage_Allocate(kWidth, kHeight, 24);
        for (int y = 0; y < kHeight; ++y) {
          BYTE* row = FreeImage_GetScanLine(shown, y);
          for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<BYTE>((x / 64 + y / 64) * 9);
        }
        const WORD turnRight = 6;
        FITAG* made = FreeImage_CreateTag();
        FreeImage_SetTagKey(made, "Orientation");
        FreeImage_SetTagID(made, 0x0112);
        FreeImage_SetTagType(made, FIDT_SHORT);
        FreeImage_SetTagCount(made, 1);
        FreeImage_SetTagLength(made, 2);
        FreeImage_SetTagValue(made, &turnRight);
        FreeImage_SetMetadata(FIMD_EXIF_MAIN, shown, "Orientation", made);
        FreeImage_DeleteTag(made);
        const std::uint64_t before = lumo::test::StatusBytes("VmHWM");
        if (SavePictureFile(shown, target.wstring()) != PictureSaveResult::kSaved) std::_Exit(2);
        const std::uint64_t grown = lumo::test::StatusBytes("VmHWM") - before;
        std::fprintf(stderr, "the save's peak grew by %llu MiB\n",
                     static_cast<unsigned long long>(grown >> 20));
        // The picture is 72 MB; its encoding in memory a few.
        std::_Exit(before > 0 && grown < std::uint64_t{kWidth} * kHeight * 3 / 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A write holds the shown picture once: a picture the type stores as it is
// is handed on itself, and only a step that changes it makes a copy.
TEST_F(PictureSaveTest, OnlyAPictureTheTypeChangesIsCopiedForTheWrite) {
  fipImage colour;
  colour = lumo::test::MakePicture(4, 3, 24, lumo::test::Distinct);
  fipImage clear = Transparent();
  const struct {
    const char* what;
    FIBITMAP* picture;
    FREE_IMAGE_FORMAT format;
    bool itself;
  } cases[] = {
      {"colour as PNG", colour, FIF_PNG, true},
      {"colour as JPEG", colour, FIF_JPEG, true},
      {"alpha as PNG", clear, FIF_PNG, true},
      {"alpha composed on white for JPEG", clear, FIF_JPEG, false},
      {"colour quantised for GIF", colour, FIF_GIF, false},
  };
  for (const auto& c : cases) {
    const FormatPicture shaped = PictureForFormatOrItself(c.picture, c.format);
    ASSERT_TRUE(shaped) << c.what;
    EXPECT_EQ(shaped.borrowed(), c.itself) << c.what;
    EXPECT_EQ(shaped.get() == c.picture, c.itself) << c.what;
  }
}

TEST_F(PictureSaveTest, AFrameOfTheFallbackDecoderKeepsItsAlphaBothWays) {
  QImage frame(3, 2, QImage::Format_ARGB32);
  frame.fill(QColor(10, 20, 30, 255));
  frame.setPixelColor(2, 1, QColor(200, 100, 50, 0));
  frame.setPixelColor(1, 0, QColor(1, 2, 3, 128));
  fipImage picture;
  picture = BitmapFromFrame(frame);
  ASSERT_TRUE(picture.isValid());
  EXPECT_TRUE(picture.isTransparent());
  const QImage back = ImageForTransfer(picture);
  ASSERT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixelColor(0, 0), QColor(10, 20, 30, 255)) << "top row stays on top";
  EXPECT_EQ(back.pixelColor(1, 0), QColor(1, 2, 3, 128));
  EXPECT_EQ(back.pixelColor(2, 1).alpha(), 0);

  // An opaque frame travels opaque.
  fipImage opaque;
  opaque = BitmapFromFrame(frame.convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(opaque.isTransparent());
  EXPECT_FALSE(ImageForTransfer(opaque).hasAlphaChannel() &&
               ImageForTransfer(opaque).pixelColor(2, 1).alpha() != 255);
}

// The first pixel of the top row and of the bottom row as ImageMagick and
// netpbm read a saved file: "r g b" each, samples from 0 to 1 (ImageMagick)
// or 0 to 255 (netpbm).
// ImageMagick here reads no OpenEXR: libvips reads those (its alpha from 0
// to 255).
std::string PixelRead(const fs::path& file, int x, int y) {
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  if (file.extension() == ".exr") {
    return SavedFileReadOut("vips getpoint '" + file.string() + "' " + std::to_string(x) + " " +
                            std::to_string(y) + " 2>/dev/null");
  }
  return SavedFileReadOut("convert '" + file.string() + "' -format '%[fx:p{" + at + "}.r] %[fx:p{" + at +
                          "}.g] %[fx:p{" + at + "}.b]' info: 2>/dev/null");
}

std::string MagickCorners(const fs::path& file, int height) {
  return PixelRead(file, 0, 0) + ";" + PixelRead(file, 0, height - 1);
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::string word;
  for (const char c : text + " ") {
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e') {
      word += c;
    } else if (!word.empty()) {
      numbers.push_back(std::strtod(word.c_str(), nullptr));
      word.clear();
    }
  }
  return numbers;
}

// What the view shows as `shown` (0 to 1) for a file of linear light.
double Linear(double shown) { return shown <= 0.04045 ? shown / 12.92 : std::pow((shown + 0.055) / 1.055, 2.4); }

// Top row red, bottom row blue, grey 128 between: 8 bits a channel.
fipImage RedOverBlue(int bpp) {
  fipImage picture;
  picture = lumo::test::MakePicture(3, 4, bpp, [](int, int y) {
    return y == 0 ? QColor(255, 0, 0) : y == 3 ? QColor(0, 0, 255) : QColor(128, 128, 128);
  });
  return picture;
}

// Save as of an 8-bit picture into the types that store floats only: each
// is written (no "could not be converted"), upright, with the colours the
// view showed, as ImageMagick reads it; PFM also as netpbm reads it, bottom
// row first as PFM keeps its rows. Radiance and OpenEXR store linear light.
TEST_F(PictureSaveTest, AnEightBitPictureIsSavedAsTheFloatTypesUpright) {
  if (lumo::test::ToolMissing("convert") || lumo::test::ToolMissing("pfmtopam") || lumo::test::ToolMissing("vips")) {
    GTEST_SKIP() << "ImageMagick, netpbm or libvips is missing";
  }
  const struct {
    const char* name;
    bool linear;
  } cases[] = {{"a.pfm", false}, {"a.hdr", true}, {"a.exr", true}};
  for (const int bpp : {24, 32}) {
    const fipImage picture = RedOverBlue(bpp);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(bpp) + " bits");
      const fs::path target = dir_.path() / c.name;
      ASSERT_EQ(SavePictureFile(picture, target.wstring()), PictureSaveResult::kSaved);
      std::vector<double> corners = Numbers(PixelRead(target, 0, 0));
      const std::vector<double> bottom = Numbers(PixelRead(target, 0, 3));
      ASSERT_GE(corners.size(), 3u);
      ASSERT_GE(bottom.size(), 3u);
      corners.resize(3);
      corners.insert(corners.end(), bottom.begin(), bottom.begin() + 3);
      // Radiance stores 8-bit mantissas: a few steps of tolerance.
      EXPECT_NEAR(corners[0], 1.0, 0.02) << "top row red";
      EXPECT_NEAR(corners[2], 0.0, 0.02);
      EXPECT_NEAR(corners[3], 0.0, 0.02) << "bottom row blue";
      EXPECT_NEAR(corners[5], 1.0, 0.02);
      const std::vector<double> middle = Numbers(PixelRead(target, 1, 1));
      ASSERT_GE(middle.size(), 3u);
      EXPECT_NEAR(middle[1], c.linear ? Linear(128 / 255.0) : 128 / 255.0, 0.01) << "grey 128 as the view showed it";
    }
    const std::string netpbm =
        SavedFileReadOut("pfmtopam '" + (dir_.path() / "a.pfm").string() + "' | pamtopnm | pnmtopnm -plain");
    const std::vector<double> samples = Numbers(netpbm);
    ASSERT_GE(samples.size(), 3u + 12 * 3) << netpbm;
    EXPECT_EQ(std::vector<double>(samples.begin() + 4, samples.begin() + 7), (std::vector<double>{255, 0, 0}))
        << "netpbm reads the top row first: " << netpbm;
  }
}

// A float picture (a PFM or a float TIFF as the view holds it) saved as
// PFM: its top row is the top row for ImageMagick and netpbm; a grey one
// stays grey ("Pf"), and a picture with alpha keeps it in OpenEXR, is
// composed on white in Radiance and PFM.
TEST_F(PictureSaveTest, FloatPicturesKeepTheirRowsGreyAndAlphaInTheFloatTypes) {
  if (lumo::test::ToolMissing("convert") || lumo::test::ToolMissing("pfmtopam") || lumo::test::ToolMissing("vips") ||
      lumo::test::ToolMissing("exrheader")) {
    GTEST_SKIP() << "ImageMagick, netpbm, libvips or OpenEXR's tools are missing";
  }
  fipImage floats(FIT_RGBF, 2, 3, 96);
  for (unsigned y = 0; y < 3; ++y) {
    auto* row = reinterpret_cast<FIRGBF*>(floats.getScanLine(y));
    for (unsigned x = 0; x < 2; ++x) row[x] = y == 2 ? FIRGBF{1, 0, 0} : FIRGBF{0, 0, 1};  // FreeImage's row 2 is the top
  }
  const fs::path pfm = dir_.path() / "floats.pfm";
  ASSERT_EQ(SavePictureFile(floats, pfm.wstring()), PictureSaveResult::kSaved);
  const std::vector<double> corners = Numbers(MagickCorners(pfm, 3));
  ASSERT_EQ(corners.size(), 6u);
  EXPECT_EQ(corners, (std::vector<double>{1, 0, 0, 0, 0, 1})) << "ImageMagick: red on top";
  const std::vector<double> netpbm = Numbers(SavedFileReadOut("pfmtopam '" + pfm.string() + "' | pamtopnm | pnmtopnm -plain"));
  ASSERT_GE(netpbm.size(), 6u);
  EXPECT_EQ(std::vector<double>(netpbm.begin() + 4, netpbm.begin() + 7), (std::vector<double>{255, 0, 0}))
      << "netpbm: red on top";

  fipImage grey;
  grey = FreeImage_ConvertToGreyscale(RedOverBlue(24));
  ASSERT_EQ(SavePictureFile(grey, (dir_.path() / "grey.pfm").wstring()), PictureSaveResult::kSaved);
  EXPECT_EQ(lumo::test::ReadBytes(dir_.path() / "grey.pfm").substr(0, 3), "Pf\n");
  EXPECT_EQ(SavedFileReadOut("pfmtopam '" + (dir_.path() / "grey.pfm").string() + "' | pnmfile"),
            "stdin:\tPAM, 3 by 4 by 1 maxval 255\n    Tuple type: GRAYSCALE\n");

  const fipImage clear = Transparent();
  for (const auto& [name, alpha] : {std::pair{"clear.exr", "True"}, std::pair{"clear.hdr", "False"},
                                    std::pair{"clear.pfm", "False"}}) {
    const fs::path target = dir_.path() / name;
    ASSERT_EQ(SavePictureFile(clear, target.wstring()), PictureSaveResult::kSaved) << name;
    const std::vector<double> clearHalf = Numbers(PixelRead(target, 3, 1));
    if (std::string(alpha) == "True") {
      EXPECT_NE(SavedFileReadOut("exrheader '" + target.string() + "'").find("    A, "), std::string::npos);
      ASSERT_EQ(clearHalf.size(), 4u) << name;
      EXPECT_EQ(clearHalf[3], 0) << name << ": the clear half stays clear";
    } else {
      EXPECT_EQ(SavedFileReadOut("identify -format '%A %wx%h' '" + target.string() + "'"), "False 4x3") << name;
      EXPECT_EQ(clearHalf, (std::vector<double>{1, 1, 1})) << name << ": composed on white";
    }
  }
}

// Icons: the format keeps each side in a byte (0 for 256), and icotool,
// ImageMagick and PIL read any of 1 to 256; a larger picture is refused
// with that reason, leaving nothing.
TEST_F(PictureSaveTest, AnIconTakesAnySideUpTo256AndSaysWhyNotLarger) {
  if (lumo::test::ToolMissing("icotool") || lumo::test::ToolMissing("identify") ||
      lumo::test::ToolMissing("/usr/bin/python3")) {
    GTEST_SKIP() << "icotool, ImageMagick or PIL is missing";
  }
  const auto clearCorner = [](int x, int y) {
    QColor c = lumo::test::Distinct(x % 5, y % 5);
    c.setAlpha(x == 0 && y == 0 ? 0 : 255);
    return c;
  };
  const struct {
    int width, height, bpp;
  } cases[] = {{96, 64, 32}, {96, 64, 24}, {8, 8, 32}, {1, 256, 24}, {48, 48, 32}, {256, 256, 24}};
  for (const auto& c : cases) {
    const std::string sides = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(sides + " at " + std::to_string(c.bpp) + " bits");
    fipImage picture;
    picture = lumo::test::MakePicture(c.width, c.height, c.bpp, clearCorner);
    const fs::path target = dir_.path() / ("icon-" + sides + "-" + std::to_string(c.bpp) + ".ico");
    ASSERT_EQ(SavePictureFile(picture, target.wstring()), PictureSaveResult::kSaved);
    const std::string file = "'" + target.string() + "'";
    EXPECT_NE(SavedFileReadOut("icotool -l " + file).find("--icon --index=1 --width=" + std::to_string(c.width) +
                                                          " --height=" + std::to_string(c.height)),
              std::string::npos)
        << SavedFileReadOut("icotool -l " + file);
    EXPECT_EQ(SavedFileReadOut("identify -format '%wx%h' " + file), sides);
    const std::string pil = SavedFileReadOut(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert(\"RGBA\"); "
        "print(im.size, im.getpixel((0, 0))[3], im.getpixel((im.size[0] - 1, im.size[1] - 1)))' " + file);
    const QColor last = clearCorner(c.width - 1, c.height - 1);
    const std::string alpha = c.bpp == 32 ? "0" : "255";
    EXPECT_EQ(pil, "(" + std::to_string(c.width) + ", " + std::to_string(c.height) + ") " + alpha + " (" +
                       std::to_string(last.red()) + ", " + std::to_string(last.green()) + ", " +
                       std::to_string(last.blue()) + ", 255)\n");
  }
  fipImage large;
  large = lumo::test::MakePicture(300, 200, 24, lumo::test::Distinct);
  EXPECT_EQ(SavePictureFile(large, (dir_.path() / "large.ico").wstring()), PictureSaveResult::kIconTooLarge);
  EXPECT_FALSE(fs::exists(dir_.path() / "large.ico"));
}

// A picture of 16-bit channels (a 16-bit TIFF as the view holds it) keeps
// them in PNG and TIFF, with or without alpha, as ImageMagick reads them.
TEST_F(PictureSaveTest, SixteenBitChannelsStaySixteenInPngAndTiff) {
  if (lumo::test::ToolMissing("identify")) GTEST_SKIP() << "ImageMagick is missing";
  for (const FREE_IMAGE_TYPE type : {FIT_RGB16, FIT_RGBA16, FIT_UINT16}) {
    fipImage deep(type, 6, 5, type == FIT_RGBA16 ? 64 : type == FIT_RGB16 ? 48 : 16);
    ASSERT_TRUE(deep.isValid());
    for (unsigned y = 0; y < 5; ++y) {
      auto* sample = reinterpret_cast<WORD*>(deep.getScanLine(y));
      const unsigned channels = type == FIT_RGBA16 ? 4 : type == FIT_RGB16 ? 3 : 1;
      for (unsigned i = 0; i < 6 * channels; ++i) sample[i] = static_cast<WORD>(1000 * i + 7 * y + 1);
    }
    for (const char* name : {"deep.png", "deep.tif"}) {
      SCOPED_TRACE(std::string(name) + " of type " + std::to_string(type));
      const fs::path target = dir_.path() / name;
      ASSERT_EQ(SavePictureFile(deep, target.wstring()), PictureSaveResult::kSaved);
      const std::string read = SavedFileReadOut("identify -format '%z %[channels]' '" + target.string() + "'");
      EXPECT_EQ(read.substr(0, 3), "16 ") << read;
    }
  }
}

// A grey picture with alpha (a grey PNG with alpha as the view holds it:
// colour with alpha, every pixel grey) saved as PNG stays grey with alpha
// of its depth, as ImageMagick and PIL read it, its every sample and its
// other chunks kept; a colour one stays colour.
TEST_F(PictureSaveTest, AGreyPictureWithAlphaStaysGreyWithAlphaInPng) {
  if (lumo::test::ToolMissing("identify") || lumo::test::ToolMissing("/usr/bin/python3")) {
    GTEST_SKIP() << "ImageMagick or PIL is missing";
  }
  const auto grey = [](int x, int y) {
    const int level = (37 * x + 11 * y) % 256;
    return QColor(level, level, level, (x * 50 + y * 7) % 256);
  };
  const char* const pil =
      " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.mode, list(im.getdata())[:4], im.info.get(\"dpi\"))' ";
  fipImage picture;
  picture = lumo::test::MakePicture(61, 17, 32, grey);
  picture.setHorizontalResolution(11811 / 100.0);  // 300 dpi, written as pHYs
  picture.setVerticalResolution(11811 / 100.0);
  const fs::path target = dir_.path() / "grey-alpha.png";
  ASSERT_EQ(SavePictureFile(picture, target.wstring()), PictureSaveResult::kSaved);
  EXPECT_EQ(SavedFileReadOut("identify -format '%[type] %[channels] %z' '" + target.string() + "'"),
            "GrayscaleAlpha graya 8");
  std::string want = "LA [";
  for (int x = 0; x < 4; ++x) {
    const QColor c = grey(x, 0);
    want += std::string(x ? ", " : "") + "(" + std::to_string(c.red()) + ", " + std::to_string(c.alpha()) + ")";
  }
  const std::string read = SavedFileReadOut("/usr/bin/python3" + std::string(pil) + "'" + target.string() + "'");
  EXPECT_EQ(read.substr(0, want.size() + 1), want + "]") << read;
  EXPECT_NE(read.find("(299.9"), std::string::npos) << "its resolution kept: " << read;
  // Every sample, as ImageMagick compares the saved file with the picture.
  const fs::path asColour = dir_.path() / "as-colour.png";
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture, asColour.c_str(), 0));
  EXPECT_EQ(SavedFileReadOut("compare -metric AE '" + target.string() + "' '" + asColour.string() +
                             "' null: 2>&1"),
            "0");

  // At 16 bits a channel (a 16-bit grey PNG with alpha read again for a
  // file written from it) it stays so, every bit kept.
  fipImage deep(FIT_RGBA16, 23, 9, 64);
  ASSERT_TRUE(deep.isValid());
  for (unsigned y = 0; y < 9; ++y) {
    auto* pixel = reinterpret_cast<FIRGBA16*>(deep.getScanLine(y));
    for (unsigned x = 0; x < 23; ++x, ++pixel) {
      pixel->red = pixel->green = pixel->blue = static_cast<WORD>(2851 * x + 97 * y + 1);
      pixel->alpha = static_cast<WORD>(65535 - 1999 * x - 5 * y);
    }
  }
  const fs::path deepTarget = dir_.path() / "grey-alpha-16.png";
  ASSERT_EQ(SavePictureFile(deep, deepTarget.wstring()), PictureSaveResult::kSaved);
  EXPECT_EQ(SavedFileReadOut("identify -format '%[type] %[channels] %z' '" + deepTarget.string() + "'"),
            "GrayscaleAlpha graya 16");
  const fs::path deepAsColour = dir_.path() / "as-colour-16.png";
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, deep, deepAsColour.c_str(), 0));
  EXPECT_EQ(SavedFileReadOut("compare -metric AE '" + deepTarget.string() + "' '" + deepAsColour.string() +
                             "' null: 2>&1"),
            "0");

  fipImage colour = Transparent();
  ASSERT_EQ(SavePictureFile(colour, (dir_.path() / "colour.png").wstring()), PictureSaveResult::kSaved);
  EXPECT_EQ(SavedFileReadOut("identify -format '%[channels]' '" + (dir_.path() / "colour.png").string() + "'"),
            "srgba");
}

// JPEG XR, which FreeImage's writer here writes none of (each attempt
// failed as "could not be converted"): written losslessly, with its alpha,
// as ImageMagick reads it through the format's reference decoder.
TEST_F(PictureSaveTest, JpegXrIsWrittenWithEveryPixelAndItsAlpha) {
  if (lumo::test::ToolMissing("convert") || lumo::test::ToolMissing("JxrDecApp")) {
    GTEST_SKIP() << "ImageMagick or libjxr's tools are missing";
  }
  const struct {
    const char* what;
    int bpp;
    bool alpha;
  } cases[] = {{"colour", 24, false}, {"colour with alpha", 32, true}, {"grey", 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fipImage picture;
    picture = lumo::test::MakePicture(19, 13, c.bpp == 8 ? 24 : c.bpp, [&](int x, int y) {
      QColor colour = lumo::test::Distinct(x % 6, y % 6);
      if (c.alpha) colour.setAlpha(x == 0 ? 0 : 255);
      return colour;
    });
    if (c.bpp == 8) picture.convertToGrayscale();
    const fs::path target = dir_.path() / (std::string(c.what) + ".jxr");
    ASSERT_EQ(SavePictureFile(picture, target.wstring()), PictureSaveResult::kSaved);
    // ImageMagick's own road to JPEG XR keeps no alpha: the reference
    // decoder writes a TIFF that it reads.
    EXPECT_EQ(SavedFileReadOut("JxrDecApp -i '" + target.string() + "' -o '" + target.string() +
                               ".tif' >/dev/null 2>&1; identify -format '%wx%h' '" + target.string() + ".tif'"),
              "19x13");
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 12}, std::pair{18, 7}}) {
      RGBQUAD want{};
      if (c.bpp == 8) {
        want.rgbGreen = want.rgbBlue = want.rgbRed = picture.getScanLine(12 - y)[x];  // a grey ramp's index
      } else {
        ASSERT_TRUE(picture.getPixelColor(x, 12 - y, &want));
      }
      const std::string at = std::to_string(x) + "," + std::to_string(y);
      const std::string read = SavedFileReadOut("convert '" + target.string() + ".tif' -format '%[fx:int(255*p{" + at +
                                                "}.r+.5)] %[fx:int(255*p{" + at + "}.g+.5)] %[fx:int(255*p{" + at +
                                                "}.b+.5)] %[fx:int(255*p{" + at + "}.a+.5)]' info: 2>/dev/null");
      const int alpha = c.alpha && x == 0 ? 0 : 255;
      // A clear pixel's colour is nothing a reader keeps.
      if (alpha == 0) {
        EXPECT_EQ(read.substr(read.rfind(' ')), " 0") << "at " << at;
        continue;
      }
      EXPECT_EQ(read, std::to_string(want.rgbRed) + " " + std::to_string(want.rgbGreen) + " " +
                          std::to_string(want.rgbBlue) + " " + std::to_string(alpha))
          << "at " << at;
    }
  }
}

TEST_F(PictureSaveTest, TheConverterSavesThePictureOnTheCallersThread) {
  CFreeImageConvert converter([](const std::wstring&) { FAIL() << "no message box"; });
  const fs::path target = dir_.path() / "direct.bmp";
  EXPECT_EQ(converter.SavePicture(Transparent(), target.wstring(), true, nullptr, nullptr), PictureSaveResult::kSaved);
  EXPECT_EQ(Decode(target).format, FIF_BMP);
}

}  // namespace
}  // namespace LM
