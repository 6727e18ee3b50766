#pragma once
// What a picture file may cost to read, known before the first pixel. A file
// is refused when it is far larger than any picture of its declared size
// could be (a valid header, then gigabytes of nothing, keeps a reader busy
// for minutes and the window waiting on it), and a reader is cut off once it
// has taken that many bytes, however it walks the file.

#include <FreeImage.h>

#include <cstdint>

#include <QIODevice>

#include "render/image_failure.h"
#include "render/picture_budget.h"

namespace LM {

// How many bytes a reader of this source may take (FormatFileBudget, the
// declared size read by the header probe where ours do not read it).
std::uint64_t ReadBudgetBytes(FREE_IMAGE_FORMAT fif, const PictureSource& source);

// kDamaged (logged with both sizes) when the opened file is larger than its
// read budget, else kNone. Memory sources pass: they were read already.
ImageFailure CheckFileBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source);

// A read-only view of another device that ends (reads as the end of the
// data) once `budget` bytes were delivered in all, counting bytes read again
// after a seek back; it logs once when it cut a reader off.
class CBudgetedDevice : public QIODevice {
 public:
  CBudgetedDevice(QIODevice* inner, std::uint64_t budget);
  bool isSequential() const override { return inner_->isSequential(); }
  qint64 size() const override { return inner_->size(); }
  bool seek(qint64 position) override;
  bool Exhausted() const { return delivered_ >= budget_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice* inner_;
  std::uint64_t budget_;
  std::uint64_t delivered_ = 0;
  bool logged_ = false;
};

}  // namespace LM
