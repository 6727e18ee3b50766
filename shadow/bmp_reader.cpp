/*
 * Recognises BMP data by its signature and decodes it into a DecodedPicture. The width and height
 * are first read from the header, so an unacceptable size is rejected before Qt allocates any
 * pixels, and the decoded image's size is checked again afterwards.
 */
#include "shadow/bmp_reader.h"

#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/picture_header/byte_reader.h"
#include "shadow/surface_pixels.h"

namespace LM::edge {
namespace {

// File header (14 bytes), then the size of the info header that follows.
constexpr size_t kInfoHeaderOffset = 14;
// Info-header size that selects 16-bit unsigned width and height fields; any other size is read as
// 32-bit signed fields.
constexpr std::uint32_t kCoreHeaderSize = 12;

// Returns false if the bytes run out before a needed field. ok() is checked once after each group
// of reads, after the header-size read and after the width and height reads.
bool DeclaredSize(const BYTE* data, size_t length, long long* width, long long* height) {
  base::ByteReader in(data, length);
  in.Skip(kInfoHeaderOffset);
  const std::uint32_t infoSize = in.U32LE();
  if (!in.ok()) return false;
  if (infoSize == kCoreHeaderSize) {
    const std::uint16_t w = in.U16LE();
    const std::uint16_t h = in.U16LE();
    if (!in.ok()) return false;
    *width = w;
    *height = h;
    return true;
  }
  // The 32-bit fields are reinterpreted as signed, so a height stored as -600 is reported as 600.
  const auto w = static_cast<std::int32_t>(in.U32LE());
  const auto h = static_cast<std::int32_t>(in.U32LE());
  if (!in.ok()) return false;
  *width = w;
  // A negative height marks rows stored top-down.
  *height = std::llabs(static_cast<long long>(h));
  return true;
}

}  // namespace

bool IsBmp(const BYTE* data, size_t length) {
  return data && length >= 2 && data[0] == 'B' && data[1] == 'M';
}

// Fails on a null out, a missing signature, a short header or a size outside the surface limits.
// On success, out holds ARGB32 pixels and whether Qt found an alpha channel.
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
    // Qt is told to read BMP, as the signature already established, rather than guessing the
    // format from the content again.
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
