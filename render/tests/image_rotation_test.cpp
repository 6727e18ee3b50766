// Turning pictures through the decoders: what reaches the file, what stays
// in the view and why, and pictures shown upright by their orientation tag.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/base/logging.h"
#include "platform/win/ui/device_context.h"
#include "render/shared/bitmap_turn.h"
#include "render/output/convert_steps.h"
#include "render/shared/exif_orientation.h"
#include "render/views/image_free_view.h"
#include "render/views/image_gdi_view.h"
#include "render/tests/commit_turn.h"
#include "render/tests/jpeg_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM {
namespace {

using lumo::test::CommitNow;
using lumo::test::Distinct;
using lumo::test::MakePicture;
using lumo::test::ReadBytes;
using lumo::test::SaveAndUnload;
using lumo::test::ScopedTempDir;

constexpr unsigned kViewerFlags = 6;

std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

QColor PixelOf(FIBITMAP* dib, int x, int y) {
  RGBQUAD q{};
  FreeImage_GetPixelColor(dib, x, static_cast<int>(FreeImage_GetHeight(dib)) - 1 - y, &q);
  return QColor(q.rgbRed, q.rgbGreen, q.rgbBlue, FreeImage_GetBPP(dib) == 32 ? q.rgbReserved : 255);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG that declares itself animated (an acTL chunk after the header); every
// reader still sees its default picture.
void MakeAnimatedPng(const std::filesystem::path& path) {
  ASSERT_TRUE(SaveAndUnload(FIF_PNG, MakePicture(4, 2, 24, Distinct), path));
  const std::string png = ReadBytes(path);
  const std::string body = std::string("acTL") + BigEndian(2) + BigEndian(0);
  const std::string chunk = BigEndian(8) + body + BigEndian(Crc32(body));
  WriteBytes(path, png.substr(0, 33) + chunk + png.substr(33));
}

class RotationTest : public testing::Test {
 protected:
  void SetUp() override { logging::SetLogFolder(logDir_.path()); }
  void TearDown() override {
    logging::SetLogFolder({});
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      ::chmod(entry.path().c_str(), 0755);
    }
    ::chmod(dir_.path().c_str(), 0755);
  }
  std::string Log() const { return ReadBytes(logDir_.path() / "debug.log"); }

  ScopedTempDir dir_;
  ScopedTempDir logDir_;
};

// A turn the file cannot take still shows, names its reason at the click,
// leaves the file as it was and says why in the log.
TEST_F(RotationTest, TurnsThatCannotBeWrittenStayInTheViewWithTheirReason) {
  struct Case {
    const char* name;
    const char* file;
    FREE_IMAGE_FORMAT format;
    mode_t fileMode, folderMode;
    ImageFailure expected;
  };
  const Case cases[] = {
      {"read-only file", "a.png", FIF_PNG, 0444, 0755, ImageFailure::kReadOnly},
      {"read-only folder", "b.png", FIF_PNG, 0644, 0555, ImageFailure::kReadOnly},
      {"GIF", "c.gif", FIF_GIF, 0644, 0755, ImageFailure::kCannotWriteFormat},
      {"animated PNG", "d.png", FIF_UNKNOWN, 0644, 0755, ImageFailure::kCannotWriteFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = dir_.path() / c.name;
    std::filesystem::create_directory(folder);
    const auto path = folder / c.file;
    if (c.format == FIF_UNKNOWN) {
      MakeAnimatedPng(path);
    } else {
      FIBITMAP* rgb = MakePicture(4, 2, 24, Distinct);
      ASSERT_TRUE(SaveAndUnload(
          c.format,
          c.format == FIF_GIF ? FreeImage_ColorQuantize(rgb, FIQ_WUQUANT) : FreeImage_Clone(rgb),
          path));
      FreeImage_Unload(rgb);
    }
    const std::string original = ReadBytes(path);
    ::chmod(path.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    {
      // Animated PNGs play in the fallback decoder.
      std::unique_ptr<IImageViewImpl> view;
      if (c.format == FIF_UNKNOWN) {
        view = std::make_unique<CImageGDIView>();
      } else {
        view = std::make_unique<CImageFreeView>();
      }
      ASSERT_TRUE(view->Load(path.wstring(), kViewerFlags));
      ASSERT_TRUE(view->RotateRight());
      EXPECT_EQ(view->GetWidth(), 2);  // shown turned all the same
      EXPECT_EQ(view->GetRotationFailure(), c.expected);
      EXPECT_TRUE(view->TakePendingTurn().Empty()) << "nothing to commit";
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(EntriesIn(folder), 1u);
    const std::string log = Log();
    EXPECT_NE(log.find(path.string()), std::string::npos);
    EXPECT_NE(log.find(ImageFailureLogText(c.expected)), std::string::npos);
  }
}

TEST_F(RotationTest, EveryPageOfAMultiPageFileIsTurned) {
  const auto path = dir_.path() / "pages.tif";
  FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), TRUE, FALSE, FALSE, 0);
  ASSERT_NE(pages, nullptr);
  for (int i = 1; i <= 3; ++i) {
    FIBITMAP* page = MakePicture(2 * i + 2, i + 1, 24, Distinct);
    FreeImage_AppendPage(pages, page);
    FreeImage_Unload(page);
  }
  ASSERT_TRUE(FreeImage_CloseMultiBitmap(pages, 0));
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));  // the first page shows
    ASSERT_TRUE(view.RotateRight());
    EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kNone);
    EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
  }
  pages = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), FALSE, TRUE, FALSE, 0);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(FreeImage_GetPageCount(pages), 3);
  for (int i = 1; i <= 3; ++i) {
    FIBITMAP* page = FreeImage_LockPage(pages, i - 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(page), static_cast<unsigned>(i + 1));
    EXPECT_EQ(FreeImage_GetHeight(page), static_cast<unsigned>(2 * i + 2));
    // Turned right: the old bottom-left pixel is the top-left one.
    EXPECT_EQ(PixelOf(page, 0, 0), Distinct(0, i));
    FreeImage_UnlockPage(pages, page, FALSE);
  }
  FreeImage_CloseMultiBitmap(pages, 0);
  EXPECT_EQ(EntriesIn(dir_.path()), 1u);
}

TEST_F(RotationTest, LosslessFormatsComeBackExactly) {
  struct Case {
    const char* name;
    FREE_IMAGE_FORMAT format;
    int bpp;
  };
  for (const Case& c : {Case{"PNG with alpha", FIF_PNG, 32}, Case{"4-bit BMP", FIF_BMP, 4}}) {
    SCOPED_TRACE(c.name);
    const auto path = dir_.path() / (std::string("pic") + (c.format == FIF_PNG ? ".png" : ".bmp"));
    FIBITMAP* original = MakePicture(5, 3, 32, [](int x, int y) {
      QColor color = Distinct(x, y);
      color.setAlpha(40 * x + 30 * y);
      return color;
    });
    if (c.bpp == 4) {
      FIBITMAP* indexed = FreeImage_ConvertTo4Bits(original);
      FreeImage_Unload(original);
      original = indexed;
    }
    ASSERT_TRUE(FreeImage_Save(c.format, original, path.c_str(), 0));
    {
      CImageFreeView view;
      ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
      ASSERT_TRUE(view.RotateRight());
      EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kNone);
      EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
    }
    FIBITMAP* back = FreeImage_Load(c.format, path.c_str(), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(back), static_cast<unsigned>(c.bpp));
    ASSERT_EQ(FreeImage_GetWidth(back), 3u);
    ASSERT_EQ(FreeImage_GetHeight(back), 5u);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(PixelOf(back, x, y), PixelOf(original, y, 2 - x)) << x << "," << y;
      }
    }
    FreeImage_Unload(back);
    FreeImage_Unload(original);
  }
}

TEST_F(RotationTest, JpegTurnsAreLosslessAndFullTurnsWriteNothing) {
  const auto path = dir_.path() / "photo.jpg";
  const std::string original = lumo::test::WithMarkers(
      lumo::test::EncodeJpeg(MakePicture(32, 16, 24, Distinct), 92 | JPEG_SUBSAMPLING_444));
  WriteBytes(path, original);
  {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(view.RotateRight());
    EXPECT_TRUE(view.TakePendingTurn().Empty()) << "a full turn leaves nothing to write";
  }
  EXPECT_EQ(ReadBytes(path), original);

  // One turn per viewing, four viewings: the same picture data and markers.
  for (int i = 0; i < 4; ++i) {
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
    ASSERT_TRUE(view.RotateRight());
    EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kNone);
    if (i == 0) {
      // The decoder's own turn; the file follows on the commit.
      EXPECT_EQ(view.GetWidth(), 16);
    }
    EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
  }
  const std::string after = ReadBytes(path);
  EXPECT_EQ(lumo::test::ReadCoefficients(after).components,
            lumo::test::ReadCoefficients(original).components);
  EXPECT_EQ(lumo::test::ExtraSegments(after), lumo::test::ExtraSegments(original));

  // The fallback decoder commits the same lossless turn.
  CImageGDIView fallback;
  ASSERT_TRUE(fallback.Load(path.wstring(), 0));
  ASSERT_TRUE(fallback.RotateRight());
  EXPECT_EQ(fallback.GetRotationFailure(), ImageFailure::kNone);
  EXPECT_EQ(CommitNow(fallback), ImageFailure::kNone);
  EXPECT_EQ(lumo::test::ReadCoefficients(ReadBytes(path)).components,
            lumo::test::ReferenceTurnRight(lumo::test::ReadCoefficients(original)).components);
}

// Four quadrants of distinct colours tell all eight orientations apart.
QColor Quadrant(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  if (!right && !bottom) return QColor(230, 20, 20);
  if (right && !bottom) return QColor(20, 220, 20);
  if (!right && bottom) return QColor(20, 20, 230);
  return QColor(240, 240, 30);
}

struct Corners {
  int width = 0, height = 0;
  QColor colour[4];
};

bool TurnedColourNear(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
         std::abs(a.blue() - b.blue()) < 40;
}

bool operator==(const Corners& a, const Corners& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int i = 0; i < 4; ++i) {
    if (!TurnedColourNear(a.colour[i], b.colour[i])) return false;
  }
  return true;
}

void PrintTo(const Corners& c, std::ostream* out) {
  *out << c.width << "x" << c.height;
  for (const QColor& q : c.colour) *out << " " << q.name().toStdString();
}

Corners CornersOf(FIBITMAP* dib) {
  Corners c;
  c.width = static_cast<int>(FreeImage_GetWidth(dib));
  c.height = static_cast<int>(FreeImage_GetHeight(dib));
  c.colour[0] = PixelOf(dib, 1, 1);
  c.colour[1] = PixelOf(dib, c.width - 2, 1);
  c.colour[2] = PixelOf(dib, 1, c.height - 2);
  c.colour[3] = PixelOf(dib, c.width - 2, c.height - 2);
  return c;
}

Corners CornersOf(const QImage& image) {
  Corners c;
  c.width = image.width();
  c.height = image.height();
  c.colour[0] = image.pixelColor(1, 1);
  c.colour[1] = image.pixelColor(c.width - 2, 1);
  c.colour[2] = image.pixelColor(1, c.height - 2);
  c.colour[3] = image.pixelColor(c.width - 2, c.height - 2);
  return c;
}

// The picture as the view draws it at its own size.
QImage DrawnWhole(CImageFreeView& view) {
  QImage target(view.GetWidth(), view.GetHeight(), QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  CDeviceContext dc(target);
  const RECT whole{0, 0, view.GetWidth(), view.GetHeight()};
  EXPECT_TRUE(view.Draw(&dc, &whole, &whole, false, 0, false));
  return target;
}

// The corners a picture shows after `turns` clockwise quarter turns.
Corners TurnedCorners(const Corners& upright, int turns) {
  Corners c = upright;
  for (int i = 0; i < (turns % 4 + 4) % 4; ++i) {
    const Corners before = c;
    std::swap(c.width, c.height);
    c.colour[0] = before.colour[2];
    c.colour[1] = before.colour[0];
    c.colour[2] = before.colour[3];
    c.colour[3] = before.colour[1];
  }
  return c;
}

// A turn takes effect at the click, in the picture's size and its paint,
// while its pixels are turned in the background; once they are in, the
// paint and the pixels agree with what was shown. Pictures the paint reads
// as they are and those it converts first (floating point) alike.
TEST_F(RotationTest, ATurnIsShownAtOnceWhileItsPixelsAreMade) {
  FIBITMAP* colour = FreeImage_Allocate(1200, 800, 24);
  FIBITMAP* floating = FreeImage_AllocateT(FIT_RGBF, 1200, 800);
  ASSERT_TRUE(colour && floating);
  for (int y = 0; y < 800; ++y) {
    auto* rgbf = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(floating, 799 - y));
    for (int x = 0; x < 1200; ++x) {
      const QColor q = Quadrant(x, y, 1200, 800);
      RGBQUAD c{static_cast<BYTE>(q.blue()), static_cast<BYTE>(q.green()), static_cast<BYTE>(q.red()), 0};
      FreeImage_SetPixelColor(colour, x, 799 - y, &c);
      rgbf[x] = FIRGBF{q.redF() * 0.5f, q.greenF() * 0.5f, q.blueF() * 0.5f};
    }
  }
  struct Case {
    const char* file;
    FREE_IMAGE_FORMAT format;
    FIBITMAP* picture;
    std::vector<bool> turnsLeft;
  };
  for (const Case& c : {Case{"colour.png", FIF_PNG, colour, {false}},
                        Case{"colour2.png", FIF_PNG, colour, {false, false, true, true, true}},
                        Case{"float.tif", FIF_TIFF, floating, {true}},
                        Case{"float2.tif", FIF_TIFF, floating, {false, false}}}) {
    const auto path = dir_.path() / c.file;
    ASSERT_TRUE(FreeImage_Save(c.format, c.picture, path.c_str(), 0)) << c.file;
    CImageFreeView view;
    ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags)) << c.file;
    const Corners upright = CornersOf(DrawnWhole(view));
    int turns = 0;
    for (bool left : c.turnsLeft) {
      ASSERT_TRUE(left ? view.RotateLeft() : view.RotateRight()) << c.file;
      turns += left ? -1 : 1;
      EXPECT_EQ(CornersOf(DrawnWhole(view)), TurnedCorners(upright, turns)) << c.file << " " << turns;
    }
    FIBITMAP* held = view.CurrentBitmap();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(held)), TurnedCorners(upright, turns).width) << c.file;
    EXPECT_EQ(CornersOf(DrawnWhole(view)), TurnedCorners(upright, turns)) << c.file << " held";
  }
  FreeImage_Unload(colour);
  FreeImage_Unload(floating);
}

// The view's turn of a 32-bit picture: every pixel where TurnedCopy puts
// it, in 24 bits when all are opaque (what the helper hands back for any
// opaque picture), with alpha kept when one is not. Sides that are no
// multiple of the tile show a tile edge cut wrong.
TEST_F(RotationTest, AnOpaqueThirtyTwoBitPictureTurnsForShowingIntoTwentyFourBits) {
  constexpr int kWidth = 131, kHeight = 67;
  FIBITMAP* picture = FreeImage_Allocate(kWidth, kHeight, 32);
  ASSERT_NE(picture, nullptr);
  std::uint32_t state = 2463534242u;
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = FreeImage_GetScanLine(picture, y);
    for (int x = 0; x < kWidth * 4; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      row[x] = static_cast<BYTE>(x % 4 == FI_RGBA_ALPHA ? 255 : state);
    }
  }
  for (const bool opaque : {true, false}) {
    if (!opaque) FreeImage_GetScanLine(picture, kHeight - 1)[kWidth * 4 - 4 + FI_RGBA_ALPHA] = 7;
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE(testing::Message() << (opaque ? "opaque" : "one pixel not") << ", turns " << turns);
      FIBITMAP* expected = TurnedCopy(picture, {turns, false});
      FIBITMAP* shown = TurnedForShowing(picture, turns);
      ASSERT_TRUE(expected && shown);
      EXPECT_EQ(FreeImage_GetBPP(shown), opaque ? 24u : 32u);
      ASSERT_EQ(FreeImage_GetWidth(shown), FreeImage_GetWidth(expected));
      ASSERT_EQ(FreeImage_GetHeight(shown), FreeImage_GetHeight(expected));
      int wrong = 0;
      for (int y = 0; y < static_cast<int>(FreeImage_GetHeight(shown)); ++y)
        for (int x = 0; x < static_cast<int>(FreeImage_GetWidth(shown)); ++x)
          wrong += PixelOf(shown, x, y) != PixelOf(expected, x, y);
      EXPECT_EQ(wrong, 0);
      FreeImage_Unload(expected);
      FreeImage_Unload(shown);
    }
  }
  FreeImage_Unload(picture);
}

// Tags 1 to 8 on a picture whose stored pixels need that tag to stand
// upright: both decoders show it upright, and after a turn another reader
// that honours the tag sees what the view showed.
TEST_F(RotationTest, OrientationTagsShowUprightAndSurviveATurn) {
  // The stored picture is the upright one turned back by each tag.
  constexpr int kInverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{32, 16}, Size{36, 20}}) {  // whole MCUs, and not
    FIBITMAP* upright = MakePicture(size.w, size.h, 24,
                                    [&](int x, int y) { return Quadrant(x, y, size.w, size.h); });
    const Corners expected = CornersOf(upright);
    for (int tag = 1; tag <= 8; ++tag) {
      SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " tag " << tag);
      FIBITMAP* stored = TurnedCopy(upright, StepsOfOrientation(kInverse[tag]));
      const std::string plain = lumo::test::EncodeJpeg(stored, 95 | JPEG_SUBSAMPLING_444);
      const auto path = dir_.path() / ("tag" + std::to_string(tag) + ".jpg");
      WriteBytes(path, *WithJpegOrientation(plain, tag));

      CImageGDIView fallback;
      ASSERT_TRUE(fallback.Load(path.wstring(), 0));
      EXPECT_EQ(CornersOf(*fallback.CreateHBITMAP()), expected);

      Corners shown;
      {
        CImageFreeView view;
        ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
        EXPECT_EQ(CornersOf(view.CurrentBitmap()), expected);
        ASSERT_TRUE(view.RotateRight());
        shown = CornersOf(view.CurrentBitmap());
        EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
      }
      FIBITMAP* reread = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_EXIFROTATE);
      ASSERT_NE(reread, nullptr);
      EXPECT_EQ(CornersOf(reread), shown);
      FreeImage_Unload(reread);
    }
    FreeImage_Unload(upright);
  }
}

std::string TiffLe16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string TiffLe32(std::uint32_t v) { return TiffLe16(v & 0xFFFF) + TiffLe16(v >> 16); }

// An uncompressed RGB TIFF of `stored` with the Orientation tag `tag`:
// FreeImage's TIFF writer writes no such tag.
std::string TiffWithOrientation(FIBITMAP* stored, int tag) {
  const auto w = static_cast<int>(FreeImage_GetWidth(stored)), h = static_cast<int>(FreeImage_GetHeight(stored));
  std::string pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QColor c = PixelOf(stored, x, y);
      pixels += {char(c.red()), char(c.green()), char(c.blue())};
    }
  }
  auto entry = [](unsigned id, unsigned type, std::uint32_t value) {
    return TiffLe16(id) + TiffLe16(type) + TiffLe32(id == 258 ? 3 : 1) +
           (type == 3 ? TiffLe16(value) + TiffLe16(0) : TiffLe32(value));
  };
  constexpr std::uint32_t kBits = 8 + 2 + 10 * 12 + 4, kPixels = kBits + 6;
  return std::string("II*\0", 4) + TiffLe32(8) + TiffLe16(10) + entry(256, 3, w) + entry(257, 3, h) +
         entry(258, 3, kBits) + entry(259, 3, 1) + entry(262, 3, 2) + entry(273, 4, kPixels) +
         entry(274, 3, static_cast<std::uint32_t>(tag)) + entry(277, 3, 3) + entry(278, 3, h) +
         entry(279, 4, static_cast<std::uint32_t>(pixels.size())) + TiffLe32(0) + TiffLe16(8) + TiffLe16(8) +
         TiffLe16(8) + pixels;
}

// A TIFF's own Orientation tag (FreeImage reads none) stands the picture
// upright in the view, and a turn written back keeps what the view showed:
// a reader that honours the tag sees the turned picture.
TEST_F(RotationTest, TiffOrientationTagsShowUprightAndSurviveATurn) {
  constexpr int kInverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  FIBITMAP* upright = MakePicture(36, 20, 24, [](int x, int y) { return Quadrant(x, y, 36, 20); });
  const Corners expected = CornersOf(upright);
  for (int tag = 1; tag <= 8; ++tag) {
    SCOPED_TRACE(testing::Message() << "tag " << tag);
    FIBITMAP* stored = TurnedCopy(upright, StepsOfOrientation(kInverse[tag]));
    const auto path = dir_.path() / ("tag" + std::to_string(tag) + ".tif");
    WriteBytes(path, TiffWithOrientation(stored, tag));
    FreeImage_Unload(stored);
    Corners shown;
    {
      CImageFreeView view;
      ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
      EXPECT_EQ(CornersOf(view.CurrentBitmap()), expected);
      ASSERT_TRUE(view.RotateRight());
      shown = CornersOf(view.CurrentBitmap());
      EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
    }
    QImageReader reread(QString::fromStdString(path.string()));
    reread.setAutoTransform(true);
    EXPECT_EQ(CornersOf(reread.read()), shown);
  }
  FreeImage_Unload(upright);
}

// ImageMagick's JPEG-compressed TIFF stores YCbCr, which FreeImage reads
// through libtiff's RGBA interface: that flips the page as its tag says but
// never swaps its sides. The view and a copy saved in another format finish
// each tag's turn rather than applying it again, and a turn written back is
// the picture the view showed as another reader of the written file sees it.
TEST_F(RotationTest, AYCbCrTiffsTagTurnsItOnceInTheViewAndInTheFileWrittenBack) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  static const char* const kTagNames[9] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  FIBITMAP* stored = MakePicture(48, 32, 24, [](int x, int y) { return Quadrant(x, y, 48, 32); });
  const auto png = dir_.path() / "stored.png";
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, stored, png.c_str(), 0));
  for (int tag = 1; tag <= 8; ++tag) {
    SCOPED_TRACE(testing::Message() << "tag " << tag);
    const auto path = dir_.path() / ("ycbcr" + std::to_string(tag) + ".tif");
    const std::string command = "convert '" + png.string() + "' -colorspace YCbCr -compress jpeg -orient " +
                                kTagNames[tag] + " '" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    FIBITMAP* upright = TurnedCopy(stored, StepsOfOrientation(tag));
    FIBITMAP* turned = TurnedCopy(stored, StepsOfOrientation(OrientationAfterTurn(tag, 1)));
    // Saved in another format, it looks as the view shows it.
    const auto converted = dir_.path() / "converted.png";
    ASSERT_EQ(ConvertPictureFile({path.wstring(), converted.wstring(), FIF_PNG, 0, {}}), ConvertOutcome::kDone);
    FIBITMAP* back = FreeImage_Load(FIF_PNG, converted.c_str(), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CornersOf(back), CornersOf(upright));
    FreeImage_Unload(back);
    {
      CImageFreeView view;
      ASSERT_TRUE(view.Load(path.wstring(), kViewerFlags));
      EXPECT_EQ(CornersOf(view.CurrentBitmap()), CornersOf(upright));
      ASSERT_TRUE(view.RotateRight());
      EXPECT_EQ(CommitNow(view), ImageFailure::kNone);
    }
    QImageReader reread(QString::fromStdString(path.string()));
    reread.setAutoTransform(true);
    EXPECT_EQ(CornersOf(reread.read()), CornersOf(turned));
    FreeImage_Unload(upright);
    FreeImage_Unload(turned);
  }
  FreeImage_Unload(stored);
}

// Copies, prints and conversions decode the file again; they must look as
// the view shows the picture, and carry no tag that would turn them twice.
TEST_F(RotationTest, PicturesDecodedAgainForExportStandUpright) {
  FIBITMAP* upright = MakePicture(32, 16, 24, [](int x, int y) { return Quadrant(x, y, 32, 16); });
  const Corners expected = CornersOf(upright);
  // Tag 6 shows the stored picture turned right: store it turned left.
  const std::string plain =
      lumo::test::EncodeJpeg(TurnedCopy(upright, {-1, false}), 95 | JPEG_SUBSAMPLING_444);
  FreeImage_Unload(upright);
  const auto photo = dir_.path() / "phone.jpg";
  WriteBytes(photo, *WithJpegOrientation(plain, 6));

  fipImage picture;
  ASSERT_TRUE(picture.load(photo.c_str(), 0));
  StandUpright(picture);  // what the clipboard copy and the printer do
  EXPECT_EQ(CornersOf(static_cast<FIBITMAP*>(picture)), expected);
  EXPECT_EQ(BitmapOrientation(picture), kOrientationUpright);

  // The same stored picture and tag in a PNG's eXIf chunk, its block cut
  // before the next-directory pointer, as the view reads it.
  const std::string tiff = std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 22);
  FIBITMAP* stored = TurnedCopy(static_cast<FIBITMAP*>(picture), {-1, false});
  const auto png = dir_.path() / "phone.png";
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, stored, png.c_str(), 0));
  FreeImage_Unload(stored);
  const std::string pngBytes = ReadBytes(png);
  const std::string body = "eXIf" + tiff;
  // After the 8-byte signature and the 25-byte IHDR chunk.
  WriteBytes(png, pngBytes.substr(0, 33) + BigEndian(static_cast<std::uint32_t>(tiff.size())) + body +
                      BigEndian(Crc32(body)) + pngBytes.substr(33));

  for (const auto& source : {photo, png}) {
    for (const char* name : {"converted.png", "converted.jpg"}) {
      SCOPED_TRACE(source.filename().string() + " to " + name);
      const auto target = dir_.path() / name;
      const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(name);
      ASSERT_EQ(ConvertPictureFile({source.wstring(), target.wstring(), format, 0, {}}),
                ConvertOutcome::kDone);
      FIBITMAP* back = FreeImage_Load(format, target.c_str(), JPEG_EXIFROTATE);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(CornersOf(back), expected);
      FreeImage_Unload(back);
    }
  }
}

}  // namespace
}  // namespace LM
