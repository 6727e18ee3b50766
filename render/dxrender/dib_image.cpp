/*
 * Reads raw DIB pixel rows into an opaque QImage and applies the black-and-white key used for DIB
 * textures. ImageFromDIB checks the header, works out the padded row stride and the palette size,
 * then fills each output row from the source row its orientation selects. Direct pixels are
 * decoded from their bytes; packed indices are decoded through PaletteColour. KeyBlackAndWhite
 * works on any QImage.
 */
#include "render/dxrender/dib_image.h"

#include <cstdint>
#include <cstdlib>

namespace LM {
namespace {

constexpr DWORD kBiRgb = 0;

QRgb PaletteColour(const BITMAPINFO* info, unsigned index, unsigned colours) {
  // An index at or past the counted colours gives black and reads nothing from the table.
  if (index >= colours) return qRgb(0, 0, 0);
  // The table runs on past the one entry the record declares.
  const RGBQUAD* table = info->bmiColors;
  const RGBQUAD& entry = table[index];
  return qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

}  // namespace

QImage ImageFromDIB(const BITMAPINFO* info, const void* bits, long long maxPixels) {
  if (!info || !bits) return {};
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const unsigned depth = header.biBitCount;
  if (header.biCompression != kBiRgb || header.biWidth <= 0 || header.biHeight == 0) return {};
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return {};
  const long long width = header.biWidth;
  const long long height = std::llabs(static_cast<long long>(header.biHeight));
  // Dividing instead of multiplying keeps width times height from overflowing: maxPixels 1000 and
  // height 30 allow a width of at most 33.
  if (width > maxPixels / height) return {};
  const bool bottomUp = header.biHeight > 0;
  // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, (72+31)/32 = 3 words, so
  // 12 bytes.
  const std::size_t stride = static_cast<std::size_t>((width * depth + 31) / 32 * 4);
  // A depth of 4 with biClrUsed 20 gives 16 colours, because counts not below 2^depth fall back to
  // 2^depth.
  const unsigned colours =
      depth > 8 ? 0u : (header.biClrUsed != 0 && header.biClrUsed < (1u << depth) ? header.biClrUsed
                                                                                   : 1u << depth);

  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull()) return {};
  const auto* rows = static_cast<const std::uint8_t*>(bits);
  for (long long y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (long long x = 0; x < width; ++x) {
      switch (depth) {
        case 32:
        case 24: {
          const std::uint8_t* p = row + x * (depth / 8);
          // The bytes run B, G, R; a 32-bit pixel's fourth byte is skipped by the stride.
          out[x] = qRgb(p[2], p[1], p[0]);
          break;
        }
        default: {
          // Indices are packed high bits first: at depth 4, x = 3 gives bit 12, byte 1, shift 0,
          // so the low nibble.
          const long long bit = x * depth;
          const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
          const unsigned index = (row[bit / 8] >> shift) & ((1u << depth) - 1);
          out[x] = PaletteColour(info, index, colours);
        }
      }
    }
  }
  return image;
}

QImage KeyBlackAndWhite(QImage picture) {
  picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      // Alpha is masked off so only the colour is compared.
      const QRgb rgb = row[x] & 0x00FFFFFFu;
      row[x] = rgb == 0 || rgb == 0x00FFFFFFu ? 0u : (0xFF000000u | rgb);
    }
  }
  return picture;
}

}  // namespace LM
