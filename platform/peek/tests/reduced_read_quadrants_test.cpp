// The readers that reduce a picture while they read it keep its rows and
// columns where they belong: a picture of four coloured quarters comes out
// as the same four quarters, whichever way up a BMP stores its rows, at
// whatever depth, and however a PNG is interlaced.

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "platform/peek/bmp_reduced_read.h"
#include "platform/peek/png_reduced_read.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 41, kHeight = 31;
const QSize kPreview(8, 6);

// Top left red, top right green, bottom left blue, bottom right yellow;
// the split off the middle so that a mirrored axis cannot pass.
QColor QuarterColour(int x, int y) {
  const bool right = x >= 17, bottom = y >= 13;
  if (!bottom) return right ? QColor(0, 200, 0) : QColor(220, 0, 0);
  return right ? QColor(230, 230, 0) : QColor(0, 0, 210);
}

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Uncompressed, 8 bits (a palette of the four colours), 24 or 32 bits,
// rows stored bottom-up or top-down (a negative height).
std::string Bmp(int bits, bool topDown) {
  // The palette order is the quarter index that the 8-bit rows store: 0 top left, 1 top right, 2
  // bottom left, 3 bottom right.
  const std::vector<QColor> palette = {QuarterColour(0, 0), QuarterColour(40, 0), QuarterColour(0, 30),
                                       QuarterColour(40, 30)};
  // Rows are padded to a multiple of four bytes: at 24 bits, 41 × 24 = 984 bits, and (984 + 31) /
  // 32 × 4 gives 124 bytes, which is the 123 pixel bytes plus one pad byte.
  const std::uint32_t rowBytes = (kWidth * bits + 31) / 32 * 4;
  const std::uint32_t paletteBytes = bits == 8 ? 4 * 4 : 0;
  // Pixels start after the 14-byte file header, the 40-byte info header and, at 8 bits, the
  // 16-byte palette, so at offset 70 there and 54 otherwise.
  const std::uint32_t pixelsAt = 14 + 40 + paletteBytes;
  // The header holds the size, reserved and pixel offset, then the info header: width, a height
  // negated for top-down rows, one plane, the depth, no compression, image size, resolution, four
  // palette colours at 8 bits, and no important-colour count.
  std::string file = "BM" + Le32(pixelsAt + rowBytes * kHeight) + Le32(0) + Le32(pixelsAt) + Le32(40) +
                     Le32(kWidth) + Le32(static_cast<std::uint32_t>(topDown ? -kHeight : kHeight)) +
                     Le16(1) + Le16(bits) + Le32(0) + Le32(rowBytes * kHeight) + Le32(2835) + Le32(2835) +
                     Le32(bits == 8 ? 4 : 0) + Le32(0);
  for (const QColor& c : palette) {
    // BMP palette entries are blue, green, red and a zero byte.
    if (bits == 8) file += {char(c.blue()), char(c.green()), char(c.red()), 0};
  }
  for (int stored = 0; stored < kHeight; ++stored) {
    // Bottom-up files store the last picture row first, so stored row 0 holds picture row 30.
    const int y = topDown ? stored : kHeight - 1 - stored;
    std::string row;
    for (int x = 0; x < kWidth; ++x) {
      const QColor c = QuarterColour(x, y);
      if (bits == 8) {
        // The same index as the palette order, so pixel (20, 15) stores 3, which is yellow.
        row += char((x >= 17 ? 1 : 0) + (y >= 13 ? 2 : 0));
      } else {
        // Pixel bytes go blue first, as the palette entries do.
        row += {char(c.blue()), char(c.green()), char(c.red())};
        if (bits == 32) row += char(0);
      }
    }
    // Zero bytes fill each row out to its padded length.
    row.resize(rowBytes, '\0');
    file += row;
  }
  return file;
}

// Kept apart from anything with a destructor: libpng leaves by a long jump.
bool WritePngRows(png_structp png, png_infop info, std::FILE* out, bool interlaced, png_bytepp rows) {
  // libpng's errors jump back here, and the function reports false instead of leaving by an
  // exception.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // This writes every row; when interlaced, libpng itself splits them into the Adam7 passes.
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool WritePng(const fs::path& path, bool interlaced) {
  std::vector<std::vector<png_byte>> rows(kHeight, std::vector<png_byte>(kWidth * 3));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const QColor c = QuarterColour(x, y);
      rows[y][3 * x] = static_cast<png_byte>(c.red());
      rows[y][3 * x + 1] = static_cast<png_byte>(c.green());
      rows[y][3 * x + 2] = static_cast<png_byte>(c.blue());
    }
    // These pointers stay valid because rows is never resized after it is built.
    pointers.push_back(rows[y].data());
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The rows are written only when both libpng structures were created.
  const bool written = info && WritePngRows(png, info, out, interlaced, pointers.data());
  png_destroy_write_struct(&png, &info);
  // The file is closed even after a failed write, and a failed close also counts as failure.
  return std::fclose(out) == 0 && written;
}

// The preview's pixels well inside each quarter have its colour.
void ExpectQuarters(const QImage& preview, const std::string& what) {
  // A wrong size ends this check before any pixel is probed.
  ASSERT_EQ(preview.size(), kPreview) << what;
  struct Probe {
    int x, y;
    QColor expected;
  };
  // An 8 × 6 preview of 41 × 31 has about 5.1 source pixels per column and 5.2 per row, so preview
  // x = 1 covers about x 5–10 and x = 6 covers about 31–36, each wholly on one side of 17; y = 1
  // and y = 4 fall on either side of 13.
  const Probe probes[] = {{1, 1, QuarterColour(0, 0)},
                          {6, 1, QuarterColour(40, 0)},
                          {1, 4, QuarterColour(0, 30)},
                          {6, 4, QuarterColour(40, 30)}};
  for (const Probe& p : probes) {
    const QColor got = preview.pixelColor(p.x, p.y);
    // A tolerance of 24 per channel allows for the blending and rounding of reduction.
    EXPECT_NEAR(got.red(), p.expected.red(), 24) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.green(), p.expected.green(), 24) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.blue(), p.expected.blue(), 24) << what << " at " << p.x << "," << p.y;
  }
}

TEST(ReducedReadQuadrants, BmpRowsEitherWayUpAndEveryDepth) {
  lumo::test::ScopedTempDir dir;
  struct Case {
    int bits;
    bool topDown;
  };
  for (const Case c : {Case{24, false}, Case{24, true}, Case{32, false}, Case{8, true}, Case{8, false}}) {
    const std::string what = std::to_string(c.bits) + "-bit " + (c.topDown ? "top-down" : "bottom-up");
    const fs::path path = dir.path() / "quarters.bmp";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Bmp(c.bits, c.topDown);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The declared size is the full stored size, whatever the preview size.
    EXPECT_EQ(LM::BmpDeclaredSize(fd), QSize(kWidth, kHeight)) << what;
    QImage preview;
    EXPECT_EQ(LM::ReadBmpReduced(fd, kPreview, &preview), LM::ReducedReadOutcome::kRead) << what;
    ::close(fd);
    ExpectQuarters(preview, what);
  }
}

TEST(ReducedReadQuadrants, PngPlainAndInterlaced) {
  lumo::test::ScopedTempDir dir;
  // Both passes reuse one path, and each write replaces the file.
  for (const bool interlaced : {false, true}) {
    const std::string what = interlaced ? "interlaced" : "plain";
    const fs::path path = dir.path() / "quarters.png";
    ASSERT_TRUE(WritePng(path, interlaced)) << what;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LM::PngDeclaredSize(fd), QSize(kWidth, kHeight)) << what;
    QImage preview;
    EXPECT_EQ(LM::ReadPngReduced(fd, kPreview, &preview), LM::ReducedReadOutcome::kRead) << what;
    ::close(fd);
    ExpectQuarters(preview, what);
  }
}

}  // namespace
