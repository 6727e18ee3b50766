/*
 * Recognises PNG, JPEG, GIF and BMP by their leading bytes. It decodes such data with a
 * QImageReader fixed to that one format and leaves unrecognised data to QImage::fromData.
 */
#include "platform/soui/picture_from_bytes.h"

#include <climits>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/picture_header/png_chunks.h"

namespace SOUI {

const char* PictureFormatOf(const void* data, std::size_t size) {
  if (!data) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const auto startsWith = [&](const char* signature, std::size_t length) {
    return size >= length && std::memcmp(bytes, signature, length) == 0;
  };
  if (LM::StartsWithPngSignature(data, size)) return "png";
  if (startsWith("\xff\xd8\xff", 3)) return "jpeg";
  if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return "gif";
  if (startsWith("BM", 2)) return "bmp";
  return nullptr;
}

QImage PictureFromBytes(const void* data, std::size_t size) {
  // Null, empty and over-INT_MAX data give a null image before any Qt call.
  if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return {};
  // fromRawData wraps the caller's bytes without copying, so they must stay valid until the read
  // returns.
  const QByteArray bytes =
      QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
  const char* format = PictureFormatOf(data, size);
  if (!format) return QImage::fromData(bytes);
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, format);
  // No asking around: the signature named the reader.
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace SOUI
