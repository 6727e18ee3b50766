#include "platform/peek/png_reduced_read.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/peek/read_pace.h"
#include "platform/peek/reduced_canvas.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

namespace LM {

namespace {

// Bytes taken from the file at a time.
constexpr std::size_t kPngReadBlock = 64 * 1024;
// A row of the widest picture libpng may take: its raw row twice (this row
// and the one before), our 8-bit R G B A row once.
constexpr std::uint64_t kMostRowBytes = std::uint64_t{48} << 20;
// Memory the preview's sums may take.
constexpr std::uint64_t kMostCanvasBytes = std::uint64_t{96} << 20;

// The file as libpng reads it: by position, a block at a time.
struct PngSource {
  int fd = -1;
  std::uint64_t offset = 0;
  unsigned char block[kPngReadBlock];
  std::size_t held = 0;
  std::size_t used = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  while (count > 0) {
    if (source->used == source->held) {
      const std::size_t got = ReadAtOffset(source->fd, source->block, sizeof source->block, source->offset);
      if (got == 0) png_error(png, "the file ends early");
      source->offset += got;
      source->held = got;
      source->used = 0;
    }
    const std::size_t take = std::min(count, source->held - source->used);
    std::memcpy(out, source->block + source->used, take);
    source->used += take;
    out += take;
    count -= take;
  }
}

// libpng's complaints end the read; what it says is not the preview's.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarned(png_structp, png_const_charp) {}

// Rows between two looks at the clock.
constexpr std::uint64_t kRowsBetweenLooks = 64;
// Rows read before their pace is trusted.
constexpr std::uint64_t kRowsBeforeJudging = 256;

// What the header declares, once the conversions to 8-bit R G B A are set.
struct PngLayout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool interlaced = false;
  std::size_t rowBytes = 0;
};

// Kept apart from anything with a destructor: libpng leaves by a long jump.
bool ReadPngHeader(png_structp png, png_infop info, PngLayout* layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  // No interlace handling: each pass comes as rows of its own, placed by
  // the canvas, so no whole picture is needed to put the passes together.
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  layout->rowBytes = png_get_rowbytes(png, info);
  return png_get_channels(png, info) == 4 && png_get_bit_depth(png, info) == 8;
}

// False with `*late` set when the pace shows the rows cannot be read in time.
bool ReadPngRows(png_structp png, const PngLayout* layout, png_bytep row, ReducedCanvas* canvas,
                 ReadPace* pace, bool* late) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int passes = layout->interlaced ? 7 : 1;
  const int rowStep = canvas->RowStep();
  for (int pass = 0; pass < passes; ++pass) {
    png_uint_32 columns = layout->width, rows = layout->height;
    int firstX = 0, stepX = 1, firstY = 0, stepY = 1;
    if (layout->interlaced) {
      columns = PNG_PASS_COLS(layout->width, pass);
      rows = PNG_PASS_ROWS(layout->height, pass);
      // libpng passes over an empty pass itself.
      if (columns == 0 || rows == 0) continue;
      firstX = PNG_PASS_START_COL(pass);
      stepX = 1 << PNG_PASS_COL_SHIFT(pass);
      firstY = PNG_PASS_START_ROW(pass);
      stepY = 1 << PNG_PASS_ROW_SHIFT(pass);
    }
    for (png_uint_32 i = 0; i < rows; ++i) {
      // Every row is inflated (the next depends on it); only sampled ones
      // are added.
      png_read_row(png, row, nullptr);
      if (!pace->Step()) {
        *late = true;
        return false;
      }
      const std::int64_t y = firstY + static_cast<std::int64_t>(i) * stepY;
      if (rowStep > 1 && y % rowStep != 0) continue;
      canvas->AddRow(static_cast<int>(y), row, firstX, stepX, static_cast<int>(columns));
    }
  }
  // The chunks after the pixels are not read: the preview is made.
  return true;
}

struct PngReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadStructs() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

}  // namespace

QSize PngDeclaredSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  DescriptorHeaderBytes in(fd, static_cast<std::uint64_t>(st.st_size));
  const std::optional<FrameSize> size = ReadPngSize(in);
  if (!size) return {};
  return QSize(static_cast<int>(size->width), static_cast<int>(size->height));
}

ReducedReadOutcome ReadPngReduced(int fd, QSize preview, QImage* picture,
                                  std::optional<long> millisecondsLeft) {
  const QSize declared = PngDeclaredSize(fd);
  if (!declared.isValid()) return ReducedReadOutcome::kNotThisFormat;
  if (!preview.isValid() || preview.width() > declared.width() || preview.height() > declared.height())
    return ReducedReadOutcome::kNotThisFormat;
  // The raw row of the widest kind (16-bit R G B A) twice, ours once.
  if (static_cast<std::uint64_t>(declared.width()) * (8 + 8 + 4) > kMostRowBytes ||
      ReducedCanvas::BytesFor(preview) > kMostCanvasBytes) {
    return ReducedReadOutcome::kNoMemory;
  }
  try {
    auto source = std::make_unique<PngSource>();
    source->fd = fd;
    PngReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
    if (!structs.png) return ReducedReadOutcome::kNoMemory;
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info) return ReducedReadOutcome::kNoMemory;
    // The pixel budget was weighed before; libpng's own limit of a million
    // pixels a side would refuse an honest thin picture.
    png_set_user_limits(structs.png, 0x7fffffff, 0x7fffffff);
    png_set_read_fn(structs.png, source.get(), ReadFromSource);
    // The checksum of the pixel data is a fifth of the work of the rows; a
    // preview is a glimpse of the file, not its judge (the chunks' own
    // checksums are still checked).
    png_set_option(structs.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    PngLayout layout;
    if (!ReadPngHeader(structs.png, structs.info, &layout)) return ReducedReadOutcome::kDamaged;
    if (layout.width != static_cast<png_uint_32>(declared.width()) ||
        layout.height != static_cast<png_uint_32>(declared.height()) ||
        layout.rowBytes < static_cast<std::size_t>(declared.width()) * 4) {
      return ReducedReadOutcome::kDamaged;
    }
    std::vector<png_byte> row(layout.rowBytes);
    ReducedCanvas canvas(declared, preview);
    std::uint64_t rowsTotal = layout.height;
    if (layout.interlaced) {
      rowsTotal = 0;
      for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(layout.width, pass) != 0) rowsTotal += PNG_PASS_ROWS(layout.height, pass);
      }
    }
    ReadPace pace(millisecondsLeft, rowsTotal, kRowsBeforeJudging, kRowsBetweenLooks);
    bool late = false;
    if (!ReadPngRows(structs.png, &layout, row.data(), &canvas, &pace, &late))
      return late ? ReducedReadOutcome::kNoTime : ReducedReadOutcome::kDamaged;
    *picture = canvas.ToImage();
    return picture->isNull() ? ReducedReadOutcome::kNoMemory : ReducedReadOutcome::kRead;
  } catch (const std::bad_alloc&) {
    return ReducedReadOutcome::kNoMemory;
  }
}

}  // namespace LM
