#include "render/views/image_gdi_view.h"

#include "render/output/display_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRgb>
#include <QTransform>

#include <FreeImagePlus.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "platform/base/logging.h"
#include "platform/base/regular_file.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/ui/colorref.h"
#include "render/decode/decode_budget.h"
#include "render/files/file_path_utils.h"
#include "platform/win/ui/window_api.h"
#include "render/output/job_threads.h"
#include "render/views/frame_delay.h"
#include "render/views/image_free_view.h"
#include "render/decode/picture_budget.h"
#include "render/decode/picture_file.h"
#include "render/shared/bitmap_turn.h"
#include "render/turns/rotation_write_back.h"
#include "render/output/shown_picture.h"

namespace LM {

void CImageGDIView::Release() {
  if (quarterTurns_ != 0 && rotationFailure_ == ImageFailure::kNone && !path_.empty()) {
    LOG(WARNING) << "The turn of " << path_ << " was never committed; the file stays as it was";
  }
  quarterTurns_ = 0;
  turnFormat_.clear();
  rotationFailure_ = ImageFailure::kNone;
  ledger_.reset();
  path_.clear();
  frames_.Clear();
  currentFrame_ = -1;
  DropTurnJob();
  shown_ = QImage();
  background_ = kWindowColor;
}

// Shared by the view and the job, which may outlive the view's hold on it.
struct CImageGDIView::TurnJob {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  QImage turned;  // null when memory ran short
};

void CImageGDIView::StartTurn() {
  if (turnJob_ || drawTurns_ == 0 || shown_.isNull()) return;
  auto job = std::make_shared<TurnJob>();
  const int turns = drawTurns_;
  const HWND host = host_;
  // A shallow copy: Qt shares the pixels with the job, and the view makes
  // new ones rather than change these.
  const bool started = StartJobThread([job, frame = shown_, turns, host] {
    QImage turned;
    try {
      turned = frame.transformed(QTransform().rotate(90.0 * turns));
    } catch (...) {
      turned = QImage();
    }
    bool abandoned = false;
    {
      std::lock_guard hold(job->lock);
      job->turned = std::move(turned);
      job->done = true;
      abandoned = job->abandoned;
    }
    job->finished.notify_all();
    // The view takes the turned frame at its next paint.
    if (!abandoned && host) PostMessage(host, WM_PAINT, 0, 0);
  });
  if (!started) return;  // turned here when it is needed
  turnJob_ = std::move(job);
  turnJobTurns_ = turns;
}

bool CImageGDIView::TakeTurned(bool wait) {
  while (drawTurns_ != 0) {
    if (!turnJob_) {
      if (!wait) return false;
      QImage turned = shown_.transformed(QTransform().rotate(90.0 * drawTurns_));
      if (turned.isNull()) return false;
      shown_ = std::move(turned);
      drawTurns_ = 0;
      return true;
    }
    QImage turned;
    {
      std::unique_lock hold(turnJob_->lock);
      if (!turnJob_->done) {
        if (!wait) return false;
        turnJob_->finished.wait(hold, [this] { return turnJob_->done; });
      }
      turned = std::move(turnJob_->turned);
    }
    turnJob_.reset();
    // A job without memory leaves the turn to be made here, when asked.
    if (turned.isNull()) {
      if (!wait) return false;
      continue;
    }
    shown_ = std::move(turned);
    drawTurns_ = ((drawTurns_ - turnJobTurns_) % 4 + 4) % 4;
    // Turns asked for while the job ran go on from its result.
    StartTurn();
  }
  return true;
}

void CImageGDIView::DropTurnJob() {
  if (turnJob_) {
    std::lock_guard hold(turnJob_->lock);
    turnJob_->abandoned = true;
  }
  turnJob_.reset();
  drawTurns_ = 0;
}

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
  if (fif != FIF_UNKNOWN) {
    const ImageFailure budget = CheckPixelBudget(fif, source, false);
    if (budget == ImageFailure::kOverPixelBudget || budget == ImageFailure::kOutOfMemory) return budget;
    // An icon our own reader refuses goes to no other: Qt's icon reader
    // decodes a PNG entry of any size its directory does not declare.
    if (fif == FIF_ICO && budget != ImageFailure::kNone) return budget;
  }
  // Every file, known or not, is held to its budget before a reader sees it.
  const ImageFailure sized = CheckFileBudget(fif, source);
  if (sized != ImageFailure::kNone) return sized;
  if (const ImageFailure chunks = CheckPngChunkLengths(source); chunks != ImageFailure::kNone) return chunks;
  if (const ImageFailure scans = CheckJpegScanCount(source); scans != ImageFailure::kNone) return scans;
  if (const ImageFailure cut = CheckStoredRasterSize(fif, source); cut != ImageFailure::kNone) return cut;
  // Frames past the memory budget are decoded again from the same bytes.
  if (file.size() <= kMaxMemoryDecodeBytes) {
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    if (!file.ReadAt(0, bytes.data(), static_cast<std::size_t>(bytes.size()))) {
      return ImageFailure::kUnreadable;
    }
    return ReadFrames([bytes] { return ReaderOverBytes(bytes); });
  }
  // A reader that walks the file more than once is cut off past what the
  // file could hold for its declared size, counted again for a second pass;
  // each pass from the first frame has a budget of its own.
  const std::uint64_t budget = ReadBudgetBytes(fif, source);
  auto opened = std::make_shared<const base::RegularFile>(std::move(file));
  return ReadFrames([opened, budget = budget > UINT64_MAX / 2 ? UINT64_MAX : budget * 2] {
    return ReaderOverFile(opened, budget);
  });
}

bool CImageGDIView::LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                                   unsigned) {
  Release();
  lastFailure_ = ImageFailure::kNotAPicture;
  if (!data || size == 0) return false;
  if (size > kMaxMemoryDecodeBytes) {
    lastFailure_ = ImageFailure::kOverPixelBudget;
    return false;
  }
  lastFailure_ = CheckPngChunkLengths(PictureSource::Memory(data, size));
  if (lastFailure_ == ImageFailure::kNone) lastFailure_ = CheckJpegScanCount(PictureSource::Memory(data, size));
  if (lastFailure_ == ImageFailure::kNone) {
    const PictureSource source = PictureSource::Memory(data, size);
    lastFailure_ = CheckStoredRasterSize(IdentifyPicture(source), source);
  }
  if (lastFailure_ != ImageFailure::kNone) return false;
  try {
    // A copy: frames past the memory budget are decoded again from it.
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    lastFailure_ = ReadFrames([bytes] { return ReaderOverBytes(bytes); });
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

bool CImageGDIView::LoadFromBitmap(HBITMAP bitmap) {
  Release();
  if (!bitmap || bitmap->isNull() || !frames_.Hold(*bitmap) || !Show(0)) {
    Release();
    return false;
  }
  return true;
}

ImageFailure CImageGDIView::ReadFrames(CReaderFrames::Opener open) {
  const ImageFailure failure = frames_.Load(std::move(open));
  if (failure != ImageFailure::kNone) return failure;
  return Show(0) ? ImageFailure::kNone : ImageFailure::kOutOfMemory;
}

bool CImageGDIView::Show(int index) {
  // Let go first: a frame decoded again may be the only copy of a canvas.
  // It is turned here by every turn not yet committed.
  DropTurnJob();
  shown_ = QImage();
  QImage frame = frames_.Frame(index);
  if (frame.isNull()) return false;
  if (quarterTurns_ != 0) frame = frame.transformed(QTransform().rotate(90.0 * quarterTurns_));
  if (frame.isNull()) return false;
  shown_ = std::move(frame);
  currentFrame_ = index;
  return true;
}

const QImage* CImageGDIView::Current() const { return shown_.isNull() ? nullptr : &shown_; }

int CImageGDIView::GetWidth() {
  TakeTurned(false);
  if (!Current()) return 0;
  return drawTurns_ % 2 ? Current()->height() : Current()->width();
}

int CImageGDIView::GetHeight() {
  TakeTurned(false);
  if (!Current()) return 0;
  return drawTurns_ % 2 ? Current()->width() : Current()->height();
}

bool CImageGDIView::IsAnimated() { return IsMultiFrame() && frames_.Animated(); }

int CImageGDIView::GetFrameCount() {
  const int count = frames_.Count();
  return count >= 1 && currentFrame_ >= 0 && currentFrame_ < count && Current() ? count : 0;
}

int CImageGDIView::GetFrameDelay() {
  const std::vector<int>& delays = frames_.Delays();
  if (currentFrame_ >= 0 && currentFrame_ < static_cast<int>(delays.size())) {
    return PlayedFrameDelay(delays[static_cast<std::size_t>(currentFrame_)]);
  }
  return kFallbackFrameDelayMs;
}

bool CImageGDIView::SelectFrame(int index) {
  if (frames_.Count() == 0) return false;
  if (index == currentFrame_ && Current()) return true;
  if (frames_.Count() < 2 || index < 0 || index >= frames_.Count()) return false;
  if (Show(index)) return true;
  // The frame shown before stays, if it can be had again.
  const int previous = currentFrame_;
  currentFrame_ = -1;
  if (previous >= 0) Show(previous);
  return false;
}

bool CImageGDIView::Rotate(int quarterTurns) {
  rotationFailure_ = ImageFailure::kNone;
  if (!Current() || path_.empty()) return false;
  if (frames_.Count() == 1) {
    // A still picture (the everyday case, and the large ones) is turned on
    // a job thread and drawn turned until then: the window never waits.
    drawTurns_ = ((drawTurns_ + quarterTurns) % 4 + 4) % 4;
    StartTurn();
  } else {
    // The other frames are turned as they are shown.
    QImage turned = shown_.transformed(QTransform().rotate(90.0 * quarterTurns));
    if (turned.isNull()) {
      // A frame with pixels fails to turn only for want of memory.
      rotationFailure_ = ImageFailure::kOutOfMemory;
      LogRotationNotWritten(path_, rotationFailure_);
      return false;
    }
    shown_ = std::move(turned);
  }
  quarterTurns_ = ((quarterTurns_ + quarterTurns) % 4 + 4) % 4;
  rotationFailure_ = CheckTurnTarget();
  if (rotationFailure_ != ImageFailure::kNone) LogRotationNotWritten(path_, rotationFailure_);
  return true;
}

ImageFailure CImageGDIView::CheckTurnTarget() {
  turnFormat_.clear();
  if (!ledger_) return ImageFailure::kCannotWriteFormat;  // decoded from memory
  const RotationTarget target = CheckRotationTarget(path_);
  if (target.failure != ImageFailure::kNone) return target.failure;
  // Turned from the file's own bytes (a TIFF's by libtiff, every page and
  // tag): nothing of the decoder is needed.
  if (target.writer == RotationWriter::kJpegBlocks || target.writer == RotationWriter::kStoredBytes ||
      target.writer == RotationWriter::kTiffDirectories)
    return ImageFailure::kNone;
  // One frame written over a multi-frame file would lose every other frame.
  const QString file = QString::fromStdString(RenderFs::WideToAnsiPath(path_));
  QImageReader probe(file);
  probe.setDecideFormatFromContent(true);
  if (frames_.Count() != 1 || target.pages > 1 || probe.imageCount() > 1) {
    return ImageFailure::kCannotWriteFormat;
  }
  // Formats Qt writes without loss; the content decides, never the name.
  static const QList<QByteArray> kLossless = {"png", "bmp", "ppm", "pgm", "pbm",
                                              "xbm", "xpm", "tif", "tiff"};
  const QByteArray format = probe.format().toLower();
  if (!kLossless.contains(format) || !QImageWriter::supportedImageFormats().contains(format)) {
    return ImageFailure::kCannotWriteFormat;
  }
  // The BMPs whose pixels turn as stored never come here: Qt would write
  // the rest (run lengths, a palette) as plain 24-bit ones.
  if (format == "bmp") return ImageFailure::kCannotKeepRuns;
  turnFormat_ = format;
  return ImageFailure::kNone;
}

void CImageGDIView::FileMoved(const std::wstring& path) {
  if (path.empty() || path_.empty() || !ledger_) return;
  path_ = path;
  // A turn the old name refused (it was gone) may reach the file now.
  if (quarterTurns_ != 0) rotationFailure_ = CheckTurnTarget();
}

PendingTurn CImageGDIView::TakePendingTurn() {
  if (quarterTurns_ == 0 || rotationFailure_ != ImageFailure::kNone || path_.empty() ||
      !Current()) {
    return {};
  }
  PendingTurn turn;
  turn.path = path_;
  turn.quarterTurns = std::exchange(quarterTurns_, 0);
  turn.ledger = ledger_;
  if (!turnFormat_.isEmpty()) {
    // The picture as shown, which is the file's turned: Qt's images share
    // their pixels between threads safely, and a later turn makes new ones.
    turn.ownWriter = [stored = shown_, turns = drawTurns_, format = turnFormat_](int fd) {
      // A turn still being made for the view is made here too.
      const QImage picture = turns != 0 ? stored.transformed(QTransform().rotate(90.0 * turns)) : stored;
      if (picture.isNull()) return false;
      // Encoded whole first, then written through the checked writer: a write
      // that Qt's file device buffered could fail unseen at its close.
      QByteArray bytes;
      QBuffer buffer(&bytes);
      QImageWriter writer(&buffer, format);
      return buffer.open(QIODevice::WriteOnly) && writer.write(picture) &&
             win::WriteAllToFile(fd, std::string_view(bytes.constData(),
                                                      static_cast<std::size_t>(bytes.size())));
    };
    turn.ownFormat = turnFormat_.toUpper().toStdString();
  }
  return turn;
}

void CImageGDIView::ForgetPendingTurn() {
  quarterTurns_ = 0;
  if (ledger_) ledger_->Set(FileIdentity::OfPath(RenderFs::WideToAnsiPath(path_)));
}

bool CImageGDIView::Draw(HDC dc, const RECT* destination, const RECT* client, bool, COLORREF,
                         bool) {
  TakeTurned(false);
  const QImage* image = Current();
  if (GetFrameCount() < 1 || !image || !dc || !dc->IsValid() || !destination || !client) {
    return false;
  }
  const LONG x = destination->left, y = destination->top;
  const LONG w = destination->right - destination->left;
  const LONG h = destination->bottom - destination->top;
  // Transparent pixels show the checkerboard, as the other decoder's do,
  // and a turn still being made is made on the way: only the painted part
  // is composed or turned, so a large picture's paint costs what the screen
  // shows.
  if (image->hasAlphaChannel() || drawTurns_ != 0) {
    QPainter& painter = dc->Painter();
    painter.save();
    const bool drawn =
        DrawFramePart(painter, *image, drawTurns_, QRect(x, y, w, h),
                      QRect(client->left, client->top, client->right - client->left, client->bottom - client->top));
    painter.restore();
    if (drawn) return true;
    if (drawTurns_ != 0) return false;
    if (painted_.isNull() || paintedKey_ != image->cacheKey()) {
      painted_ = ComposedOnCheckerboard(*image);
      paintedKey_ = image->cacheKey();
    }
    if (!painted_.isNull()) image = &painted_;
  }
  const int iw = image->width(), ih = image->height();
  if (w <= 0 || h <= 0 || iw <= 0 || ih <= 0) return false;

  QPainter& painter = dc->Painter();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const LONG left = std::max(client->left, x), top = std::max(client->top, y);
  const LONG right = std::min(client->right, x + w), bottom = std::min(client->bottom, y + h);
  const LONG vw = right - left, vh = bottom - top;
  bool drawn = false;
  if (vw > 0 && vh > 0) {
    const float sx = static_cast<float>(iw) / static_cast<float>(w);
    const float sy = static_cast<float>(ih) / static_cast<float>(h);
    const float srcX = static_cast<float>(x < 0 ? -x : 0) * sx;
    const float srcY = static_cast<float>(y < 0 ? -y : 0) * sy;
    const float srcW = std::min(static_cast<float>(std::min(w, vw)) * sx, iw - srcX);
    const float srcH = std::min(static_cast<float>(std::min(h, vh)) * sy, ih - srcY);
    if (srcW < iw || srcH < ih) {
      painter.drawImage(QRectF(left, top, vw, vh), *image, QRectF(srcX, srcY, srcW, srcH));
      drawn = true;
    }
  }
  if (!drawn) painter.drawImage(QRectF(x, y, w, h), *image);
  painter.restore();
  return true;
}

HBITMAP CImageGDIView::CreateHBITMAP() {
  if (!TakeTurned(true)) return nullptr;
  const QImage* image = Current();
  if (!image) return nullptr;
  auto bitmap = std::make_shared<QImage>(image->size(), QImage::Format_ARGB32_Premultiplied);
  if (bitmap->isNull()) return nullptr;
  bitmap->fill(LM::win::ColorRefToQColor(background_));
  QPainter painter(bitmap.get());
  painter.drawImage(0, 0, *image);
  return bitmap;
}

namespace {

// Divides a 32-bit picture's colours by their alpha, in place.
void StraightenAlpha(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib);
  for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y) {
    BYTE* pixel = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      const unsigned alpha = pixel[FI_RGBA_ALPHA];
      if (alpha == 0 || alpha == 255) continue;
      for (const int channel : {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE}) {
        pixel[channel] = static_cast<BYTE>(std::min(255u, (pixel[channel] * 255u + alpha / 2) / alpha));
      }
    }
  }
}

// FreeImage's 32-bit pixel lies in memory as a QRgb of Format_ARGB32 here:
// rows are copied, and read in place, as they lie.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN && FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 &&
                  FI_RGBA_ALPHA == 3,
              "Qt's 32-bit rows are FreeImage's");

// The frame's rows written straight into a new FreeImage picture (32-bit,
// straight alpha, bottom row first); null for other formats or without
// memory. Qt's own conversion would make a second full-size copy first,
// and spread it over Qt's shared threads, which the window's paint then
// waits for.
FIBITMAP* BitmapOfRows(const QImage& frame) {
  const QImage::Format format = frame.format();
  const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
  if (!premultiplied && format != QImage::Format_ARGB32 && format != QImage::Format_RGB32) return nullptr;
  const int width = frame.width(), height = frame.height();
  FIBITMAP* dib = FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!dib) return nullptr;
  for (int y = 0; y < height; ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(FreeImage_GetScanLine(dib, height - 1 - y));
    if (!premultiplied) {
      std::memcpy(to, from, static_cast<std::size_t>(width) * sizeof(QRgb));
      continue;
    }
    for (int x = 0; x < width; ++x) to[x] = qUnpremultiply(from[x]);
  }
  FreeImage_SetTransparent(dib, frame.hasAlphaChannel() ? TRUE : FALSE);
  return dib;
}

// A FreeImage picture of a frame of Qt's readers, owned by the caller.
fipImage* FreeImageOfFrame(const QImage& frame) {
  FIBITMAP* dib = BitmapOfRows(frame);
  if (!dib) dib = BitmapFromFrame(frame);
  if (!dib) return nullptr;
  auto* copy = new (std::nothrow) fipImage;
  if (!copy) {
    FreeImage_Unload(dib);
    return nullptr;
  }
  *copy = dib;
  return copy;
}

}  // namespace

fipImage* CImageGDIView::CloneImage() {
  if (!TakeTurned(true)) return nullptr;
  const QImage* image = Current();
  return image ? FreeImageOfFrame(*image) : nullptr;
}

fipImage* CImageGDIView::ScaledImage(int width, int height) {
  TakeTurned(false);
  const QImage* image = Current();
  if (!image) return nullptr;
  // A turn still being made: the frame as it stands is scaled to the
  // unturned sides, and the small picture turned.
  const int turns = drawTurns_;
  if (turns % 2) std::swap(width, height);
  // Qt's 32-bit rows are FreeImage's, in memory; other frames are converted.
  const bool premultiplied = image->format() == QImage::Format_ARGB32_Premultiplied;
  if (!premultiplied && image->format() != QImage::Format_ARGB32 &&
      image->format() != QImage::Format_RGB32) {
    if (turns % 2) std::swap(width, height);
    return IImageViewImpl::ScaledImage(width, height);
  }
  // FreeImage's rows run bottom up, Qt's top down: a header over Qt's rows
  // is the frame upside down, which the bicubic filter, being symmetric,
  // scales as it would the frame; the small picture is turned back.
  const FreeImageBitmap upsideDown(FreeImage_ConvertFromRawBitsEx(
      FALSE, const_cast<BYTE*>(image->constBits()), FIT_BITMAP, image->width(), image->height(),
      static_cast<int>(image->bytesPerLine()), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK,
      FALSE));
  if (!upsideDown) return nullptr;
  FreeImageBitmap scaled(RescaleBitmap(upsideDown.get(), width, height, FILTER_BICUBIC));
  if (!scaled || !FreeImage_FlipVertical(scaled.get())) return nullptr;
  // Scaled premultiplied, as a filter should mix transparent pixels, and
  // handed out with straight alpha as FreeImage's pictures have it.
  if (premultiplied) StraightenAlpha(scaled.get());
  FreeImage_SetTransparent(scaled.get(), image->hasAlphaChannel() ? TRUE : FALSE);
  if (turns != 0) {
    scaled.reset(TurnedCopy(scaled.get(), OrientationSteps{turns, false}));
    if (!scaled) return nullptr;
  }
  auto* copy = new (std::nothrow) fipImage;
  if (!copy) return nullptr;
  *copy = scaled.release();
  return copy;
}

PictureHandOver CImageGDIView::HandOverPicture() {
  TakeTurned(false);
  const QImage* image = Current();
  if (!image) return {};
  // A shallow copy: Qt shares the pixels between threads, and a later turn
  // or frame of the view makes new ones rather than change these. A turn
  // still being made for the view is made there too.
  return PictureHandOver::MadeWhereRead([frame = *image, turns = drawTurns_]() -> std::shared_ptr<const fipImage> {
    if (turns == 0) return std::shared_ptr<const fipImage>(FreeImageOfFrame(frame));
    const QImage turned = frame.transformed(QTransform().rotate(90.0 * turns));
    if (turned.isNull()) return nullptr;
    return std::shared_ptr<const fipImage>(FreeImageOfFrame(turned));
  });
}

}  // namespace LM
