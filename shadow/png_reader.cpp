/*
 * Decodes PNG bytes from memory into a straight-alpha QImage. DecodePng sets libpng up with an
 * error callback that longjmps and feeds it through a ByteReader. ReadHeader checks the size and
 * sets transforms so that every row comes out as 4 bytes per pixel. DecodePng then allocates the
 * QImage, points libpng's row pointers at its scan lines, and destroys the libpng structs before
 * reporting on every path past their creation.
 */
#include "shadow/png_reader.h"

#include <png.h>

#include <vector>

#include <QtGlobal>

#include "platform/picture_header/byte_reader.h"
#include "shadow/surface_pixels.h"

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "rows are read as B, G, R, A bytes, which is QImage::Format_ARGB32 only on "
              "little-endian machines");

namespace LM::edge {
namespace {

struct Header {
  png_uint_32 width;
  png_uint_32 height;
  bool hasAlpha;
};

// libpng reports errors by jumping back to the setjmp of the function that
// is running; these callbacks and the two reading steps below keep only
// plain data in their frames, so nothing with a destructor is jumped over.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<base::ByteReader*>(png_get_io_ptr(png));
  // Asking for more bytes than remain raises a libpng error. That jumps back to whichever reading
  // step is running, so truncated data makes it return false.
  if (!reader->Read(out, count)) png_error(png, "truncated");
}

bool ReadHeader(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng itself refuses larger declared dimensions while reading the header; the size is checked
  // again after png_get_IHDR.
  png_set_user_limits(png, kMaxSurfaceSide, kMaxSurfaceSide);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colourType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  if (!IsAcceptableSurfaceSize(width, height)) return false;
  const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  header->width = width;
  header->height = height;
  // An alpha colour type or a tRNS chunk counts as alpha. A palette picture with tRNS reports
  // true, while plain RGB reports false.
  header->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;

  // Whatever the file holds, rows arrive as 8-bit B, G, R, A.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparentColour) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  // Types without alpha get an opaque 0xFF byte after B, G, R, so every pixel is 4 bytes.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image combine the passes of an interlaced picture into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // After the transforms, a row must be exactly width × 4 bytes, the size of a QImage ARGB32 scan
  // line. Anything else fails instead of writing past a line.
  return png_get_rowbytes(png, info) == static_cast<png_size_t>(width) * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

}  // namespace

bool IsPng(const BYTE* data, size_t length) {
  return data && length >= 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

bool DecodePng(const BYTE* data, size_t length, DecodedPicture* out) {
  if (!out || !IsPng(data, length)) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  base::ByteReader reader(data, length);
  png_set_read_fn(png, &reader, ReadFromMemory);

  // The QImage and the row vector live in this frame, outside the two functions that call setjmp,
  // so a libpng error never jumps over their destructors.
  Header header{};
  bool ok = ReadHeader(png, info, &header);
  QImage pixels;
  if (ok) {
    pixels = QImage(static_cast<int>(header.width), static_cast<int>(header.height),
                    QImage::Format_ARGB32);
    ok = !pixels.isNull();
  }
  if (ok) {
    // Each row pointer is a QImage scan line, so libpng writes the pixels straight into the
    // picture.
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels.scanLine(static_cast<int>(y));
    ok = ReadRows(png, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return false;
  out->pixels = std::move(pixels);
  out->hasAlpha = header.hasAlpha;
  return true;
}

}  // namespace LM::edge
