/*
 * Sets what reading a picture file may cost, and holds readers to it. ReadBudgetBytes asks
 * FormatFileBudget for the most bytes the declared picture could need. CheckFileBudget refuses an
 * opened file larger than that. CBudgetedDevice counts the bytes it passes on and reads as ended
 * once the budget is spent.
 */
#include "render/decode_budget.h"

#include <algorithm>

#include "platform/base/logging.h"
#include "render/format_file_budget.h"
#include "render/source_bytes.h"

namespace LM {

std::uint64_t ReadBudgetBytes(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  SourceBytes in(source);
  // The declared extent is handed over as a callable, uncalled; FormatFileBudget decides whether
  // to read it.
  return FormatFileBudget(fif, in, [&] { return ReadDeclaredExtent(fif, source, false); });
}

ImageFailure CheckFileBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  if (source.IsMemory() || !source.file) return ImageFailure::kNone;
  const std::uint64_t size = source.file->size();
  // Within the slack no picture is refused, whatever its header says.
  if (size <= kFileSlackBytes) return ImageFailure::kNone;
  const std::uint64_t budget = ReadBudgetBytes(fif, source);
  if (size <= budget) return ImageFailure::kNone;
  LOG(WARNING) << "A file of " << size << " bytes is far larger than the pictures its header "
               << "declares could be (at most " << budget << " bytes): refused as damaged";
  return ImageFailure::kDamaged;
}

CBudgetedDevice::CBudgetedDevice(QIODevice* inner, std::uint64_t budget)
    : inner_(inner), budget_(budget) {
  // Opened at construction, since QIODevice reads nothing from a closed device.
  open(QIODevice::ReadOnly);
}

bool CBudgetedDevice::seek(qint64 position) {
  if (!inner_->seek(position)) return false;
  // The base class keeps its own position, so it is moved too. delivered_ is not reset, so a
  // reader that seeks back pays again for what it rereads.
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
  // Each read is cut to what remains: with a budget of 1000 and 900 delivered, a 4096-byte request
  // asks the inner device for 100.
  const qint64 allowed =
      static_cast<qint64>(std::min<std::uint64_t>(static_cast<std::uint64_t>(maxSize),
                                                  budget_ - delivered_));
  const qint64 got = inner_->read(data, allowed);
  if (got > 0) delivered_ += static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace LM
