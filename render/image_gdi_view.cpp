/*
 * Decodes pictures with Qt's image readers into a list of premultiplied ARGB frames, then selects,
 * draws, clones and turns them. Load opens the file by descriptor, records its identity in a
 * ledger and checks the pixel and file budgets. It then decodes from memory for files up to
 * kMaxMemoryDecodeBytes, or through a budgeted stream otherwise; LoadFromMemory and LoadFromBitmap
 * fill the same frames. ReadFrames sets frameCount_, currentFrame_ and the delays that the frame
 * accessors read. A turn rotates the frames at once and counts quarter turns; CheckTurnTarget
 * decides whether the file can take it, and TakePendingTurn hands it out once.
 */
#include "render/image_gdi_view.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <FreeImagePlus.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/regular_file.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/ui/colorref.h"
#include "render/decode_budget.h"
#include "render/file_path_utils.h"
#include "render/image_free_view.h"
#include "render/picture_budget.h"
#include "render/picture_file.h"
#include "render/rotation_write_back.h"
#include "render/shown_picture.h"

namespace LM {

namespace {

// Negative sides count as zero, and the 64-bit product keeps a 70000 x 70000 picture (4.9 billion
// pixels) from overflowing.
std::uint64_t Pixels(const QSize& size) {
  return static_cast<std::uint64_t>(std::max(size.width(), 0)) *
         static_cast<std::uint64_t>(std::max(size.height(), 0));
}

// A reader's delay in milliseconds kept in whole hundredths of a second, at
// least the minimum.
int FrameDelayMs(int readerDelayMs) {
  // A 45 ms delay becomes 4 hundredths, is raised to the minimum of 10 and comes back as 100 ms;
  // 123 ms gives 12 hundredths, which is 120 ms. Zero or negative delays also end at the minimum.
  return std::max(readerDelayMs / 10, kMinimumFrameDelayHundredths) * 10;
}

}  // namespace

// lastFailure_ is left alone, so a failed load still reports its reason after this reset. A turn
// counts as uncommitted when turns are nonzero with no rotation failure, meaning the file on disk
// was never rewritten.
void CImageGDIView::Release() {
  if (quarterTurns_ != 0 && rotationFailure_ == ImageFailure::kNone && !path_.empty()) {
    LOG(WARNING) << "The turn of " << path_ << " was never committed; the file stays as it was";
  }
  quarterTurns_ = 0;
  turnFormat_.clear();
  rotationFailure_ = ImageFailure::kNone;
  ledger_.reset();
  path_.clear();
  frameCount_ = 0;
  frameDelays_.clear();
  currentFrame_ = -1;
  timeDimension_ = false;
  background_ = kWindowColor;
  frames_.clear();
}

// Any exception from decoding, such as a failed allocation, is reported as kDamaged. path_ is set
// only after success, so Rotate and the turn methods act only on a picture loaded from a file.
bool CImageGDIView::Load(const std::wstring& path, unsigned) {
  Release();
  try {
    lastFailure_ = LoadFile(path);
  } catch (...) {
    lastFailure_ = ImageFailure::kDamaged;
  }
  if (lastFailure_ != ImageFailure::kNone) {
    Release();
    return false;
  }
  path_ = path;
  return true;
}

ImageFailure CImageGDIView::LoadFile(const std::wstring& path) {
  if (path.empty()) return ImageFailure::kUnreadable;
  // Opened by the name's own bytes, so a name that is not UTF-8 reaches its
  // file; the reader only ever sees the opened descriptor.
  base::RegularFile file = base::RegularFile::Open(RenderFs::WideToAnsiPath(path));
  if (!file.IsValid()) return FileOpenFailure(file.error());
  // A turn is written only onto the file decoded here.
  ledger_ = std::make_shared<FileLedger>(FileIdentity::OfDescriptor(file.fd()));
  // Some of the readers allocate what the header asks before they check it,
  // others refuse a large picture as damaged: the declared size is checked
  // first wherever the header probe knows the format.
  const PictureSource source = PictureSource::Opened(file, std::string());
  const FREE_IMAGE_FORMAT fif = IdentifyPicture(source);
  // Only an over-budget or out-of-memory result stops the load here; other probe results fall
  // through to the file budget and the reader.
  if (fif != FIF_UNKNOWN) {
    const ImageFailure budget = CheckPixelBudget(fif, source, false);
    if (budget == ImageFailure::kOverPixelBudget || budget == ImageFailure::kOutOfMemory) return budget;
  }
  // Every file, known or not, is held to its budget before a reader sees it.
  const ImageFailure sized = CheckFileBudget(fif, source);
  if (sized != ImageFailure::kNone) return sized;
  // Small files are read whole from offset 0 and decoded from memory, so the probe's descriptor
  // offset does not matter on this path.
  if (file.size() <= kMaxMemoryDecodeBytes) {
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    if (!file.ReadAt(0, bytes.data(), static_cast<std::size_t>(bytes.size()))) {
      return ImageFailure::kUnreadable;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return ReadFrames(reader);
  }
  // DontCloseHandle leaves the descriptor owned by the RegularFile, which outlives this stream.
  QFile stream;
  // The probe moved the descriptor's offset.
  if (!stream.open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
      !stream.seek(0)) {
    return ImageFailure::kUnreadable;
  }
  // A reader that walks the file more than once is cut off past what the
  // file could hold for its declared size, counted again for a second pass.
  const std::uint64_t budget = ReadBudgetBytes(fif, source);
  // Rewound again after the budget is computed, so the reader starts at the first byte.
  if (!stream.seek(0)) return ImageFailure::kUnreadable;
  // Doubling saturates: a budget above half the range becomes UINT64_MAX instead of wrapping to a
  // small number.
  CBudgetedDevice budgeted(&stream, budget > UINT64_MAX / 2 ? UINT64_MAX : budget * 2);
  QImageReader reader(&budgeted);
  reader.setDecideFormatFromContent(true);
  const ImageFailure failure = ReadFrames(reader);
  // A reader that failed after hitting the cut-off is reported as damaged rather than with its own
  // error.
  return failure != ImageFailure::kNone && budgeted.Exhausted() ? ImageFailure::kDamaged : failure;
}

// fromRawData wraps the caller's bytes without copying, so data must stay valid until ReadFrames
// returns. Null or empty input fails as kNotAPicture, and oversize input fails as
// kOverPixelBudget.
bool CImageGDIView::LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                                   unsigned) {
  Release();
  lastFailure_ = ImageFailure::kNotAPicture;
  if (!data || size == 0) return false;
  if (size > kMaxMemoryDecodeBytes) {
    lastFailure_ = ImageFailure::kOverPixelBudget;
    return false;
  }
  try {
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data),
                                               static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    lastFailure_ = ReadFrames(reader);
  } catch (...) {
    lastFailure_ = ImageFailure::kDamaged;
  }
  if (lastFailure_ != ImageFailure::kNone) {
    Release();
    return false;
  }
  path_ = path;
  return true;
}

// This gives one frame with no delays, and path_ stays empty, so turns are refused for a picture
// loaded this way.
bool CImageGDIView::LoadFromBitmap(HBITMAP bitmap) {
  Release();
  if (!bitmap || bitmap->isNull()) return false;
  frames_.push_back(bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied));
  if (frames_.back().isNull()) {
    Release();
    return false;
  }
  frameCount_ = 1;
  currentFrame_ = 0;
  return true;
}

ImageFailure CImageGDIView::ReadFrames(QImageReader& reader) {
  // Shown upright as the picture's orientation tag says.
  reader.setAutoTransform(true);
  // An invalid size means the header gave none; the per-frame checks below still apply.
  const QSize declared = reader.size();
  if (declared.isValid() && Pixels(declared) > kMaxPicturePixels) {
    return ImageFailure::kOverPixelBudget;
  }
  timeDimension_ = reader.supportsAnimation();
  std::uint64_t total = 0;
  bool overBudget = false;
  // Stops at kMaxAnimationFrames, a failed read, a zero-sized or unconvertible frame, or when the
  // reader has nothing more.
  while (static_cast<int>(frames_.size()) < kMaxAnimationFrames) {
    QImage frame;
    if (!reader.read(&frame)) break;
    const std::uint64_t pixels = Pixels(frame.size());
    // If a later frame breaks the per-frame or running total budget, the frames already kept still
    // load. An over-budget first frame reports kOverPixelBudget instead of the reader's error.
    if (pixels > kMaxPicturePixels || total + pixels > kMaxAnimationPixels) {
      overBudget = true;
      break;
    }
    if (pixels == 0) break;
    total += pixels;
    frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull()) break;
    frames_.push_back(std::move(frame));
    // One delay is kept per stored frame, so frameDelays_ indexes in step with frames_.
    if (timeDimension_) frameDelays_.push_back(FrameDelayMs(reader.nextImageDelay()));
    if (!reader.canRead()) break;
  }
  if (frames_.empty()) {
    if (overBudget) return ImageFailure::kOverPixelBudget;
    switch (reader.error()) {
      case QImageReader::UnsupportedFormatError: return ImageFailure::kNotAPicture;
      case QImageReader::DeviceError: return ImageFailure::kUnreadable;
      default: return ImageFailure::kDamaged;
    }
  }
  frameCount_ = static_cast<int>(frames_.size());
  // Without delays, GetFrameDelay answers kFallbackFrameDelayMs.
  if (!timeDimension_ || frameCount_ < 2) frameDelays_.clear();
  currentFrame_ = 0;
  return ImageFailure::kNone;
}

const QImage* CImageGDIView::Current() const {
  if (currentFrame_ < 0 || currentFrame_ >= static_cast<int>(frames_.size())) return nullptr;
  return &frames_[static_cast<std::size_t>(currentFrame_)];
}

int CImageGDIView::GetWidth() { return Current() ? Current()->width() : 0; }

int CImageGDIView::GetHeight() { return Current() ? Current()->height() : 0; }

// True only with at least two frames from a format the reader calls animated.
bool CImageGDIView::IsAnimated() { return IsMultiFrame() && !frames_.empty() && timeDimension_; }

int CImageGDIView::GetFrameCount() {
  return frameCount_ >= 1 && currentFrame_ >= 0 && currentFrame_ < frameCount_ ? frameCount_ : 0;
}

int CImageGDIView::GetFrameDelay() {
  if (currentFrame_ >= 0 && currentFrame_ < frameCount_ &&
      currentFrame_ < static_cast<int>(frameDelays_.size())) {
    return frameDelays_[static_cast<std::size_t>(currentFrame_)];
  }
  return kFallbackFrameDelayMs;
}

// Reselecting the current frame succeeds even with one frame; any other index needs at least two
// frames and must lie in range.
bool CImageGDIView::SelectFrame(int index) {
  if (frames_.empty()) return false;
  if (index == currentFrame_) return true;
  if (frameCount_ < 2 || index < 0 || index >= frameCount_) return false;
  currentFrame_ = index;
  return true;
}

// Frames are turned into a new vector, so a failure leaves the shown picture as it was. The result
// is true even when the file cannot take the turn; rotationFailure_ carries that.
bool CImageGDIView::Rotate(int quarterTurns) {
  rotationFailure_ = ImageFailure::kNone;
  if (frames_.empty() || path_.empty()) return false;
  std::vector<QImage> turned;
  for (const QImage& frame : frames_) {
    turned.push_back(frame.transformed(QTransform().rotate(90.0 * quarterTurns)));
    if (turned.back().isNull()) {
      // A frame with pixels fails to turn only for want of memory.
      rotationFailure_ = ImageFailure::kOutOfMemory;
      LogRotationNotWritten(path_, rotationFailure_);
      return false;
    }
  }
  frames_ = std::move(turned);
  // Keeps the count in 0..3: from 0, a left turn gives ((-1 % 4) + 4) % 4 = 3, and a right turn
  // from 3 gives 0, so nothing is pending.
  quarterTurns_ = ((quarterTurns_ + quarterTurns) % 4 + 4) % 4;
  rotationFailure_ = CheckTurnTarget();
  if (rotationFailure_ != ImageFailure::kNone) LogRotationNotWritten(path_, rotationFailure_);
  return true;
}

// turnFormat_ is cleared first, so a refused target leaves no encoder for TakePendingTurn. A
// kJpegBlocks target is accepted without the Qt checks below.
ImageFailure CImageGDIView::CheckTurnTarget() {
  turnFormat_.clear();
  if (!ledger_) return ImageFailure::kCannotWriteFormat;  // decoded from memory
  const RotationTarget target = CheckRotationTarget(path_);
  if (target.failure != ImageFailure::kNone) return target.failure;
  if (target.writer == RotationWriter::kJpegBlocks) return ImageFailure::kNone;
  // One frame written over a multi-frame file would lose every other frame.
  const QString file = QString::fromStdString(RenderFs::WideToAnsiPath(path_));
  QImageReader probe(file);
  probe.setDecideFormatFromContent(true);
  if (frames_.size() != 1 || target.pages > 1 || probe.imageCount() > 1) {
    return ImageFailure::kCannotWriteFormat;
  }
  // Formats Qt writes without loss; the content decides, never the name.
  static const QList<QByteArray> kLossless = {"png", "bmp", "ppm", "pgm", "pbm",
                                              "xbm", "xpm", "tif", "tiff"};
  const QByteArray format = probe.format().toLower();
  // The format must be lossless and also writable by the Qt image writers available at run time.
  if (!kLossless.contains(format) || !QImageWriter::supportedImageFormats().contains(format)) {
    return ImageFailure::kCannotWriteFormat;
  }
  turnFormat_ = format;
  return ImageFailure::kNone;
}

// Ignored for pictures decoded from memory or bitmap, which have no ledger.
void CImageGDIView::FileMoved(const std::wstring& path) {
  if (path.empty() || path_.empty() || !ledger_) return;
  path_ = path;
  // A turn the old name refused (it was gone) may reach the file now.
  if (quarterTurns_ != 0) rotationFailure_ = CheckTurnTarget();
}

// The exchange zeroes the count, so each turn is handed out once. A kJpegBlocks turn leaves
// ownWriter empty because turnFormat_ was never set for it.
PendingTurn CImageGDIView::TakePendingTurn() {
  if (quarterTurns_ == 0 || rotationFailure_ != ImageFailure::kNone || path_.empty() ||
      frames_.empty()) {
    return {};
  }
  PendingTurn turn;
  turn.path = path_;
  turn.quarterTurns = std::exchange(quarterTurns_, 0);
  turn.ledger = ledger_;
  if (!turnFormat_.isEmpty()) {
    // The picture as shown, which is the file's turned: Qt's images share
    // their pixels between threads safely, and a later turn makes new ones.
    turn.ownWriter = [picture = frames_.front(), format = turnFormat_](int fd) {
      // Encoded whole first, then written through the checked writer: a write
      // that Qt's file device buffered could fail unseen at its close.
      QByteArray bytes;
      QBuffer buffer(&bytes);
      QImageWriter writer(&buffer, format);
      // Any failing step, whether opening, encoding or the full write to fd, makes the writer
      // return false.
      return buffer.open(QIODevice::WriteOnly) && writer.write(picture) &&
             win::WriteAllToFile(fd, std::string_view(bytes.constData(),
                                                      static_cast<std::size_t>(bytes.size())));
    };
    turn.ownFormat = turnFormat_.toUpper().toStdString();
  }
  return turn;
}

// Drops the turn unwritten and points the ledger at whatever file now sits at path_.
void CImageGDIView::ForgetPendingTurn() {
  quarterTurns_ = 0;
  if (ledger_) ledger_->Set(FileIdentity::OfPath(RenderFs::WideToAnsiPath(path_)));
}

bool CImageGDIView::Draw(HDC dc, const RECT* destination, const RECT* client, bool, COLORREF,
                         bool) {
  const QImage* image = Current();
  if (GetFrameCount() < 1 || !image || !dc || !dc->IsValid() || !destination || !client) {
    return false;
  }
  const LONG x = destination->left, y = destination->top;
  const LONG w = destination->right - destination->left;
  const LONG h = destination->bottom - destination->top;
  const int iw = image->width(), ih = image->height();
  if (w <= 0 || h <= 0 || iw <= 0 || ih <= 0) return false;

  QPainter& painter = dc->Painter();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The visible area is the destination clipped to the client rectangle.
  const LONG left = std::max(client->left, x), top = std::max(client->top, y);
  const LONG right = std::min(client->right, x + w), bottom = std::min(client->bottom, y + h);
  const LONG vw = right - left, vh = bottom - top;
  bool drawn = false;
  if (vw > 0 && vh > 0) {
    // Image 200x100, destination x=-50 w=400 h=200, client 0..300 by 0..200: sx=sy=0.5, visible
    // 300x200, source (25, 0, 150, 100) drawn into (0, 0, 300, 200).
    const float sx = static_cast<float>(iw) / static_cast<float>(w);
    const float sy = static_cast<float>(ih) / static_cast<float>(h);
    const float srcX = static_cast<float>(x < 0 ? -x : 0) * sx;
    const float srcY = static_cast<float>(y < 0 ? -y : 0) * sy;
    const float srcW = std::min(static_cast<float>(std::min(w, vw)) * sx, iw - srcX);
    const float srcH = std::min(static_cast<float>(std::min(h, vh)) * sy, ih - srcY);
    // When the whole picture is in view, the full draw below is used instead.
    if (srcW < iw || srcH < ih) {
      painter.drawImage(QRectF(left, top, vw, vh), *image, QRectF(srcX, srcY, srcW, srcH));
      drawn = true;
    }
  }
  if (!drawn) painter.drawImage(QRectF(x, y, w, h), *image);
  painter.restore();
  return true;
}

// The frame is painted over background_, so its transparent parts take that colour in the copy.
HBITMAP CImageGDIView::CreateHBITMAP() {
  const QImage* image = Current();
  if (!image) return nullptr;
  auto bitmap = std::make_shared<QImage>(image->size(), QImage::Format_ARGB32_Premultiplied);
  if (bitmap->isNull()) return nullptr;
  bitmap->fill(LM::win::ColorRefToQColor(background_));
  QPainter painter(bitmap.get());
  painter.drawImage(0, 0, *image);
  return bitmap;
}

// If the copy cannot be allocated, the FreeImage bitmap is unloaded here. Otherwise the fipImage
// takes the bitmap, and the caller owns the copy.
fipImage* CImageGDIView::CloneImage() {
  const QImage* image = Current();
  if (!image) return nullptr;
  FIBITMAP* dib = BitmapFromFrame(*image);
  if (!dib) return nullptr;
  auto* copy = new (std::nothrow) fipImage;
  if (!copy) {
    FreeImage_Unload(dib);
    return nullptr;
  }
  *copy = dib;
  return copy;
}

}  // namespace LM
