#include "render/views/image_free_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/ui/device_context.h"
#include "render/output/display_image.h"
#include "render/shared/bitmap_turn.h"
#include "render/tests/commit_turn.h"
#include "render/tests/gif_encoder.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::image_free_view {
namespace {

using lumo::test::CommitNow;
using lumo::test::Distinct;
using lumo::test::MakePicture;
using lumo::test::SaveAndUnload;
using lumo::test::ScopedTempDir;
using lumo::test::WriteMultiPage;

constexpr unsigned kViewerFlags = 6;

std::wstring Wide(const std::filesystem::path& p) { return p.wstring(); }

QColor PixelOf(FIBITMAP* dib, int x, int y) {
  RGBQUAD q{};
  FreeImage_GetPixelColor(dib, x, FreeImage_GetHeight(dib) - 1 - y, &q);
  return QColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

struct FrameCase {
  const char* name;
  FREE_IMAGE_FORMAT fif;
  std::vector<int> sizes;
  std::vector<int> delays;
  int expectedCount;
  std::vector<int> expectedDelays;
};

TEST(ImageFreeViewFrames, CountsDelaysAndSelection) {
  const FrameCase cases[] = {
      {"one.gif", FIF_GIF, {8}, {}, 0, {}},
      {"three.gif", FIF_GIF, {8, 8, 8}, {40, 70, 120}, 3, {40, 70, 120}},
      {"one.ico", FIF_ICO, {16}, {}, 0, {}},
      {"sizes.ico", FIF_ICO, {16, 32}, {}, 2, {-1, -1}},
  };
  ScopedTempDir dir;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / c.name;
    ASSERT_TRUE(WriteMultiPage(c.fif, path, c.sizes, c.delays));
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    EXPECT_EQ(view.GetFrameCount(), c.expectedCount);
    EXPECT_EQ(view.IsMultiFrame(), c.expectedCount > 1);
    // An icon's sizes are stepped through, never played.
    EXPECT_EQ(view.IsAnimated(), c.expectedCount > 1 && c.fif == FIF_GIF);
    if (c.expectedCount == 0) {
      EXPECT_EQ(view.GetCurrentFrame(), kNoMultiFrameIndex);
      EXPECT_EQ(view.GetFrameDelay(), kDefaultFrameDelay);
      EXPECT_FALSE(view.SelectFrame(0));
      EXPECT_EQ(view.GetWidth(), c.sizes[0]);
      continue;
    }
    EXPECT_EQ(view.GetCurrentFrame(), 0);
    for (int i = 0; i < c.expectedCount; ++i) {
      ASSERT_TRUE(view.SelectFrame(i));
      EXPECT_EQ(view.GetCurrentFrame(), i);
      EXPECT_EQ(view.GetFrameDelay(), c.expectedDelays[static_cast<std::size_t>(i)]);
      if (c.fif == FIF_ICO) {
        EXPECT_EQ(view.GetWidth(), c.sizes[static_cast<std::size_t>(i)]);
      }
    }
    // Out of range leaves the current frame as it was.
    EXPECT_FALSE(view.SelectFrame(c.expectedCount));
    EXPECT_FALSE(view.SelectFrame(-1));
    EXPECT_EQ(view.GetCurrentFrame(), c.expectedCount - 1);
    // Every frame turns in the view; a GIF file cannot take the turn.
    const int width = view.GetWidth(), height = view.GetHeight();
    EXPECT_TRUE(view.RotateLeft());
    EXPECT_EQ(view.GetWidth(), height);
    EXPECT_EQ(view.GetHeight(), width);
    EXPECT_EQ(view.GetRotationFailure(),
              c.fif == FIF_GIF ? ImageFailure::kCannotWriteFormat : ImageFailure::kNone);
  }
}

TEST(ImageFreeViewFrames, MultiFrameFromMemory) {
  ScopedTempDir dir;
  const auto path = dir.path() / "two.gif";
  ASSERT_TRUE(WriteMultiPage(FIF_GIF, path, {4, 4}, {50, 60}));
  std::string bytes = lumo::test::ReadBytes(path);
  CImageFreeView view;
  ASSERT_TRUE(view.LoadFromMemory(L"label.gif", bytes.data(), static_cast<unsigned>(bytes.size()),
                                  kViewerFlags));
  // The frames are copies: the caller's memory may go away.
  bytes.assign(bytes.size(), '\0');
  EXPECT_EQ(view.GetFrameCount(), 2);
  ASSERT_TRUE(view.SelectFrame(1));
  EXPECT_EQ(view.GetFrameDelay(), 60);
  EXPECT_EQ(view.GetWidth(), 4);
  EXPECT_FALSE(view.LoadFromMemory(L"x", nullptr, 10, 0));
}

TEST(ImageFreeViewRotation, TwiceThenCommitWritesTheHalfTurn) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(3, 2, 24, Distinct), path));
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    ASSERT_TRUE(view.RotateLeft());
    EXPECT_EQ(view.GetWidth(), 2);
    EXPECT_EQ(view.GetHeight(), 3);
    ASSERT_TRUE(view.RotateLeft());
    EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
    EXPECT_TRUE(view.TakePendingTurn().Empty()) << "committed once";
  }
  FIBITMAP* back = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(FreeImage_GetWidth(back), 3u);
  ASSERT_EQ(FreeImage_GetHeight(back), 2u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(back, x, y), Distinct(2 - x, 1 - y)) << x << "," << y;
  }
  FreeImage_Unload(back);
  // Nothing is left beside the picture.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ImageFreeViewRotation, RightUndoesLeftAndUnrotatedIsNotWritten) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(3, 2, 24, Distinct), path));
  const auto before = std::filesystem::last_write_time(path);
  const std::string bytes = lumo::test::ReadBytes(path);
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
  }
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    ASSERT_TRUE(view.RotateRight());
    FIBITMAP* dib = view.CurrentBitmap();
    // Clockwise: the old bottom-left pixel is now the top-left one.
    EXPECT_EQ(PixelOf(dib, 0, 0), Distinct(0, 1));
    ASSERT_TRUE(view.RotateLeft());
    EXPECT_TRUE(view.TakePendingTurn().Empty());
  }
  FIBITMAP* back = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PixelOf(back, 2, 1), Distinct(2, 1));
  FreeImage_Unload(back);
}

// A turn the file could take at the click but not when the view commits it
// says why; nothing is written in the file's place.
TEST(ImageFreeViewRotation, CommitOfAFileGoneSinceTheTurnSaysSo) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(3, 2, 24, Distinct), path));
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
  ASSERT_TRUE(view.RotateRight());
  EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kNone);
  std::filesystem::remove(path);
  EXPECT_EQ(CommitNow(view), ImageFailure::kFileChanged);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing written in its place";
}

// The format is the content's, not the name's: PNG data under a JPEG name
// stays PNG (the JPEG encoder would have refused its alpha and, before,
// truncated the file doing so).
TEST(ImageFreeViewRotation, TheContentChoosesTheWriter) {
  ScopedTempDir dir;
  const auto path = dir.path() / "photo.jpg";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(4, 2, 32, [](int x, int y) {
                              QColor c = Distinct(x, y);
                              c.setAlpha(100);
                              return c;
                            }),
                            path));
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    ASSERT_TRUE(view.RotateRight());
    EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kNone);
    EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
  }
  EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_PNG);
  FIBITMAP* back = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(back), 2u);
  EXPECT_EQ(FreeImage_GetBPP(back), 32u);
  FreeImage_Unload(back);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ImageFreeViewHeaderOnly, PixelOperationsRefuse) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(5, 7, 24, Distinct), path));
  const std::string original = lumo::test::ReadBytes(path);
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), FIF_LOAD_NOPIXELS));
    EXPECT_EQ(view.GetWidth(), 5);
    EXPECT_EQ(view.GetHeight(), 7);
    EXPECT_FALSE(view.RotateLeft());
    EXPECT_EQ(view.CreateHBITMAP(), nullptr);
    EXPECT_EQ(view.CloneImage(), nullptr);
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    CDeviceContext dc(target);
    const RECT dest{0, 0, 5, 7};
    EXPECT_FALSE(view.Draw(&dc, &dest, &dest, false, 0, false));
    view.SetZoomLevel(17, true);  // must not touch the missing pixels
  }
  EXPECT_EQ(lumo::test::ReadBytes(path), original);
}

TEST(ImageFreeViewHostile, DamagedFilesFailCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string hugeGif("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13);
  hugeGif += std::string("\x2C\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x02\x02\x44\x01\x00\x3B", 16);
  std::string hugeDds("DDS \x7C\x00\x00\x00\x07\x10\x00\x00", 12);
  hugeDds += std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8) + std::string(108, '\0');
  const std::string hugeSgi =
      std::string("\x01\xDA\x00\x01\x00\x03\xFF\xFF\xFF\xFF\x00\x03", 12) + std::string(500, '\0');
  std::string hugeJ2k("\xFF\x4F\xFF\x51\x00\x29\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00", 16);
  hugeJ2k += std::string(40, '\0');
  const Case cases[] = {
      {"empty.png", ""},
      {"huge.pnm", "P6\n16000 16000\n255\n"},
      {"huge.gif", hugeGif},
      {"huge.dds", hugeDds},
      {"huge.sgi", hugeSgi},
      {"huge.j2k", hugeJ2k},
      {"huge.wbmp", std::string("\x00\x00\xFF\xFF\x7F\xFF\xFF\x7F", 8)},
      {"huge.xbm", "#define a_width 100000\n#define a_height 100000\nstatic char a_bits[] = {"},
      {"noise.png", std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 24)},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.WriteFile(c.name, c.bytes);
    CImageFreeView view;
    EXPECT_FALSE(view.Load(Wide(path), kViewerFlags));
    EXPECT_EQ(view.GetWidth(), 0);
    CImageFreeView fromMemory;
    EXPECT_FALSE(fromMemory.LoadFromMemory(L"m", c.bytes.data(),
                                           static_cast<unsigned>(c.bytes.size()), kViewerFlags));
  }
}

// A still GIF whose image reaches past its logical screen: FreeImage's own
// composing reader wrote past the screen's pixels for it and took the viewer
// down, also when the file was only read ahead as a neighbour. It shows as
// the screen with the image cut at its edges.
TEST(ImageFreeViewHostile, GifImagesPastTheLogicalScreenShowCut) {
  const lumo::test::Palette colours = {200, 30, 30, 30, 200, 30};
  struct Case {
    const char* name;
    std::string bytes;
    int screenWidth, screenHeight;
  };
  // As PIL writes a 37 x 23 picture, its screen then narrowed to 3 pixels.
  const std::string pil(
      "GIF87a\x03\x00\x17\x00\x81\x00\x00\xc8\x1e\x1e\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x2c\x00\x00\x00\x00\x25\x00\x17\x00\x40\x08\x31\x00\x01\x08\x1c\x48\xb0\xa0"
      "\xc1\x83\x08\x13\x2a\x5c\xc8\xb0\xa1\xc3\x87\x10\x23\x4a\x9c\x48\xb1\xa2\xc5\x8b"
      "\x18\x33\x6a\xdc\xc8\xb1\xa3\xc7\x8f\x20\x43\x8a\x1c\x49\xb2\xa4\xc9\x93\x28\x3f"
      "\x06\x04\x00\x3b",
      88);
  auto still = [&](int screenWidth, int screenHeight, lumo::test::GifImage image) {
    return lumo::test::EncodeGif({screenWidth, screenHeight, 0, colours, {std::move(image)}});
  };
  const Case cases[] = {
      {"pil-narrow.gif", pil, 3, 23},
      {"wide-and-tall.gif", still(4, 4, lumo::test::Solid(0, 0, 16, 16, 0)), 4, 4},
      {"short.gif", still(16, 2, lumo::test::Solid(0, 0, 16, 16, 0)), 16, 2},
      {"placed-past.gif", still(8, 8, lumo::test::Solid(0, 0, 13, 11, 0)), 8, 8},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.WriteFile(c.name, c.bytes);
    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    EXPECT_EQ(view.GetWidth(), c.screenWidth);
    EXPECT_EQ(view.GetHeight(), c.screenHeight);
    EXPECT_EQ(ToDisplayImage(view.CurrentBitmap()).pixelColor(0, 0), QColor(200, 30, 30));
    CImageFreeView fromMemory;
    ASSERT_TRUE(fromMemory.LoadFromMemory(L"m", c.bytes.data(), static_cast<unsigned>(c.bytes.size()),
                                          kViewerFlags));
    EXPECT_EQ(fromMemory.GetWidth(), c.screenWidth);
  }
}

TEST(ImageFreeViewHostile, TruncatedAndExtremeShapes) {
  ScopedTempDir dir;
  const auto tall = dir.path() / "tall.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(1, 32767, 24, [](int, int y) {
                              return QColor(y % 256, 0, 0);
                            }),
                            tall));
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Wide(tall), kViewerFlags));
  EXPECT_EQ(view.GetWidth(), 1);
  EXPECT_EQ(view.GetHeight(), 32767);
  EXPECT_EQ(PixelOf(view.CurrentBitmap(), 0, 300).red(), 300 % 256);

  // A truncated picture is either refused or decoded to its declared size.
  const auto big = dir.path() / "big.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(64, 64, 24, Distinct), big));
  const std::string bytes = lumo::test::ReadBytes(big);
  for (std::size_t keep : {std::size_t{8}, std::size_t{40}, bytes.size() / 2, bytes.size() - 12}) {
    SCOPED_TRACE(keep);
    const auto cut = dir.WriteFile("cut.png", bytes.substr(0, keep));
    CImageFreeView damaged;
    if (damaged.Load(Wide(cut), kViewerFlags)) {
      EXPECT_EQ(damaged.GetWidth(), 64);
      EXPECT_EQ(damaged.GetHeight(), 64);
    }
  }
}

// A picture of 16 bits a channel, sample (x, y, channel) set apart in both
// bytes, so a reader taking the low byte or the wrong order shows.
FIBITMAP* WidePicture(FREE_IMAGE_TYPE type, int width, int height) {
  FIBITMAP* dib = FreeImage_AllocateT(type, width, height);
  const int channels = type == FIT_UINT16 ? 1 : type == FIT_RGB16 ? 3 : 4;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, y));
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        row[x * channels + c] = static_cast<WORD>(((x * 37 + y * 11 + c * 70) % 256) << 8 |
                                                  ((x * 5 + c * 91) % 256));
      }
    }
  }
  return dib;
}

// A 16-bit picture the view holds narrowed to 8 bits a channel: of the
// given depth, showing `expected`, and drawn straight at its 19 x 13 size
// pixel for pixel as the old conversion drew it.
void ExpectNarrowedAsShown(CImageFreeView& view, unsigned bpp, const QImage& expected) {
  FIBITMAP* narrowed = view.CurrentBitmap();
  EXPECT_EQ(FreeImage_GetImageType(narrowed), FIT_BITMAP);
  EXPECT_EQ(FreeImage_GetBPP(narrowed), bpp);
  ASSERT_TRUE(DrawnAsItIs(narrowed));
  EXPECT_EQ(ToDisplayImage(narrowed), expected);
  QImage target(19, 13, QImage::Format_ARGB32_Premultiplied);
  {
    CDeviceContext dc(target);
    const RECT whole{0, 0, 19, 13};
    ASSERT_TRUE(view.Draw(&dc, &whole, &whole, false, 0, false));
  }
  EXPECT_EQ(target, expected);
}

// Sixteen-bit PNGs are decoded to 8 bits a channel and show exactly what the
// wide picture's conversion showed: grey, colour and colour with alpha,
// interlaced too. A damaged one fails as before.
TEST(ImageFreeViewWidePng, NarrowedWhileDecodingWithTheSamePixels) {
  ScopedTempDir dir;
  const struct {
    const char* name;
    FREE_IMAGE_TYPE type;
    int saveFlags;
    unsigned bpp;
  } cases[] = {{"grey", FIT_UINT16, 0, 8},
               {"rgb", FIT_RGB16, 0, 24},
               {"rgba", FIT_RGBA16, 0, 32},
               {"rgba interlaced", FIT_RGBA16, PNG_INTERLACED, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "wide.png";
    ASSERT_TRUE(SaveAndUnload(FIF_PNG, WidePicture(c.type, 19, 13), path, c.saveFlags));
    FIBITMAP* wide = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    ASSERT_EQ(FreeImage_GetImageType(wide), c.type);
    const QImage expected = ToDisplayImage(wide);
    FreeImage_Unload(wide);

    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    ExpectNarrowedAsShown(view, c.bpp, expected);
    if (HasFatalFailure()) return;
  }

  const auto path = dir.path() / "wide.png";
  const std::string bytes = lumo::test::ReadBytes(path);
  const auto cut = dir.WriteFile("cut.png", bytes.substr(0, bytes.size() / 2));
  CImageFreeView damaged;
  if (damaged.Load(Wide(cut), kViewerFlags)) {
    EXPECT_EQ(damaged.GetWidth(), 19);
  }
  std::string broken = bytes;
  broken[bytes.size() / 2] = static_cast<char>(broken[bytes.size() / 2] ^ 0x5A);
  const auto flipped = dir.WriteFile("flipped.png", broken);
  CImageFreeView corrupted;
  if (!corrupted.Load(Wide(flipped), kViewerFlags)) {
    EXPECT_EQ(corrupted.GetLoadFailure(), ImageFailure::kDamaged);
  }
}

// The samples of a picture as they lie in memory, row by row.
std::string SamplesOf(FIBITMAP* dib) {
  std::string bytes;
  const unsigned rowBytes = FreeImage_GetLine(dib);
  for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y) {
    bytes.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(dib, static_cast<int>(y))), rowBytes);
  }
  return bytes;
}

// libpng's half of SaveGreyAlphaPng16, apart: it jumps back here on failure.
bool WriteGreyAlphaRows(png_structp png, png_infop info, std::FILE* file, int width, int height, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
               PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// A 16-bit PNG of grey with alpha, which FreeImage cannot write: sample
// (x, y, channel) set apart in both bytes.
bool SaveGreyAlphaPng16(const std::filesystem::path& path, int width, int height) {
  // Every row made before libpng may jump back out of its writing.
  std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 4);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[y] = pixels.data() + static_cast<std::size_t>(width) * 4 * y;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 2; ++c) {
        rows[y][(x * 2 + c) * 2] = static_cast<png_byte>((x * 37 + y * 11 + c * 70) % 256);
        rows[y][(x * 2 + c) * 2 + 1] = static_cast<png_byte>((x * 5 + y * 3 + c * 91) % 256);
      }
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written = info && WriteGreyAlphaRows(png, info, file, width, height, rows.data());
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

// A 16-bit TIFF or PNG is held at 8 bits a channel, showing what the wide
// picture's conversion showed; a file written from it (Save as, a crop)
// still gets every bit, read again from the file and turned as shown, and
// the picture as shown once the file is another.
TEST(ImageFreeViewWideFile, HeldAsShownAndWrittenWithEveryBit) {
  ScopedTempDir dir;
  const struct {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    FREE_IMAGE_TYPE type;  // as FreeImage reads the file
    unsigned bpp;
    bool greyAlpha = false;
  } cases[] = {{"tiff grey", FIF_TIFF, FIT_UINT16, 8},     {"tiff rgb", FIF_TIFF, FIT_RGB16, 24},
               {"tiff rgba", FIF_TIFF, FIT_RGBA16, 32},    {"png grey", FIF_PNG, FIT_UINT16, 8},
               {"png rgb", FIF_PNG, FIT_RGB16, 24},        {"png rgba", FIF_PNG, FIT_RGBA16, 32},
               {"png grey alpha", FIF_PNG, FIT_RGBA16, 32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* extension = c.fif == FIF_TIFF ? ".tif" : ".png";
    const auto path = dir.path() / (std::string(c.name) + extension);
    if (c.greyAlpha) {
      ASSERT_TRUE(SaveGreyAlphaPng16(path, 19, 13));
    } else {
      ASSERT_TRUE(SaveAndUnload(c.fif, WidePicture(c.type, 19, 13), path));
    }
    FIBITMAP* wide = FreeImage_Load(c.fif, path.c_str(), 0);
    ASSERT_EQ(FreeImage_GetImageType(wide), c.type);
    const QImage expected = ToDisplayImage(wide);
    const std::string samples = SamplesOf(wide);
    FIBITMAP* wideTurned = TurnedForShowing(wide, 1);
    FreeImage_Unload(wide);
    ASSERT_NE(wideTurned, nullptr);
    const std::string turnedSamples = SamplesOf(wideTurned);
    FreeImage_Unload(wideTurned);

    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    ExpectNarrowedAsShown(view, c.bpp, expected);
    if (HasFatalFailure()) return;

    std::shared_ptr<const fipImage> written = view.HandOverPictureToWrite().Get();
    ASSERT_TRUE(written && written->isValid());
    EXPECT_EQ(written->getImageType(), c.type);
    EXPECT_EQ(SamplesOf(const_cast<fipImage&>(*written)), samples);
    // Copies and prints take the picture as held.
    EXPECT_EQ(view.HandOverPicture().Get()->getImageType(), FIT_BITMAP);

    ASSERT_TRUE(view.RotateRight());
    written = view.HandOverPictureToWrite().Get();
    ASSERT_TRUE(written && written->isValid());
    EXPECT_EQ(written->getImageType(), c.type);
    EXPECT_EQ(written->getWidth(), 13u);
    EXPECT_EQ(SamplesOf(const_cast<fipImage&>(*written)), turnedSamples);

    // Another file in its place: its samples are no longer the picture.
    const auto other = dir.path() / (std::string("other") + extension);
    ASSERT_TRUE(SaveAndUnload(c.fif, WidePicture(c.greyAlpha ? FIT_UINT16 : c.type, 13, 19), other));
    std::filesystem::rename(other, path);
    written = view.HandOverPictureToWrite().Get();
    ASSERT_TRUE(written && written->isValid());
    EXPECT_EQ(written->getImageType(), FIT_BITMAP);
    EXPECT_EQ(written->getWidth(), 13u);
  }
}

// A 16-bit RGB page is read at 8 bits a sample as it is decoded, from
// strips or tiles of any coding, to the pixels FreeImage's 16-bit picture
// shows, with what lies beside them (resolution, colour profile).
TEST(ImageFreeViewWideTiff, ReadNarrowedFromStripsAndTilesWithItsTags) {
  if (lumo::test::ToolMissing("tiffcp")) GTEST_SKIP() << "libtiff's tools are missing";
  ScopedTempDir dir;
  FIBITMAP* wide = WidePicture(FIT_RGB16, 45, 37);
  FreeImage_SetDotsPerMeterX(wide, 3937);
  FreeImage_SetDotsPerMeterY(wide, 7874);
  const std::string profile = "a colour profile's bytes";
  ASSERT_NE(FreeImage_CreateICCProfile(wide, const_cast<char*>(profile.data()), static_cast<long>(profile.size())),
            nullptr);
  const auto plain = dir.path() / "plain.tif";
  ASSERT_TRUE(SaveAndUnload(FIF_TIFF, wide, plain, TIFF_NONE));
  for (const char* layout : {"", "-r 4 -c lzw:2", "-r 1000 -c zip", "-t -w 16 -l 32 -c zip:2", "-t -w 32 -l 16"}) {
    SCOPED_TRACE(layout);
    const auto path = dir.path() / "page.tif";
    ASSERT_EQ(std::system(("tiffcp " + std::string(layout) + " '" + plain.string() + "' '" + path.string() + "'").c_str()),
              0);
    FIBITMAP* expected16 = FreeImage_Load(FIF_TIFF, path.c_str(), 0);
    ASSERT_EQ(FreeImage_GetImageType(expected16), FIT_RGB16);
    const QImage expected = ToDisplayImage(expected16);
    FreeImage_Unload(expected16);

    CImageFreeView view;
    ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
    FIBITMAP* shown = view.CurrentBitmap();
    ASSERT_EQ(FreeImage_GetBPP(shown), 24u);
    EXPECT_EQ(ToDisplayImage(shown), expected);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(shown), 3937u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(shown), 7874u);
    const FIICCPROFILE* kept = FreeImage_GetICCProfile(shown);
    ASSERT_TRUE(kept && kept->data);
    EXPECT_EQ(std::string(static_cast<const char*>(kept->data), kept->size), profile);
    std::filesystem::remove(path);
  }
}

TEST(ImageFreeViewDraw, StretchesIntoTheDestination) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.bmp";
  ASSERT_TRUE(SaveAndUnload(FIF_BMP, MakePicture(2, 2, 24, Distinct), path));
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
  QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  {
    CDeviceContext dc(target);
    const RECT dest{2, 2, 6, 6};
    const RECT client{0, 0, 10, 10};
    ASSERT_TRUE(view.Draw(&dc, &dest, &client, false, 0, false));
    EXPECT_FALSE(view.Draw(nullptr, &dest, &client, false, 0, false));
  }
  EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::black));
  EXPECT_EQ(target.pixelColor(2, 2), Distinct(0, 0));
  EXPECT_EQ(target.pixelColor(3, 3), Distinct(0, 0));
  EXPECT_EQ(target.pixelColor(5, 2), Distinct(1, 0));
  EXPECT_EQ(target.pixelColor(2, 5), Distinct(0, 1));
  EXPECT_EQ(target.pixelColor(5, 5), Distinct(1, 1));
  EXPECT_EQ(target.pixelColor(6, 6), QColor(Qt::black));
}

TEST(ImageFreeViewDraw, BitmapAndCloneCopyTheCurrentPicture) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.png";
  // Half transparent: the device bitmap keeps the colour and drops the alpha.
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(3, 2, 32, [](int x, int y) {
                              QColor c = Distinct(x, y);
                              c.setAlpha(128);
                              return c;
                            }),
                            path));
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
  HBITMAP bitmap = view.CreateHBITMAP();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(bitmap->size(), QSize(3, 2));
  EXPECT_EQ(bitmap->pixelColor(2, 1), Distinct(2, 1));
  std::unique_ptr<fipImage> clone(view.CloneImage());
  ASSERT_NE(clone, nullptr);
  ASSERT_TRUE(view.RotateLeft());
  // The clone is a copy: the rotation does not reach it.
  EXPECT_EQ(clone->getWidth(), 3u);
  EXPECT_EQ(view.GetWidth(), 2);
}

// Work handed elsewhere (save, print, copy, crop) shares the picture held,
// with no copy of it made on the window's thread, and a turn after the
// hand-over makes a new picture: the one shared reads as it was given.
TEST(ImageFreeViewDraw, ThePictureIsSharedNotCopiedAndATurnLeavesTheShareAsItWas) {
  ScopedTempDir dir;
  const auto path = dir.path() / "pic.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(3, 2, 24, Distinct), path));
  CImageFreeView view;
  ASSERT_TRUE(view.Load(Wide(path), kViewerFlags));
  const std::shared_ptr<const fipImage> shared = view.SharedPicture();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(view.SharedPicture(), shared) << "a second hand-over copies nothing either";
  FIBITMAP* held = const_cast<fipImage&>(*shared);
  const BYTE* pixels = FreeImage_GetBits(held);
  ASSERT_TRUE(view.RotateRight());
  const std::shared_ptr<const fipImage> turned = view.SharedPicture();
  ASSERT_NE(turned, nullptr);
  EXPECT_NE(turned, shared);
  EXPECT_EQ(turned->getWidth(), 2u);
  EXPECT_EQ(turned->getHeight(), 3u);
  // The share given before the turn: the same pixels, unturned.
  EXPECT_EQ(FreeImage_GetBits(held), pixels);
  EXPECT_EQ(shared->getWidth(), 3u);
  EXPECT_EQ(PixelOf(held, 2, 1), Distinct(2, 1));
}

// EXIF written as the raw block a camera stores: Make and Model in the main
// directory, ISO speed in the EXIF sub-directory.
std::string ExifBlock() {
  std::string b("Exif\0\0", 6);
  auto u16 = [&](unsigned v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "II";
  u16(42);
  u32(8);
  // IFD0 at 8: 3 entries -> 2 + 36 + 4 = 42 bytes; data at 50.
  u16(3);
  u16(0x010F), u16(2), u32(6), u32(50);   // Make "Lumo\0" padded
  u16(0x0110), u16(2), u32(4), u32(0);    // Model "X10" inline
  b.replace(b.size() - 4, 4, std::string("X10\0", 4));
  u16(0x8769), u16(4), u32(1), u32(56);   // EXIF sub-directory
  u32(0);
  b += std::string("Lumo\0\0", 6);
  // EXIF IFD at 56: one entry.
  u16(1);
  u16(0x8827), u16(3), u32(1), u32(400);  // ISOSpeedRatings
  u32(0);
  return b;
}

TEST(ImageFreeViewMetadata, ExifTagsOfBothDirectories) {
  ScopedTempDir dir;
  const auto tagged = dir.path() / "tagged.jpg";
  FIBITMAP* dib = MakePicture(8, 8, 24, Distinct);
  const std::string exif = ExifBlock();
  FITAG* tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, "ExifRaw");
  FreeImage_SetTagType(tag, FIDT_BYTE);
  FreeImage_SetTagCount(tag, static_cast<DWORD>(exif.size()));
  FreeImage_SetTagLength(tag, static_cast<DWORD>(exif.size()));
  FreeImage_SetTagValue(tag, exif.data());
  FreeImage_SetMetadata(FIMD_EXIF_RAW, dib, "ExifRaw", tag);
  FreeImage_DeleteTag(tag);
  ASSERT_TRUE(SaveAndUnload(FIF_JPEG, dib, tagged));

  CImageFreeView view;
  ASSERT_TRUE(view.Load(Wide(tagged), kViewerFlags));
  const MetadataMap* map = view.GetMetadata();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->count(L"Make"));
  EXPECT_EQ(map->at(L"Make"), L"Lumo");
  ASSERT_TRUE(map->count(L"Model"));
  EXPECT_EQ(map->at(L"Model"), L"X10");
  ASSERT_TRUE(map->count(L"ISOSpeedRatings"));
  EXPECT_EQ(map->at(L"ISOSpeedRatings"), L"400");

  const auto plain = dir.path() / "plain.png";
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(2, 2, 24, Distinct), plain));
  CImageFreeView bare;
  ASSERT_TRUE(bare.Load(Wide(plain), kViewerFlags));
  ASSERT_NE(bare.GetMetadata(), nullptr);
  EXPECT_TRUE(bare.GetMetadata()->empty());
}

TEST(ImageFreeViewTrivial, FixedAnswers) {
  CImageFreeView view;
  EXPECT_EQ(view.GetKind(), kImageKindFreeImage);
  EXPECT_EQ(view.GetWidth(), 0);
  EXPECT_TRUE(view.SaveFrame(L"/nonexistent/never-written.png"));
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/never-written.png"));
  EXPECT_TRUE(view.SetDecoderOption(1, 2));
  EXPECT_TRUE(view.EnsureDevice());
  EXPECT_TRUE(view.IsDeviceReady());
  EXPECT_EQ(view.ResetEffect(3), 0);
  EXPECT_FALSE(view.Load(L"/nonexistent/missing.png", kViewerFlags));
}

TEST(ImageFreeViewHostile, NotARegularFile) {
  ScopedTempDir dir;
  // A pipe named like a picture would block the reader for ever.
  const auto pipe = dir.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto folder = dir.path() / "folder.png";
  std::filesystem::create_directory(folder);
  for (const auto& path : {pipe, folder}) {
    CImageFreeView view;
    EXPECT_FALSE(view.Load(Wide(path), kViewerFlags)) << path;
  }
}

}  // namespace
}  // namespace LM::image_free_view
