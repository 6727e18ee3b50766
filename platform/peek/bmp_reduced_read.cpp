#include "platform/peek/bmp_reduced_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "platform/peek/reduced_canvas.h"
#include "platform/picture_header/bmp_fields.h"
#include "platform/picture_header/fourth_byte_alpha.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

namespace LM {

namespace {

constexpr std::uint64_t kBmpFileHeaderBytes = 14;
// Source rows read for each preview row, spread over the rows it stands for.
constexpr int kRowsPerPreviewRow = 4;
constexpr std::uint64_t kMostBmpRowBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMostBmpCanvasBytes = std::uint64_t{96} << 20;

bool ReadExactly(int fd, void* out, std::size_t count, std::uint64_t offset) {
  return ReadAtOffset(fd, out, count, offset) == count;
}

struct BmpLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint64_t pixelsAt = 0;
  std::uint64_t rowBytes = 0;
  std::vector<std::uint32_t> palette;  // 8-bit pictures: B G R as 0x00RRGGBB
  std::optional<BmpFields> fields;     // 16- and 32-bit pictures
};

std::optional<BmpLayout> ReadBmpLayout(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  DescriptorHeaderBytes in(fd, static_cast<std::uint64_t>(st.st_size));
  BmpLayout layout;
  // Packed pixels of every header and mask layout, read as every road
  // reads them.
  if ((layout.fields = ReadBmpFields(in))) {
    if (layout.fields->width > INT32_MAX || layout.fields->height > INT32_MAX) return std::nullopt;
    layout.width = static_cast<int>(layout.fields->width);
    layout.height = static_cast<int>(layout.fields->height);
    layout.topDown = layout.fields->topDown;
    layout.bits = static_cast<int>(layout.fields->bits);
    layout.pixelsAt = layout.fields->pixelsAt;
    layout.rowBytes = layout.fields->rowBytes;
    return layout;
  }
  const std::optional<BmpInfo> info = ReadBmpInfo(in);
  // The 12-byte header of old and the 64-byte one of another system are
  // left to the caller's reader, as are compressed rows and other depths.
  if (!info || info->bitmapArray || info->infoBytes == 12 || info->infoBytes == 64) return std::nullopt;
  if (info->compression != 0 || (info->bits != 8 && info->bits != 24)) return std::nullopt;
  if (info->height == INT32_MIN) return std::nullopt;
  layout.width = static_cast<int>(info->width);
  layout.height = static_cast<int>(info->height < 0 ? -info->height : info->height);
  layout.topDown = info->height < 0;
  layout.bits = info->bits;
  layout.pixelsAt = info->pixelsAt;
  layout.rowBytes = (std::uint64_t{info->width} * info->bits + 31) / 32 * 4;
  // A file cut short is the caller's reader's to judge.
  if (layout.pixelsAt + layout.rowBytes * static_cast<std::uint64_t>(layout.height) > in.Size()) {
    return std::nullopt;
  }
  if (info->bits == 8) {
    const std::uint32_t colours = info->colours == 0 || info->colours > 256 ? 256 : info->colours;
    const std::uint64_t paletteAt = kBmpFileHeaderBytes + info->infoBytes;
    if (paletteAt + std::uint64_t{4} * colours > layout.pixelsAt) return std::nullopt;
    base::ByteReader entries = in.At(paletteAt, std::size_t{4} * colours);
    layout.palette.assign(256, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
      // Blue, green, red and a spare byte: as a little-endian number, the
      // colour in its low three bytes.
      layout.palette[i] = entries.U32LE() & 0xFFFFFF;
    }
    if (!entries.ok()) return std::nullopt;
  }
  return layout;
}

// One stored row as R G B A; the alpha of packed pixels by the fourth-byte
// rule, gathered over the whole picture before.
void BmpRowToRgba(const BmpLayout& layout, const FourthByteAlpha& fourth, const unsigned char* in,
                  std::uint8_t* out) {
  if (layout.fields) {
    BmpFieldRow(*layout.fields, in, out);
    for (int x = 0; x < layout.width; ++x) out[4 * x + 3] = fourth.Shown(out[4 * x + 3]);
    return;
  }
  for (int x = 0; x < layout.width; ++x, out += 4) {
    if (layout.bits == 8) {
      const std::uint32_t colour = layout.palette[in[x]];
      out[0] = static_cast<std::uint8_t>(colour >> 16);
      out[1] = static_cast<std::uint8_t>(colour >> 8);
      out[2] = static_cast<std::uint8_t>(colour);
    } else {
      const unsigned char* pixel = in + static_cast<std::size_t>(x) * 3;
      out[0] = pixel[2];
      out[1] = pixel[1];
      out[2] = pixel[0];
    }
    out[3] = 255;
  }
}

}  // namespace

QSize BmpDeclaredSize(int fd) {
  const std::optional<BmpLayout> layout = ReadBmpLayout(fd);
  return layout ? QSize(layout->width, layout->height) : QSize();
}

bool BmpReadHereAtEverySize(int fd) {
  const std::optional<BmpLayout> layout = ReadBmpLayout(fd);
  return layout && (layout->bits == 16 || layout->bits == 32);
}

ReducedReadOutcome ReadBmpReduced(int fd, QSize preview, QImage* picture) {
  try {
    const std::optional<BmpLayout> layout = ReadBmpLayout(fd);
    if (!layout) return ReducedReadOutcome::kNotThisFormat;
    const QSize source(layout->width, layout->height);
    if (!preview.isValid() || preview.width() > source.width() || preview.height() > source.height())
      return ReducedReadOutcome::kNotThisFormat;
    if (layout->rowBytes + std::uint64_t{4} * layout->width > kMostBmpRowBytes ||
        ReducedCanvas::BytesFor(preview) > kMostBmpCanvasBytes) {
      return ReducedReadOutcome::kNoMemory;
    }
    std::vector<unsigned char> stored(layout->rowBytes);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(layout->width) * 4);
    // Whether the fourth bytes are alpha is the whole picture's to say.
    FourthByteAlpha fourth;
    const bool alpha = layout->fields && layout->fields->alpha.top != 0;
    for (std::int64_t y = 0; alpha && y < layout->height && !fourth.Held(); ++y) {
      if (!ReadExactly(fd, stored.data(), stored.size(),
                       layout->pixelsAt + static_cast<std::uint64_t>(y) * layout->rowBytes)) {
        return ReducedReadOutcome::kDamaged;
      }
      BmpFieldRow(*layout->fields, stored.data(), rgba.data());
      fourth.See(rgba.data(), static_cast<std::size_t>(layout->width), 4, 3);
    }
    ReducedCanvas canvas(source, preview, kRowsPerPreviewRow);
    const std::int64_t rows = source.height(), previewRows = preview.height();
    for (std::int64_t row = 0; row < previewRows; ++row) {
      // The rows the canvas counts in this preview row.
      const std::int64_t first = (row * rows + previewRows - 1) / previewRows;
      const std::int64_t end = ((row + 1) * rows + previewRows - 1) / previewRows;
      const std::int64_t span = std::max<std::int64_t>(end - first, 1);
      const std::int64_t taken = std::min<std::int64_t>(span, kRowsPerPreviewRow);
      for (std::int64_t k = 0; k < taken; ++k) {
        const std::int64_t y = first + (2 * k + 1) * span / (2 * taken);
        const std::int64_t stored_index = layout->topDown ? y : rows - 1 - y;
        if (!ReadExactly(fd, stored.data(), stored.size(),
                         layout->pixelsAt + static_cast<std::uint64_t>(stored_index) * layout->rowBytes)) {
          return ReducedReadOutcome::kDamaged;
        }
        BmpRowToRgba(*layout, fourth, stored.data(), rgba.data());
        canvas.AddRow(static_cast<int>(y), rgba.data(), 0, 1, layout->width);
      }
    }
    *picture = canvas.ToImage();
    return picture->isNull() ? ReducedReadOutcome::kNoMemory : ReducedReadOutcome::kRead;
  } catch (const std::bad_alloc&) {
    return ReducedReadOutcome::kNoMemory;
  }
}

}  // namespace LM
