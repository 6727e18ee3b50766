#include "shadow/bmp_reader.h"

#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "shadow/surface_pixels.h"

namespace LM::edge {
namespace {

// File header (14 bytes), then the size of the info header that follows.
constexpr size_t kInfoHeaderOffset = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;

std::uint32_t ReadU32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadU16(const BYTE* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool DeclaredSize(const BYTE* data, size_t length, long long* width, long long* height) {
  if (length < kInfoHeaderOffset + 4) return false;
  const std::uint32_t infoSize = ReadU32(data + kInfoHeaderOffset);
  if (infoSize == kCoreHeaderSize) {
    if (length < kInfoHeaderOffset + 8) return false;
    *width = ReadU16(data + 18);
    *height = ReadU16(data + 20);
    return true;
  }
  if (length < kInfoHeaderOffset + 12) return false;
  *width = static_cast<std::int32_t>(ReadU32(data + 18));
  // A negative height marks rows stored top-down.
  *height = std::llabs(static_cast<long long>(static_cast<std::int32_t>(ReadU32(data + 22))));
  return true;
}

}  // namespace

bool IsBmp(const BYTE* data, size_t length) {
  return data && length >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool DecodeBmp(const BYTE* data, size_t length, DecodedPicture* out) {
  if (!out || !IsBmp(data, length)) return false;
  long long width = 0;
  long long height = 0;
  if (!DeclaredSize(data, length, &width, &height)) return false;
  if (!IsAcceptableSurfaceSize(width, height)) return false;
  try {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     static_cast<qsizetype>(length));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    if (!IsAcceptableSurfaceSize(image.width(), image.height())) return false;
    out->hasAlpha = image.hasAlphaChannel();
    out->pixels = image.convertToFormat(QImage::Format_ARGB32);
    return !out->pixels.isNull();
  } catch (...) {
    return false;
  }
}

}  // namespace LM::edge
