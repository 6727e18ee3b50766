/*
 * Makes the preview of an ICO or CUR file. The signature is checked, then the whole directory is
 * read and checked. One entry is chosen by NearestIconImage for the preview side and held to the
 * pixel budget. It is decoded either as a bitmap into ARGB32 or as a PNG through Qt, then scaled
 * down to FitWithin's size when larger than the side. A file without the signature gets no result,
 * so the caller tries its other readers.
 */
#include "platform/peek/icon_read.h"

#include <QByteArray>

#include "platform/peek/icon_choice.h"
#include "platform/peek/peek_fit.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/icon_directory.h"

namespace LM {

namespace {

// The decoded pixels come four bytes each in blue, green, red, alpha order, and are repacked into
// QRgb rows in buffer order, the first row at the top.
QImage BitmapEntryImage(HeaderBytes& in, const IconEntry& entry) {
  const auto pixels = DecodeIconBitmap(in, entry);
  if (!pixels) return {};
  QImage image(static_cast<int>(entry.width), static_cast<int>(entry.height), QImage::Format_ARGB32);
  // A null image means its memory could not be had; the empty result makes the caller refuse the
  // file.
  if (image.isNull()) return {};
  const std::uint8_t* from = pixels->data();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x, from += 4) row[x] = qRgba(from[2], from[1], from[0], from[3]);
  }
  return image;
}

QImage PngEntryImage(HeaderBytes& in, const IconEntry& entry) {
  // An entry cut short by the end of the file reads fewer than dirBytes bytes and is refused
  // before Qt's PNG reader sees it.
  base::ByteReader data = in.At(entry.offset, entry.dirBytes);
  if (!data.ok() || data.size() != entry.dirBytes) return {};
  QImage image = QImage::fromData(data.current(), static_cast<int>(data.size()), "PNG");
  // Its sides were judged from its header; a picture of others is not it.
  if (image.width() != static_cast<int>(entry.width) || image.height() != static_cast<int>(entry.height)) return {};
  return image;
}

}  // namespace

std::optional<PeekResult> ReadIconPreview(int fd, std::uint64_t size, int side, QImage* picture) {
  DescriptorHeaderBytes in(fd, size);
  if (!HasIconSignature(in)) return std::nullopt;
  const IconDirectoryRead read = ReadIconDirectory(in);
  // Only the pixel-budget fault is reported as too large; every other directory fault is reported
  // as unreadable.
  if (read.fault == IconFault::kOverPixelBudget) return PeekResult::kTooLarge;
  if (read.fault != IconFault::kNone) return PeekResult::kUnreadable;
  const IconEntry& entry = read.directory.entries[NearestIconImage(read.directory, side)];
  // The product is widened so it cannot overflow int.
  if (static_cast<long long>(entry.width) * entry.height > kPeekPixelBudget) return PeekResult::kTooLarge;
  *picture = entry.form == IconEntryForm::kPng ? PngEntryImage(in, entry) : BitmapEntryImage(in, entry);
  if (picture->isNull()) return PeekResult::kUnreadable;
  // A picture within the side is kept as decoded, never enlarged.
  if (picture->width() > side || picture->height() > side) {
    // Reduced from premultiplied pixels, each preview pixel is the mean of
    // what it stands for, weighed by its opacity.
    *picture = picture->convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   .scaled(FitWithin(picture->size(), side), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Null only when the scaled copy could not be allocated.
  if (picture->isNull()) return PeekResult::kNoMemory;
  return PeekResult::kWritten;
}

}  // namespace LM
