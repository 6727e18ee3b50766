/*
 * Guards decoders against files whose size or structure disagrees with their headers.
 * ReadBudgetBytes computes the largest file the header allows and remembers it in the innermost
 * FileBudgetOnce on the thread, keyed by device, inode, size, change time and format, so a file
 * tried by several decoders is measured once. The Check functions turn a failed test into an
 * ImageFailure with a logged detail, and CBudgetedDevice cuts a reader off once it has delivered
 * its budget of bytes.
 */
#include "render/decode/decode_budget.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/base/logging.h"
#include "platform/picture_header/jpeg_scan_count.h"
#include "platform/picture_header/png_chunk_lengths.h"
#include "platform/picture_header/stored_raster_size.h"
#include "render/decode/format_file_budget.h"
#include "render/decode/source_bytes.h"

namespace LM {

namespace {

// Top of a per-thread stack of FileBudgetOnce scopes; while null nothing is remembered.
thread_local FileBudgetOnce* innermostOnce = nullptr;

// Size and change time are in the key, so a file rewritten in place is judged anew, and another
// format is another verdict.
bool SameFile(const FileBudgetOnce::Verdict& a, const FileBudgetOnce::Verdict& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds &&
         a.fif == b.fif;
}

// The key of an opened file; none when it cannot be told.
std::optional<FileBudgetOnce::Verdict> KeyOf(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  struct stat info {};
  // A memory source or a failed fstat gives no key, so such a budget is computed on every call.
  if (!source.file || ::fstat(source.file->fd(), &info) != 0) return std::nullopt;
  FileBudgetOnce::Verdict key;
  key.device = static_cast<std::uint64_t>(info.st_dev);
  key.inode = static_cast<std::uint64_t>(info.st_ino);
  key.size = static_cast<std::uint64_t>(info.st_size);
  key.changedSeconds = info.st_ctim.tv_sec;
  key.changedNanoseconds = info.st_ctim.tv_nsec;
  key.fif = fif;
  return key;
}

}  // namespace

// Each scope links to the one it encloses and becomes the innermost; the destructor restores that
// link, so scopes must end in reverse order of their start, as stack objects do.
FileBudgetOnce::FileBudgetOnce() : outer_(innermostOnce) { innermostOnce = this; }
FileBudgetOnce::~FileBudgetOnce() { innermostOnce = outer_; }

// Only the innermost scope's verdicts are searched; outer scopes are not consulted.
const FileBudgetOnce::Verdict* FileBudgetOnce::Find(const Verdict& key) {
  if (!innermostOnce) return nullptr;
  for (const Verdict& verdict : innermostOnce->verdicts_) {
    if (SameFile(verdict, key)) return &verdict;
  }
  return nullptr;
}

void FileBudgetOnce::Keep(const Verdict& verdict) {
  if (innermostOnce) innermostOnce->verdicts_.push_back(verdict);
}

std::uint64_t ReadBudgetBytes(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  const std::optional<FileBudgetOnce::Verdict> key =
      source.IsMemory() ? std::nullopt : KeyOf(fif, source);
  if (key) {
    if (const FileBudgetOnce::Verdict* known = FileBudgetOnce::Find(*key)) return known->budget;
  }
  SourceBytes in(source);
  // The budget is kept only when the file has a key.
  const std::uint64_t budget = FormatFileBudget(fif, in);
  if (key) {
    FileBudgetOnce::Verdict verdict = *key;
    verdict.budget = budget;
    FileBudgetOnce::Keep(verdict);
  }
  return budget;
}

ImageFailure CheckFileBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  // Memory sources and sources without a file are never refused here.
  if (source.IsMemory() || !source.file) return ImageFailure::kNone;
  const std::uint64_t size = source.file->size();
  // Within the slack no picture is refused, whatever its header says.
  if (size <= kFileSlackBytes) return ImageFailure::kNone;
  const std::optional<FileBudgetOnce::Verdict> key = KeyOf(fif, source);
  // Asked before ReadBudgetBytes stores a verdict, so it tells whether this file was judged in the
  // scope before; with no scope open it is always false and each call logs.
  const bool judged = key && FileBudgetOnce::Find(*key);
  const std::uint64_t budget = ReadBudgetBytes(fif, source);
  // A 5,000,000-byte file with a budget of 4,000,000 is refused; one of 3,000,000 passes.
  if (size <= budget) return ImageFailure::kNone;
  // Told once for each open, however many decoders it tries.
  if (!judged) {
    NoteFailureDetail("a file of " + std::to_string(size) +
                      " bytes is larger than the pictures its header declares could be (at most " +
                      std::to_string(budget) + " bytes)");
  }
  return ImageFailure::kOverFileBudget;
}

ImageFailure CheckPngChunkLengths(const PictureSource& source) {
  SourceBytes in(source);
  // The stated lengths are weighed against the whole source, file or memory.
  if (PngChunksLieInFile(in)) return ImageFailure::kNone;
  NoteFailureDetail("a PNG chunk states more bytes than the " + std::to_string(in.Size()) +
                    " of its file");
  return ImageFailure::kDamaged;
}

ImageFailure CheckJpegScanCount(const PictureSource& source) {
  SourceBytes in(source);
  if (JpegScansWithinBound(in)) return ImageFailure::kNone;
  NoteFailureDetail("a JPEG of more than " + std::to_string(kMaxJpegScans) +
                    " scans, more than any encoder writes");
  return ImageFailure::kDamaged;
}

ImageFailure CheckStoredRasterSize(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  if (!StoredSizeFollowsHeader(fif)) return ImageFailure::kNone;
  SourceBytes in(source);
  const std::optional<std::uint64_t> least = LeastStoredFileBytes(in);
  // No computable least size, or a source at least that long, passes; only one shorter than its
  // header's raster is damaged.
  if (!least || in.Size() >= *least) return ImageFailure::kNone;
  NoteFailureDetail("a file of " + std::to_string(in.Size()) + " bytes is shorter than the " +
                    std::to_string(*least) + " its header declares for its picture");
  return ImageFailure::kDamaged;
}

CBudgetedDevice::CBudgetedDevice(QIODevice* inner, std::uint64_t budget)
    : inner_(inner), size_(inner->size()), budget_(budget) {
  // Opened read-only at once, so readers use it without opening it and every read goes through
  // readData.
  open(QIODevice::ReadOnly);
}

bool CBudgetedDevice::seek(qint64 position) {
  // The inner device moves first, and QIODevice::seek follows only when that succeeded, keeping
  // both at one position.
  if (!inner_->seek(position)) return false;
  return QIODevice::seek(position);
}

qint64 CBudgetedDevice::readData(char* data, qint64 maxSize) {
  // Once exhausted every read returns -1, an error to the reader, and the detail is logged on the
  // first such read only.
  if (Exhausted()) {
    if (!logged_) {
      logged_ = true;
      NoteFailureDetail("a reader was cut off after " + std::to_string(delivered_) +
                        " bytes, its budget");
    }
    return -1;
  }
  // The read is clipped to what remains: with a budget of 1000 and 900 delivered, a request for
  // 4096 takes at most 100 bytes.
  const qint64 allowed =
      static_cast<qint64>(std::min<std::uint64_t>(static_cast<std::uint64_t>(maxSize),
                                                  budget_ - delivered_));
  const qint64 got = inner_->read(data, allowed);
  // A 0 or -1 from the inner read leaves the count unchanged and is passed on.
  if (got > 0) delivered_ += static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace LM
