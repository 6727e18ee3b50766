/*
 * Packs square images into an icon file. Each image is first encoded as a PNG stream; then a
 * header and one directory entry per image are written, followed by the streams in the same order.
 */
#include "res/art/ico_file.h"

#include <QBuffer>

namespace LM::art {
namespace {

// Little-endian: 0x1234 goes out as 0x34, then 0x12.
void PutU16(QByteArray& out, quint16 value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>(value >> 8));
}

void PutU32(QByteArray& out, quint32 value) {
  PutU16(out, static_cast<quint16>(value & 0xFFFF));
  PutU16(out, static_cast<quint16>(value >> 16));
}

}  // namespace

QByteArray EncodeIco(const std::vector<QImage>& images) {
  if (images.empty() || images.size() > 255) return {};
  std::vector<QByteArray> streams;
  for (const QImage& image : images) {
    // Any null, non-square or over-256 image, or a failed PNG encode, turns the whole result into
    // an empty array.
    if (image.isNull() || image.width() != image.height() || image.width() > 256) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return {};
    streams.push_back(png);
  }

  QByteArray out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // type: icon
  PutU16(out, static_cast<quint16>(images.size()));
  // The first stream starts after the 6-byte header and all the 16-byte entries. With two images
  // it starts at 38, and the second at 38 plus the first stream's size.
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int side = images[i].width();
    // A side of 256 is written as 0: the byte cannot hold it.
    out.append(static_cast<char>(side == 256 ? 0 : side));
    out.append(static_cast<char>(side == 256 ? 0 : side));
    out.append('\0');  // no palette
    out.append('\0');  // reserved
    PutU16(out, 1);    // colour planes
    PutU16(out, 32);   // bits per pixel
    PutU32(out, static_cast<quint32>(streams[i].size()));
    PutU32(out, offset);
    offset += static_cast<quint32>(streams[i].size());
  }
  for (const QByteArray& stream : streams) out.append(stream);
  return out;
}

}  // namespace LM::art
