/*
 * Reduces a picture as it is read by keeping, for each preview pixel, opacity-weighted colour sums
 * and a count of the samples it received. The constructor maps source columns to preview columns
 * and picks row and column steps. AddRow then adds each sampled pixel to its preview pixel, and
 * ToImage turns the sums into means.
 */
#include "platform/peek/reduced_canvas.h"

#include <algorithm>

namespace LM {

namespace {

// R*A of one pixel is at most 255 * 255: a sum of this many stays in 32 bits.
constexpr std::uint64_t kMostPixelsPerSum = (std::uint64_t{1} << 32) / (255 * 255);

// For b above zero, rounds up: 10 over 3 gives 4.
std::uint64_t CeilDivide(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

// Four sums and one count, 4 bytes each: 20 bytes a pixel, so 256 x 171 takes 875,520 bytes.
std::uint64_t ReducedCanvas::BytesFor(QSize preview) {
  return static_cast<std::uint64_t>(std::max(preview.width(), 0)) *
         static_cast<std::uint64_t>(std::max(preview.height(), 0)) * 5 * sizeof(std::uint32_t);
}

ReducedCanvas::ReducedCanvas(QSize source, QSize preview, int rowsPerPreviewRow)
    : source_(source), preview_(preview) {
  // A box is the source pixels one preview pixel covers. A 1000 x 1000 source into 1 x 1 grows the
  // steps in turn until they are 4 and 4: 250 x 250 = 62,500 samples fit.
  const std::uint64_t boxWidth = CeilDivide(source.width(), preview.width());
  std::uint64_t boxHeight = CeilDivide(source.height(), preview.height());
  // Where the read adds only this many rows to a preview row, the box need not be thinned for the
  // rest.
  if (rowsPerPreviewRow > 0) boxHeight = std::min<std::uint64_t>(boxHeight, rowsPerPreviewRow);
  // The longer side of the sampled box is thinned first; a step stays below
  // its side of the box, so every preview pixel still gets samples.
  for (;;) {
    const std::uint64_t across = CeilDivide(boxWidth, columnStep_);
    const std::uint64_t down = CeilDivide(boxHeight, rowStep_);
    if (across * down <= kMostPixelsPerSum) break;
    if (across >= down) {
      ++columnStep_;
    } else {
      ++rowStep_;
    }
  }
  columnOf_.resize(static_cast<std::size_t>(source.width()));
  for (int x = 0; x < source.width(); ++x) {
    // floor(x * preview width / source width), multiplied in 64 bits. With 600 source columns into
    // 128, column 599 falls in 127.
    columnOf_[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(x) * preview.width() / source.width());
  }
  const std::size_t pixels = static_cast<std::size_t>(preview.width()) * preview.height();
  sums_.assign(pixels * 4, 0);
  counts_.assign(pixels, 0);
}

void ReducedCanvas::AddRow(int y, const std::uint8_t* rgba, int firstX, int stepX, int count) {
  if (y < 0 || y >= source_.height() || stepX <= 0) return;
  // A row off the step is dropped even if the reader sent it, keeping every sum within 32 bits.
  if (rowStep_ > 1 && y % rowStep_ != 0) return;
  const std::size_t row = static_cast<std::size_t>(
      static_cast<std::uint64_t>(y) * preview_.height() / source_.height());
  std::uint32_t* rowSums = sums_.data() + row * preview_.width() * 4;
  std::uint32_t* rowCounts = counts_.data() + row * preview_.width();
  std::int64_t x = firstX;
  for (int i = 0; i < count; ++i, x += stepX, rgba += 4) {
    if (x >= source_.width()) break;
    if (columnStep_ > 1 && x % columnStep_ != 0) continue;
    const std::uint32_t column = columnOf_[static_cast<std::size_t>(x)];
    const std::uint32_t alpha = rgba[3];
    // One translucent pixel makes the whole preview premultiplied ARGB32.
    if (alpha != 255) translucent_ = true;
    std::uint32_t* sum = rowSums + column * 4;
    sum[0] += rgba[0] * alpha;
    sum[1] += rgba[1] * alpha;
    sum[2] += rgba[2] * alpha;
    sum[3] += alpha;
    ++rowCounts[column];
  }
}

QImage ReducedCanvas::ToImage() const {
  QImage image(preview_, translucent_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < preview_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::size_t first = static_cast<std::size_t>(y) * preview_.width();
    for (int x = 0; x < preview_.width(); ++x) {
      const std::uint64_t count = counts_[first + x];
      const std::uint32_t* sum = sums_.data() + (first + x) * 4;
      // A preview pixel that got no samples is black, or clear when the preview is translucent.
      if (count == 0) {
        line[x] = translucent_ ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0);
        continue;
      }
      // Premultiplied means: each colour's sum of C*A over 255 per pixel.
      const std::uint64_t scale = count * 255;
      const int red = static_cast<int>((sum[0] + scale / 2) / scale);
      const int green = static_cast<int>((sum[1] + scale / 2) / scale);
      const int blue = static_cast<int>((sum[2] + scale / 2) / scale);
      const int alpha = static_cast<int>((sum[3] + count / 2) / count);
      // Rounding could lift a colour above its alpha; it is held to the alpha, as premultiplied
      // pixels need.
      line[x] = translucent_ ? qRgba(std::min(red, alpha), std::min(green, alpha),
                                     std::min(blue, alpha), alpha)
                             : qRgb(red, green, blue);
    }
  }
  return image;
}

}  // namespace LM
