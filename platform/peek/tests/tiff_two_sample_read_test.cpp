// TIFF pages of two samples a pixel, grey or palette index with alpha, as
// the thumbnailer reads them itself: every layout (8 and 16 bits, strips
// and tiles, interleaved and in planes, alpha associated or not, white as
// nought) keeps each pixel's level, colour and alpha where it belongs, at
// full size exactly and in a reduced preview by its quarters; the page is
// turned as its Orientation tag says; a damaged page is refused, and any
// other TIFF is left to Qt's reader.

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "platform/peek/tiff_two_sample_read.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 41, kHeight = 31;

// Four quarters, split off the middle so that a mirrored axis cannot pass,
// each of its own level (or colour) and alpha.
int Quarter(int x, int y) { return (x >= 17 ? 1 : 0) + (y >= 13 ? 2 : 0); }
constexpr int kLevels[4] = {220, 30, 150, 90};
constexpr int kAlphas[4] = {255, 200, 120, 60};
const QRgb kColours[4] = {qRgb(220, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 210), qRgb(230, 230, 0)};

struct Layout {
  const char* name;
  int bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  bool tiled = false;
  bool planar = false;
  bool associated = false;
  std::uint16_t compression = COMPRESSION_NONE;
  int rowsPerStrip = 5;
};

// The picture each layout stores, as a reader must give it back.
QImage Expected(const Layout& layout) {
  QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int q = Quarter(x, y), level = kLevels[q];
      const QRgb colour = layout.photometric == PHOTOMETRIC_PALETTE ? kColours[q] : qRgb(level, level, level);
      picture.setPixel(x, y, qRgba(qRed(colour), qGreen(colour), qBlue(colour), kAlphas[q]));
    }
  }
  return picture;
}

// One sample as the layout stores it: widened to 16 bits by repeating its
// byte, counted down from white (from the alpha where it is associated),
// multiplied by the alpha where associated.
std::uint32_t Stored(const Layout& layout, int level, int alpha) {
  std::uint32_t value = static_cast<std::uint32_t>(level);
  if (layout.associated) value = (value * static_cast<std::uint32_t>(alpha) + 127) / 255;
  if (layout.photometric == PHOTOMETRIC_MINISWHITE) value = (layout.associated ? alpha : 255) - value;
  return layout.bits == 16 ? value * 257 : value;
}

bool WriteTiff(const fs::path& path, const Layout& layout, int orientation = ORIENTATION_TOPLEFT) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 2);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  std::uint16_t extra = layout.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  std::vector<std::uint16_t> red(std::size_t{1} << layout.bits), green(red.size()), blue(red.size());
  for (int q = 0; q < 4; ++q) {
    red[q] = static_cast<std::uint16_t>(qRed(kColours[q]) * 257);
    green[q] = static_cast<std::uint16_t>(qGreen(kColours[q]) * 257);
    blue[q] = static_cast<std::uint16_t>(qBlue(kColours[q]) * 257);
  }
  if (layout.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  // Pieces that do not divide the picture: the last ones are cut short.
  const int pieceWidth = layout.tiled ? 16 : kWidth, pieceHeight = layout.tiled ? 16 : layout.rowsPerStrip;
  if (layout.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, pieceWidth);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, pieceHeight);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, pieceHeight);
  }
  const int planes = layout.planar ? 2 : 1, perPixel = layout.planar ? 1 : 2, bytes = layout.bits / 8;
  std::uint32_t index = 0;
  for (int plane = 0; plane < planes; ++plane) {
    for (int top = 0; top < kHeight; top += pieceHeight) {
      for (int left = 0; left < kWidth; left += pieceWidth, ++index) {
        const int rows = layout.tiled ? pieceHeight : std::min(pieceHeight, kHeight - top);
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(pieceWidth * rows * perPixel * bytes), 0);
        for (int r = 0; r < rows; ++r) {
          for (int c = 0; c < pieceWidth; ++c) {
            const int x = left + c, y = top + r;
            if (x >= kWidth || y >= kHeight) continue;
            const int q = Quarter(x, y);
            const int level = layout.photometric == PHOTOMETRIC_PALETTE ? q : kLevels[q];
            const std::uint32_t samples[2] = {
                layout.photometric == PHOTOMETRIC_PALETTE ? static_cast<std::uint32_t>(q)
                                                          : Stored(layout, level, kAlphas[q]),
                static_cast<std::uint32_t>(layout.bits == 16 ? kAlphas[q] * 257 : kAlphas[q])};
            for (int s = 0; s < perPixel; ++s) {
              const std::uint32_t value = samples[layout.planar ? plane : s];
              const std::size_t at = static_cast<std::size_t>(((r * pieceWidth + c) * perPixel + s) * bytes);
              if (bytes == 2) {
                const std::uint16_t wide = static_cast<std::uint16_t>(value);
                std::copy_n(reinterpret_cast<const std::uint8_t*>(&wide), 2, piece.data() + at);
              } else {
                piece[at] = static_cast<std::uint8_t>(value);
              }
            }
          }
        }
        const auto size = static_cast<tmsize_t>(piece.size());
        const tmsize_t wrote = layout.tiled ? TIFFWriteEncodedTile(tiff, index, piece.data(), size)
                                            : TIFFWriteEncodedStrip(tiff, index, piece.data(), size);
        if (wrote < 0) {
          TIFFClose(tiff);
          return false;
        }
      }
    }
  }
  TIFFClose(tiff);
  return true;
}

struct Read {
  LM::ReducedReadOutcome outcome = LM::ReducedReadOutcome::kDamaged;
  QSize stored;
  QImage picture;
};

Read ReadFile(const fs::path& path, QSize preview) {
  Read read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read;
  read.stored = LM::TiffTwoSampleSize(fd);
  read.outcome = LM::ReadTiffTwoSample(fd, preview.isValid() ? preview : read.stored, &read.picture);
  ::close(fd);
  read.picture = read.picture.convertToFormat(QImage::Format_ARGB32);
  return read;
}

// The largest difference of any channel, alpha included; colours are only
// compared where a pixel is not wholly clear.
int Distance(QRgb a, QRgb b) {
  int most = std::abs(qAlpha(a) - qAlpha(b));
  if (qAlpha(a) == 0 && qAlpha(b) == 0) return most;
  for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) most = std::max(most, std::abs(d));
  return most;
}

const Layout kLayouts[] = {
    {"grey8 strips"},
    {"grey16 strips", 16},
    {"grey16 associated", 16, PHOTOMETRIC_MINISBLACK, false, false, true},
    {"grey8 associated lzw", 8, PHOTOMETRIC_MINISBLACK, false, false, true, COMPRESSION_LZW},
    {"grey8 tiled", 8, PHOTOMETRIC_MINISBLACK, true},
    {"grey16 tiled planar", 16, PHOTOMETRIC_MINISBLACK, true, true},
    {"grey8 planar strips", 8, PHOTOMETRIC_MINISBLACK, false, true},
    {"white-is-zero8", 8, PHOTOMETRIC_MINISWHITE},
    {"white-is-zero16 associated", 16, PHOTOMETRIC_MINISWHITE, false, false, true},
    {"palette8", 8, PHOTOMETRIC_PALETTE},
    {"palette8 tiled deflate", 8, PHOTOMETRIC_PALETTE, true, false, false, COMPRESSION_ADOBE_DEFLATE},
    {"palette16 planar", 16, PHOTOMETRIC_PALETTE, false, true},
    {"grey8 one strip", 8, PHOTOMETRIC_MINISBLACK, false, false, false, COMPRESSION_NONE, kHeight},
};

TEST(TiffTwoSampleRead, EveryLayoutKeepsLevelsColoursAndAlphaWhereTheyBelong) {
  lumo::test::ScopedTempDir dir;
  const QSize preview(8, 6);
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const fs::path path = dir.path() / "page.tif";
    ASSERT_TRUE(WriteTiff(path, layout));
    const QImage want = Expected(layout);
    // Associated samples were rounded once when multiplied.
    const int slack = layout.associated ? 3 : 0;

    const Read whole = ReadFile(path, {});
    ASSERT_EQ(whole.stored, QSize(kWidth, kHeight));
    ASSERT_EQ(whole.outcome, LM::ReducedReadOutcome::kRead);
    ASSERT_EQ(whole.picture.size(), want.size());
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) worst = std::max(worst, Distance(whole.picture.pixel(x, y), want.pixel(x, y)));
    EXPECT_LE(worst, slack);

    // The corners of the preview stand for pixels of one quarter each.
    const Read reduced = ReadFile(path, preview);
    ASSERT_EQ(reduced.outcome, LM::ReducedReadOutcome::kRead);
    ASSERT_EQ(reduced.picture.size(), preview);
    for (const auto& [px, py, x, y] : {std::array{0, 0, 0, 0}, std::array{7, 0, 40, 0}, std::array{0, 5, 0, 30},
                                       std::array{7, 5, 40, 30}}) {
      EXPECT_LE(Distance(reduced.picture.pixel(px, py), want.pixel(x, y)), slack + 2) << px << "," << py;
    }
  }
}

// Each Orientation tag names where the stored rows and columns go; the
// stored pixel each shown one comes from, in a picture shown w x h.
QPoint StoredAt(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, w - 1 - x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {h - 1 - y, x};
    default: return {x, y};
  }
}

TEST(TiffTwoSampleRead, ThePageComesUprightAsItsOrientationTagSays) {
  lumo::test::ScopedTempDir dir;
  const Layout layout{"grey8"};
  const QImage stored = Expected(layout);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const fs::path path = dir.path() / "turned.tif";
    ASSERT_TRUE(WriteTiff(path, layout, orientation));
    const Read read = ReadFile(path, {});
    ASSERT_EQ(read.outcome, LM::ReducedReadOutcome::kRead);
    const QSize shown = orientation >= 5 ? QSize(kHeight, kWidth) : QSize(kWidth, kHeight);
    ASSERT_EQ(read.picture.size(), shown);
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QPoint from = StoredAt(orientation, x, y, shown.width(), shown.height());
        wrong += read.picture.pixel(x, y) != stored.pixel(from);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TiffTwoSampleRead, OtherPagesAreLeftAndDamagedOnesRefused) {
  lumo::test::ScopedTempDir dir;
  // One sample a pixel, or three: Qt's reader takes those.
  const fs::path grey = dir.path() / "grey.tif";
  TIFF* tiff = TIFFOpen(grey.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  std::uint8_t pixels[8] = {};
  TIFFWriteEncodedStrip(tiff, 0, pixels, sizeof pixels);
  TIFFClose(tiff);
  const Read other = ReadFile(grey, {});
  EXPECT_FALSE(other.stored.isValid());
  EXPECT_EQ(other.outcome, LM::ReducedReadOutcome::kNotThisFormat);

  // A page whose compressed pixels are not the codec's: refused as
  // damaged, at full size and reduced. libtiff writes the pixels first and
  // the directory after them.
  const fs::path cut = dir.path() / "damaged.tif";
  ASSERT_TRUE(WriteTiff(cut, Layout{"grey16 tiled", 16, PHOTOMETRIC_MINISBLACK, true, false, false,
                                    COMPRESSION_ADOBE_DEFLATE}));
  std::string bytes;
  {
    std::ifstream in(cut, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 8u);
  std::uint32_t directory = 0;
  for (int i = 3; i >= 0; --i) directory = directory << 8 | static_cast<std::uint8_t>(bytes[4 + i]);
  ASSERT_GT(directory, 8u);
  std::fill(bytes.begin() + 8, bytes.begin() + directory, '\xff');
  std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes;
  for (const QSize preview : {QSize(), QSize(8, 6)}) {
    const Read damaged = ReadFile(cut, preview);
    EXPECT_EQ(damaged.stored, QSize(kWidth, kHeight));
    EXPECT_EQ(damaged.outcome, LM::ReducedReadOutcome::kDamaged);
  }
}

}  // namespace
