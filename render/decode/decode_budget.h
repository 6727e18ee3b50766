#pragma once
// What a picture file may cost to read, known before the first pixel. A file
// is refused when it is larger than any picture of its declared size could
// be (a valid header, then gigabytes of nothing, keeps a reader busy for
// minutes and the window waiting on it), and a reader is cut off once it
// has taken that many bytes, however it walks the file.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include <QIODevice>

#include "render/shared/image_failure.h"
#include "render/decode/picture_budget.h"

namespace LM {

// How many bytes a reader of this source may take (FormatFileBudget).
std::uint64_t ReadBudgetBytes(FREE_IMAGE_FORMAT fif, const PictureSource& source);

// kOverFileBudget (logged with both sizes) when the opened file is larger
// than its read budget, else kNone. Memory sources pass: they were read
// already.
ImageFailure CheckFileBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source);

// kDamaged (logged with the chunk's claim) when a PNG's chunk states more
// bytes than its file or memory holds, else kNone: libpng would allocate and
// wait for them (platform/picture_header/png_chunk_lengths.h).
ImageFailure CheckPngChunkLengths(const PictureSource& source);
// kDamaged for a JPEG of more scans than any encoder writes: a progressive
// decoder passes over every coefficient of the picture once a scan
// (platform/picture_header/jpeg_scan_count.h).
ImageFailure CheckJpegScanCount(const PictureSource& source);
// kDamaged when a Sun raster, DDS, SGI or netpbm file is shorter than the
// raster its header declares (platform/picture_header/stored_raster_size.h):
// its reader would allocate the whole picture and leave it black.
ImageFailure CheckStoredRasterSize(FREE_IMAGE_FORMAT fif, const PictureSource& source);

// While one lives on a thread, the file budget of each file (known by its
// device, inode, size and change time) and format is read and judged once
// there: the decoders one open tries in turn share the first one's verdict
// instead of each reading the header again and logging the same refusal.
class FileBudgetOnce {
 public:
  FileBudgetOnce();
  ~FileBudgetOnce();
  FileBudgetOnce(const FileBudgetOnce&) = delete;
  FileBudgetOnce& operator=(const FileBudgetOnce&) = delete;

  // The budget judged for one file and format, on this thread.
  struct Verdict {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    std::uint64_t budget = 0;
  };
  // The verdict for this file and format while one lives; none otherwise.
  static const Verdict* Find(const Verdict& key);
  static void Keep(const Verdict& verdict);

 private:
  FileBudgetOnce* outer_;
  std::vector<Verdict> verdicts_;
};

// A read-only view of another device that ends (reads as the end of the
// data) once `budget` bytes were delivered in all, counting bytes read again
// after a seek back; it logs once when it cut a reader off.
class CBudgetedDevice : public QIODevice {
 public:
  CBudgetedDevice(QIODevice* inner, std::uint64_t budget);
  bool isSequential() const override { return inner_->isSequential(); }
  // Asked on every read by Qt's readers; a file's size is a system call
  // each time, millions of them for a file of tiny chunks, so it is read once.
  qint64 size() const override { return size_; }
  bool seek(qint64 position) override;
  bool Exhausted() const { return delivered_ >= budget_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice* inner_;
  qint64 size_;
  std::uint64_t budget_;
  std::uint64_t delivered_ = 0;
  bool logged_ = false;
};

}  // namespace LM
