#pragma once
// What a picture file may cost to read, known before the first pixel. A file
// is refused when it is far larger than any picture of its declared size
// could be (a valid header, then gigabytes of nothing, keeps a reader busy
// for minutes and the window waiting on it), and a reader is cut off once it
// has taken that many bytes, however it walks the file.

#include <FreeImage.h>

#include <cstdint>
#include <optional>

#include <QIODevice>

#include "render/image_failure.h"
#include "render/picture_budget.h"

namespace LM {

// Room in a file beyond its pixels: metadata, previews, profiles, comments.
constexpr std::uint64_t kFileSlackBytes = std::uint64_t{64} << 20;
// Bytes kept for each frame of an animation besides its pixels: its
// descriptor, colour table and control blocks.
constexpr std::uint64_t kFrameOverheadBytes = 1024;

// The most bytes a file of this format, declaring pictures of `extent`, can
// hold with every frame it may have: the slack plus each pixel at the
// format's largest coding.
std::uint64_t PlausibleFileBytes(FREE_IMAGE_FORMAT fif, const DeclaredExtent& extent);

// The extent a GIF's logical screen stands for: up to the animation limit of
// frames of that screen, within the pixel budget of all frames. Empty for no
// GIF header or a screen without pixels (then the header tells nothing).
std::optional<DeclaredExtent> GifScreenExtent(const PictureSource& source);

// How many bytes a reader of this source may take: PlausibleFileBytes of
// what its header declares, the GIF's screen for a GIF (its own probe reads
// the whole file), nothing when the header tells no size.
std::optional<std::uint64_t> ReadBudgetBytes(FREE_IMAGE_FORMAT fif, const PictureSource& source);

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
