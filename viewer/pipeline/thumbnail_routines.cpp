/*
 * Builds small previews and reads picture properties through FreeImage, refusing files whose
 * declared size is beyond the pixel budget. Every decode goes through LoadWithinBudget: FormatOf
 * picks a format decoded in this process, HeaderFitForFreeImage probes the header bytes, a
 * no-pixels load follows, and only then comes the full decode. Thumbnails come from the shared
 * cache when an entry still matches the file's URI and modification time; otherwise the file is
 * decoded, then FittedIn and ScaledTo shrink the result into the requested box. LoadPreview
 * prefers an embedded EXIF thumbnail and normalises its depth, CThumbnailItem keeps a
 * ThumbnailSize copy with the file's modification time, and CViewItem leases the render factory to
 * build and host an image view.
 */
#include "viewer/pipeline/thumbnail_routines.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/free_image_metadata.h"
#include "common/native_path.h"
#include "platform/base/regular_file.h"
#include "platform/picture_header/header_probes.h"
#include "platform/win/shell/file_manager.h"
#include "platform/win/utf_codec.h"
#include "render/shared/float_picture.h"
#include "render/views/image_view.h"
#include "render/decode/in_process_formats.h"
#include "render/lumoblit.h"
#include "platform/picture_file/guarded_file_read.h"
#include "render/decode/picture_budget.h"
#include "render/decode/source_bytes.h"
#include "viewer/pipeline/image_load_thread.h"
#include "viewer/pipeline/render_factory_lease.h"

namespace LM {
namespace {

// Names that are not UTF-8 travel escaped in wide paths; back to their bytes.
std::string Native(const std::wstring& path) { return ToNativePath(path); }

// Only the everyday formats are decoded in the viewer's own process; the
// render library sends every other one to its helper process, and a small
// preview is not worth that.
bool DecodesHere(FREE_IMAGE_FORMAT fif) {
  // All three must hold; the in-process list alone is not enough, since LoadWithinBudget always
  // loads the header with FIF_LOAD_NOPIXELS first.
  return DecodedInProcess(fif) && FreeImage_FIFSupportsReading(fif) &&
         FreeImage_FIFSupportsNoPixels(fif);
}

FREE_IMAGE_FORMAT FormatOf(const std::string& path) {
  struct stat st {};
  // Directories, devices and missing paths give FIF_UNKNOWN, the same as an unsupported format, so
  // FreeImage never opens them.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FIF_UNKNOWN;
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  return DecodesHere(fif) ? fif : FIF_UNKNOWN;
}

// FreeImage's header load is no lighter than its decode for a progressive
// JPEG (it sets up the whole coefficient buffer) and reads EXIF it does not
// bound: the size is read from the header bytes first, within the budget.
bool HeaderFitForFreeImage(FREE_IMAGE_FORMAT fif, GuardedFileRead& read, const std::string& path) {
  // The probes read through the file GuardedFileRead already opened, so the size check and the
  // later loads work on one file.
  const PictureSource source = PictureSource::Opened(read.file(), path);
  SourceBytes in(source);
  std::optional<DeclaredExtent> extent;
  switch (fif) {
    case FIF_JPEG: extent = ProbeJpegHeader(in); break;
    case FIF_PNG: extent = ProbePngHeader(in); break;
    case FIF_BMP: extent = ProbeBmpHeader(in); break;
    case FIF_WEBP: extent = ProbeWebpHeader(in); break;
    case FIF_TIFF: extent = ProbeTiffHeader(in, false); break;
    case FIF_ICO: extent = ProbeIcoHeader(in, false); break;
    // Formats without a probe pass here; for them, only the width x height check in
    // LoadWithinBudget stands before a full decode.
    default: return true;
  }
  // A failed probe, a zero largest frame, or one above kMaxPicturePixels refuses the file.
  return extent && extent->largestFrame != 0 && extent->largestFrame <= kMaxPicturePixels;
}

// The header and metadata without pixels, or the whole picture once its
// declared size is within the render library's pixel budget. FreeImage
// reads the file opened and probed here, with the metadata it is not to
// read (an EXIF block that would lead it astray, a Photoshop thumbnail)
// hidden: the picture still gets its preview and properties.
FreeImageBitmap LoadWithinBudget(const std::string& path, bool pixels) {
  const FREE_IMAGE_FORMAT fif = FormatOf(path);
  if (fif == FIF_UNKNOWN) return nullptr;
  GuardedFileRead read(path, fif);
  if (!read.IsValid() || !HeaderFitForFreeImage(fif, read, path)) return nullptr;
  // The header is loaded even when pixels are wanted, so the size is checked before any pixel
  // buffer is allocated.
  FreeImageBitmap header(read.Load(FIF_LOAD_NOPIXELS));
  if (!header || !pixels) return header;
  // The product is widened first: 70000 x 70000 is 4,900,000,000, which would overflow 32 bits.
  const std::uint64_t count =
      std::uint64_t{FreeImage_GetWidth(header.get())} * FreeImage_GetHeight(header.get());
  if (count == 0 || count > kMaxPicturePixels) return nullptr;
  // A second load on the same guarded read, this time decoding the pixels.
  return FreeImageBitmap(read.Load(0));
}

FreeImageBitmap LoadHeader(const std::string& path) { return LoadWithinBudget(path, false); }

FreeImageBitmap DecodeWithinBudget(const std::string& path) { return LoadWithinBudget(path, true); }

// `dib` scaled to exactly width x height, as 32 bits.
FreeImageBitmap ScaledTo(FIBITMAP* dib, int width, int height) {
  // A null picture or an empty target gives null before any conversion.
  if (dib == nullptr || width < 1 || height < 1) return nullptr;
  FreeImageBitmap standard;
  // `standard` owns the converted copy, so `dib` stays valid through the 32-bit conversion and the
  // rescale. Non-bitmap types are brought to a standard bitmap with scaling.
  if (IsFloatPicture(dib)) {
    // Decoded here from TIFF files only, whose samples are display values.
    standard.reset(FloatPictureTo32Bits(dib, false));
    if (!standard) return nullptr;
    dib = standard.get();
  } else if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
    standard.reset(FreeImage_ConvertToStandardType(dib, TRUE));
    if (!standard) return nullptr;
    dib = standard.get();
  }
  FreeImageBitmap full(FreeImage_ConvertTo32Bits(dib));
  if (!full) return nullptr;
  // Bilinear rescale to the exact size; the shape is not kept here, FittedIn does that.
  return FreeImageBitmap(FreeImage_Rescale(full.get(), width, height, FILTER_BILINEAR));
}

// `dib` shrunk to fit in width x height, keeping its shape; never enlarged.
FreeImageBitmap FittedIn(FIBITMAP* dib, int width, int height) {
  if (dib == nullptr) return nullptr;
  const double w = FreeImage_GetWidth(dib);
  const double h = FreeImage_GetHeight(dib);
  // Example: 400x200 into 96x96 gives scale min(1, 0.24, 0.48) = 0.24, so 96x48; 50x30 keeps scale
  // 1; 1000x5 into 72 gives 72 x 0 before the floor of 1 lifts it to 72 x 1.
  const double scale = std::min({1.0, width / w, height / h});
  return ScaledTo(dib, std::max(1, static_cast<int>(w * scale)),
                  std::max(1, static_cast<int>(h * scale)));
}

// `value` is written only on a match, the first SHORT tag with this id and at least one value; the
// callback's result turns false once one is found.
bool ShortTag(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, WORD id, int* value) {
  bool found = false;
  ForEachMetadataTag(model, dib, [&](FITAG* tag) {
    if (FreeImage_GetTagID(tag) == id && FreeImage_GetTagType(tag) == FIDT_SHORT &&
        FreeImage_GetTagCount(tag) >= 1 && FreeImage_GetTagValue(tag) != nullptr) {
      *value = *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
      found = true;
    }
    return !found;
  });
  return found;
}

std::string CommentText(FIBITMAP* dib, const char* key) {
  FITAG* tag = nullptr;
  // A missing key gives an empty string, which never equals the non-empty URI that CachedThumbnail
  // compares it against.
  if (!FreeImage_GetMetadata(FIMD_COMMENTS, dib, key, &tag) || tag == nullptr) return {};
  const auto* text = static_cast<const char*>(FreeImage_GetTagValue(tag));
  if (text == nullptr) return {};
  // The stored length may or may not count a closing zero.
  return std::string(text, strnlen(text, FreeImage_GetTagLength(tag)));
}

std::string CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // XDG_CACHE_HOME counts only as an absolute path; without HOME the result is
  // "/.cache/thumbnails".
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/thumbnails";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.cache/thumbnails";
}

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  std::wstring joined = folder;
  while (!joined.empty() && (joined.back() == L'/' || joined.back() == L'\\')) joined.pop_back();
  return joined + L"/" + name;
}

// The picture's depth made one the viewer draws: 1, 8, 24 or 32 bits.
FreeImageBitmap Normalised(FreeImageBitmap dib) {
  // Integer and double types are converted with scaling; FIT_BITMAP passes on; every other type is
  // returned as it is.
  switch (FreeImage_GetImageType(dib.get())) {
    case FIT_UNKNOWN:
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_DOUBLE:
    case FIT_COMPLEX:
      dib.reset(FreeImage_ConvertToStandardType(dib.get(), TRUE));
      // A failed conversion, or one that is not FIT_BITMAP, is returned unchanged, null included.
      if (!dib || FreeImage_GetImageType(dib.get()) != FIT_BITMAP) return dib;
      break;
    case FIT_BITMAP:
      break;
    default:
      return dib;
  }
  const unsigned bpp = FreeImage_GetBPP(dib.get());
  if (bpp == 1 || bpp == 8 || bpp == 24 || bpp == 32) return dib;
  // Example: 4 bits become 8; 16 bits fall through to 32, since 16 is neither below 8 nor above
  // 16.
  if (bpp < 8) return FreeImageBitmap(FreeImage_ConvertTo8Bits(dib.get()));
  if (bpp > 16 && bpp < 24) return FreeImageBitmap(FreeImage_ConvertTo24Bits(dib.get()));
  return FreeImageBitmap(FreeImage_ConvertTo32Bits(dib.get()));
}

}  // namespace

// Example: 100x40 has 80 < 100, so the divisor is 100/32 = 3 and the side 40/3 = 13, giving 32x13;
// 20x50 gives divisor 1 and 20x32.
SIZE ThumbnailSize(int width, int height) {
  constexpr int kSide = 32;
  if (width <= kSide && height <= kSide) return {width, height};
  const int longer = std::max(width, height);
  const int shorter = std::min(width, height);
  // Shapes up to 2:1, such as 64x40, are stretched to a square.
  if (shorter * 2 >= longer) return {kSide, kSide};
  const int divisor = std::max(1, longer / kSide);
  const int side = std::max(1, shorter / divisor);
  return width >= height ? SIZE{kSide, side} : SIZE{side, kSide};
}

FreeImageBitmap CachedThumbnail(const std::wstring& path) {
  const std::string native = Native(path);
  struct stat st {};
  // The stat also gives the modification time the entry must record.
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const std::string uri = win::shell::FileUriOf(native);
  if (uri.empty()) return nullptr;
  // The entry is named by the lowercase hex MD5 of the file URI.
  const QByteArray md5 =
      QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex();
  for (const char* size : {"normal", "large"}) {
    const std::string entry = CacheFolder() + "/" + size + "/" + md5.toStdString() + ".png";
    // Cache entries go through the same budgeted decode as pictures; an unreadable entry just
    // moves on to the next size.
    FreeImageBitmap cached = DecodeWithinBudget(entry);
    if (!cached) continue;
    // An entry made for an older version of the file, or for another file
    // that hashed alike, is not this file's thumbnail.
    if (CommentText(cached.get(), "Thumb::URI") != uri) continue;
    const std::string mtime = CommentText(cached.get(), "Thumb::MTime");
    char* end = nullptr;
    // "1700000000" and "1700000000.5" both read as 1700000000; "abc" leaves `end` on 'a' and is
    // refused.
    const long long seconds = std::strtoll(mtime.c_str(), &end, 10);
    // The empty check matters: strtoll on "" gives 0 with `end` at the terminator, which would
    // match a file whose time is 0.
    if (mtime.empty() || (*end != '\0' && *end != '.') || seconds != st.st_mtime) continue;
    return cached;
  }
  return nullptr;
}

int CThumbnailExtractor::FolderThumbnails(const std::wstring& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  int made = 0;
  // With an error_code, a failure to open or advance the folder ends the loop quietly, and the
  // count made so far is returned.
  for (fs::directory_iterator it(Native(folder), error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::wstring name = utf::DecodeUtf8Lossy(it->path().filename().string());
    // Each thumbnail is dropped at once; only successes are counted.
    if (ItemThumbnail(name, 72, 72, folder)) ++made;
  }
  return made;
}

FreeImageBitmap CThumbnailExtractor::ItemThumbnail(const std::wstring& name, int width,
                                                   int height, const std::wstring& folder) {
  if (name.empty() || width < 1 || height < 1) return nullptr;
  const std::wstring path = Joined(folder, name);
  FreeImageBitmap picture = CachedThumbnail(path);
  // FittedIn returns null when neither the cache nor the decode gave a picture.
  if (!picture) picture = DecodeWithinBudget(Native(path));
  return FittedIn(picture.get(), width, height);
}

FreeImageBitmap CThumbnailExtractor::FileThumbnail(const std::wstring& folder,
                                                   const std::wstring& name) {
  return ItemThumbnail(name, 96, 96, folder);
}

bool CThumbnailExtractor::LoadPreview(const std::wstring& path, int* width, int* height,
                                      int* orientation, FreeImageBitmap* image) {
  image->reset();
  // A backslash wins over '/', so "a/b\c" splits into "a/b" and "c"; a bare name gets the folder
  // ".".
  auto slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) slash = path.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);

  FreeImageBitmap preview;
  // When the picture cannot be decoded, `orientation` is left as the caller passed it; when it
  // decodes without an embedded thumbnail, `orientation` is set before the fallback.
  if (!EmbeddedThumbnail(path, orientation, &preview)) preview = FileThumbnail(folder, name);
  if (!preview) return false;
  // The size is fetched only when the caller gave none; a failed read leaves 0 x 0 and is not
  // reported.
  if (*width < 1 || *height < 1) PictureSize(path, width, height);
  *image = Normalised(std::move(preview));
  return static_cast<bool>(*image);
}

bool PropertyShort(const std::wstring& path, WORD id, int* value) {
  *value = -1;
  FreeImageBitmap header = LoadHeader(Native(path));
  if (!header) return false;
  return ShortTag(header.get(), FIMD_EXIF_MAIN, id, value) ||
         ShortTag(header.get(), FIMD_EXIF_EXIF, id, value);
}

bool Orientation(FIBITMAP* image, int* value) {
  return image != nullptr && ShortTag(image, FIMD_EXIF_MAIN, 0x0112, value);
}

bool PictureSize(const std::wstring& path, int* width, int* height) {
  *width = 0;
  *height = 0;
  FreeImageBitmap header = LoadHeader(Native(path));
  if (!header) return false;
  *width = static_cast<int>(FreeImage_GetWidth(header.get()));
  *height = static_cast<int>(FreeImage_GetHeight(header.get()));
  // The sides are written even when one is zero and false is returned.
  return *width > 0 && *height > 0;
}

bool EmbeddedThumbnail(const std::wstring& path, int* orientation, FreeImageBitmap* out) {
  out->reset();
  // The whole picture is decoded within the budget, so a picture over the budget gives no embedded
  // thumbnail.
  FreeImageBitmap picture = DecodeWithinBudget(Native(path));
  if (!picture) return false;
  if (!Orientation(picture.get(), orientation)) *orientation = 0;
  FIBITMAP* embedded = FreeImage_GetThumbnail(picture.get());
  if (embedded == nullptr) return false;
  // The thumbnail belongs to the picture: a copy outlives it.
  out->reset(FreeImage_Clone(embedded));
  return static_cast<bool>(*out);
}

bool CThumbnailItem::Load(const std::wstring& path) {
  // The path is stored before decoding, so it stays even on failure; the old thumbnail and time
  // also stay, which is why Reload clears them.
  path_ = path;
  FreeImageBitmap picture = DecodeWithinBudget(Native(path));
  if (!picture) return false;
  const SIZE size = ThumbnailSize(static_cast<int>(FreeImage_GetWidth(picture.get())),
                                  static_cast<int>(FreeImage_GetHeight(picture.get())));
  FreeImageBitmap small = ScaledTo(picture.get(), size.cx, size.cy);
  if (!small) return false;
  thumbnail_ = std::move(small);
  struct stat st {};
  // A failed stat records 0, the "unknown" value.
  modified_ = ::stat(Native(path).c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
  return true;
}

bool CThumbnailItem::Reload(const std::wstring& path) {
  // Cleared first, so a failed Load leaves no stale thumbnail or time behind.
  thumbnail_.reset();
  path_.clear();
  modified_ = 0;
  return Load(path);
}

CViewItem::CViewItem(IRenderFactorySource* renderFactory, HWND host)
    : renderFactory_(renderFactory), host_(host) {}
CViewItem::~CViewItem() = default;
CViewItem::CViewItem(CViewItem&&) noexcept = default;
CViewItem& CViewItem::operator=(CViewItem&&) noexcept = default;

bool CViewItem::LoadView(const std::wstring& path) {
  path_ = path;
  loaded_ = false;
  // The previous view is released before the factory is leased, so every failure below ends with
  // no view and `loaded_` false.
  view_.reset();
  CRenderFactoryLease factory(renderFactory_);
  if (!factory) return false;
  std::unique_ptr<IImageView> view(factory->CreateImageView(WindowBackgroundColor()));
  if (!view) return false;
  view->SetHostWindow(host_);
  // The view moves into `view_` only after Load succeeds; on failure the local unique_ptr destroys
  // it.
  if (!view->Load(path, 0)) return false;
  view_ = std::move(view);
  loaded_ = true;
  return true;
}

}  // namespace LM
