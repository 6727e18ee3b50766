#include "render/decode_budget.h"

#include <algorithm>
#include <cstring>

#include "platform/base/logging.h"
#include "render/image_free_view.h"

namespace LM {

namespace {

// The most bytes one pixel takes in the format's own coding, 0 where the
// declared size does not bound the file: formats that hold layers, pages,
// sub-images or text of any length (TIFF, PSD, ICO, RAW, XPM and the like).
std::uint64_t CodedBytesPerPixel(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_GIF: return 2;  // 12-bit codes and the sub-block lengths
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_BMP:
    case FIF_TARGA:
    case FIF_PCX:
    case FIF_SGI:
    case FIF_WBMP:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_HDR:
    case FIF_PFM:
    case FIF_PPMRAW:
    case FIF_PGMRAW:
    case FIF_PBMRAW:
      // Up to four channels of 32-bit floats, uncompressed.
      return 16;
    case FIF_PPM:
    case FIF_PGM:
    case FIF_PBM:
      // Text samples: up to five digits and a separator for each channel.
      return 18;
    default: return 0;
  }
}

std::uint16_t Le16At(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

std::uint64_t PlausibleFileBytes(FREE_IMAGE_FORMAT fif, const DeclaredExtent& extent) {
  const std::uint64_t perPixel = CodedBytesPerPixel(fif);
  if (perPixel == 0) return UINT64_MAX;
  // Past the budgets the decode is refused anyway; the product cannot wrap.
  const std::uint64_t pixels = std::min(extent.allFrames, kMaxAnimationPixels);
  const std::uint64_t frames = std::min<std::uint64_t>(extent.frames, kMaxAnimationFrames);
  return kFileSlackBytes + pixels * perPixel + frames * kFrameOverheadBytes;
}

std::optional<DeclaredExtent> GifScreenExtent(const PictureSource& source) {
  std::uint8_t header[10] = {};
  if (source.IsMemory()) {
    if (source.size < sizeof header) return std::nullopt;
    std::memcpy(header, source.data, sizeof header);
  } else if (!source.file || !source.file->ReadAt(0, header, sizeof header)) {
    return std::nullopt;
  }
  if (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0) {
    return std::nullopt;
  }
  const std::uint64_t screen = std::uint64_t{Le16At(header + 6)} * Le16At(header + 8);
  if (screen == 0) return std::nullopt;
  const std::uint64_t frames = kMaxAnimationFrames;
  return DeclaredExtent{screen, std::min(screen * frames, kMaxAnimationPixels), frames};
}

std::optional<std::uint64_t> ReadBudgetBytes(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  if (CodedBytesPerPixel(fif) == 0) return std::nullopt;
  std::optional<DeclaredExtent> extent;
  if (fif == FIF_GIF) {
    extent = GifScreenExtent(source);
  } else {
    extent = ReadDeclaredExtent(fif, source, false);
  }
  if (!extent || extent->largestFrame == 0) return std::nullopt;
  return PlausibleFileBytes(fif, *extent);
}

ImageFailure CheckFileBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  if (source.IsMemory() || !source.file) return ImageFailure::kNone;
  const std::uint64_t size = source.file->size();
  // Within the slack no picture is refused, whatever its header says.
  if (size <= kFileSlackBytes) return ImageFailure::kNone;
  const std::optional<std::uint64_t> budget = ReadBudgetBytes(fif, source);
  if (!budget || size <= *budget) return ImageFailure::kNone;
  LOG(WARNING) << "A file of " << size << " bytes is far larger than the pictures its header "
               << "declares could be (at most " << *budget << " bytes): refused as damaged";
  return ImageFailure::kDamaged;
}

CBudgetedDevice::CBudgetedDevice(QIODevice* inner, std::uint64_t budget)
    : inner_(inner), budget_(budget) {
  open(QIODevice::ReadOnly);
}

bool CBudgetedDevice::seek(qint64 position) {
  if (!inner_->seek(position)) return false;
  return QIODevice::seek(position);
}

qint64 CBudgetedDevice::readData(char* data, qint64 maxSize) {
  if (Exhausted()) {
    if (!logged_) {
      logged_ = true;
      LOG(WARNING) << "A reader was cut off after " << delivered_ << " bytes, its budget";
    }
    return -1;
  }
  const qint64 allowed =
      static_cast<qint64>(std::min<std::uint64_t>(static_cast<std::uint64_t>(maxSize),
                                                  budget_ - delivered_));
  const qint64 got = inner_->read(data, allowed);
  if (got > 0) delivered_ += static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace LM
