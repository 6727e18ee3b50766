#include "render/views/image_gdi_view_frames.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/base/logging.h"
#include "platform/picture_header/declared_extent.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/png_chunks.h"
#include "render/decode/picture_budget.h"
#include "render/frames/apng_frames.h"
#include "render/frames/file_frame_source.h"
#include "render/frames/webp_frames.h"

namespace LM {

namespace {

std::uint64_t Pixels(const QSize& size) {
  return static_cast<std::uint64_t>(std::max(size.width(), 0)) *
         static_cast<std::uint64_t>(std::max(size.height(), 0));
}

std::uint64_t Bytes(const QImage& image) {
  return static_cast<std::uint64_t>(std::max<qsizetype>(image.sizeInBytes(), 0));
}

void Prepare(QImageReader& reader) {
  reader.setDecideFormatFromContent(true);
  // Shown upright as the picture's orientation tag says.
  reader.setAutoTransform(true);
}

// Every frame, read first or again, takes the one format the view draws.
// The reader's copy is converted in place where the formats allow.
void Normalise(QImage& frame) {
  if (frame.format() != QImage::Format_ARGB32_Premultiplied) {
    frame.convertTo(QImage::Format_ARGB32_Premultiplied);
  }
}

// The picture a WebP header declares, read from the start of a device that
// can seek (its position kept); 0 for other files. Qt's reader gives no size
// for a canvas past its own allocation limit, and such a file is only large.
std::uint64_t DeclaredWebpPixels(QIODevice* device) {
  if (!device || device->isSequential()) return 0;
  const qint64 at = device->pos();
  if (!device->seek(0)) return 0;
  const QByteArray head = device->read(30);
  device->seek(at);
  MemoryHeaderBytes bytes(head.constData(), static_cast<std::size_t>(head.size()));
  const std::optional<DeclaredExtent> extent = ProbeWebpHeader(bytes);
  return extent ? extent->largestFrame : 0;
}

// Animated PNG and WebP files are composed by our own readers; a damaged
// animation shows its still picture, as Qt reads it.
void OpenComposed(FrameReader& opened, const QByteArray& start, std::shared_ptr<const FrameSource> source) {
  if (StartsWithPngSignature(start.constData(), static_cast<std::size_t>(start.size()))) {
    opened.composed = OpenApngFrames(std::move(source), kMaxAnimationFrames);
  } else if (start.startsWith("RIFF")) {
    opened.composed = OpenWebpFrames(std::move(source), kMaxAnimationFrames);
  }
}

}  // namespace

FrameReader::FrameReader() = default;
FrameReader::~FrameReader() = default;

bool FrameReader::Read(QImage* frame) {
  const bool read = composed ? composed->Read(frame, &composedDelay) : reader.read(frame);
  if (read) ++next;
  return read;
}

bool FrameReader::CanRead() { return composed ? next < composed->FrameCount() : reader.canRead(); }

bool FrameReader::Animated() { return composed || reader.supportsAnimation(); }

QSize FrameReader::DeclaredSize() { return composed ? composed->CanvasSize() : reader.size(); }

int FrameReader::Delay() { return composed ? composedDelay : reader.nextImageDelay(); }

int FrameReader::DeclaredCount() { return std::max(composed ? composed->FrameCount() : reader.imageCount(), 0); }

std::unique_ptr<FrameReader> ReaderOverBytes(const QByteArray& bytes) {
  auto opened = std::make_unique<FrameReader>();
  opened->bytes = bytes;
  opened->buffer.setBuffer(&opened->bytes);
  if (!opened->buffer.open(QIODevice::ReadOnly)) return nullptr;
  opened->reader.setDevice(&opened->buffer);
  Prepare(opened->reader);
  OpenComposed(*opened, opened->bytes.left(8), BytesSource(opened->bytes));
  return opened;
}

std::unique_ptr<FrameReader> ReaderOverFile(std::shared_ptr<const base::RegularFile> file, std::uint64_t budget) {
  if (!file || !file->IsValid()) return nullptr;
  auto opened = std::make_unique<FrameReader>();
  // Other readers moved the descriptor's offset.
  if (!opened->file.open(file->fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
      !opened->file.seek(0)) {
    return nullptr;
  }
  opened->budgeted = std::make_unique<CBudgetedDevice>(&opened->file, budget);
  opened->reader.setDevice(opened->budgeted.get());
  Prepare(opened->reader);
  // The composers read each frame's bytes from the file as it is made.
  QByteArray start(8, '\0');
  if (!file->ReadAt(0, start.data(), 8)) start.clear();
  OpenComposed(*opened, start, FileSource(file));
  return opened;
}

void CReaderFrames::Clear() {
  cursor_.reset();
  open_ = nullptr;
  count_ = 0;
  animated_ = false;
  delays_.clear();
  held_.clear();
  window_.clear();
  windowBytes_ = 0;
}

bool CReaderFrames::Hold(QImage picture) {
  Clear();
  Normalise(picture);
  if (picture.isNull()) return false;
  held_.push_back(std::move(picture));
  count_ = 1;
  return true;
}

ImageFailure CReaderFrames::Load(Opener open) {
  Clear();
  std::unique_ptr<FrameReader> first = open ? open() : nullptr;
  if (!first) return ImageFailure::kUnreadable;
  const ImageFailure failure = ReadAll(*first);
  if (failure != ImageFailure::kNone) {
    Clear();
    // A reader cut off by its budget met a file larger than its picture.
    if (failure == ImageFailure::kOverPixelBudget) return failure;
    return first->Exhausted() ? ImageFailure::kOverFileBudget : failure;
  }
  if (static_cast<int>(held_.size()) < count_) open_ = std::move(open);
  return ImageFailure::kNone;
}

ImageFailure CReaderFrames::ReadAll(FrameReader& in) {
  QImageReader& reader = in.reader;
  const std::uint64_t declaredWebp = DeclaredWebpPixels(reader.device());
  const QSize declared = in.DeclaredSize();
  if (declared.isValid() && Pixels(declared) > kMaxPicturePixels) {
    return ImageFailure::kOverPixelBudget;
  }
  animated_ = in.Animated();
  if (animated_ && declared.isValid()) {
    if (Pixels(declared) > kMaxAnimationCanvasPixels) return ImageFailure::kOverPixelBudget;
    // While it plays: the reader's canvas, the frame shown and the frame
    // being read (the frames kept fall within the reserve).
    if (!FitsMappableMemory(3 * Pixels(declared))) {
      return ImageFailure::kOutOfMemory;
    }
  }
  std::uint64_t pixelsRead = 0, heldBytes = 0;
  bool overBudget = false, holding = true;
  while (count_ < kMaxAnimationFrames) {
    QImage frame;
    if (!in.Read(&frame)) break;
    const std::uint64_t pixels = Pixels(frame.size());
    if (pixels > kMaxPicturePixels || (!animated_ && pixelsRead + pixels > kMaxAnimationPixels) ||
        (animated_ && pixels > kMaxAnimationCanvasPixels)) {
      overBudget = true;
      break;
    }
    if (pixels == 0) break;
    pixelsRead += pixels;
    // The first frame is the picture; the next ones are held while they fit.
    holding = holding && (count_ == 0 || heldBytes + Bytes(frame) <= heldBudget_);
    if (holding) {
      Normalise(frame);
      if (frame.isNull()) break;
      heldBytes += Bytes(frame);
      held_.push_back(std::move(frame));
    }
    ++count_;
    if (animated_) delays_.push_back(in.Delay());
    if (!in.CanRead()) break;
    if (animated_ && pixelsRead >= kMaxAnimationPixels) {
      // The rest would only be counted, at the cost of decoding them: the
      // frames the header declares play, each decoded when it is shown.
      const int declaredFrames = std::min(in.DeclaredCount(), kMaxAnimationFrames);
      if (declaredFrames > count_) {
        count_ = declaredFrames;
        delays_.resize(static_cast<std::size_t>(count_), -1);
      } else {
        LOG(WARNING) << "An animation that declares no frame count shows its first " << count_
                     << " frames";
      }
      break;
    }
  }
  if (count_ == 0) {
    // Past Qt's allocation limit its reader refuses a picture it could read.
    const std::uint64_t qtLimitBytes =
        static_cast<std::uint64_t>(std::max(QImageReader::allocationLimit(), 0)) << 20;
    if (overBudget || (qtLimitBytes != 0 && declaredWebp * 4 > qtLimitBytes)) {
      return ImageFailure::kOverPixelBudget;
    }
    switch (reader.error()) {
      case QImageReader::UnsupportedFormatError: return ImageFailure::kNotAPicture;
      case QImageReader::DeviceError: return ImageFailure::kUnreadable;
      default: return ImageFailure::kDamaged;
    }
  }
  if (!Animated()) delays_.clear();
  return ImageFailure::kNone;
}

QImage CReaderFrames::Frame(int index) {
  if (index < 0 || index >= count_) return {};
  if (IsHeld(index)) {
    ReadAlong(index);
    return held_[static_cast<std::size_t>(index)];
  }
  if (const auto kept = window_.find(index); kept != window_.end()) return kept->second;
  if (!open_) return {};
  if (!cursor_ || cursor_->next > index) {
    cursor_.reset();  // its canvas goes before the next one is made
    cursor_ = open_();
    if (!cursor_) return {};
  }
  return ReadOn(index, true);
}

void CReaderFrames::ReadAlong(int index) {
  if (!open_ || !animated_) return;
  if (index == 1 && (!cursor_ || cursor_->next != 2)) {
    // Played round again (or from the start): the reader starts over with
    // the animation rather than all at once at the first frame not held.
    // Not at the first frame, which shows as the picture opens.
    cursor_.reset();
    cursor_ = open_();
    if (!cursor_) return;
  } else if (!cursor_ || cursor_->next != index) {
    return;  // a step back or a jump: only the frame asked for is read
  }
  ReadOn(index, false);
}

QImage CReaderFrames::ReadOn(int index, bool wanted) {
  // The frames that will fit in the window below the one asked for.
  const std::uint64_t frameBytes = held_.empty() ? 0 : Bytes(held_.front());
  const int windowFrames = frameBytes == 0 ? 0 : static_cast<int>(windowBudget_ / frameBytes);
  QImage frame;
  while (cursor_->next <= index) {
    frame = QImage();
    // A frame read is the reader's own copy of its canvas: kept, it does not
    // change as the reader reads on.
    if (!cursor_->Read(&frame)) {
      cursor_.reset();
      return {};
    }
    const int at = cursor_->next - 1;
    if (animated_ && at < static_cast<int>(delays_.size()) && delays_[static_cast<std::size_t>(at)] < 0) {
      delays_[static_cast<std::size_t>(at)] = cursor_->Delay();
    }
    // Only the frames kept or shown take the view's format: the others
    // are let go as they are.
    const bool kept = at >= index - windowFrames && !IsHeld(at);
    if (!kept && (at != index || !wanted)) continue;
    Normalise(frame);
    if (frame.isNull()) {
      cursor_.reset();
      return {};
    }
    if (kept) KeepInWindow(at, frame, index);
  }
  return frame;
}

void CReaderFrames::KeepInWindow(int index, const QImage& frame, int target) {
  const std::uint64_t bytes = Bytes(frame);
  if (bytes > windowBudget_) return;
  if (const auto old = window_.find(index); old != window_.end()) {
    windowBytes_ -= Bytes(old->second);
    window_.erase(old);
  }
  window_.emplace(index, frame);
  windowBytes_ += bytes;
  while (windowBytes_ > windowBudget_ && !window_.empty()) {
    const auto lowest = window_.begin();
    const auto highest = std::prev(window_.end());
    const auto farthest = target - lowest->first >= highest->first - target ? lowest : highest;
    windowBytes_ -= Bytes(farthest->second);
    window_.erase(farthest);
  }
}

}  // namespace LM
