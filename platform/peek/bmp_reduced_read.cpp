#include "platform/peek/bmp_reduced_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/peek/reduced_canvas.h"

namespace LM {

namespace {

constexpr std::size_t kBmpFileHeaderBytes = 14;
// Source rows read for each preview row, spread over the rows it stands for.
constexpr int kRowsPerPreviewRow = 4;
constexpr std::uint64_t kMostBmpRowBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMostBmpCanvasBytes = std::uint64_t{96} << 20;

std::uint32_t LittleWord(const unsigned char* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}
std::uint16_t LittleHalf(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

bool ReadExactly(int fd, void* out, std::size_t count, std::uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (count > 0) {
    const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

struct BmpLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint64_t pixelsAt = 0;
  std::uint64_t rowBytes = 0;
  std::vector<std::uint32_t> palette;  // 8-bit pictures: B G R as 0x00RRGGBB
};

std::optional<BmpLayout> ReadBmpLayout(int fd) {
  unsigned char head[kBmpFileHeaderBytes + 40];
  if (!ReadExactly(fd, head, sizeof head, 0) || head[0] != 'B' || head[1] != 'M') return std::nullopt;
  const unsigned char* info = head + kBmpFileHeaderBytes;
  const std::uint32_t infoBytes = LittleWord(info);
  // The 12-byte header of old and the 64-byte one of another system are
  // left to the caller's reader.
  if (infoBytes != 40 && infoBytes != 52 && infoBytes != 56 && infoBytes != 108 && infoBytes != 124)
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(LittleWord(info + 4));
  const auto height = static_cast<std::int32_t>(LittleWord(info + 8));
  const std::uint16_t bits = LittleHalf(info + 14);
  const std::uint32_t compression = LittleWord(info + 16);
  if (compression != 0 || (bits != 8 && bits != 24 && bits != 32)) return std::nullopt;
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  BmpLayout layout;
  layout.width = width;
  layout.height = height < 0 ? -height : height;
  layout.topDown = height < 0;
  layout.bits = bits;
  layout.pixelsAt = LittleWord(head + 10);
  layout.rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  // A file cut short is the caller's reader's to judge.
  if (layout.pixelsAt + layout.rowBytes * static_cast<std::uint64_t>(layout.height) >
      static_cast<std::uint64_t>(st.st_size)) {
    return std::nullopt;
  }
  if (bits == 8) {
    std::uint32_t colours = LittleWord(info + 32);
    if (colours == 0 || colours > 256) colours = 256;
    const std::uint64_t paletteAt = kBmpFileHeaderBytes + infoBytes;
    if (paletteAt + std::uint64_t{4} * colours > layout.pixelsAt) return std::nullopt;
    unsigned char entries[256 * 4];
    if (!ReadExactly(fd, entries, std::size_t{4} * colours, paletteAt)) return std::nullopt;
    layout.palette.assign(256, 0);
    for (std::uint32_t i = 0; i < colours; ++i)
      layout.palette[i] = (std::uint32_t{entries[4 * i + 2]} << 16) |
                          (std::uint32_t{entries[4 * i + 1]} << 8) | entries[4 * i];
  }
  return layout;
}

// One stored row as R G B A (the fourth byte of a 32-bit pixel is not
// read as opacity: these files leave it 0 as often as not).
void BmpRowToRgba(const BmpLayout& layout, const unsigned char* in, std::uint8_t* out) {
  for (int x = 0; x < layout.width; ++x, out += 4) {
    if (layout.bits == 8) {
      const std::uint32_t colour = layout.palette[in[x]];
      out[0] = static_cast<std::uint8_t>(colour >> 16);
      out[1] = static_cast<std::uint8_t>(colour >> 8);
      out[2] = static_cast<std::uint8_t>(colour);
    } else {
      const unsigned char* pixel = in + static_cast<std::size_t>(x) * (layout.bits / 8);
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
        BmpRowToRgba(*layout, stored.data(), rgba.data());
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
