#include "render/views/image_view_facade.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include "platform/base/logging.h"
#include "render/decode/gif_composer.h"
#include "render/views/library_messages.h"
#include "platform/base/regular_file.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_api.h"
#include "render/shared/bitmap_turn.h"
#include "render/decode/decode_budget.h"
#include "render/output/display_image.h"
#include "render/files/file_path_utils.h"
#include "render/views/frame_painter.h"
#include "render/views/image_file_info.h"
#include "render/views/image_free_view.h"
#include "render/views/image_rescale_loader.h"
#include "render/decode/isolated_decoder.h"
#include "render/views/memory_dc.h"
#include "render/decode/picture_budget.h"
#include "render/decode/picture_file.h"
#include "render/output/copy_selection.h"
#include "render/output/picture_mime_data.h"
#include "render/decode/picture_result.h"
#include "render/turns/rotation_commit_queue.h"
#include "render/turns/rotation_write_back.h"
#include "render/output/shown_picture.h"
#include "render/views/zoom_levels.h"

namespace LM {

namespace {

// A scaled side as the view shows it; false when it leaves the int range
// (a zoom far beyond the table, or not a number).
bool ScaledSide(int side, double zoom, LONG* out) {
  double scaled = side * zoom;
  if (!(scaled >= 0.0 && scaled < static_cast<double>(INT_MAX))) return false;
  *out = static_cast<LONG>(scaled);
  return true;
}

RECT FitInside(const SIZE& display, const RECT& box) {
  const LONG boxWidth = box.right - box.left;
  const LONG boxHeight = box.bottom - box.top;
  const double sx = static_cast<double>(display.cx) / boxWidth;
  const double sy = static_cast<double>(display.cy) / boxHeight;
  RECT fit = box;
  if (sx <= 1.0 && sy <= 1.0) {
    fit.left = box.left + (boxWidth - display.cx) / 2;
    fit.top = box.top + (boxHeight - display.cy) / 2;
    fit.right = fit.left + display.cx;
    fit.bottom = fit.top + display.cy;
  } else if (sx > sy) {
    const LONG height = static_cast<LONG>(display.cy / sx);
    fit.top = box.top + (boxHeight - height) / 2;
    fit.bottom = fit.top + height;
  } else if (sy > sx) {
    const LONG width = static_cast<LONG>(display.cx / sy);
    fit.left = box.left + (boxWidth - width) / 2;
    fit.right = fit.left + width;
  }
  return fit;
}

// The longest side, in device pixels, the host window can show the picture
// at when it fits it in: the decoder may start from a picture reduced to
// that. 0 when the window tells nothing.
unsigned FirstShownSide(HWND host) {
  const auto* widget = qobject_cast<const QWidget*>(GetWindowObject(host));
  if (!widget) return 0;
  const double ratio = std::max(widget->devicePixelRatioF(), 1.0);
  const double side = std::max(widget->width(), widget->height()) * ratio;
  if (!(side >= 16.0)) return 0;
  return static_cast<unsigned>(std::min(std::ceil(side), double{kLoadFlagsMask}));
}

}  // namespace

CImageView::CImageView(COLORREF background, ImageObjectFactory factory)
    : factory_(std::move(factory)), background_(background) {}

CImageView::~CImageView() {
  // The image object goes first: the FreeImage decoder writes a rotated
  // picture back and empties the pre-scaler as it dies.
  image_.reset();
  info_.reset();
}

int CImageView::ResetEffect(int value) { return image_ ? image_->ResetEffect(value) : 0; }

void CImageView::SetHostWindow(HWND window) {
  hostWindow_ = window;
  if (image_) image_->SetHostWindow(window);
}

bool CImageView::LoadFromBitmap(HBITMAP bitmap) {
  paintedRect_ = RECT{};
  if (!bitmap || !image_) return false;
  return image_->LoadFromBitmap(std::move(bitmap));
}

bool CImageView::Load(const std::wstring& path, unsigned flags) {
  image_.reset();
  paintedRect_ = RECT{};
  TakeFailureDetail();
  lastFailure_ = LoadPicture(path, flags);
  // One open, one line: what the decoders found is told in it.
  const std::string detail = TakeFailureDetail();
  if (lastFailure_ != ImageFailure::kNone) {
    image_.reset();
    LOG(WARNING) << "Picture " << path << " refused: " << ImageFailureLogText(lastFailure_)
                 << (detail.empty() ? "" : "; ") << detail;
    return false;
  }
  image_->SetHostWindow(hostWindow_);
  frameCount_ = std::max(image_->GetFrameCount(), 1);
  currentFrame_ = 0;
  path_ = path;
  zoom_ = 1.0;
  return true;
}

ImageFailure CImageView::LoadPicture(const std::wstring& path, unsigned flags) {
  if (loadCancel_.Cancelled()) return ImageFailure::kCancelled;
  const HelperCancelScope cancellable(loadCancel_);
  // Refused here already, so that no decoder is even made for a FIFO or a
  // device; each decoder checks the file it opens again.
  const base::RegularFile file = base::RegularFile::Open(RenderFs::WideToAnsiPath(path));
  if (!file.IsValid()) return FileOpenFailure(file.error());
  // The decoders tried below share one judgement of the file's budget.
  const FileBudgetOnce oneBudgetCheck;
  ImageFailure failure = ImageFailure::kNone;
  try {
    // A side in the flags without a window: the picture is decoded for a
    // window still being made, which SetHostWindow hands over later.
    const bool forWindowToCome = !hostWindow_ && (flags >> kFirstShownSideShift) != 0;
    if (IsWindow(hostWindow_) || forWindowToCome) {
      // A picture for a window is first shown fitted: a JPEG may be decoded
      // reduced first, the full picture following in the background.
      unsigned windowFlags = flags;
      if ((flags >> kFirstShownSideShift) == 0 && !(flags & FIF_LOAD_NOPIXELS)) {
        windowFlags |= FirstShownSide(hostWindow_) << kFirstShownSideShift;
      }
      const int endedEarly = JpegEndedEarlyCount();
      const int pastTable = GifColourPastTableCount();
      const int tiffErrors = TiffReadErrorCount();
      failure = LoadWith(ImageObjectRole::kForHostWindow, path, windowFlags);
      if (failure == ImageFailure::kNone) return failure;
      // Nobody wants the picture now: no other decoder tries it.
      if (loadCancel_.Cancelled()) return ImageFailure::kCancelled;
      // A JPEG cut short is damaged to every reader, whichever would show
      // its top; a GIF drawing colours it never declared, whichever would
      // make some colour up for them; a TIFF whose strips libtiff could
      // not read whole, whichever would show the rest black.
      if (JpegEndedEarlyCount() != endedEarly || GifColourPastTableCount() != pastTable ||
          TiffReadErrorCount() != tiffErrors) {
        return failure;
      }
    }
    // The fallback's success stands even after the window's object refused.
    const ImageFailure fallback = LoadWith(ImageObjectRole::kWithoutHostWindow, path, 0);
    if (fallback != ImageFailure::kNone && loadCancel_.Cancelled()) return ImageFailure::kCancelled;
    return fallback == ImageFailure::kNone ? fallback : MoreTelling(failure, fallback);
  } catch (...) {
    return MoreTelling(failure, ImageFailure::kDamaged);
  }
}

ImageFailure CImageView::LoadWith(ImageObjectRole role, const std::wstring& path, unsigned flags) {
  std::unique_ptr<IImageViewImpl> image(factory_ ? factory_(role) : nullptr);
  if (!image) return ImageFailure::kNotAPicture;
  image->SetHostWindow(hostWindow_);
  if (!image->Load(path, flags)) {
    const ImageFailure failure = image->GetLoadFailure();
    return failure == ImageFailure::kNone ? ImageFailure::kDamaged : failure;
  }
  image_ = std::move(image);
  return ImageFailure::kNone;
}

bool CImageView::IsAnimated() { return image_ && image_->IsAnimated(); }

bool CImageView::IsMultiFrame() { return image_ && image_->IsMultiFrame(); }

bool CImageView::GetDisplaySize(SIZE* size) {
  if (!size) return false;
  *size = SIZE{};
  if (!image_) return false;
  const int width = image_->GetWidth();
  const int height = image_->GetHeight();
  if (width <= 0 || height <= 0) return false;
  SIZE scaled;
  if (!ScaledSide(width, zoom_, &scaled.cx) || !ScaledSide(height, zoom_, &scaled.cy)) return false;
  *size = scaled;
  return true;
}

void CImageView::SetBackgroundColor(COLORREF color) {
  background_ = color;
  if (image_) image_->SetBackgroundColor(color);
}

bool CImageView::IsSupportedFile(const std::wstring& path) {
  // As Load decides: the content first, then the file name's extension (some
  // formats carry no signature).
  const std::string native = RenderFs::WideToAnsiPath(path);
  return IdentifyPicture(PictureSource::File(native)) != FIF_UNKNOWN ||
         FreeImage_GetFIFFromFilename(native.c_str()) != FIF_UNKNOWN;
}

ImageFileInfo* CImageView::GetImageInfo() {
  if (!info_) info_ = std::make_unique<ImageFileInfo>();
  const MetadataMap* metadata = image_ ? image_->GetMetadata() : nullptr;
  // The format's name for the user comes from the file-type tables, which
  // live above this library: the record carries the format the content
  // says, and the viewer names it.
  if (!FillImageFileInfo(*info_, path_, GetImageWidth(), GetImageHeight(), metadata, nullptr)) {
    return nullptr;
  }
  return info_.get();
}

bool CImageView::Paint(HDC dc, const RECT*, const RECT* client, const POINT* origin, int) {
  if (!dc || !client || !origin) return false;
  SIZE display;
  if (!GetDisplaySize(&display)) return false;
  const RECT destination{origin->x, origin->y, origin->x + display.cx, origin->y + display.cy};
  if (!DrawPicture(dc, destination, *client)) return false;
  paintedRect_ = destination;
  return true;
}

bool CImageView::PaintFit(HDC dc, const RECT* box) {
  if (!dc || !box || box->right <= box->left || box->bottom <= box->top) return false;
  SIZE display;
  if (!GetDisplaySize(&display)) return false;
  const RECT fit = FitInside(display, *box);
  if (!DrawPicture(dc, fit, *box)) return false;
  paintedRect_ = fit;
  return true;
}

bool CImageView::DrawPicture(HDC dc, const RECT& destination, const RECT& client) {
  if (image_->GetKind() == kImageKindDirect3D) {
    return image_->Draw(dc, &destination, &client, frameBorder_, background_, useDevice_);
  }
  // GDI path: through a buffer that reaches the target in one piece when it
  // dies, whether the picture could be drawn or not.
  CMemoryDC memory(dc, background_);
  HDC buffer = memory.Get();
  if (!buffer) return false;
  buffer->Painter().fillRect(ToQRect(client), LM::win::ColorRefToQColor(background_));
  if (!image_->Draw(buffer, &destination, &client, false, 0, false)) return false;
  if (frameBorder_) DrawFrameAround(memory.Surface(), destination);
  return true;
}

void CImageView::HandLevel(int level, bool zoomingIn) {
  if (image_) image_->SetZoomLevel(level, zoomingIn);
}

bool CImageView::HasPictureSize() { return GetImageWidth() > 0 && GetImageHeight() > 0; }

void CImageView::ActualSize() {
  zoom_ = targetZoom_ = 1.0;
  HandLevel(ZoomLevelForPicture(1.0), true);
}

bool CImageView::FitToRect(const RECT* rect) {
  if (!image_ || !rect) return false;
  const int w = image_->GetWidth();
  const int h = image_->GetHeight();
  const LONG rw = rect->right - rect->left;
  const LONG rh = rect->bottom - rect->top;
  if (w <= 0 || h <= 0 || rw <= 0 || rh <= 0) return false;
  const double zh = static_cast<double>(std::min<LONG>(rh, h)) / h;
  const double zw = static_cast<double>(std::min<LONG>(rw, w)) / w;
  const double z = std::min(zh, zw);
  zoom_ = targetZoom_ = z;
  HandLevel(ZoomLevelForPicture(z), true);
  return true;
}

void CImageView::SetZoom(double zoom) {
  zoom_ = targetZoom_ = zoom;
  HandLevel(ZoomLevelForPicture(zoom), true);
}

bool CImageView::ZoomIn(bool* more, int, const POINT*, const POINT*) {
  if (restoreZoom_) {
    targetZoom_ = savedZoom_;
    restoreZoom_ = false;
  }
  if (targetZoom_ >= ZoomLevelTable[kHighestZoomLevel]) return false;
  if (more) *more = false;
  const int level = ZoomLevelAbove(targetZoom_);
  if (level < 0) return false;  // not a number
  targetZoom_ = ZoomLevelTable[level];
  if (!HasPictureSize()) return false;
  HandLevel(level, true);
  if (more) *more = level < kHighestZoomLevel;
  zoomStep_ = std::max((targetZoom_ - zoom_) / kZoomAnimationDivisor, kMinimumZoomStep);
  return true;
}

bool CImageView::ZoomOut(bool* more, int, const POINT*, const POINT*) {
  if (restoreZoom_) {
    targetZoom_ = savedZoom_;
    restoreZoom_ = false;
  }
  if (targetZoom_ <= ZoomLevelTable[kLowestZoomLevel]) return false;
  if (more) *more = false;
  const int level = ZoomLevelBelow(targetZoom_);
  if (level < 0) return false;  // not a number
  targetZoom_ = ZoomLevelTable[level];
  if (!HasPictureSize()) return false;
  HandLevel(level, false);
  if (more) *more = level > kLowestZoomLevel;
  zoomStep_ = std::max((zoom_ - targetZoom_) / kZoomAnimationDivisor, kMinimumZoomStep);
  return true;
}

void CImageView::SaveZoom() {
  restoreZoom_ = true;
  savedZoom_ = zoom_;
}

void CImageView::SnapZoom(bool up) {
  const int level = up ? ZoomLevelAbove(targetZoom_) : ZoomLevelBelow(targetZoom_);
  if (level < 0 || !HasPictureSize()) return;
  HandLevel(level, up);
  zoom_ = targetZoom_ = ZoomLevelTable[level];
}

bool CImageView::AnimateZoomStep(int, bool zoomingIn, bool keepAnchor, const POINT* origin,
                                 POINT* anchor) {
  const double old = zoom_;
  const bool anchored = keepAnchor && origin && anchor && old != 0.0;
  // Drawn through GDI (no device, or a picture too large for a device
  // texture): no frames in between, the target at once. Each frame of a
  // large picture would be sampled from the full picture anyway, and the
  // screen settles on the step, not twenty frames later.
  if (image_ && !IsDeviceReady()) {
    if (zoom_ == targetZoom_) return false;
    zoom_ = targetZoom_;
    if (anchored) ApplyZoomAnchor(*origin, anchor, targetZoom_ / old);
    return true;
  }
  if (zoomingIn && targetZoom_ - kZoomAnimationEndTolerance > zoom_) {
    zoom_ += zoomStep_;
  } else if (!zoomingIn && zoom_ > targetZoom_ + kZoomAnimationEndTolerance) {
    zoom_ -= zoomStep_;
  }
  const bool moved = zoom_ != old;
  if (anchored) ApplyZoomAnchor(*origin, anchor, zoom_ / old);
  if (!moved) zoom_ = targetZoom_;
  useDevice_ = IsDeviceReady() && moved;
  return moved;
}

// The device stretches a texture of the whole picture; a picture beyond the
// pre-scaler's copy budget animates through GDI instead, from its nearest
// pre-scaled copy or the painted part alone, so no second full-size copy is
// made for a zoom.
bool CImageView::FitsDeviceTexture() {
  const std::uint64_t budget = ImageRescaleLoader::Instance().CopyBudget();
  return budget == 0 ||
         std::uint64_t(std::max(GetImageWidth(), 0)) * std::uint64_t(std::max(GetImageHeight(), 0)) <=
             budget;
}

bool CImageView::Print(HWND owner) {
  if (!image_) return false;
  // The page shows the picture as the screen does, not as the file holds it;
  // the job thread reads the picture held, which no copy is made of here.
  PictureHandOver shown = image_->HandOverPicture();
  if (!shown) return false;
  return printer_.Print(std::move(shown), owner);
}

// The picture may turn in the view while the file cannot take the turn; the
// reason is kept for the view's tip.
bool CImageView::RotateLeft() {
  if (!image_) return false;
  const bool turned = image_->RotateLeft();
  lastFailure_ = image_->GetRotationFailure();
  return turned;
}

bool CImageView::RotateRight() {
  if (!image_) return false;
  const bool turned = image_->RotateRight();
  lastFailure_ = image_->GetRotationFailure();
  return turned;
}

bool CImageView::CommitRotation(RotationCommitReport report, bool wait) {
  if (!image_) return false;
  PendingTurn turn = image_->TakePendingTurn();
  if (turn.Empty()) return false;
  // The job owns what it writes: the picture may go before the write ends.
  const std::uint64_t ticket =
      QueueRotationCommit([turn = std::move(turn), report = std::move(report)] {
        std::string otherFileKeptAs;
        std::vector<std::string> broughtBack;
        const ImageFailure failure = CommitTurn(turn, &otherFileKeptAs, &broughtBack);
        RotationCommitResult result{turn.path, turn.quarterTurns, failure,
                                    otherFileKeptAs.empty() ? std::wstring()
                                                            : RenderFs::AnsiToWide(otherFileKeptAs),
                                    {}};
        for (const std::string& path : broughtBack) {
          result.broughtBack.push_back(RenderFs::AnsiToWide(path));
        }
        if (report) report(result);
      });
  if (wait) WaitForRotationCommit(ticket);
  return true;
}

void CImageView::ForgetRotation() {
  if (image_) image_->ForgetPendingTurn();
}

void CImageView::FileMoved(const std::wstring& path) {
  if (path.empty()) return;
  path_ = path;
  if (image_) image_->FileMoved(path);
}

bool CImageView::ShowFrame(int index) {
  currentFrame_ = index;
  return image_ && image_->SelectFrame(index);
}

bool CImageView::FirstFrame() {
  if (frameCount_ == 0) return false;
  currentFrame_ = frameCount_ - 1;
  // Asked for, not played into: taken even while another frame composes.
  if (!IsMultiFrame()) return false;
  return ShowFrame(0);
}

bool CImageView::NextFrame() {
  if (frameCount_ == 0 || !IsMultiFrame()) return false;
  const int next = (currentFrame_ + 1) % frameCount_;
  // Still being composed: the frame shown stays, and the caller asks again.
  if (!image_->FrameReady(next)) return false;
  return ShowFrame(next);
}

bool CImageView::StepFrame(int delta) {
  if (frameCount_ == 0 || !IsMultiFrame()) return false;
  // A true modulo: any step, backwards or beyond the frame count, lands on a
  // frame that exists.
  const long long count = frameCount_;
  const long long next = ((currentFrame_ + static_cast<long long>(delta)) % count + count) % count;
  return ShowFrame(static_cast<int>(next));
}

bool CImageView::GetFrameInfo(int* current, int* count) {
  if (!IsMultiFrame() || frameCount_ == 0) return false;
  if (current) *current = currentFrame_;
  if (count) *count = frameCount_;
  return true;
}

int CImageView::GetFrameDelay() {
  if (!IsMultiFrame() || frameCount_ == 0) return kStillFrameDelayMs;
  // Never a negative or spinning timer interval.
  return PlayedFrameDelay(image_->GetFrameDelay());
}

bool CImageView::SetFrameBorder(bool on) {
  frameBorder_ = on;
  return true;
}

int CImageView::GetImageWidth() { return image_ ? image_->GetWidth() : 0; }

int CImageView::GetImageHeight() { return image_ ? image_->GetHeight() : 0; }

bool CImageView::SetDecoderOption(unsigned option, unsigned value) {
  if (option == 0 || value == 0 || !image_) return false;
  return image_->SetDecoderOption(option, value);
}

HBITMAP CImageView::GetHBITMAP() { return image_ ? image_->CreateHBITMAP() : nullptr; }

bool CImageView::HitTest(const POINT* point) {
  if (!point) return false;
  return paintedRect_.left <= point->x && point->x <= paintedRect_.right &&
         paintedRect_.top <= point->y && point->y <= paintedRect_.bottom;
}

void CImageView::OnResize(const RECT* client) {
  if (image_) image_->OnResize(client);
}

void CImageView::UpdateDeviceSize() {
  if (image_) image_->UpdateDeviceSize();
}

// Ready for this picture: one past the device's texture budget is drawn
// without it, so its zoom lands in one tick and the view ends the animation
// there, not a tick later. So is an animation: each of its frames would be
// a texture made anew on the window's thread, and the device itself made
// there in the middle of its play.
bool CImageView::IsDeviceReady() {
  return image_ && !image_->IsAnimated() && image_->IsDeviceReady() && FitsDeviceTexture();
}

bool CImageView::EnsureDevice() { return image_ && image_->EnsureDevice(); }

std::wstring* CImageView::GetPath(std::wstring* out) {
  if (out) *out = path_;
  return out;
}

bool CImageView::SaveFrame(const std::wstring& path) {
  if (IsMultiFrame()) image_->SaveFrame(path);
  return true;
}

bool CImageView::Reserved42() {
  if (IsMultiFrame()) image_->Reserved24();
  return true;
}

int CImageView::GetCurrentFrameNumber() {
  return frameCount_ != 0 && IsMultiFrame() ? currentFrame_ : 1;
}

POINT* CImageView::GetHalfImageSize(POINT* out) {
  if (!out) return out;
  out->x = (paintedRect_.right - paintedRect_.left) / 2;
  out->y = (paintedRect_.bottom - paintedRect_.top) / 2;
  return out;
}

void CImageView::SetDeviceOption(int value) {
  if (image_) image_->SetDeviceOption(value);
}

fipImage* CImageView::CloneImage() { return image_ ? image_->CloneImage() : nullptr; }

std::shared_ptr<const fipImage> CImageView::SharedPicture() {
  return image_ ? image_->SharedPicture() : nullptr;
}

PictureHandOver CImageView::HandOverPicture() {
  return image_ ? image_->HandOverPicture() : PictureHandOver();
}

PictureHandOver CImageView::HandOverPictureToWrite() {
  return image_ ? image_->HandOverPictureToWrite() : PictureHandOver();
}

fipImage* CImageView::ScaledImage(int width, int height) {
  return image_ ? image_->ScaledImage(width, height) : nullptr;
}

bool CImageView::CopyToClipboard(HWND /*owner*/) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !image_) return false;
  try {
    // The frame on screen, turned as it is shown, from whichever decoder
    // showed it: the file may hold it unturned, or only the fallback
    // decoder or the helper process may read it.
    // Shared, not copied: the job reads the picture held, or makes it from
    // the fallback decoder's frame on its own thread.
    PictureHandOver shown = image_->HandOverPicture();
    if (!shown) return false;
    if (const std::shared_ptr<const fipImage> held = shown.HeldAsIs();
        held && (!held->isValid() || !FreeImage_HasPixels(const_cast<fipImage&>(*held))))
      return false;
    // Converted and encoded off the window's thread, from now on.
    std::unique_ptr<PictureMimeData> data(PictureMimeData::Start(std::move(shown)));
    if (!data) return false;
    // An animation is its file as well, for programs that paste files.
    const bool asFile = IsMultiFrame() && !path_.empty();
    const QUrl file =
        asFile ? QUrl::fromLocalFile(QString::fromStdString(RenderFs::WideToAnsiPath(path_))) : QUrl();
    // On X11 the copy is served from a thread of its own: another program's
    // paste of a large picture is written out there, and the PNG is waited
    // for there, never on the window's thread.
    std::vector<win::SelectionTarget> targets{{"image/png", data->Png()}};
    if (asFile)
      targets.push_back(win::ReadyTarget("text/uri-list", file.toEncoded().toStdString() + "\r\n"));
    if (OfferCopyOnX11(std::move(targets))) return true;
    if (asFile) data->setUrls({file});
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace LM
