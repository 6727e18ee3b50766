#include "render/output/picture_save.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <utility>

#include "platform/win/os/file_replace.h"
#include "render/output/free_image_converter.h"
#include "render/shared/picture_for_format.h"
#include "render/views/shown_picture.h"
#include "render/tests/memory_bound_child.h"
#include "render/tests/picture_fixtures.h"
#include "render/turns/bitmap_turn.h"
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
    EXPECT_EQ(bytesOf(saved), bytesOf(expected)) << c.what;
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

TEST_F(PictureSaveTest, TheConverterSavesThePictureOnTheCallersThread) {
  CFreeImageConvert converter([](const std::wstring&) { FAIL() << "no message box"; });
  const fs::path target = dir_.path() / "direct.bmp";
  EXPECT_EQ(converter.SavePicture(Transparent(), target.wstring(), true, nullptr, nullptr), PictureSaveResult::kSaved);
  EXPECT_EQ(Decode(target).format, FIF_BMP);
}

}  // namespace
}  // namespace LM
