/*
 * Decodes toolbox icon bytes in two steps. The format is taken from the leading signature and
 * forced on the reader, then the declared size is checked against the side and pixel limits before
 * any pixel is decoded. LoadCachedToolboxIcon reads a cache file up to the byte limit and sends it
 * through the same decode.
 */
#include "dui/toolbox_icon_picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "dui/icon_fetch.h"
#include "platform/picture_header/png_chunks.h"

namespace LM {
namespace {

// Anything other than a PNG signature or these JPEG leading bytes gives null, which becomes
// kNotPngOrJpeg.
const char* FormatOf(const QByteArray& bytes) {
  if (StartsWithPngSignature(bytes.constData(), static_cast<std::size_t>(bytes.size()))) return "png";
  if (bytes.startsWith(QByteArray("\xff\xd8\xff", 3))) return "jpeg";
  return nullptr;
}

}  // namespace

IconDecodeResult DecodeToolboxIcon(const QByteArray& bytes, QImage* picture) {
  *picture = QImage();
  const char* format = FormatOf(bytes);
  if (!format) return IconDecodeResult::kNotPngOrJpeg;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return IconDecodeResult::kDamaged;
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return IconDecodeResult::kDamaged;
  // The product is taken in 64 bits. For example, 8192 × 8192 passes the side check but makes
  // 67,108,864 pixels, which is over 4,194,304, so it gives kTooLarge; 2048 × 2048 passes exactly.
  if (size.width() > kMaxIconSide || size.height() > kMaxIconSide ||
      std::int64_t{size.width()} * size.height() > kMaxIconPixels)
    return IconDecodeResult::kTooLarge;
  QImage decoded;
  if (!reader.read(&decoded) || decoded.isNull()) return IconDecodeResult::kDamaged;
  *picture = std::move(decoded);
  return IconDecodeResult::kOk;
}

QImage LoadCachedToolboxIcon(const std::wstring& path) {
  if (path.empty()) return {};
  QFile file(QString::fromStdWString(path));
  if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kMaxIconBytes))
    return {};
  // Reading one byte past the limit catches a file that grew after the size check.
  const QByteArray bytes = file.read(static_cast<qint64>(kMaxIconBytes) + 1);
  if (bytes.size() > static_cast<qint64>(kMaxIconBytes)) return {};
  QImage picture;
  // The result code is dropped, because any failure already leaves the picture null.
  DecodeToolboxIcon(bytes, &picture);
  return picture;
}

}  // namespace LM
