/*
 * Loads a picture from a file or from memory, keeps it as one decoded bitmap or as a list of
 * frames, and draws, turns and describes whichever is selected. Load and LoadFromMemory reset all
 * state and pass through LoadSource, which first offers GIF and ICO files to LoadFrames. GIF
 * frames are composed by a GifComposition on its own thread, so any frame access waits on it;
 * other multi-image files are copied out page by page. current_ points either at single_ or at one
 * frame, and display_ caches the QImage drawn for it. A turn is written back to the file when the
 * view is destroyed. Zooming hands a copy to the shared ImageRescaleLoader, whose pre-scaled
 * copies Draw prefers.
 */
#include "render/image_free_view.h"

#include <sys/stat.h>

#include <QPainter>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>

#include "render/bitmap_turn.h"
#include "render/file_path_utils.h"
#include "render/free_image_handles.h"
#include "render/gif_blocks.h"
#include "render/gif_composer.h"
#include "render/picture_file.h"
#include "render/image_rescale_loader.h"
#include "render/isolated_decoder.h"
#include "render/zoom_levels.h"

namespace LM {
namespace {

// FreeImage renders tag texts into one buffer shared by the whole process.
std::mutex& TagTextLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

CImageFreeView::CImageFreeView() = default;

CImageFreeView::~CImageFreeView() {
  // A pending turn reaches the file only as the view goes; WriteBack returns early when nothing
  // was turned or the target was refused.
  if (rotated_) WriteBack();
  metadata_.reset();
  ResetFrames();
  single_.reset();
  current_ = nullptr;
  // Releases only this picture's ticket, after its frames and bitmap are gone.
  ReleasePrescaler();
}

void CImageFreeView::ResetFrames() {
  // The composing thread writes into the frames: it goes first.
  gif_.reset();
  frameImages_.clear();
  frameDelays_.clear();
  frameCount_ = 0;
  currentFrame_ = -1;
  multiImage_ = false;
  display_.Reset();
}

void CImageFreeView::ResetPicture() {
  ResetFrames();
  single_.reset();
  current_ = nullptr;
  metadata_.reset();
  rotated_ = false;
  quarterTurns_ = 0;
  rotationTarget_ = RotationTarget{};
  rotationFailure_ = ImageFailure::kNone;
  handedOver_ = false;
  firstZoomCall_ = true;
  prescaledDisplay_.Reset();
  prescaledSource_.reset();
}

bool CImageFreeView::Load(const std::wstring& path, unsigned flags) {
  try {
    // State is reset before the load and again after any failure, so a half-loaded picture never
    // stays behind.
    ResetPicture();
    path_ = path;
    fromFile_ = true;
    lastFailure_ = LoadFile(RenderFs::WideToAnsiPath(path), flags);
  } catch (const std::exception&) {
    lastFailure_ = ImageFailure::kDamaged;
  }
  if (lastFailure_ != ImageFailure::kNone) ResetPicture();
  return lastFailure_ == ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadFile(const std::string& nativePath, unsigned flags) {
  base::RegularFile file;
  PictureSource source;
  const ImageFailure opened = OpenPictureSource(PictureSource::File(nativePath), file, &source);
  if (opened != ImageFailure::kNone) return opened;
  FREE_IMAGE_FORMAT fif = IdentifyPicture(source);
  // Some formats carry no signature and are known by their name only; when
  // such a guess fails, the content was no picture of that format.
  const bool byName = fif == FIF_UNKNOWN;
  if (byName) fif = FreeImage_GetFIFFromFilename(nativePath.c_str());
  ImageFailure failure;
  if (fif == FIF_GIF) {
    // The walk and the composer both read a GIF whole: it is read once.
    std::vector<std::uint8_t> bytes;
    // Read whole, up to kMaxGifFileBytes; a longer file or a failed read is unreadable. The
    // composer copies the bytes, so this local buffer may go on return.
    if (!file.ReadAll(&bytes, kMaxGifFileBytes)) return ImageFailure::kUnreadable;
    failure = LoadSource(PictureSource::Memory(bytes.data(), bytes.size()), fif, flags);
  } else {
    failure = LoadSource(source, fif, flags);
  }
  // A file with no signature that was guessed by its name and then refused by the decoder reports
  // not-a-picture rather than damaged.
  return byName && failure == ImageFailure::kDamaged ? ImageFailure::kNotAPicture : failure;
}

bool CImageFreeView::LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                                    unsigned flags) {
  // Set first so that null data fails with kNotAPicture.
  lastFailure_ = ImageFailure::kNotAPicture;
  if (!data) return false;
  try {
    ResetPicture();
    path_ = path;
    fromFile_ = false;
    const PictureSource source = PictureSource::Memory(data, size);
    lastFailure_ = LoadSource(source, IdentifyPicture(source), flags);
  } catch (const std::exception&) {
    lastFailure_ = ImageFailure::kDamaged;
  }
  if (lastFailure_ != ImageFailure::kNone) ResetPicture();
  return lastFailure_ == ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadSource(const PictureSource& source, FREE_IMAGE_FORMAT fif,
                                        unsigned flags) {
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return ImageFailure::kNotAPicture;
  // When LoadFrames leaves multiImage_ false (one frame, too many, or over budget), the first
  // image is decoded below as a still picture.
  if (fif == FIF_ICO || fif == FIF_GIF) {
    const ImageFailure frames = LoadFrames(source, fif);
    if (frames != ImageFailure::kNone) return frames;
    // SelectFrame(0) points current_ at the first frame; for a GIF that frame is already composed.
    if (multiImage_) return SelectFrame(0) ? ImageFailure::kNone : ImageFailure::kDamaged;
  }

  // A header-only load allocates no pixels, so only full decodes are budgeted.
  const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) && FreeImage_FIFSupportsNoPixels(fif);
  if (!headerOnly) {
    const ImageFailure budget = CheckPixelBudget(fif, source, false);
    if (budget != ImageFailure::kNone) return budget;
  }

  FreeImageBitmap dib;
  // The helper decode takes a memory block or the open file's descriptor; a source with neither is
  // unreadable.
  if (DecodesInHelper(fif)) {
    // A damaged file may take its decoder down: only the helper process dies.
    IsolatedDecode decoded =
        source.IsMemory() ? DecodeBytesInHelper(source.data, source.size, fif, false)
        : source.file     ? DecodeInHelper(source.file->fd(), fif, false)
                          : IsolatedDecode{nullptr, 0, 0, ImageFailure::kUnreadable};
    if (decoded.failure != ImageFailure::kNone) return decoded.failure;
    dib.reset(decoded.bitmap);
  } else if (source.IsMemory()) {
    const FreeImageMemory memory = OpenFreeImageMemory(source.data, source.size);
    if (memory) dib.reset(FreeImage_LoadFromMemory(fif, memory.get(), static_cast<int>(flags)));
  } else if (std::FILE* stream = source.file ? source.file->Stream() : nullptr) {
    dib.reset(FreeImage_LoadFromHandle(fif, StreamIO(), stream, static_cast<int>(flags)));
  } else {
    return ImageFailure::kUnreadable;
  }
  // A decoder that returned no bitmap is reported as damaged content.
  if (!dib) return ImageFailure::kDamaged;
  single_ = std::make_unique<fipImage>();
  *single_ = UprightDecoded(dib.release(), fif, flags);
  current_ = single_.get();
  BuildMetadata();
  return ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadFrames(const PictureSource& source, FREE_IMAGE_FORMAT fif) {
  // allFrames is true, so the probe counts every frame and their pixels against the animation
  // budget.
  const auto extent = ProbeDeclaredExtent(fif, source, true);
  if (!extent) return extent.failure();
  // One frame, too many frames, or frames beyond the animation budget: the
  // file is shown as a still picture of its first frame.
  if (extent->frames < 2 || extent->frames > kMaxAnimationFrames || !FitsPixelBudget(*extent)) {
    return ImageFailure::kNone;
  }
  if (fif == FIF_GIF) {
    // The first frame is there on return; the others follow while it plays.
    gif_ = GifComposition::Start(source, kMaxAnimationFrames, frameImages_, frameDelays_);
    // Start's own page count can differ from the probe's; any failure or fewer than two frames
    // clears the slots and falls back to a still picture.
    if (!gif_ || gif_->FrameCount() < 2) {
      ResetFrames();
      return ImageFailure::kNone;
    }
    frameCount_ = gif_->FrameCount();
    currentFrame_ = 0;
    multiImage_ = true;
    return ImageFailure::kNone;
  }

  FreeImageMemory memory;
  // Declared after memory so the pages, which read from that block, are destroyed first.
  FreeImageMultiBitmap pages;
  if (source.IsMemory()) {
    memory = OpenFreeImageMemory(source.data, source.size);
    if (memory) pages.reset(FreeImage_LoadMultiBitmapFromMemory(fif, memory.get(), 0));
  } else if (std::FILE* stream = source.file ? source.file->Stream() : nullptr) {
    pages.reset(FreeImage_OpenMultiBitmapFromHandle(fif, StreamIO(), stream, 0));
  }
  // Any failure to open or count the pages is no error: the picture is shown as a still instead.
  if (!pages) return ImageFailure::kNone;
  const int count = FreeImage_GetPageCount(pages.get());
  if (count < 2 || count > kMaxAnimationFrames) return ImageFailure::kNone;

  // Each frame is copied out of the file so that the file can be closed now.
  for (int i = 0; i < count; ++i) {
    FIBITMAP* page = FreeImage_LockPage(pages.get(), i);
    if (!page) {
      ResetFrames();
      return ImageFailure::kNone;
    }
    FreeImageBitmap copy(FreeImage_Clone(page));
    const int delay = AnimationFrameTime(page);
    // The page is unlocked before the clone is checked, so it goes back to the file on both paths.
    FreeImage_UnlockPage(pages.get(), page, FALSE);
    if (!copy) {
      ResetFrames();
      return ImageFailure::kNone;
    }
    auto frame = std::make_unique<fipImage>();
    *frame = copy.release();
    frameImages_.push_back(std::move(frame));
    frameDelays_.push_back(delay);
  }
  frameCount_ = count;
  currentFrame_ = 0;
  multiImage_ = true;
  return ImageFailure::kNone;
}

void CImageFreeView::BuildMetadata() {
  if (!metadata_) metadata_ = std::make_unique<MetadataMap>();
  FIBITMAP* dib = CurrentBitmap();
  if (!dib) return;
  // Held across the whole walk: each text from FreeImage_TagToString is converted to wide before
  // the next call overwrites the shared buffer.
  std::lock_guard<std::mutex> guard(TagTextLock());
  // Only the main EXIF directory and the EXIF sub-directory are gathered.
  for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF}) {
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(model, dib, &tag);
    if (!search) continue;
    do {
      const char* key = FreeImage_GetTagKey(tag);
      const char* text = FreeImage_TagToString(model, tag, nullptr);
      // Tags without a key are skipped; a tag with no text is stored as empty, and a repeated key
      // keeps the last value.
      if (key) (*metadata_)[RenderFs::AnsiToWide(key)] = RenderFs::AnsiToWide(text ? text : "");
    } while (FreeImage_FindNextMetadata(search, &tag));
    FreeImage_FindCloseMetadata(search);
  }
}

FIBITMAP* CImageFreeView::CurrentBitmap() const {
  if (!current_ || !current_->isValid()) return nullptr;
  return static_cast<FIBITMAP*>(*current_);
}

bool CImageFreeView::HasPixels() const {
  FIBITMAP* dib = CurrentBitmap();
  return dib && FreeImage_HasPixels(dib);
}

int CImageFreeView::GetWidth() {
  return CurrentBitmap() ? static_cast<int>(current_->getWidth()) : 0;
}

int CImageFreeView::GetHeight() {
  return CurrentBitmap() ? static_cast<int>(current_->getHeight()) : 0;
}

int CImageFreeView::GetFrameDelay() {
  // A stored -1 (a frame without a time tag) is returned as is; the default is used only when no
  // frame is selected.
  if (currentFrame_ >= 0 && currentFrame_ < static_cast<int>(frameDelays_.size())) {
    return frameDelays_[static_cast<std::size_t>(currentFrame_)];
  }
  return kDefaultFrameDelay;
}

bool CImageFreeView::SelectFrame(int index) {
  if (!multiImage_ || index < 0 || index >= frameCount_ ||
      index >= static_cast<int>(frameImages_.size())) {
    return false;
  }
  // For a GIF this blocks until the frame is composed, and fails when composing stopped before
  // reaching it.
  if (gif_ && !gif_->WaitFor(index)) return false;
  fipImage* frame = frameImages_[static_cast<std::size_t>(index)].get();
  if (!frame) return false;
  current_ = frame;
  currentFrame_ = index;
  display_.Reset();
  return true;
}

int CImageFreeView::GetCurrentFrame() { return multiImage_ ? currentFrame_ : kNoMultiFrameIndex; }

bool CImageFreeView::Rotate(int quarterTurns) {
  if (!HasPixels()) return false;
  // Every frame turns, so the frames keep one shape; all or none.
  std::vector<fipImage*> frames;
  // Each frame must be composed before it can be turned; an animation that stopped early turns
  // nothing.
  if (gif_ && !gif_->WaitAll()) return false;
  if (multiImage_) {
    for (const auto& frame : frameImages_) frames.push_back(frame.get());
  } else {
    frames.push_back(current_);
  }
  std::vector<FIBITMAP*> turned;
  for (fipImage* frame : frames) {
    FIBITMAP* copy =
        frame ? TurnedCopy(static_cast<FIBITMAP*>(*frame), {quarterTurns, false}) : nullptr;
    if (!copy) {
      // The copies made so far are freed, and every frame is left unturned.
      for (FIBITMAP* made : turned) FreeImage_Unload(made);
      return false;
    }
    turned.push_back(copy);
  }
  // Each fipImage takes its turned copy and frees the bitmap it held before.
  for (std::size_t i = 0; i < frames.size(); ++i) *frames[i] = turned[i];

  // Kept in 0..3 even for negative turns: 1 then -3 gives (-2 % 4 + 4) % 4 = 2.
  quarterTurns_ = ((quarterTurns_ + quarterTurns) % 4 + 4) % 4;
  if (fromFile_) {
    rotationTarget_ = CheckRotationTarget(path_);
    // A format read by another decoder cannot take the turn back.
    if (rotationTarget_.writer == RotationWriter::kOtherDecoder) {
      rotationTarget_.failure = ImageFailure::kCannotWriteFormat;
    }
  } else {
    rotationTarget_.failure = ImageFailure::kCannotWriteFormat;  // nothing to write to
  }
  rotationFailure_ = rotationTarget_.failure;
  if (rotationFailure_ != ImageFailure::kNone) LogRotationNotWritten(path_, rotationFailure_);

  // All scaled copies show the old shape: the caches go, and the next zoom hands the turned
  // picture over again.
  display_.Reset();
  prescaledDisplay_.Reset();
  prescaledSource_.reset();
  handedOver_ = false;
  firstZoomCall_ = true;
  rotated_ = true;
  ClearPrescaled();
  return true;
}

bool CImageFreeView::Draw(HDC dc, const RECT* destination, const RECT* /*client*/,
                          bool /*frameBorder*/, COLORREF /*background*/, bool useDevice) {
  // Nothing is drawn without pixels, a valid device context or a destination.
  if (!HasPixels() || !dc || !dc->IsValid() || !destination) return false;
  const QImage* shown = nullptr;
  if (!useDevice) {
    // Pictures of kLargePicturePixels or more, above kLargePictureLevelLimit, draw the level-25
    // copy in place of the current level.
    const bool large =
        std::uint64_t{current_->getWidth()} * current_->getHeight() >= kLargePicturePixels;
    const int level = (large && currentLevel_ > kLargePictureLevelLimit) ? 25 : currentLevel_;
    if (auto scaled = PrescaledCopy(level, *destination)) {
      // Holding the copy keeps its address unique, so it can key the cache.
      if (scaled != prescaledSource_) prescaledDisplay_.Reset();
      prescaledSource_ = scaled;
      const QImage& image =
          prescaledDisplay_.Get(const_cast<fipImage&>(*scaled).operator FIBITMAP*());
      if (!image.isNull()) shown = &image;
    }
  }
  if (!shown) {
    const QImage& image = display_.Get(CurrentBitmap());
    if (image.isNull()) return false;
    shown = &image;
  }
  // Plain stretching, as a device blit does; sharp copies come from the pre-scaler.
  QPainter& painter = dc->Painter();
  // The painter's previous smoothing hint is put back so other painting on it is unchanged.
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(ToQRect(*destination), *shown);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  return true;
}

HBITMAP CImageFreeView::CreateHBITMAP() {
  if (!HasPixels()) return nullptr;
  QImage image = ToDisplayImage(CurrentBitmap(), AlphaHandling::kDrop);
  if (image.isNull()) return nullptr;
  return std::make_shared<QImage>(std::move(image));
}

fipImage* CImageFreeView::CloneImage() {
  if (!HasPixels()) return nullptr;
  // Allocation failure gives null, as does a copy that came out invalid; the caller owns the
  // returned copy.
  auto* copy = new (std::nothrow) fipImage(*current_);
  if (copy && !copy->isValid()) {
    delete copy;
    return nullptr;
  }
  return copy;
}

const MetadataMap* CImageFreeView::GetMetadata() {
  if (!metadata_) BuildMetadata();
  return metadata_.get();
}

void CImageFreeView::SetZoomLevel(int level, bool zoomingIn) {
  // Animations and pictures without pixels are never pre-scaled.
  if (frameCount_ > 1 || !HasPixels()) return;
  const std::uint64_t pixels = std::uint64_t{current_->getWidth()} * current_->getHeight();
  if (!handedOver_) {
    HandOverToPrescaler();
    // A failed handover leaves handedOver_ false, so the next call tries again.
    if (!handedOver_) return;
  }
  const int limit = pixels >= kLargePicturePixels ? kLargePictureLevelLimit : kZoomLevelCount;
  currentLevel_ = level;
  if (firstZoomCall_) {
    // The first call asks for the level and both neighbours within the limit: at level 0 that is
    // levels 0 and 1.
    for (int i = level - 1; i <= level + 1; ++i) {
      if (i >= 0 && i < limit) RequestPrescaled(i);
    }
    firstZoomCall_ = false;
    return;
  }
  // Later calls ask for one level ahead in the zoom direction; with a limit of 10, zooming in at
  // level 3 requests 4 and prunes around 3.
  int next = zoomingIn ? level + 1 : level - 1;
  if (zoomingIn && next > limit) next = limit - 1;
  if (!zoomingIn && next < 0) next = 0;
  if (next >= 0 && next < limit) {
    RequestPrescaled(next);
    PrunePrescaled(level);
  }
}

void CImageFreeView::WriteBack() const {
  // Nothing is written for a picture from memory, for turns that added up to none (four quarter
  // turns), or for a target already refused.
  if (!fromFile_ || quarterTurns_ == 0 || rotationTarget_.failure != ImageFailure::kNone) return;
  // Runs in the destructor: nothing may escape, and the file is replaced
  // whole or not at all.
  ImageFailure failure = ImageFailure::kWriteFailed;
  try {
    failure = WriteRotation(path_, rotationTarget_, quarterTurns_);
  } catch (const std::exception&) {
    failure = ImageFailure::kWriteFailed;
  }
  if (failure != ImageFailure::kNone) LogRotationNotWritten(path_, failure);
}

// --- Background pre-scaler -------------------------------------------------

void CImageFreeView::HandOverToPrescaler() {
  auto copy = std::make_unique<fipImage>();
  // The whole picture is copied, so the loader owns its source apart from current_; a failed copy
  // leaves handedOver_ false.
  if (!current_->copySubImage(*copy, 0, 0, static_cast<int>(current_->getWidth()),
                              static_cast<int>(current_->getHeight())) ||
      !copy->isValid()) {
    return;
  }
  // The ticket names this source, so ReleasePrescaler drops it and not another picture's.
  prescalerTicket_ = ImageRescaleLoader::Instance().SetSource(std::move(copy), path_);
  handedOver_ = true;
  // Stays true after a turn clears handedOver_, so clearing and releasing still reach the loader.
  everHandedOver_ = true;
}

void CImageFreeView::RequestPrescaled(int level) {
  ImageRescaleLoader::Instance().Request(level, currentLevel_, path_);
}

void CImageFreeView::PrunePrescaled(int level) { ImageRescaleLoader::Instance().Prune(level); }

void CImageFreeView::ClearPrescaled() {
  // A view that never handed anything over leaves the loader's copies alone.
  if (everHandedOver_) ImageRescaleLoader::Instance().Clear();
}

// Only the source this picture handed over is dropped: the loader may already
// serve the picture shown after this one.
void CImageFreeView::ReleasePrescaler() {
  if (everHandedOver_) ImageRescaleLoader::Instance().ReleaseSource(prescalerTicket_);
}

std::shared_ptr<const fipImage> CImageFreeView::PrescaledCopy(int level, const RECT& destination) {
  // Before handover the loader holds nothing for this picture, and Draw falls back to display_.
  if (!handedOver_) return nullptr;
  return ImageRescaleLoader::Instance().GetScaledImageFor(level, path_, destination);
}

}  // namespace LM
