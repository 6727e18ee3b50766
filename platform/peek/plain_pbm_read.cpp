/*
 * Reads a plain PBM whose bits touch by packing its text into the binary form that Qt's PBM reader
 * takes, then fits the decoded bitmap within `size`. A file that is not such a PBM gets no result,
 * so another reader may try it; once it is one, every failure is a refusal of its own.
 */
#include "platform/peek/plain_pbm_read.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "platform/peek/peek_fit.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/helper_format_probes.h"
#include "platform/picture_header/plain_pbm_bits.h"

namespace LM {

std::optional<PeekResult> ReadPlainPbm(int fd, int size, QImage* picture) {
  struct stat st {};
  // A failed fstat is not a refusal: another reader gets the file.
  if (::fstat(fd, &st) != 0) return std::nullopt;
  DescriptorHeaderBytes in(fd, static_cast<std::uint64_t>(st.st_size));
  if (!PbmHasPlainBits(in)) return std::nullopt;
  // The header's sides were held to the budgets before any read; the text
  // is read whole (its length was held to the file budget too).
  const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in);
  if (!raster) return PeekResult::kUnreadable;
  // The declared sides are weighed against the pixel budget before the text is read and decoded.
  if (raster->width * raster->height > static_cast<std::uint64_t>(kPeekPixelBudget)) return PeekResult::kTooLarge;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (ReadAtOffset(fd, bytes.data(), bytes.size(), 0) != bytes.size()) return PeekResult::kUnreadable;
  if (!PackPlainPbmBits(bytes)) return PeekResult::kUnreadable;
  QImage bitmap;
  if (!bitmap.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PBM")) return PeekResult::kUnreadable;
  *picture = bitmap;
  // A bitmap already within `size` is kept as decoded; only a larger one is converted and scaled.
  if (bitmap.width() > size || bitmap.height() > size) {
    *picture = bitmap.convertToFormat(QImage::Format_RGB32)
                   .scaled(FitWithin(bitmap.size(), size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // The decode succeeded, so a null picture here means the conversion or scaling could not get its
  // memory.
  return picture->isNull() ? PeekResult::kNoMemory : PeekResult::kWritten;
}

}  // namespace LM
