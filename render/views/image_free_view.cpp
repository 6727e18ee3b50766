#include "render/views/image_free_view.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "common/free_image_metadata.h"
#include "platform/base/logging.h"
#include "render/views/library_messages.h"
#include "platform/win/ui/window_api.h"
#include "render/shared/bitmap_turn.h"
#include "render/decode/bmp_fields_decode.h"
#include "render/decode/decode_budget.h"
#include "render/shared/exif_orientation.h"
#include "render/files/file_path_utils.h"
#include "platform/picture_header/gif_blocks.h"
#include "render/decode/gif_composer.h"
#include "render/decode/icon_picture.h"
#include "render/decode/picture_file.h"
#include "render/decode/png_grey_key.h"
#include "render/decode/png_narrow_decode.h"
#include "render/decode/png_pipeline_decode.h"
#include "render/views/image_rescale_loader.h"
#include "render/views/sampled_picture.h"
#include "render/decode/isolated_decoder.h"
#include "render/output/job_threads.h"
#include "render/decode/jpeg_scaled_decode.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/exif_orientation_tag.h"
#include "platform/picture_file/guarded_reads.h"
#include "platform/picture_file/tiff_exif_tags.h"
#include "platform/picture_file/metadata_guard.h"
#include "render/decode/packed_pixels.h"
#include "render/decode/source_bytes.h"
#include "render/decode/tiff_float_pages.h"
#include "render/decode/tiff_grey_pages.h"
#include "render/decode/tiff_library_layouts.h"
#include "render/decode/tiff_page_decode.h"
#include "render/decode/tiff_shown_depth.h"
#include "render/views/zoom_levels.h"

namespace LM {
namespace {

// Animated WebP and PNG files are left to the fallback decoder, which
// composes every frame on the file's canvas and plays them: FreeImage reads
// the first frame alone, at its own size and place.
bool IsWebpOrPngAnimation(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  if (fif != FIF_WEBP && fif != FIF_PNG) return false;
  SourceBytes in(source);
  return fif == FIF_WEBP ? WebpIsAnimated(in) : ReadApngFrameCount(in) > 1;
}

// The PNG reader of this library on an opened file or a block of memory.
PngPipelineResult DecodePng(const PictureSource& source, int flags) {
  if (source.IsMemory()) return DecodePngPipelined(source.data, source.size, flags, kMaxPicturePixels);
  if (!source.file || !source.file->IsValid()) return {nullptr, PngRefusal::kLeftToFreeImage};
  const base::RegularFile* file = source.file;
  const PngReadAt read = [file](std::uint64_t offset, void* out, std::size_t count) {
    return file->ReadAt(offset, out, count);
  };
  return DecodePngPipelined(read, file->size(), flags, kMaxPicturePixels);
}

// Why an icon's directory or an entry's header was refused.
ImageFailure IconFaultFailure(IconFault fault) {
  switch (fault) {
    case IconFault::kNone: return ImageFailure::kNone;
    case IconFault::kNotAnIcon: return ImageFailure::kNotAPicture;
    case IconFault::kOverPixelBudget: return ImageFailure::kOverPixelBudget;
    case IconFault::kDamaged: break;
  }
  return ImageFailure::kDamaged;
}

// The source's bytes FreeImage must not read as they are (metadata_guard.h),
// changed as FreeImage reads them; none when it may read the source as it
// is. FreeImage will not see such a JPEG's orientation tag: it is read into
// `orientation` by our own bounded reader, so the picture stands as its file
// says (and as a turn written back will take it).
std::vector<BytePatch> MetadataHiddenFromReader(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                                int* orientation = nullptr) {
  if (orientation) *orientation = kOrientationUpright;
  if (fif != FIF_JPEG && fif != FIF_WEBP && fif != FIF_TIFF) return {};
  SourceBytes in(source);
  std::vector<BytePatch> hidden = MetadataToHide(fif, in);
  if (hidden.empty()) return hidden;
  LOG(WARNING) << "Metadata that would mislead the decoder is left unread: " << source.path;
  if (orientation && fif == FIF_JPEG) *orientation = ReadJpegOrientation(in);
  return hidden;
}

// A JPEG stands as the one reader of every road (the decode helper's, the
// thumbnailer's, the turns') reads its tag, not as FreeImage's reader does.
void TakeJpegOrientationOfFile(FIBITMAP* dib, const PictureSource& source) {
  SourceBytes in(source);
  SetBitmapOrientation(dib, ReadJpegOrientation(in));
}

// FreeImage renders tag texts into one buffer shared by the whole process.
std::mutex& TagTextLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<int> g_backgroundDecodes{0};

std::mutex& FullDecodeHookLock() {
  static std::mutex lock;
  return lock;
}

// Never destroyed: a background decode may still ask for it while the
// process exits.
std::function<void()>& FullDecodeHook() {
  static auto* hook = new std::function<void()>;
  return *hook;
}

// The background decode reads the opened file through this: once the view
// has let the picture go, every read comes back empty, the decoder takes it
// for the file's end and finishes at once, so nothing waits long for it
// (the render library's unload joins it).
struct CancellableRead {
  std::FILE* stream;
  const std::atomic<bool>* cancelled;
};

unsigned DLL_CALLCONV ReadUnlessCancelled(void* buffer, unsigned size, unsigned count,
                                          fi_handle handle) {
  auto* read = static_cast<CancellableRead*>(handle);
  if (read->cancelled->load()) return 0;
  return static_cast<unsigned>(std::fread(buffer, size, count, read->stream));
}

unsigned DLL_CALLCONV WriteNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV SeekCancellable(fi_handle handle, long offset, int origin) {
  return std::fseek(static_cast<CancellableRead*>(handle)->stream, offset, origin);
}

long DLL_CALLCONV TellCancellable(fi_handle handle) {
  return std::ftell(static_cast<CancellableRead*>(handle)->stream);
}

FreeImageIO* CancellableIO() {
  static FreeImageIO io{&ReadUnlessCancelled, &WriteNothing, &SeekCancellable, &TellCancellable};
  return &io;
}

// Device pixels per unit of the painter's coordinates, at least one; the
// combined transform already holds the device pixel ratio.
double DevicePixelsPerUnit(const QPainter& painter) {
  double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform transform = painter.combinedTransform();
  if (transform.type() <= QTransform::TxScale) ratio = std::abs(transform.m11());
  return std::max(ratio, 1.0);
}

// How a TIFF's pages are stored, as far as FreeImage leaves it undone; the
// first is the one the view shows. Empty when the header walk cannot read
// the first.
std::vector<TiffPageStorage> TiffPages(const PictureSource& source) {
  // FreeImage reads beyond the page it decodes (the next directory, for a
  // thumbnail), so every page it may reach is looked at.
  constexpr std::size_t kMostPagesLookedAt = 1 << 16;
  SourceBytes in(source);
  return ReadTiffPageStorage(in, kMostPagesLookedAt);
}

}  // namespace

// Shared by the view and its background decode; either may go first.
struct CImageFreeView::FullDecode {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  std::atomic<bool> cancelled{false};
  FIBITMAP* picture = nullptr;  // upright, owned until taken
  QImage display;  // a turned picture's display form, when it is not drawn as it is
  ScaledJpegRefusal refusal = ScaledJpegRefusal::kNone;  // a stand-in decode's
  ImageFailure failure = ImageFailure::kNone;  // why the full decode gave no picture
  // A hand-over of the picture (a copy, a save) waits for this decode on
  // its own thread: the decode runs to its end even when the view lets go,
  // and its picture is shared, not taken.
  bool handedOn = false;
  std::shared_ptr<fipImage> shared;

  FullDecode() = default;
  FullDecode(const FullDecode&) = delete;
  FullDecode& operator=(const FullDecode&) = delete;
  ~FullDecode() {
    if (picture) FreeImage_Unload(picture);
  }

  // The view lets go: the reads stop, and a picture handed over already is
  // freed; the thread frees one it has yet to hand over. A hand-over still
  // waiting keeps the decode going and its picture.
  void Abandon() {
    FIBITMAP* left = nullptr;
    {
      std::lock_guard hold(lock);
      abandoned = true;
      if (handedOn) return;
      left = std::exchange(picture, nullptr);
    }
    cancelled.store(true);
    if (left) FreeImage_Unload(left);
  }

  // The decoded picture, shared by the view and a hand-over; null without
  // one. Called with the lock held, once done.
  std::shared_ptr<fipImage> Share() {
    if (!shared && picture) {
      shared = std::make_shared<fipImage>();
      *shared = std::exchange(picture, nullptr);
    }
    return shared;
  }

  // Called last on the decode's thread: hands the picture over, or frees it
  // when the view let go meanwhile; the view repaints to swap it in.
  void Finish(FIBITMAP* decoded, ScaledJpegRefusal why, HWND host, bool decode = true) {
    std::function<void()> hook;
    if (decode) {
      std::lock_guard hold(FullDecodeHookLock());
      hook = FullDecodeHook();
    }
    if (hook) hook();
    bool gone = false;
    bool viewGone = false;
    {
      std::lock_guard hold(lock);
      viewGone = abandoned;
      gone = abandoned && !handedOn;
      if (!gone) {
        picture = decoded;
        refusal = why;
      }
      done = true;
    }
    finished.notify_all();
    if (gone) {
      if (decoded) FreeImage_Unload(decoded);
    } else if (host && !viewGone) {
      PostMessage(host, WM_PAINT, 0, 0);
    }
    --g_backgroundDecodes;
  }
};

CImageFreeView::CImageFreeView() = default;

int CImageFreeView::BackgroundDecodesRunning() { return g_backgroundDecodes.load(); }

void CImageFreeView::SetFullDecodeHook(std::function<void()> hook) {
  std::lock_guard hold(FullDecodeHookLock());
  FullDecodeHook() = std::move(hook);
}

CImageFreeView::~CImageFreeView() {
  AbandonFullDecode();
  AbandonTurn();
  // Turns reach the file only through a commit; one never committed is
  // said so, never written behind the viewer's back.
  if (fromFile_ && quarterTurns_ != 0 && rotationTarget_.failure == ImageFailure::kNone) {
    LOG(WARNING) << "The turn of " << path_ << " was never committed; the file stays as it was";
  }
  metadata_.reset();
  ResetFrames();
  single_.reset();
  current_ = nullptr;
  ReleasePrescaler();
}

void CImageFreeView::ResetFrames() {
  gifTurned_.reset();
  gifTurns_ = 0;
  frameNotice_ = ImageFailure::kNone;
  frameNoticeTold_ = false;
  current_ = nullptr;
  gif_.reset();
  frameImages_.clear();
  frameDelays_.clear();
  frameCount_ = 0;
  currentFrame_ = -1;
  multiImage_ = false;
  display_.Reset();
}

void CImageFreeView::ResetPicture() {
  AbandonFullDecode();
  AbandonTurn();
  drawTurns_ = 0;
  // A start still queued behind a paint was for the picture before.
  self_ = std::make_shared<CImageFreeView*>(this);
  aheadQueued_ = false;
  fullDecodeFailed_ = false;
  reducedReason_ = ImageFailure::kNone;
  reducedTold_ = false;
  reduced_.reset();
  firstReduced_.reset();
  standInEighths_ = firstReducedEighths_ = wantedEighths_ = 0;
  scaledDecodeRefused_ = false;
  fullWidth_ = fullHeight_ = 0;
  zoomLevelWaiting_ = false;
  ResetFrames();
  single_.reset();
  current_ = nullptr;
  metadata_.reset();
  rotated_ = false;
  quarterTurns_ = 0;
  ledger_.reset();
  openedIdentity_ = FileIdentity{};
  rotationTarget_ = RotationTarget{};
  rotationFailure_ = ImageFailure::kNone;
  handedOver_ = false;
  firstZoomCall_ = true;
  prescaledDisplay_.Reset();
  prescaledSource_.reset();
  fileSamples_.reset();
  narrowedOnLoad_ = false;
}

bool CImageFreeView::Load(const std::wstring& path, unsigned flags) {
  try {
    ResetPicture();
    path_ = path;
    movedTo_.clear();
    fromFile_ = true;
    lastFailure_ = LoadFile(RenderFs::WideToAnsiPath(path), flags);
  } catch (const std::bad_alloc&) {
    lastFailure_ = ImageFailure::kOutOfMemory;
  } catch (const std::exception&) {
    lastFailure_ = ImageFailure::kDamaged;
  }
  if (lastFailure_ != ImageFailure::kNone) ResetPicture();
  if (lastFailure_ == ImageFailure::kNone) ledger_ = std::make_shared<FileLedger>(openedIdentity_);
  if (lastFailure_ == ImageFailure::kNone && narrowedOnLoad_) fileSamples_ = FileSamples{openedIdentity_, flags, 0};
  return lastFailure_ == ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadFile(const std::string& nativePath, unsigned flags) {
  base::RegularFile file;
  PictureSource source;
  const ImageFailure opened = OpenPictureSource(PictureSource::File(nativePath), file, &source);
  if (opened != ImageFailure::kNone) return opened;
  // An empty file lost its picture, whatever its name says it held: the
  // same reason for every type (a GIF's would otherwise be read as nothing
  // to read).
  if (file.IsValid() && file.size() == 0) return ImageFailure::kDamaged;
  // A turn is written only onto the file decoded here.
  openedIdentity_ = FileIdentity::OfDescriptor(file.fd());
  FREE_IMAGE_FORMAT fif = IdentifyPicture(source);
  // Before any reader sees it: a valid header followed by gigabytes of
  // nothing would keep a reader (and whoever waits on it) busy for minutes.
  const ImageFailure sized = CheckFileBudget(fif, source);
  if (sized != ImageFailure::kNone) return sized;
  if (const ImageFailure chunks = CheckPngChunkLengths(source); chunks != ImageFailure::kNone) return chunks;
  if (const ImageFailure scans = CheckJpegScanCount(source); scans != ImageFailure::kNone) return scans;
  if (const ImageFailure cut = CheckStoredRasterSize(fif, source); cut != ImageFailure::kNone) return cut;
  // Some formats carry no signature and are known by their name only; when
  // such a guess fails, the content was no picture of that format.
  const bool byName = fif == FIF_UNKNOWN;
  if (byName) fif = FreeImage_GetFIFFromFilename(nativePath.c_str());
  ImageFailure failure;
  const int endedEarly = JpegEndedEarlyCount();
  const int tiffErrors = TiffReadErrorCount();
  const unsigned shownSide = flags >> kFirstShownSideShift;
  flags &= kLoadFlagsMask;
  int orientation = kOrientationUpright;
  const std::vector<BytePatch> hidden = MetadataHiddenFromReader(fif, source, &orientation);
  if (!hidden.empty()) {
    failure = LoadSource(source, fif, flags, &hidden);
    if (failure == ImageFailure::kNone && orientation != kOrientationUpright && single_ &&
        current_ == single_.get()) {
      if (FIBITMAP* turned = TurnedCopy(static_cast<FIBITMAP*>(*single_),
                                        StepsOfOrientation(orientation))) {
        *single_ = turned;
      }
    }
  } else if (fif == FIF_JPEG && shownSide != 0 && !(flags & FIF_LOAD_NOPIXELS) && file.IsValid()) {
    // A JPEG known by its name only is refused as no picture below, like
    // every other such guess.
    failure = LoadReduced(file, flags, shownSide);
    if (failure == ImageFailure::kNone && !reduced_ && !single_) {
      failure = LoadSource(source, fif, flags);
    }
  } else if (fif == FIF_GIF) {
    // The walk and the composer both read a GIF whole: it is read once.
    std::vector<std::uint8_t> bytes;
    if (!file.ReadAll(&bytes, kMaxGifFileBytes)) return ImageFailure::kUnreadable;
    failure = LoadSource(PictureSource::Memory(bytes.data(), bytes.size()), fif, flags);
  } else {
    failure = LoadSource(source, fif, flags);
  }
  if (failure == ImageFailure::kNone && fif == FIF_JPEG && JpegEndedEarlyCount() != endedEarly) {
    // Only its top is in the file: shown, the rest would be grey without a
    // word said.
    LOG(WARNING) << "JPEG cut short (its file ends before its picture): " << nativePath;
    return ImageFailure::kDamaged;
  }
  if (failure == ImageFailure::kNone && fif == FIF_TIFF && TiffReadErrorCount() != tiffErrors) {
    // FreeImage shows what it could not read as black rows or stripes.
    LOG(WARNING) << "TIFF damaged (libtiff could not read all of its picture): " << nativePath;
    return ImageFailure::kDamaged;
  }
  return byName && failure == ImageFailure::kDamaged ? ImageFailure::kNotAPicture : failure;
}

bool CImageFreeView::LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                                    unsigned flags) {
  lastFailure_ = ImageFailure::kNotAPicture;
  if (!data) return false;
  try {
    ResetPicture();
    path_ = path;
    movedTo_.clear();
    fromFile_ = false;
    const PictureSource source = PictureSource::Memory(data, size);
    const FREE_IMAGE_FORMAT fif = IdentifyPicture(source);
    lastFailure_ = CheckPngChunkLengths(source);
    if (lastFailure_ == ImageFailure::kNone) lastFailure_ = CheckJpegScanCount(source);
    if (lastFailure_ == ImageFailure::kNone) lastFailure_ = CheckStoredRasterSize(fif, source);
    if (lastFailure_ != ImageFailure::kNone) return false;
    const std::vector<BytePatch> hidden = MetadataHiddenFromReader(fif, source);
    lastFailure_ = LoadSource(source, fif, flags & kLoadFlagsMask, hidden.empty() ? nullptr : &hidden);
  } catch (const std::bad_alloc&) {
    lastFailure_ = ImageFailure::kOutOfMemory;
  } catch (const std::exception&) {
    lastFailure_ = ImageFailure::kDamaged;
  }
  if (lastFailure_ != ImageFailure::kNone) ResetPicture();
  return lastFailure_ == ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadSource(const PictureSource& source, FREE_IMAGE_FORMAT fif,
                                        unsigned flags, const std::vector<BytePatch>* hidden) {
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return ImageFailure::kNotAPicture;
  if (IsWebpOrPngAnimation(fif, source)) return ImageFailure::kNotAPicture;
  if (fif == FIF_ICO || fif == FIF_GIF) {
    const ImageFailure frames = LoadFrames(source, fif);
    if (frames != ImageFailure::kNone) return frames;
    if (multiImage_) return SelectFrame(0) ? ImageFailure::kNone : ImageFailure::kDamaged;
  }
  if (fif == FIF_GIF) {
    if (const std::optional<ImageFailure> still = LoadGifStill(source)) return *still;
    // FreeImage's composing reader writes past the screen's pixels for an
    // image that reaches beyond it: such a file gets its first image as
    // it is stored.
    const std::optional<GifLayout> layout = ReadGifLayout(
        source.IsMemory() ? reinterpret_cast<const BYTE*>(source.data) : nullptr,
        source.IsMemory() ? source.size : 0);
    if (!layout || !layout->imagesInsideScreen) flags &= ~static_cast<unsigned>(GIF_PLAYBACK);
  }

  // A header-only load allocates no pixels, so only full decodes are budgeted.
  const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) && FreeImage_FIFSupportsNoPixels(fif);
  if (!headerOnly) {
    const ImageFailure budget = CheckPixelBudget(fif, source, false);
    if (budget != ImageFailure::kNone) return budget;
  }

  FreeImageBitmap dib;
  if (fif == FIF_ICO) {
    // Our own reader, after every entry was checked: FreeImage's icon
    // reader trusts what a hostile entry says.
    SourceBytes in(source);
    const IconDirectoryRead read = ReadIconDirectory(in);
    if (read.fault != IconFault::kNone) return IconFaultFailure(read.fault);
    const IconEntry& first = read.directory.entries.front();
    dib.reset(DecodeIconPicture(in, first, headerOnly));
    // Memory taken by others since the budget's look fails a decode too.
    if (!dib) {
      return FitsMappableMemory(std::uint64_t{first.width} * first.height) ? ImageFailure::kDamaged
                                                                           : ImageFailure::kOutOfMemory;
    }
  }
  if (fif == FIF_BMP) {
    // Packed pixels are ours to read (bmp_fields.h); FreeImage reads the
    // other layouts.
    SourceBytes in(source);
    if (const std::optional<BmpFields> fields = ReadBmpFields(in)) {
      dib.reset(DecodeBmpFields(in, *fields, headerOnly));
      if (!dib) {
        return FitsMappableMemory(std::uint64_t{fields->width} * fields->height) ? ImageFailure::kDamaged
                                                                                : ImageFailure::kOutOfMemory;
      }
    }
  }
  // A 16-bit PNG read again for its samples goes to FreeImage, which keeps
  // them; our readers narrow them to what the screen shows.
  const bool widePngKept = fif == FIF_PNG && keepFileSamples_ && source.file && PngHasWideChannels(*source.file);
  if (fif == FIF_PNG && !headerOnly && !widePngKept) {
    // Our own PNG reader first; what it leaves goes on to the readers below.
    const PngPipelineResult png = DecodePng(source, static_cast<int>(flags));
    if (PngRefusalIsFinal(png.refusal)) {
      NoteFailureDetail(std::string("PNG refused: ") + PngRefusalLogText(png.refusal));
      return png.refusal == PngRefusal::kOverPixelBudget ? ImageFailure::kOverPixelBudget
                                                         : ImageFailure::kDamaged;
    }
    dib.reset(png.bitmap);
    // Held at 8 bits a channel: a file written from it reads the file again.
    if (dib && fromFile_ && source.file && PngHasWideChannels(*source.file)) narrowedOnLoad_ = true;
  }
  const std::vector<TiffPageStorage> tiffPages =
      fif == FIF_TIFF ? TiffPages(source) : std::vector<TiffPageStorage>{};
  // A file with a page FreeImage would fault on, or a first page the header
  // walk cannot vouch for, is decoded where a fault ends only the helper;
  // the helper hands its first page over mended and upright.
  const bool tiffInHelper =
      fif == FIF_TIFF && (tiffPages.empty() || !std::all_of(tiffPages.begin(), tiffPages.end(), LibraryReadsTiffPage));
  const TiffPageStorage storage = tiffInHelper || tiffPages.empty() ? TiffPageStorage{} : tiffPages.front();
  if (!headerOnly && TiffGreyPageReadHere(storage)) {
    // FreeImage gets such a page wrong, or refuses it.
    SourceBytes in(source);
    if (FIBITMAP* read = DecodeTiffGreyPage(in)) dib.reset(read);
  } else if (!headerOnly && TiffFloatPageReadHere(storage)) {
    // FreeImage refuses such a page.
    SourceBytes in(source);
    if (FIBITMAP* read = DecodeTiffFloatPage(in)) dib.reset(read);
  } else if (!headerOnly && fromFile_ && !keepFileSamples_ && !hidden && source.file &&
             TiffPageNarrowedHere(storage)) {
    // Read at 8 bits a sample as it is decoded: the page is never held at
    // 16 bits, not even while it is narrowed. FreeImage reads what lies
    // beside the pixels, from the header alone.
    SourceBytes in(source);
    FreeImageBitmap read(DecodeTiffPageNarrowed(in));
    std::FILE* stream = read ? source.file->Stream() : nullptr;
    const FreeImageBitmap header(
        stream ? FreeImage_LoadFromHandle(fif, StreamIO(), stream, static_cast<int>(flags | FIF_LOAD_NOPIXELS))
               : nullptr);
    if (header && TakeTiffPageTags(read.get(), header.get())) {
      dib = std::move(read);
      narrowedOnLoad_ = true;
    }
  }
  if (dib) {
    // decoded above
  } else if (DecodesInHelper(fif) || tiffInHelper) {
    // A damaged file may take its decoder down: only the helper process dies.
    IsolatedDecode decoded =
        source.IsMemory() ? DecodeBytesInHelper(source.data, source.size, fif, false)
        : source.file     ? DecodeInHelper(source.file->fd(), fif, false)
                          : IsolatedDecode{nullptr, 0, 0, ImageFailure::kUnreadable};
    if (decoded.failure != ImageFailure::kNone) return decoded.failure;
    dib.reset(decoded.bitmap);
  } else if (hidden && (source.IsMemory() || source.file)) {
    // Read where FreeImage asks, the metadata it must not read hidden.
    std::optional<GuardedReads> reads;
    if (source.IsMemory()) {
      reads.emplace(source.data, source.size);
    } else {
      reads.emplace(source.file->fd(), source.file->size(), source.file->size());
    }
    reads->Hide(*hidden);
    dib.reset(reads->Load(fif, static_cast<int>(flags)));
    if (dib && fif == FIF_TIFF) {
      // A page's EXIF directory hidden from FreeImage is read by our own
      // reader, so the picture's information keeps the camera's tags.
      SourceBytes in(source);
      AddFirstPageExifTags(dib.get(), in);
    }
  } else if (source.IsMemory()) {
    const FreeImageMemory memory = OpenFreeImageMemory(source.data, source.size);
    if (memory) dib.reset(FreeImage_LoadFromMemory(fif, memory.get(), static_cast<int>(flags)));
  } else if (std::FILE* stream = source.file ? source.file->Stream() : nullptr) {
    // Sixteen-bit PNG channels are narrowed while decoding: one picture of
    // half the size, drawn as it is, in place of a wide one and its
    // converted copy. Anything that reader leaves goes to FreeImage.
    if (fif == FIF_PNG && !headerOnly && !widePngKept && PngHasWideChannels(*source.file)) {
      dib.reset(DecodePngNarrowed(stream, static_cast<int>(flags)));
      if (dib) narrowedOnLoad_ = fromFile_;
      if (!dib) stream = source.file->Stream();
    }
    if (!dib && stream) {
      dib.reset(FreeImage_LoadFromHandle(fif, StreamIO(), stream, static_cast<int>(flags)));
    }
  } else {
    return ImageFailure::kUnreadable;
  }
  if (!dib) {
    // Memory taken by others since the budget's look fails a decode too:
    // that is no damage, and the user is told what it is.
    if (!headerOnly) {
      const auto extent = ReadDeclaredExtent(fif, source, false);
      if (extent && !FitsMappableMemory(extent->largestFrame)) return ImageFailure::kOutOfMemory;
    }
    return ImageFailure::kDamaged;
  }
  if (!headerOnly) {
    FIBITMAP* page = dib.release();
    const bool stood = StandTiffPageAsMeant(page, storage);
    dib.reset(page);
    // Never shown mirrored or on its side for want of a copy.
    if (!stood) return ImageFailure::kOutOfMemory;
    // A 16-bit TIFF is held as the screen shows it, not beside a display
    // copy of it; a file written from it reads its file again. One from
    // memory has no file to read again, and stays as it is.
    if (fif == FIF_TIFF && fromFile_ && !keepFileSamples_ && TiffPageDeeperThanShown(dib.get())) {
      if (FIBITMAP* shown = TiffPageAsShown(dib.get())) {
        dib.reset(shown);
        narrowedOnLoad_ = true;
      }
    }
    // After the TIFF's own samples are mended: a half-float page comes
    // as 16 bits a pixel too, and is no packed colour.
    if (FIBITMAP* wide = WidenedPackedCopy(dib.get())) dib.reset(wide);
    if (fif == FIF_BMP) {
      OpaqueWhenNoAlphaWritten(dib.get());
      // FreeImage leaves a BMP's alpha unmarked: without the mark its
      // transparent pixels would be painted over the window's background,
      // not the checkerboard every other transparent picture shows on.
      if (FreeImage_GetBPP(dib.get()) == 32) FreeImage_SetTransparent(dib.get(), TRUE);
    }
    if (fif == FIF_PNG) {
      SourceBytes in(source);
      if (const std::optional<int> key = LowBitGreyPngKey(in)) PutGreyKeyAtLevel(dib.get(), *key);
    }
    if (fif == FIF_JPEG && !hidden) TakeJpegOrientationOfFile(dib.get(), source);
    if (fif == FIF_PNG || fif == FIF_WEBP) {
      // Their decoders leave an EXIF orientation unread: it is read here,
      // and the picture stands as a JPEG's tag would stand it.
      SourceBytes in(source);
      FIBITMAP* stored = dib.release();
      const bool turned = TurnInPlace(stored, PictureChunkOrientation(in));
      dib.reset(stored);
      if (!turned) return ImageFailure::kOutOfMemory;
    }
  }
  single_ = std::make_shared<fipImage>();
  *single_ = UprightDecoded(dib.release(), fif, flags);
  current_ = single_.get();
  // A picture the paint cannot read as it is (deep, floating point, CMYK)
  // gets its display form here, on the loading thread: converting it would
  // hold the window in the paint that first shows it.
  if (!headerOnly && !keepFileSamples_) {
    FIBITMAP* held = *current_;
    if (held && FreeImage_HasPixels(held) && !DrawnAsItIs(held)) display_.Get(held);
  }
  // The EXIF map is made when it is first asked for, after the first paint.
  return ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadReduced(base::RegularFile& file, unsigned flags,
                                         unsigned shownSide) {
  // The reduced decode needs a fraction of the full picture's memory; a
  // full decode that cannot be had later leaves it shown.
  const ImageFailure budget = CheckPixelBudget(FIF_JPEG, PictureSource::Opened(file, {}), false);
  if (budget != ImageFailure::kNone && budget != ImageFailure::kOutOfMemory) return budget;
  const auto decode = [&file](unsigned decodeFlags) {
    std::FILE* stream = file.Stream();
    return stream ? FreeImage_LoadFromHandle(FIF_JPEG, StreamIO(), stream,
                                             static_cast<int>(decodeFlags))
                  : nullptr;
  };
  int declaredWidth = 0;
  int declaredHeight = 0;
  {
    // The frame header's size, which the decoder keeps at full scale.
    const PictureSource opened = PictureSource::Opened(file, {});
    SourceBytes in(opened);
    const auto size = ReadJpegFrameSize(in);
    if (!size) return ImageFailure::kDamaged;
    declaredWidth = static_cast<int>(size->width);
    declaredHeight = static_cast<int>(size->height);
  }
  // Less than twice the side shown: no DCT scale helps, one full decode.
  if (std::max(declaredWidth, declaredHeight) < 2 * static_cast<int>(shownSide)) {
    return budget;
  }
  FreeImageBitmap dib(decode(flags | (shownSide << kFirstShownSideShift)));
  if (!dib) return ImageFailure::kDamaged;
  TakeJpegOrientationOfFile(dib.get(), PictureSource::Opened(file, {}));
  if (static_cast<int>(FreeImage_GetWidth(dib.get())) == declaredWidth &&
      static_cast<int>(FreeImage_GetHeight(dib.get())) == declaredHeight) {
    single_ = std::make_shared<fipImage>();
    *single_ = UprightDecoded(dib.release(), FIF_JPEG, flags);
    current_ = single_.get();
    return ImageFailure::kNone;
  }
  reduced_ = std::make_shared<fipImage>();
  *reduced_ = UprightDecoded(dib.release(), FIF_JPEG, flags);
  // The reduced decode turned as the full one will: the sides swap alike.
  const bool upright = reduced_->getWidth() >= reduced_->getHeight();
  const bool declared = declaredWidth >= declaredHeight;
  fullWidth_ = upright == declared ? declaredWidth : declaredHeight;
  fullHeight_ = upright == declared ? declaredHeight : declaredWidth;
  standInEighths_ = std::clamp(
      static_cast<int>(std::lround(8.0 * reduced_->getWidth() / std::max(fullWidth_, 1))), 1, 7);

  // Larger decodes follow only once something needs more than the reduced
  // one: a fitted picture, shown or read ahead, never holds them.
  deferredFile_ = std::make_shared<base::RegularFile>(std::move(file));
  deferredFlags_ = flags;
  // The copy the paint draws from is made here, on the loading thread: its
  // fresh memory is slow to touch, and a picture read ahead must be on the
  // screen in the frame after the step, not one conversion later.
  prescaledDisplay_.Get(static_cast<FIBITMAP*>(*reduced_));
  return ImageFailure::kNone;
}

void CImageFreeView::DecodeAheadAfterThisPaint() {
  if (!deferredFile_ || aheadQueued_) return;
  aheadQueued_ = true;
  // Every zoom up to 3/4 then lands on a picture already decoded, at a bit
  // over half the full picture's memory; beyond it a zoom waits for its
  // own decode.
  const int ahead = std::min(7, std::max(6, standInEighths_ + 1));
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    RequestStandIn(ahead);
    return;
  }
  // Timed from the paint: the decode never holds the first picture back
  // from the screen, and a picture stepped past meanwhile (someone going
  // through a folder) starts nothing, so its several times the reduced
  // decode's work never competes with the next pictures.
  QTimer::singleShot(kDecodeAheadAfterPaintMs, app,
                     [self = std::weak_ptr<CImageFreeView*>(self_), ahead] {
                       if (const std::shared_ptr<CImageFreeView*> view = self.lock()) {
                         (*view)->RequestStandIn(ahead);
                       }
                     });
}

void CImageFreeView::StartDeferredFullDecode() {
  if (!deferredFile_) return;
  AbandonStandInDecode();
  // The stand-in shown serves until the full picture is there, and the
  // reduced first decode beside it with its display copy (about the
  // window's size): the fitted picture goes on being drawn filtered from
  // it, where dropping it would have the next paint convert the larger
  // stand-in on the window's thread (a third of a second for 27 MP, in the
  // paint under a Save as dialog opening for a copy or a save).
  StartFullDecode(std::move(deferredFile_), deferredFlags_);
}

std::uint64_t CImageFreeView::StandInPixels(int eighths) const {
  return std::uint64_t(ScaledJpegSide(fullWidth_, eighths)) *
         std::uint64_t(ScaledJpegSide(fullHeight_, eighths));
}

int CImageFreeView::EighthsShown(const QPainter& painter, const RECT& destination) const {
  const double shown = double(destination.right - destination.left) * DevicePixelsPerUnit(painter);
  return EighthsCoveringZoom(shown / std::max(fullWidth_, 1));
}

void CImageFreeView::RequestStandIn(int eighths) {
  // Once the full decode runs, nothing smaller is worth decoding.
  if (!reduced_ || !deferredFile_ || eighths <= standInEighths_) return;
  wantedEighths_ = std::max(wantedEighths_, std::min(eighths, 8));
  if (wantedEighths_ >= 8 || scaledDecodeRefused_) {
    StartDeferredFullDecode();
    return;
  }
  // One at a time: a decode under way that is too small for what is
  // wanted now stops at its next read, and the larger one starts once it
  // has let its memory go.
  std::shared_ptr<FullDecode> previous;
  if (standInDecode_) {
    if (standInDecodeEighths_ >= wantedEighths_) return;
    previous = standInDecode_;
    AbandonStandInDecode();
  }
  // Two stand-ins held together stay well below the full picture's memory:
  // past that, the reduced first decode stands in alone meanwhile.
  const std::uint64_t next = StandInPixels(wantedEighths_);
  const std::uint64_t shown = std::uint64_t(reduced_->getWidth()) * reduced_->getHeight();
  const std::uint64_t full = std::uint64_t(fullWidth_) * std::uint64_t(fullHeight_);
  if (firstReduced_ && (shown + next) * 4 > full * 3) {
    reduced_ = std::move(firstReduced_);
    standInEighths_ = firstReducedEighths_;
    // The display copy of the first decode, when held, serves on.
    display_.Reset();
  }
  StartStandInDecode(wantedEighths_, std::move(previous));
}

void CImageFreeView::StartStandInDecode(int eighths, std::shared_ptr<FullDecode> previous) {
  auto state = std::make_shared<FullDecode>();
  standInDecode_ = state;
  standInDecodeEighths_ = eighths;
  const HWND host = hostWindow_;
  const std::uint64_t pixels = StandInPixels(eighths);
  std::shared_ptr<base::RegularFile> opened = deferredFile_;
  ++g_backgroundDecodes;
  // On a job thread, joined before the library is unloaded. The file is
  // read at offsets, so the full decode may share it later.
  const bool started = StartJobThread([state, host, eighths, pixels, opened, previous]() mutable {
    if (previous) {
      std::unique_lock hold(previous->lock);
      previous->finished.wait(hold, [&previous] { return previous->done; });
    }
    previous.reset();
    ScaledJpeg decoded{nullptr, ScaledJpegRefusal::kOutOfMemory};
    try {
      const std::uint64_t size = opened->size();
      const JpegReadAt read = [&opened, size](std::uint64_t offset, void* out,
                                              std::size_t count) -> std::size_t {
        if (offset >= size) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
        return opened->ReadAt(offset, out, count) ? count : 0;
      };
      if (FitsMappableMemory(pixels)) {
        decoded = DecodeJpegScaled(read, eighths, kMaxPicturePixels, &state->cancelled);
      }
    } catch (...) {
      decoded = {nullptr, ScaledJpegRefusal::kOutOfMemory};
    }
    opened.reset();
    state->Finish(decoded.bitmap, decoded.refusal, host);
  });
  if (!started) {
    --g_backgroundDecodes;
    std::lock_guard hold(state->lock);
    state->refusal = ScaledJpegRefusal::kOutOfMemory;
    state->done = true;
  }
}

void CImageFreeView::TakeStandIn() {
  if (!standInDecode_) return;
  FIBITMAP* picture = nullptr;
  ScaledJpegRefusal refusal = ScaledJpegRefusal::kNone;
  {
    std::lock_guard hold(standInDecode_->lock);
    if (!standInDecode_->done) return;
    picture = std::exchange(standInDecode_->picture, nullptr);
    refusal = standInDecode_->refusal;
  }
  standInDecode_.reset();
  const int eighths = standInDecodeEighths_;
  // A file rewritten since the reduced decode holds another picture.
  if (picture && (static_cast<int>(FreeImage_GetWidth(picture)) != ScaledJpegSide(fullWidth_, eighths) ||
                  static_cast<int>(FreeImage_GetHeight(picture)) != ScaledJpegSide(fullHeight_, eighths))) {
    FreeImage_Unload(picture);
    picture = nullptr;
    refusal = ScaledJpegRefusal::kDamaged;
  }
  if (!reduced_) {
    // The full picture came first: nothing stands in any more.
    if (picture) FreeImage_Unload(picture);
    return;
  }
  if (!picture) {
    LOG(INFO) << "Scaled decode at " << eighths << "/8 not used (" << ScaledJpegRefusalLogText(refusal)
              << "): " << path_;
    // Whatever stopped it stops the next one too: the full decode serves.
    scaledDecodeRefused_ = true;
    if (wantedEighths_ > standInEighths_) StartDeferredFullDecode();
    return;
  }
  // The information panel reads the tags of the picture shown.
  FreeImage_CloneMetadata(picture, static_cast<FIBITMAP*>(*reduced_));
  auto standIn = std::make_shared<fipImage>();
  *standIn = picture;
  if (!firstReduced_) {
    firstReduced_ = std::move(reduced_);
    firstReducedEighths_ = standInEighths_;
  }
  reduced_ = std::move(standIn);
  standInEighths_ = eighths;
  display_.Reset();
  if (wantedEighths_ > standInEighths_) RequestStandIn(wantedEighths_);
}

void CImageFreeView::AbandonStandInDecode() {
  if (!standInDecode_) return;
  standInDecode_->Abandon();
  standInDecode_.reset();
}

void CImageFreeView::StartFullDecode(std::shared_ptr<base::RegularFile> file, unsigned flags) {
  auto state = std::make_shared<FullDecode>();
  fullDecode_ = state;
  const HWND host = hostWindow_;
  const std::uint64_t pixels = std::uint64_t(fullWidth_) * std::uint64_t(fullHeight_);
  // The opened file goes along: the background decode reads the file that
  // was checked, never the name again.
  std::shared_ptr<base::RegularFile> opened = std::move(file);
  ++g_backgroundDecodes;
  // One of the render library's job threads: it is joined before the
  // library is unloaded, and a view that lets go cancels its reads.
  const bool started = StartJobThread([state, host, flags, opened, pixels]() mutable {
    FIBITMAP* picture = nullptr;
    ImageFailure failure = ImageFailure::kDamaged;
    try {
      // The file may have been rewritten in place since it was checked.
      const PictureSource reread = PictureSource::Opened(*opened, {});
      SourceBytes in(reread);
      const bool metadataSafe = MetadataToHide(FIF_JPEG, in).empty();
      std::FILE* stream = metadataSafe ? opened->Stream() : nullptr;
      // Memory may have gone to other pictures since the reduced load.
      if (stream && FitsMappableMemory(pixels)) {
        CancellableRead read{stream, &state->cancelled};
        picture = FreeImage_LoadFromHandle(FIF_JPEG, CancellableIO(), &read,
                                           static_cast<int>(flags));
        // The same bytes gave the reduced picture: a decode that fails
        // with the memory gone again failed for want of it.
        if (!picture && !FitsMappableMemory(pixels)) failure = ImageFailure::kOutOfMemory;
      } else if (stream) {
        failure = ImageFailure::kOutOfMemory;
      }
      if (picture) {
        TakeJpegOrientationOfFile(picture, reread);
        picture = UprightDecoded(picture, FIF_JPEG, flags);
      }
    } catch (const std::bad_alloc&) {
      picture = nullptr;
      failure = ImageFailure::kOutOfMemory;
    } catch (...) {
      picture = nullptr;
    }
    opened.reset();
    if (!picture) {
      std::lock_guard hold(state->lock);
      state->failure = failure;
    }
    // The view repaints with the full picture at the same place and size.
    state->Finish(picture, ScaledJpegRefusal::kNone, host);
  });
  if (!started) {
    // No thread to be had: memory is short. The reduced picture stays.
    --g_backgroundDecodes;
    LOG(WARNING) << "Full decode not started (no thread): " << ImageFailureLogText(ImageFailure::kOutOfMemory);
    std::lock_guard hold(state->lock);
    state->failure = ImageFailure::kOutOfMemory;
    state->done = true;
  }
}

bool CImageFreeView::TakeFullPicture(bool wait) {
  if (wait) StartDeferredFullDecode();
  if (!fullDecode_) {
    // Only an operation on the whole picture takes the reduced one for it.
    if (wait && reduced_ && fullDecodeFailed_) KeepReducedPicture();
    return reduced_ == nullptr;
  }
  std::shared_ptr<fipImage> picture;
  ImageFailure failure = ImageFailure::kNone;
  {
    std::unique_lock hold(fullDecode_->lock);
    if (!fullDecode_->done) {
      if (!wait) return false;
      fullDecode_->finished.wait(hold, [this] { return fullDecode_->done; });
    }
    picture = fullDecode_->Share();
    failure = fullDecode_->failure;
  }
  fullDecode_.reset();
  // The file was rewritten in place since the reduced decode: its picture
  // is not the one shown, and would move everything on screen.
  if (picture && !IsFullSize(*picture)) {
    picture.reset();
    failure = ImageFailure::kFileChanged;
  }
  if (!picture) {
    fullDecodeFailed_ = true;
    reducedReason_ = failure == ImageFailure::kNone ? ImageFailure::kDamaged : failure;
    if (!wait) {
      // Started while the picture was only looked at, or by a zoom: the
      // reduced picture goes on standing in, in the same rectangle, so
      // nothing on screen moves for a decode that failed.
      LOG(WARNING) << "full decode failed (" << ImageFailureLogText(reducedReason_)
                   << "), reduced picture stands in: " << path_;
      return false;
    }
    KeepReducedPicture();
    return true;
  }
  HoldPicture(std::move(picture));
  return true;
}

bool CImageFreeView::IsFullSize(const fipImage& picture) const {
  return static_cast<int>(picture.getWidth()) == fullWidth_ &&
         static_cast<int>(picture.getHeight()) == fullHeight_;
}

ImageFailure CImageFreeView::TakeReducedNotice() {
  if (reducedReason_ == ImageFailure::kNone || reducedTold_) return ImageFailure::kNone;
  reducedTold_ = true;
  return reducedReason_;
}

ImageFailure CImageFreeView::TakeFrameNotice() {
  if (frameNotice_ == ImageFailure::kNone || frameNoticeTold_) return ImageFailure::kNone;
  frameNoticeTold_ = true;
  return frameNotice_;
}

void CImageFreeView::KeepReducedPicture() {
  // The reduced picture is all there is; it is shown at its own size.
  LOG(WARNING) << "full decode failed, reduced picture kept: " << path_;
  HoldPicture(std::move(reduced_));
}

void CImageFreeView::HoldPicture(std::shared_ptr<fipImage> picture) {
  AbandonStandInDecode();
  single_ = std::move(picture);
  reduced_.reset();
  firstReduced_.reset();
  current_ = single_.get();
  display_.Reset();
  prescaledDisplay_.Reset();
  // Turned while the stand-ins were shown: the full picture follows the
  // turn in the background, drawn turned meanwhile.
  StartTurn();
  if (zoomLevelWaiting_) {
    zoomLevelWaiting_ = false;
    ApplyZoomLevel(currentLevel_, zoomingInWaiting_);
  }
}

void CImageFreeView::AbandonFullDecode() {
  AbandonStandInDecode();
  deferredFile_.reset();
  if (!fullDecode_) return;
  fullDecode_->Abandon();
  fullDecode_.reset();
}

std::optional<ImageFailure> CImageFreeView::LoadGifStill(const PictureSource& source) {
  // The first frame composed on its logical screen, as the animation shows
  // it: images cut at the screen's edges, a colour past its table found.
  ImageFailure why = ImageFailure::kNone;
  std::unique_ptr<GifComposition> gif =
      GifComposition::Open(source, std::numeric_limits<int>::max(), 0, &why);
  if (!gif) return why == ImageFailure::kNone ? std::nullopt : std::optional<ImageFailure>(why);
  fipImage* first = gif->Frame(0);
  if (!first) return gif->FrameFailure();
  FreeImageBitmap copy(FreeImage_Clone(static_cast<FIBITMAP*>(*first)));
  if (!copy) return ImageFailure::kOutOfMemory;
  single_ = std::make_shared<fipImage>();
  *single_ = copy.release();
  current_ = single_.get();
  return ImageFailure::kNone;
}

ImageFailure CImageFreeView::LoadFrames(const PictureSource& source, FREE_IMAGE_FORMAT fif) {
  const auto extent = ProbeDeclaredExtent(fif, source, true);
  if (!extent) return extent.failure();
  // A GIF of one image is a still picture, composed by LoadGifStill.
  if (fif == FIF_GIF && extent->frames == 1) return ImageFailure::kNone;
  // One frame, too many frames, or frames beyond the budgets: the file is
  // shown as a still picture of its first frame. A GIF's frames are composed
  // one at a time, so only each one is held to the picture budget; an icon's
  // are all held.
  const bool fits = fif == FIF_GIF ? extent->largestFrame > 0 && extent->largestFrame <= kMaxPicturePixels
                                   : FitsPixelBudget(*extent);
  if (extent->frames < 2 || extent->frames > kMaxAnimationFrames || !fits) {
    return ImageFailure::kNone;
  }
  if (fif == FIF_GIF) {
    // Frames are composed as they are shown: only the shown one is held.
    ImageFailure why = ImageFailure::kNone;
    std::unique_ptr<GifComposition> composition =
        GifComposition::Open(source, kMaxAnimationFrames, kGifCheckpointBytes, &why);
    // A first frame the file cannot give is damage, not a still picture.
    if (!composition && why == ImageFailure::kDamaged) return why;
    if (!composition || composition->FrameCount() < 2) {
      ResetFrames();
      return ImageFailure::kNone;
    }
    gif_ = std::make_unique<GifFramesAhead>(std::move(composition));
    frameCount_ = gif_->FrameCount();
    currentFrame_ = 0;
    multiImage_ = true;
    return ImageFailure::kNone;
  }

  if (fif == FIF_ICO) return LoadIconFrames(source);

  FreeImageMemory memory;
  FreeImageMultiBitmap pages;
  if (source.IsMemory()) {
    memory = OpenFreeImageMemory(source.data, source.size);
    if (memory) pages.reset(FreeImage_LoadMultiBitmapFromMemory(fif, memory.get(), 0));
  } else if (std::FILE* stream = source.file ? source.file->Stream() : nullptr) {
    pages.reset(FreeImage_OpenMultiBitmapFromHandle(fif, StreamIO(), stream, 0));
  }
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

ImageFailure CImageFreeView::LoadIconFrames(const PictureSource& source) {
  // Every size by our own reader: FreeImage's icon reader never sees the file.
  SourceBytes in(source);
  const IconDirectoryRead read = ReadIconDirectory(in);
  if (read.fault != IconFault::kNone) return IconFaultFailure(read.fault);
  for (const IconEntry& entry : read.directory.entries) {
    FreeImageBitmap picture(DecodeIconPicture(in, entry, false));
    if (!picture) {
      ResetFrames();
      return ImageFailure::kDamaged;
    }
    auto frame = std::make_unique<fipImage>();
    *frame = picture.release();
    frameImages_.push_back(std::move(frame));
    // Sizes of one picture: nothing to play.
    frameDelays_.push_back(-1);
  }
  frameCount_ = static_cast<int>(frameImages_.size());
  currentFrame_ = 0;
  multiImage_ = true;
  return ImageFailure::kNone;
}

void CImageFreeView::BuildMetadata() {
  if (!metadata_) metadata_ = std::make_unique<MetadataMap>();
  // A reduced decode carries the full picture's EXIF tags: nothing waits.
  FIBITMAP* dib = ShownBitmap();
  if (!dib) return;
  std::lock_guard<std::mutex> guard(TagTextLock());
  for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_MAIN, FIMD_EXIF_EXIF}) {
    ForEachMetadataTag(model, dib, [&](FITAG* tag) {
      const char* key = FreeImage_GetTagKey(tag);
      const char* text = FreeImage_TagToString(model, tag, nullptr);
      if (key) (*metadata_)[RenderFs::AnsiToWide(key)] = RenderFs::AnsiToWide(text ? text : "");
      return true;
    });
  }
}

FIBITMAP* CImageFreeView::CurrentBitmap() {
  if (!TakeWholePicture()) return nullptr;
  if (!current_ || !current_->isValid()) return nullptr;
  return static_cast<FIBITMAP*>(*current_);
}

FIBITMAP* CImageFreeView::ShownBitmap() const {
  const fipImage* shown = reduced_ ? reduced_.get() : current_;
  if (!shown || !shown->isValid()) return nullptr;
  return static_cast<FIBITMAP*>(*const_cast<fipImage*>(shown));
}

bool CImageFreeView::HasPixels() const {
  FIBITMAP* dib = ShownBitmap();
  return dib && FreeImage_HasPixels(dib);
}

// While the reduced decode is shown the view already works with the full
// picture's size, so the swap moves nothing on screen.
int CImageFreeView::HeldWidth() const {
  if (reduced_) return fullWidth_;
  return ShownBitmap() ? static_cast<int>(current_->getWidth()) : 0;
}

int CImageFreeView::HeldHeight() const {
  if (reduced_) return fullHeight_;
  return ShownBitmap() ? static_cast<int>(current_->getHeight()) : 0;
}

// A turn still being made is already the picture's shape.
int CImageFreeView::GetWidth() { return (drawTurns_ % 2) ? HeldHeight() : HeldWidth(); }

int CImageFreeView::GetHeight() { return (drawTurns_ % 2) ? HeldWidth() : HeldHeight(); }

int CImageFreeView::GetFrameDelay() {
  if (gif_) return currentFrame_ >= 0 ? gif_->Delay(currentFrame_) : kDefaultFrameDelay;
  if (currentFrame_ >= 0 && currentFrame_ < static_cast<int>(frameDelays_.size())) {
    return frameDelays_[static_cast<std::size_t>(currentFrame_)];
  }
  return kDefaultFrameDelay;
}

bool CImageFreeView::ShowGifFrame(int index, int turns) {
  // The turned frame before goes first: a large screen is held twice at most.
  display_.Reset();
  gifTurned_.reset();
  const int before = currentFrame_;
  current_ = gif_->Frame(index);
  if (!current_) {
    const ImageFailure why = gif_->FrameFailure();
    if (frameNotice_ == ImageFailure::kNone) {
      LOG(WARNING) << "GIF frame " << index << " not shown (" << ImageFailureLogText(why) << "): " << path_;
    }
    if (why != ImageFailure::kDamaged) return false;
    if (frameNotice_ == ImageFailure::kNone) frameNotice_ = why;
    // The frame before stays on screen while the user is told; short of
    // memory for it too, nothing shows until a frame can be made again.
    if (before >= 0 && before != index) ShowGifFrame(before, turns);
    return false;
  }
  currentFrame_ = index;
  // The next frame is composed while this one shows: the tick that shows
  // it only takes it.
  gif_->ComposeAhead((index + 1) % frameCount_);
  if (turns == 0) {
    gifTurns_ = 0;
    return true;
  }
  FIBITMAP* copy = TurnedCopy(static_cast<FIBITMAP*>(*current_), {turns, false});
  // Short of memory, the frame shows as the file has it until one can be
  // turned.
  if (!copy) return false;
  gifTurned_ = std::make_unique<fipImage>();
  *gifTurned_ = copy;
  current_ = gifTurned_.get();
  gifTurns_ = turns;
  return true;
}

bool CImageFreeView::SelectFrame(int index) {
  if (!multiImage_ || index < 0 || index >= frameCount_) return false;
  if (gif_) return ShowGifFrame(index, gifTurns_);
  if (index >= static_cast<int>(frameImages_.size())) return false;
  fipImage* frame = frameImages_[static_cast<std::size_t>(index)].get();
  if (!frame) return false;
  current_ = frame;
  currentFrame_ = index;
  display_.Reset();
  return true;
}

int CImageFreeView::GetCurrentFrame() { return multiImage_ ? currentFrame_ : kNoMultiFrameIndex; }

bool CImageFreeView::TurnHeldFrames(int quarterTurns) {
  std::vector<fipImage*> frames;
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
      for (FIBITMAP* made : turned) FreeImage_Unload(made);
      return false;
    }
    turned.push_back(copy);
  }
  if (multiImage_) {
    for (std::size_t i = 0; i < frames.size(); ++i) *frames[i] = turned[i];
  } else {
    // A new picture, never changed in place: the pre-scaler may still be
    // reading the old one.
    auto picture = std::make_shared<fipImage>();
    *picture = turned.front();
    single_ = std::move(picture);
    current_ = single_.get();
  }
  return true;
}

bool CImageFreeView::Rotate(int quarterTurns) {
  if (!HasPixels()) return false;
  // One picture (the everyday case, and the large ones) is turned on a job
  // thread and drawn turned until then; the window never waits for it. A
  // GIF's frames are turned as they are shown; held frames all turn, so
  // they keep one shape, all or none. A frame with pixels fails to turn only
  // for want of memory.
  const bool single = !gif_ && !multiImage_;
  bool turned = false;
  if (single) {
    turned = TurnInBackground(quarterTurns);
  } else {
    TakeFullPicture(true);
    turned = gif_ ? ShowGifFrame(currentFrame_, ((gifTurns_ + quarterTurns) % 4 + 4) % 4)
                  : TurnHeldFrames(quarterTurns);
  }
  if (!turned) {
    rotationFailure_ = ImageFailure::kOutOfMemory;
    LogRotationNotWritten(path_, rotationFailure_);
    return false;
  }

  quarterTurns_ = ((quarterTurns_ + quarterTurns) % 4 + 4) % 4;
  if (fileSamples_) fileSamples_->turns = ((fileSamples_->turns + quarterTurns) % 4 + 4) % 4;
  if (fromFile_) {
    rotationTarget_ = CheckRotationTarget(FilePath());
    if (rotationTarget_.writer == RotationWriter::kOtherDecoder) {
      rotationTarget_.failure = ImageFailure::kCannotWriteFormat;
    }
  } else {
    rotationTarget_.failure = ImageFailure::kCannotWriteFormat;  // nothing to write to
  }
  rotationFailure_ = rotationTarget_.failure;
  if (rotationFailure_ != ImageFailure::kNone) LogRotationNotWritten(path_, rotationFailure_);
  rotated_ = true;
  // The unturned picture's copies draw the one turned in the background
  // until it is there.
  if (!single) DropUnturnedCopies();
  return true;
}

void CImageFreeView::DropUnturnedCopies() {
  display_.Reset();
  prescaledDisplay_.Reset();
  prescaledSource_.reset();
  handedOver_ = false;
  firstZoomCall_ = true;
  // The unturned picture is dropped with its copies; the next zoom hands
  // the turned one over.
  ReleasePrescaler();
}

bool CImageFreeView::TurnInBackground(int quarterTurns) {
  // The copy needs the picture's memory once more; without it nothing turns
  // and the user is told at once.
  const std::uint64_t pixels = std::uint64_t(std::max(HeldWidth(), 0)) * std::uint64_t(std::max(HeldHeight(), 0));
  if (!reduced_ && !FitsMappableMemory(pixels)) return false;
  drawTurns_ = ((drawTurns_ + quarterTurns) % 4 + 4) % 4;
  StartTurn();
  return true;
}

void CImageFreeView::StartTurn() {
  // A stand-in is only drawn turned: the full picture is turned once held.
  // One turn job at a time; the next starts from its result.
  if (turnJob_ || drawTurns_ == 0 || reduced_ || !single_ || !single_->isValid()) return;
  auto job = std::make_shared<FullDecode>();
  turnJob_ = job;
  turnJobTurns_ = drawTurns_;
  std::shared_ptr<fipImage> source = single_;
  const HWND host = hostWindow_;
  const int turns = drawTurns_;
  ++g_backgroundDecodes;
  const bool started = StartJobThread([job, source, host, turns]() mutable {
    FIBITMAP* copy = nullptr;
    QImage display;
    try {
      copy = TurnedForShowing(static_cast<FIBITMAP*>(*source), turns);
      // A picture the paint cannot read as it is (deep, floating point,
      // CMYK) is converted here too, not in the paint that shows it.
      if (copy && !DrawnAsItIs(copy)) display = ToDisplayImage(copy);
    } catch (...) {
      if (copy) FreeImage_Unload(copy);
      copy = nullptr;
      display = QImage();
    }
    source.reset();
    {
      std::lock_guard hold(job->lock);
      job->display = std::move(display);
    }
    job->Finish(copy, ScaledJpegRefusal::kNone, host, false);
  });
  if (!started) {
    --g_backgroundDecodes;
    std::lock_guard hold(job->lock);
    job->done = true;
  }
}

bool CImageFreeView::TakeTurned(bool wait) {
  while (drawTurns_ != 0) {
    if (wait) StartTurn();
    if (!turnJob_) return wait && TurnHereOnce();
    FIBITMAP* picture = nullptr;
    QImage display;
    {
      std::unique_lock hold(turnJob_->lock);
      if (!turnJob_->done) {
        if (!wait) return false;
        turnJob_->finished.wait(hold, [this] { return turnJob_->done; });
      }
      picture = std::exchange(turnJob_->picture, nullptr);
      display = std::move(turnJob_->display);
    }
    turnJob_.reset();
    if (!picture) {
      // Memory ran out meanwhile: the picture stays drawn turned, and
      // whatever needs its pixels has the turn tried once more.
      LOG(WARNING) << "Turned copy not made (" << ImageFailureLogText(ImageFailure::kOutOfMemory)
                   << "), drawn turned: " << path_;
      return wait && TurnHereOnce();
    }
    AdoptTurned(picture, std::move(display), turnJobTurns_);
    if (!wait) StartTurn();
  }
  return true;
}

bool CImageFreeView::TurnHereOnce() {
  if (drawTurns_ == 0) return true;
  if (!single_ || reduced_) return false;
  FIBITMAP* copy = TurnedCopy(static_cast<FIBITMAP*>(*single_), {drawTurns_, false});
  if (!copy) return false;
  AdoptTurned(copy, QImage(), drawTurns_);
  return true;
}

void CImageFreeView::AdoptTurned(FIBITMAP* picture, QImage display, int turnsDone) {
  // A new picture, never the old one changed: whatever shares the unturned
  // one (a save, a print, the clipboard) reads it unchanged to its end.
  auto turned = std::make_shared<fipImage>();
  *turned = picture;
  single_ = std::move(turned);
  current_ = single_.get();
  drawTurns_ = ((drawTurns_ - turnsDone) % 4 + 4) % 4;
  DropUnturnedCopies();
  if (!display.isNull()) display_.Adopt(picture, std::move(display));
  // The turned picture takes the zoom the turn left, copies and all.
  ApplyZoomLevel(currentLevel_, true);
}

void CImageFreeView::AbandonTurn() {
  if (!turnJob_) return;
  turnJob_->Abandon();
  turnJob_.reset();
}

bool CImageFreeView::TakeWholePicture() {
  TakeFullPicture(true);
  // Nothing is handed on unturned as if it were the picture shown.
  return TakeTurned(true);
}

// The picture held is drawn turned by what its turn job has yet to do:
// around the middle of the place the turned picture takes, from the
// unturned picture's place and copies.
bool CImageFreeView::Draw(HDC dc, const RECT* destination, const RECT* client,
                          bool frameBorder, COLORREF background, bool useDevice) {
  if (turnJob_) TakeTurned(false);
  if (drawTurns_ == 0 || !dc || !dc->IsValid() || !destination) {
    return DrawHeld(dc, destination, client, frameBorder, background, useDevice);
  }
  const RECT& clip = client ? *client : *destination;
  const QRectF turnedPlace = QRectF(ToQRect(*destination));
  const QPointF middle = turnedPlace.center();
  QTransform turn;
  turn.translate(middle.x(), middle.y());
  turn.rotate(90.0 * drawTurns_);
  turn.translate(-middle.x(), -middle.y());
  bool invertible = false;
  const QTransform back = turn.inverted(&invertible);
  if (!invertible) return DrawHeld(dc, destination, client, frameBorder, background, useDevice);
  const QRect place = back.mapRect(turnedPlace).toRect();
  const QRect seen = back.mapRect(QRectF(ToQRect(clip))).toRect();
  const RECT heldPlace{place.left(), place.top(), place.left() + place.width(), place.top() + place.height()};
  const RECT heldClip{seen.left(), seen.top(), seen.left() + seen.width(), seen.top() + seen.height()};
  QPainter& painter = dc->Painter();
  painter.save();
  painter.setTransform(turn, true);
  const bool drawn = DrawHeld(dc, &heldPlace, &heldClip, frameBorder, background, useDevice);
  painter.restore();
  return drawn;
}

bool CImageFreeView::DrawHeld(HDC dc, const RECT* destination, const RECT* client,
                              bool /*frameBorder*/, COLORREF /*background*/, bool useDevice) {
  if (!HasPixels() || !dc || !dc->IsValid() || !destination) return false;
  const RECT& clip = client ? *client : *destination;
  QPainter& painter = dc->Painter();
  if (reduced_ && !TakeFullPicture(false)) {
    // A stand-in serves until the full picture is there; the paint a
    // background decode asks for when it is done swaps its picture in.
    // Drawn larger than it is, it asks for a larger one. Only a device
    // texture, which is kept, waits for the full picture.
    TakeStandIn();
    if (reduced_) {
      const bool covers = Covers(*reduced_, painter, *destination);
      if (!covers) {
        RequestStandIn(EighthsShown(painter, *destination));
        // Drawn larger than it is, the stand-in is sampled from its rows:
        // its filtered display copy would only add to the memory the
        // larger decode is filling now.
        prescaledDisplay_.Reset();
      }
      if (!useDevice) {
        // The next zoom steps will want more: a larger stand-in is decoded
        // while the fitted picture is looked at.
        DecodeAheadAfterThisPaint();
        // Drawn smaller than it is, the reduced first decode is filtered
        // from its display copy (about the window's size); a larger
        // stand-in is sampled from its rows, as the full picture is
        // beyond the pre-scaler's budget.
        if (firstReduced_ && Covers(*firstReduced_, painter, *destination)) {
          return DrawReducedSmooth(painter, *firstReduced_, *destination, clip);
        }
        // Filtered from its display copy only when that is made already or
        // small: converting a large stand-in holds the window.
        if (covers && !firstReduced_ &&
            (prescaledDisplay_.Holds(*reduced_) ||
             std::uint64_t{reduced_->getWidth()} * reduced_->getHeight() <= kOverviewFilteredPixels)) {
          return DrawReducedSmooth(painter, *reduced_, *destination, clip);
        }
        return DrawBitmap(painter, *reduced_, *destination, clip, display_);
      }
      TakeFullPicture(true);
    }
  }
  // At actual size the picture itself is drawn: a pre-scaled copy of a
  // neighbouring level, filtered to another size, would only blur it.
  const bool actualSize = destination->right - destination->left == static_cast<LONG>(current_->getWidth()) &&
                          destination->bottom - destination->top == static_cast<LONG>(current_->getHeight());
  if (!useDevice && handedOver_ && !actualSize) {
    const bool large =
        std::uint64_t{current_->getWidth()} * current_->getHeight() >= kLargePicturePixels;
    const int level = (large && currentLevel_ > kLargePictureLevelLimit) ? 25 : currentLevel_;
    // The level asked for, else the nearest ready one that is large enough.
    auto scaled = PrescaledCopy(level, *destination);
    if (!scaled) scaled = ImageRescaleLoader::Instance().NearestScaledImageFor(path_, *destination);
    if (scaled) {
      // Holding the copy keeps its address unique, so it can key the cache.
      if (scaled != prescaledSource_) prescaledDisplay_.Reset();
      prescaledSource_ = scaled;
      FIBITMAP* copy = const_cast<fipImage&>(*scaled);
      if (DrawBitmap(painter, copy, *destination, clip, prescaledDisplay_)) return true;
    }
  }
  return DrawBitmap(painter, static_cast<FIBITMAP*>(*current_), *destination, clip, display_);
}

bool CImageFreeView::Covers(const fipImage& picture, const QPainter& painter,
                            const RECT& destination) {
  const double ratio = DevicePixelsPerUnit(painter);
  const double width = double(destination.right - destination.left) * ratio;
  const double height = double(destination.bottom - destination.top) * ratio;
  return width <= picture.getWidth() && height <= picture.getHeight();
}

// The reduced picture stands in for the pre-scaled copies the full picture
// would get: drawn smaller than it is, it is filtered rather than sampled,
// from one display copy of its own (small: about the window's size).
bool CImageFreeView::DrawReducedSmooth(QPainter& painter, fipImage& picture,
                                       const RECT& destination, const RECT& client) {
  FIBITMAP* reduced = picture;
  const QImage& image = prescaledDisplay_.Get(reduced);
  if (image.isNull()) return DrawBitmap(painter, reduced, destination, client, prescaledDisplay_);
  painter.save();
  painter.setClipRect(ToQRect(client), Qt::IntersectClip);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(ToQRect(destination), image);
  painter.restore();
  return true;
}

bool CImageFreeView::DrawBitmap(QPainter& painter, FIBITMAP* dib, const RECT& destination,
                                const RECT& client, CDisplayImage& cache) {
  // Plain stretching, as a device blit does; sharp copies come from the
  // pre-scaler. Only the part on screen is read.
  if (DrawPicturePart(painter, dib, ToQRect(destination), ToQRect(client))) return true;
  // A display copy made already serves; else only the part on screen is
  // converted, never the whole of a deep picture on the window's thread.
  if (!cache.Holds(dib) && DrawConvertedPart(painter, dib, ToQRect(destination), ToQRect(client))) {
    return true;
  }
  const QImage& image = cache.Get(dib);
  if (image.isNull()) return false;
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(ToQRect(destination), image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  return true;
}

HBITMAP CImageFreeView::CreateHBITMAP() {
  if (!TakeWholePicture()) return nullptr;
  if (!HasPixels()) return nullptr;
  QImage image = ToDisplayImage(CurrentBitmap(), AlphaHandling::kDrop);
  if (image.isNull()) return nullptr;
  return std::make_shared<QImage>(std::move(image));
}

std::shared_ptr<const fipImage> CImageFreeView::SharedPicture() {
  if (!TakeWholePicture() || !HasPixels()) return nullptr;
  // The picture held whole is never changed in place (a turn makes a new
  // one), and it is upright, its orientation tag cleared when it was
  // decoded: it is handed out as it is, with no copy of many megabytes.
  if (single_ && current_ == single_.get() && single_->isValid()) return single_;
  return IImageViewImpl::SharedPicture();
}

PictureHandOver CImageFreeView::HandOverPicture() {
  // What is done already is taken without waiting.
  if (turnJob_) TakeTurned(false);
  if (reduced_) TakeFullPicture(false);
  const bool whole = !reduced_ && single_ && current_ == single_.get();
  if (!reduced_ && (drawTurns_ == 0 || !whole)) return SharedPicture();
  if (!HasPixels()) return {};
  // Decoded whole by then or not, the picture is read whole; the reader
  // waits for it, never the window. A hand-over the reader drops before it
  // reads lets the decode run to its end, nothing more.
  if (reduced_) StartDeferredFullDecode();
  std::shared_ptr<FullDecode> decode = reduced_ ? fullDecode_ : nullptr;
  if (decode) {
    std::lock_guard hold(decode->lock);
    decode->handedOn = true;
  }
  std::shared_ptr<fipImage> held = reduced_ ? nullptr : single_;
  // A full decode that fails leaves the stand-in shown as the picture, as
  // it leaves it in the view.
  std::shared_ptr<fipImage> standIn = reduced_;
  const int turns = drawTurns_;
  const int width = fullWidth_;
  const int height = fullHeight_;
  // The turn is left to the reader where it can take the pixels unturned
  // (the clipboard's PNG): no turned copy of the whole picture is made for it.
  return PictureHandOver::MadeUnturnedWhereRead(
      [decode = std::move(decode), held = std::move(held), standIn = std::move(standIn), turns, width,
       height]() mutable -> PictureHandOver::Unturned {
        std::shared_ptr<fipImage> picture = std::move(held);
        if (decode) {
          std::unique_lock hold(decode->lock);
          decode->finished.wait(hold, [&decode] { return decode->done; });
          picture = decode->Share();
        }
        decode.reset();
        if (picture && standIn &&
            (static_cast<int>(picture->getWidth()) != width || static_cast<int>(picture->getHeight()) != height))
          picture.reset();
        if (!picture) picture = std::move(standIn);
        standIn.reset();
        if (!picture || !picture->isValid()) return {};
        return {std::move(picture), turns};
      },
      [](const std::shared_ptr<const fipImage>& picture, int turns) -> std::shared_ptr<const fipImage> {
        // fipImage offers no const access to its bitmap; the turn only reads it.
        FIBITMAP* turned = TurnedForShowing(static_cast<FIBITMAP*>(const_cast<fipImage&>(*picture)), turns);
        if (!turned) return nullptr;
        auto shown = std::make_shared<fipImage>();
        *shown = turned;
        return shown;
      });
}

PictureHandOver CImageFreeView::HandOverPictureToWrite() {
  PictureHandOver shown = HandOverPicture();
  if (!fileSamples_ || !shown) return shown;
  return PictureHandOver::MadeWhereRead(
      [shown = std::move(shown), path = FilePath(), samples = *fileSamples_]() -> std::shared_ptr<const fipImage> {
        if (std::shared_ptr<fipImage> deep = ReadFileSamples(path, samples)) return deep;
        LOG(WARNING) << "The samples of " << path
                     << " are written as shown: the file could not be read again as it was (changed, gone or memory short)";
        return shown.Get();
      });
}

std::shared_ptr<fipImage> CImageFreeView::ReadFileSamples(const std::wstring& path, const FileSamples& samples) {
  CImageFreeView reader;
  reader.keepFileSamples_ = true;
  if (!reader.Load(path, samples.flags) || !(reader.openedIdentity_ == samples.identity)) return nullptr;
  if (!reader.single_ || reader.current_ != reader.single_.get() || !reader.single_->isValid()) return nullptr;
  reader.current_ = nullptr;
  std::shared_ptr<fipImage> picture = std::exchange(reader.single_, nullptr);
  if (samples.turns == 0) return picture;
  FIBITMAP* turned = TurnedForShowing(static_cast<FIBITMAP*>(*picture), samples.turns);
  if (!turned) return nullptr;
  picture.reset();
  auto shown = std::make_shared<fipImage>();
  *shown = turned;
  return shown;
}

fipImage* CImageFreeView::CloneImage() {
  if (!TakeWholePicture()) return nullptr;
  if (!HasPixels()) return nullptr;
  auto* copy = new (std::nothrow) fipImage(*current_);
  if (copy && !copy->isValid()) {
    delete copy;
    return nullptr;
  }
  // Its pixels are upright: a file written from it (a crop among them) must
  // not be turned again by its reader.
  if (copy) ClearBitmapOrientation(*copy);
  return copy;
}

// Scaled from the picture held, never from a clone of it: an overview of a
// large picture would otherwise hold two more full-size copies for a moment.
// While the full decode runs, the reduced one serves when it is large
// enough, so nothing waits for it.
// Once the full picture is held, a finished pre-scaled copy that covers the
// overview serves before it: scaling a picture of many megapixels down to a
// few hundred pixels costs the UI thread a good part of a second, in the
// middle of the zoom that made the navigator show.
fipImage* CImageFreeView::ScaledImage(int width, int height) {
  // The overview shows the picture as turned: scaled from the pixels held
  // and turned after, a few hundred pixels. Neither the full decode nor a
  // turn still being made is waited for (on a camera's photo, a second of
  // the window's thread when the navigator first shows on a turned one).
  if (turnJob_) TakeTurned(false);
  if (reduced_) TakeFullPicture(false);
  const int turns = drawTurns_;
  if (turns % 2) std::swap(width, height);
  FIBITMAP* source = ShownBitmap();
  if (reduced_ && (int(reduced_->getWidth()) < width || int(reduced_->getHeight()) < height)) {
    // A window larger than the reduced decode's side: the full picture.
    TakeFullPicture(true);
    source = ShownBitmap();
  } else if (reduced_ && firstReduced_ && int(firstReduced_->getWidth()) >= width &&
             int(firstReduced_->getHeight()) >= height) {
    // The smallest decode that covers the overview scales fastest.
    source = *firstReduced_;
  }
  std::shared_ptr<const fipImage> prescaled;
  if (!reduced_ && handedOver_ && width > 0 && height > 0) {
    prescaled = ImageRescaleLoader::Instance().NearestScaledImageFor(path_, RECT{0, 0, width, height});
    if (prescaled && prescaled->getWidth() >= unsigned(width) &&
        prescaled->getHeight() >= unsigned(height)) {
      source = const_cast<fipImage&>(*prescaled);
    }
  }
  if (!source || !FreeImage_HasPixels(source)) return nullptr;
  // A source of more megapixels than the filter reads in a moment, many
  // times the overview's size, is first sampled to twice the overview's
  // sides: the filter then reads a few hundred thousand pixels, not the
  // picture's tens of millions, on the window's thread.
  FreeImageBitmap sampled;
  const int sourceWidth = static_cast<int>(FreeImage_GetWidth(source));
  const int sourceHeight = static_cast<int>(FreeImage_GetHeight(source));
  if (width > 0 && height > 0 && std::uint64_t(sourceWidth) * std::uint64_t(sourceHeight) > kOverviewFilteredPixels &&
      sourceWidth > 4 * width && sourceHeight > 4 * height) {
    sampled = SamplePicture(source, SampledPart{0, 0, sourceWidth, sourceHeight}, 2 * width, 2 * height);
    if (sampled) source = sampled.get();
  }
  FreeImageBitmap scaled(RescaleBitmap(source, width, height, FILTER_BICUBIC));
  if (!scaled) return nullptr;
  if (turns != 0) {
    scaled = FreeImageBitmap(TurnedCopy(scaled.get(), {turns, false}));
    if (!scaled) return nullptr;
  }
  auto* copy = new (std::nothrow) fipImage;
  if (!copy) return nullptr;
  *copy = scaled.release();
  return copy;
}

const MetadataMap* CImageFreeView::GetMetadata() {
  if (!metadata_) BuildMetadata();
  return metadata_.get();
}

void CImageFreeView::SetZoomLevel(int level, bool zoomingIn) {
  if (reduced_ && !TakeFullPicture(false)) {
    // Pre-scaling waits for the full picture; the first paint does not. The
    // level of the fit comes first; a zoom away from it wants a stand-in
    // that covers the new level (the full picture past 7/8).
    TakeStandIn();
    if (zoomLevelWaiting_ && level != currentLevel_ && level >= 0 && level < kZoomLevelCount) {
      RequestStandIn(EighthsCoveringZoom(ZoomLevelTable[static_cast<std::size_t>(level)]));
    }
    currentLevel_ = level;
    zoomLevelWaiting_ = true;
    zoomingInWaiting_ = zoomingIn;
    return;
  }
  ApplyZoomLevel(level, zoomingIn);
}

void CImageFreeView::ApplyZoomLevel(int level, bool zoomingIn) {
  if (frameCount_ > 1 || !HasPixels()) return;
  const std::uint64_t pixels = std::uint64_t{current_->getWidth()} * current_->getHeight();
  if (!handedOver_) {
    HandOverToPrescaler();
    if (!handedOver_) return;
  }
  const int limit = pixels >= kLargePicturePixels ? kLargePictureLevelLimit : kZoomLevelCount;
  currentLevel_ = level;
  if (firstZoomCall_) {
    for (int i = level - 1; i <= level + 1; ++i) {
      if (i >= 0 && i < limit) RequestPrescaled(i);
    }
    firstZoomCall_ = false;
    return;
  }
  // A jump (actual size, the fit after it) lands on a level whose copy was
  // pruned with the levels far from the last one: it is made again here,
  // not left to the paint, which would draw the whole picture meanwhile.
  if (level >= 0 && level < limit) RequestPrescaled(level);
  int next = zoomingIn ? level + 1 : level - 1;
  if (zoomingIn && next > limit) next = limit - 1;
  if (!zoomingIn && next < 0) next = 0;
  if (next >= 0 && next < limit) {
    RequestPrescaled(next);
    PrunePrescaled(level);
  }
}

PendingTurn CImageFreeView::TakePendingTurn() {
  // A turn the file cannot take was told at the click and stays in the view.
  if (!fromFile_ || quarterTurns_ == 0 || rotationTarget_.failure != ImageFailure::kNone) return {};
  PendingTurn turn;
  turn.path = FilePath();
  turn.quarterTurns = std::exchange(quarterTurns_, 0);
  turn.ledger = ledger_;
  return turn;
}

void CImageFreeView::ForgetPendingTurn() {
  quarterTurns_ = 0;
  const FileIdentity written = FileIdentity::OfPath(RenderFs::WideToAnsiPath(FilePath()));
  if (ledger_) ledger_->Set(written);
  // The file holds the picture as shown now.
  if (fileSamples_) {
    fileSamples_->identity = written;
    fileSamples_->turns = 0;
  }
}

void CImageFreeView::FileMoved(const std::wstring& path) {
  if (!fromFile_ || path.empty()) return;
  movedTo_ = path;
  // A turn the old name refused (it was gone) may reach the file now.
  if (quarterTurns_ != 0) {
    rotationTarget_ = CheckRotationTarget(FilePath());
    if (rotationTarget_.writer == RotationWriter::kOtherDecoder)
      rotationTarget_.failure = ImageFailure::kCannotWriteFormat;
    rotationFailure_ = rotationTarget_.failure;
  }
}

// --- Background pre-scaler -------------------------------------------------

// The picture itself is shared, not copied: it is never changed in place
// (a rotation makes a new one and hands that over).
void CImageFreeView::HandOverToPrescaler() {
  if (!single_ || !single_->isValid()) return;
  prescalerTicket_ = ImageRescaleLoader::Instance().SetSource(single_, path_);
  handedOver_ = true;
  everHandedOver_ = true;
}

void CImageFreeView::RequestPrescaled(int level) {
  ImageRescaleLoader::Instance().Request(level, currentLevel_, path_);
}

void CImageFreeView::PrunePrescaled(int level) { ImageRescaleLoader::Instance().Prune(level); }

void CImageFreeView::ClearPrescaled() {
  if (everHandedOver_) ImageRescaleLoader::Instance().Clear();
}

// Only the source this picture handed over is dropped: the loader may already
// serve the picture shown after this one.
void CImageFreeView::ReleasePrescaler() {
  if (everHandedOver_) ImageRescaleLoader::Instance().ReleaseSource(prescalerTicket_);
}

std::shared_ptr<const fipImage> CImageFreeView::PrescaledCopy(int level, const RECT& destination) {
  if (!handedOver_) return nullptr;
  return ImageRescaleLoader::Instance().GetScaledImageFor(level, path_, destination);
}

}  // namespace LM
