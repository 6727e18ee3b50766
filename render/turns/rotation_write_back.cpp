#include "render/turns/rotation_write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/encoded_picture_write.h"
#include "common/file_attributes.h"
#include "common/free_image_handles.h"
#include "common/replace_file.h"
#include "platform/base/logging.h"
#include "platform/picture_header/exif_orientation_tag.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/icon_directory.h"
#include "platform/picture_header/png_chunks.h"
#include "platform/picture_header/riff_chunks.h"
#include "platform/win/os/file_replace.h"
#include "render/shared/bitmap_turn.h"
#include "render/shared/exif_orientation.h"
#include "render/turns/file_byte_turn.h"
#include "render/files/file_path_utils.h"
#include "platform/picture_file/guarded_file_read.h"
#include "render/turns/jpeg_lossless_rotate.h"
#include "platform/picture_file/photoshop_tag_carry.h"
#include "render/decode/picture_file.h"
#include "render/decode/source_bytes.h"
#include "render/decode/tiff_library_layouts.h"
#include "render/decode/tiff_page_decode.h"
#include "render/turns/tiff_turn_write.h"
#include "render/turns/webp_chunk_carry.h"
#include "render/decode/picture_budget.h"

namespace LM {

namespace {

struct LosslessWriter {
  FREE_IMAGE_FORMAT format;
  int saveFlags;
};
// Formats FreeImage writes back without loss, with the flags that do so;
// StoredFormFlags adds what keeps each file's own form.
constexpr LosslessWriter kLosslessWriters[] = {
    {FIF_PNG, PNG_DEFAULT},     {FIF_BMP, BMP_DEFAULT},     {FIF_TIFF, TIFF_DEFAULT},
    {FIF_ICO, ICO_DEFAULT},     {FIF_TARGA, TARGA_DEFAULT}, {FIF_PBM, PNM_SAVE_ASCII},
    {FIF_PGM, PNM_SAVE_ASCII},  {FIF_PPM, PNM_SAVE_ASCII},  {FIF_PBMRAW, PNM_SAVE_RAW},
    {FIF_PGMRAW, PNM_SAVE_RAW}, {FIF_PPMRAW, PNM_SAVE_RAW}, {FIF_WEBP, WEBP_LOSSLESS},
};

const LosslessWriter* LosslessWriterFor(FREE_IMAGE_FORMAT format) {
  for (const LosslessWriter& writer : kLosslessWriters) {
    if (writer.format == format) return &writer;
  }
  return nullptr;
}

constexpr int kTiffPhotometricSeparated = 5;
constexpr int kWebPLossyQuality = 90;

bool IsPnm(FREE_IMAGE_FORMAT format) {
  return format == FIF_PBM || format == FIF_PGM || format == FIF_PPM || format == FIF_PBMRAW ||
         format == FIF_PGMRAW || format == FIF_PPMRAW;
}

// FreeImage's flag for the compression a TIFF page names; the default
// (LZW) for JPEG and the rarer ones it has no writer for.
int TiffCompressionFlag(int compression) {
  switch (compression) {
    case 1: return TIFF_NONE;
    case 3: return TIFF_CCITTFAX3;
    case 4: return TIFF_CCITTFAX4;
    case 8: return TIFF_ADOBE_DEFLATE;
    case 32946: return TIFF_DEFLATE;
    case 32773: return TIFF_PACKBITS;
    default: return TIFF_DEFAULT;
  }
}

// Whether a WebP holds a lossless bitstream: its first chunk, or the one
// after an extended header's chunks.
bool IsLosslessWebP(const std::string& head) {
  MemoryHeaderBytes in(head.data(), head.size());
  RiffChunkWalk walk(in, kRiffHeadBytes, head.size());
  while (const std::optional<RiffChunkHead> chunk = walk.Next()) {
    if (chunk->Is("VP8L")) return true;
    if (chunk->Is("VP8 ")) return false;
  }
  return true;  // unread: kept without loss
}

// What the file's first bytes say of the form its writer must keep: a PNM's
// binary samples, a TGA's or BMP's run lengths, a WebP's lossy coding, a
// TIFF's compression and inks.
int StoredFormFlags(FREE_IMAGE_FORMAT format, const std::string& head,
                    const std::vector<TiffPageStorage>& pages) {
  if (IsPnm(format)) {
    const bool binary = head.size() >= 2 && head[1] >= '4' && head[1] <= '6';
    return binary ? PNM_SAVE_RAW : PNM_SAVE_ASCII;
  }
  if (format == FIF_TARGA) {
    // Image types 9 to 11 are the run-length ones.
    return head.size() > 2 && head[2] >= 9 ? TARGA_SAVE_RLE : TARGA_DEFAULT;
  }
  if (format == FIF_WEBP) return IsLosslessWebP(head) ? WEBP_LOSSLESS : kWebPLossyQuality;
  // The BMPs left to FreeImage are the run-length ones; of those it writes
  // the 8-bit kind.
  if (format == FIF_BMP) return head.size() > 30 && head[30] == 1 ? BMP_SAVE_RLE : BMP_DEFAULT;
  if (format == FIF_TIFF && !pages.empty()) {
    const int flags = TiffCompressionFlag(pages.front().compression);
    return pages.front().photometric == kTiffPhotometricSeparated ? flags | TIFF_CMYK : flags;
  }
  return -1;  // the table's
}

bool IsMultiPageFormat(FREE_IMAGE_FORMAT format) { return format == FIF_TIFF || format == FIF_ICO; }

// An animated PNG declares its frames in an acTL chunk before the first IDAT.
bool IsAnimatedPng(const std::string& native) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool animated = false;
  if (::fstat(fd, &st) == 0) {
    DescriptorHeaderBytes in(fd, static_cast<std::uint64_t>(st.st_size));
    PngChunkWalk walk(in);
    while (const std::optional<PngChunkHead> chunk = walk.Next()) {
      if (chunk->Is("acTL")) {
        animated = true;
        break;
      }
      if (chunk->Is("IDAT") || chunk->Is("IEND") || chunk->fit == PngChunkFit::kOverLimit) break;
    }
  }
  ::close(fd);
  return animated;
}

bool IsReadOnly(const std::wstring& path, const std::string& native) {
  const DWORD attributes = GetPathAttributes(path);
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) ||
         ::access(native.c_str(), W_OK) != 0;
}

// The new file is made beside the old one and renamed over it.
bool FolderIsReadOnly(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  const std::wstring folder =
      slash == std::wstring::npos ? L"." : (slash == 0 ? L"/" : path.substr(0, slash));
  return IsReadOnly(folder, RenderFs::WideToAnsiPath(folder)) ||
         ::access(RenderFs::WideToAnsiPath(folder).c_str(), X_OK) != 0;
}

// Regular files only: a FIFO swapped in after the check must not block.
std::optional<std::string> ReadWholeFile(const std::string& native) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
      data.append(buffer, static_cast<std::size_t>(got));
    if (got == 0) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
}

// The first bytes of a file that say how it stores its picture: a WebP's
// chunks up to its bitstream (past a colour profile), a PNM's magic, a
// TGA's image type, a BMP's headers.
constexpr std::size_t kFormHeadBytes = 1 << 20;

std::uint64_t FileSizeOf(const std::string& native) {
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string ReadHead(const std::string& native, std::size_t most) {
  std::ifstream in(native, std::ios::binary);
  std::string head(most, '\0');
  in.read(head.data(), static_cast<std::streamsize>(most));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// The TIFF directories read for their Orientation tags; pages past them
// (more than any picture file holds) are taken as stored.
constexpr std::size_t kMostTurnedPages = 1 << 16;

// Each page upright as its own tag says (the file's, where FreeImage left a
// TIFF's unread, less what its reader did of it), then turned, its tag
// cleared, its samples as the file means them.
FreeImageBitmap TurnedPage(FIBITMAP* page, int quarterTurns, const TiffPageStorage& stored) {
  const int read = BitmapOrientation(page);
  const int orientation = OrientationAfterTurn(
      read != kOrientationUpright ? read : TiffOrientationLeftAfterDecode(stored), quarterTurns);
  FreeImageBitmap turned(TurnedCopy(page, StepsOfOrientation(orientation)));
  if (!turned) return turned;
  ClearBitmapOrientation(turned.get());
  FIBITMAP* samples = turned.release();
  if (!MendTiffSamples(samples, stored)) {
    FreeImage_Unload(samples);
    return nullptr;
  }
  // FreeImage gives a grey TIFF page a transparency table it never had, and
  // writes such a page with a second sample and no word of what it is.
  if (stored.samplesPerPixel <= 1 && (stored.photometric == 0 || stored.photometric == 1)) {
    FreeImage_SetTransparencyTable(samples, nullptr, 0);
    FreeImage_SetTransparent(samples, FALSE);
  }
  return FreeImageBitmap(samples);
}

// Earlier versions spooled multi-page files in "lumo-pages-XXXXXX" folders
// of the temporary folder, left behind when the viewer was killed while
// writing. Nothing makes them any more; an hour leaves any such writer time
// to end.
void RemoveOldPageSpools() {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return;
  const std::string prefix = "lumo-pages-";
  const ::time_t now = ::time(nullptr);
  for (std::filesystem::directory_iterator it(temp, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        now - st.st_mtime < 3600) {
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

// Whether `bytes` more could be had now: a decode or a turn that made
// nothing of a readable picture failed for lack of memory when they cannot.
bool MemoryAvailable(std::uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return bytes == 0;
  void* probe = std::malloc(static_cast<std::size_t>(bytes));
  std::free(probe);
  return probe != nullptr;
}

std::uint64_t BytesOf(FIBITMAP* dib) {
  return dib ? std::uint64_t{FreeImage_GetPitch(dib)} * FreeImage_GetHeight(dib) : 0;
}

// What a write needs to know besides the turn: the file must stay the one
// that was turned up to the rename that replaces it.
struct WriteGuard {
  // Whether the file at a path is still the one that was turned.
  std::function<bool(const std::string& current)> stillSame;
  // Asked after the new file is complete, synced and closed, right before
  // the rename, and again of the file the rename took out of the picture's
  // place: a file put there while the turn was being encoded, or at the very
  // moment of the rename, is never overwritten.
  std::function<bool(const std::string& current)> BeforeRename() const {
    return [this](const std::string& current) { return !stillSame || stillSame(current); };
  }
  // Where the replace left the files, for the log when it could not put
  // another program's file back.
  ReplaceOutcome outcome;
};

// The reason a replace failed, as the user is told it.
ImageFailure FailureOfReplace(ReplaceFailure failure) {
  switch (failure) {
    case ReplaceFailure::kNone: return ImageFailure::kNone;
    case ReplaceFailure::kNotRegularFile:
    case ReplaceFailure::kIsFolder: return ImageFailure::kNotRegularFile;
    case ReplaceFailure::kFolderMissing: return ImageFailure::kFileChanged;
    case ReplaceFailure::kNameTooLong: return ImageFailure::kWriteFailed;
    case ReplaceFailure::kAccessDenied: return ImageFailure::kReadOnly;
    case ReplaceFailure::kDiskFull: return ImageFailure::kDiskFull;
    case ReplaceFailure::kTargetChanged:
    case ReplaceFailure::kOtherFileMoved: return ImageFailure::kFileChanged;
    case ReplaceFailure::kWriteFailed: return ImageFailure::kWriteFailed;
  }
  return ImageFailure::kWriteFailed;
}

// Gives the TIFF FreeImage wrote at `fd` the pages' Photoshop resources.
// False on a failed write (a full disk is told as such); a written file not
// laid out as expected keeps its turn without them, and the log says so.
bool CarryPhotoshopResources(int fd, const std::vector<std::string>& resources, const std::string& native) {
  if (std::all_of(resources.begin(), resources.end(), [](const std::string& r) { return r.empty(); })) {
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  DescriptorHeaderBytes written(fd, static_cast<std::uint64_t>(st.st_size));
  bool writeFailed = false;
  const bool carried = AddPhotoshopTags(written, resources, [&](std::uint64_t offset, const std::string& bytes) {
    writeFailed = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 || !win::WriteAllToFile(fd, bytes);
    return !writeFailed;
  });
  // Whatever follows writes at the end, as it would have.
  if (writeFailed || ::lseek(fd, 0, SEEK_END) < 0) return false;
  if (!carried) LOG(WARNING) << "The Photoshop resources of " << native << " are not kept in its turned file";
  return true;
}

// Gives the WebP FreeImage wrote at `fd` the original's profile, EXIF and
// XMP chunks, which its writer leaves out. False on a failed read or write.
bool CarryWebpChunks(int fd, const std::optional<WebpKeptChunks>& kept) {
  if (!kept || kept->Empty()) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  std::string written(static_cast<std::size_t>(st.st_size), '\0');
  if (ReadAtOffset(fd, written.data(), written.size(), 0) != written.size()) return false;
  const auto whole = WithWebpChunks(written, *kept);
  return whole && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && win::WriteAllToFile(fd, *whole);
}

ImageFailure WritePages(const std::string& native, const RotationTarget& target, int quarterTurns,
                        WriteGuard& guard) {
  const LosslessWriter* writer = LosslessWriterFor(target.format);
  if (!writer) return ImageFailure::kCannotWriteFormat;
  // FreeImage reads the pages through the file opened here, the metadata
  // it is not to read hidden from it as it reads (see metadata_guard.h):
  // a file whose only trouble is such metadata is turned like any other.
  // What FreeImage does not read it cannot write either: a hidden EXIF or
  // sub-directory tag is left out of the written page. Its TIFF writer
  // drops every page's Photoshop tag (hidden whole once it holds a
  // thumbnail), which is carried over here, less its thumbnail: that would
  // be stale after the turn.
  GuardedFileRead read(native, target.format);
  if (!read.IsValid()) return FileOpenFailure(read.file().error());
  if (read.HidesMetadata()) {
    LOG(INFO) << "Metadata that would mislead the decoder is left unread by the turn of " << native;
  }
  std::vector<TiffPageStorage> storedPages;
  std::vector<std::string> photoshopResources;
  if (target.format == FIF_TIFF) {
    const PictureSource opened = PictureSource::Opened(read.file(), native);
    SourceBytes in(opened);
    storedPages = ReadTiffPageStorage(in, kMostTurnedPages);
    photoshopResources = PhotoshopResourcesOfPages(in, kMostTurnedPages);
  }
  // A WebP's EXIF orientation, which FreeImage leaves unread, and the
  // chunks its writer leaves out.
  std::optional<WebpKeptChunks> webpChunks;
  int webpOrientation = kOrientationUpright;
  if (target.format == FIF_WEBP) {
    const auto original = ReadWholeFile(native);
    if (!original) return ImageFailure::kUnreadable;
    MemoryHeaderBytes in(original->data(), original->size());
    webpOrientation = PictureChunkOrientation(in);
    webpChunks = WebpChunksToKeep(*original);
    if (!webpChunks) return ImageFailure::kDamaged;
  }
  const int formFlags = StoredFormFlags(target.format, ReadHead(native, kFormHeadBytes), storedPages);
  const int saveFlags = formFlags >= 0 ? formFlags : writer->saveFlags;
  // A CMYK page is read as its inks (and written so) only when asked.
  const int loadFlags = target.format == FIF_TIFF && (saveFlags & TIFF_CMYK) ? TIFF_CMYK : 0;
  auto storedPage = [&storedPages](int page) {
    return page < static_cast<int>(storedPages.size()) ? storedPages[static_cast<std::size_t>(page)]
                                                       : TiffPageStorage{};
  };
  std::vector<FreeImageBitmap> pages;
  if (IsMultiPageFormat(target.format)) {
    FIMULTIBITMAP* multi = read.OpenPages(loadFlags);
    if (!multi) return ImageFailure::kUnreadable;
    const int count = FreeImage_GetPageCount(multi);
    bool pageUnread = false;
    for (int i = 0; i < count; ++i) {
      FIBITMAP* page = FreeImage_LockPage(multi, i);
      if (!page) {
        pageUnread = true;
        break;
      }
      pages.push_back(TurnedPage(page, quarterTurns, storedPage(i)));
      FreeImage_UnlockPage(multi, page, FALSE);
      if (!pages.back()) break;
    }
    FreeImage_CloseMultiBitmap(multi, 0);
    // Every page or none: a missing page would be lost for good.
    if (count < 1 || static_cast<int>(pages.size()) != count || !pages.back()) {
      // A page read but not turned had no memory for its copy.
      if (!pageUnread && !pages.empty() && !pages.back()) return ImageFailure::kOutOfMemory;
      return ImageFailure::kWriteFailed;
    }
  } else {
    FreeImageBitmap original(read.Load(0));
    if (!original) {
      // The picture was decoded when it was shown: a file that is still the
      // same and cannot be decoded now lacks the memory for it.
      const auto extent = ReadDeclaredExtent(target.format, PictureSource::Opened(read.file(), native), false);
      if (extent && !MemoryAvailable(extent->largestFrame * 8)) return ImageFailure::kOutOfMemory;
      return ImageFailure::kUnreadable;
    }
    // Shown as its tag stands it, the picture is turned from there.
    FIBITMAP* stored = original.release();
    const bool upright = TurnInPlace(stored, webpOrientation);
    original.reset(stored);
    if (!upright) return ImageFailure::kOutOfMemory;
    pages.push_back(TurnedPage(original.get(), quarterTurns, storedPage(0)));
    if (!pages.back()) return ImageFailure::kOutOfMemory;
  }

  const ReplaceFailure replaced = ReplaceUserFile(
      native,
      [&](int fd) {
        bool saved = false;
        if (pages.size() == 1) {
          saved = SavePictureToFile(target.format, pages.front().get(), fd, saveFlags);
        } else {
          std::vector<FIBITMAP*> each;
          for (const FreeImageBitmap& page : pages) each.push_back(page.get());
          saved = SavePagesToFile(target.format, each, fd, saveFlags);
        }
        return saved && CarryPhotoshopResources(fd, photoshopResources, native) && CarryWebpChunks(fd, webpChunks);
      },
      guard.BeforeRename(), &guard.outcome);
  if (replaced != ReplaceFailure::kWriteFailed) return FailureOfReplace(replaced);
  // The encoder allocates too; a write that failed with no room for another
  // copy of the picture failed for lack of memory.
  return MemoryAvailable(BytesOf(pages.front().get())) ? ImageFailure::kWriteFailed
                                                       : ImageFailure::kOutOfMemory;
}

// Every directory of a TIFF turned with libtiff, its tags kept; the
// Photoshop resources lose their thumbnail, which the turn made stale.
ImageFailure WriteTiffDirectoriesTurn(const std::string& native, int quarterTurns, WriteGuard& guard) {
  base::RegularFile file = base::RegularFile::Open(native);
  if (!file.IsValid()) return FileOpenFailure(file.error());
  std::string why;
  const ReplaceFailure replaced = ReplaceUserFile(
      native, [&](int fd) { return WriteTurnedTiff(file.fd(), fd, quarterTurns, &why); }, guard.BeforeRename(),
      &guard.outcome);
  if (replaced != ReplaceFailure::kWriteFailed) return FailureOfReplace(replaced);
  if (!why.empty()) LOG(WARNING) << "The turned TIFF " << native << " was not written: " << why;
  return MemoryAvailable(FileSizeOf(native) * 4) ? ImageFailure::kWriteFailed : ImageFailure::kOutOfMemory;
}

ImageFailure WriteJpegTurn(const std::string& native, int quarterTurns, WriteGuard& guard,
                           bool* pixelsMoved) {
  const auto original = ReadWholeFile(native);
  if (!original) return ImageFailure::kUnreadable;
  const auto turned = TurnJpegLossless(*original, quarterTurns);
  if (!turned) {
    // The transform holds every coefficient (two bytes each) of up to
    // three components.
    const auto extent = ReadDeclaredExtent(FIF_JPEG, PictureSource::File(native), false);
    if (extent && !MemoryAvailable(extent->largestFrame * 6 + original->size()))
      return ImageFailure::kOutOfMemory;
    return ImageFailure::kDamaged;
  }
  *pixelsMoved = turned->pixelsMoved;
  if (turned->bytes == *original) return ImageFailure::kNone;
  return FailureOfReplace(ReplaceUserFile(
      native, [&](int fd) { return win::WriteAllToFile(fd, turned->bytes); },
      guard.BeforeRename(), &guard.outcome));
}

ImageFailure WriteStoredBytesTurn(const std::string& native, FREE_IMAGE_FORMAT format,
                                  int quarterTurns, WriteGuard& guard) {
  const auto original = ReadWholeFile(native);
  if (!original) return ImageFailure::kUnreadable;
  const auto turned = format == FIF_PNG     ? TurnPngBytes(*original, quarterTurns)
                      : format == FIF_ICO   ? TurnIcoBytes(*original, quarterTurns)
                      : IsPnm(format)       ? TurnPnmBytes(*original, quarterTurns)
                      : format == FIF_TARGA ? TurnTgaBytes(*original, quarterTurns)
                                            : TurnBmpBytes(*original, quarterTurns);
  // Short memory throws, and is told as such by the caller.
  if (!turned) return ImageFailure::kDamaged;
  return FailureOfReplace(ReplaceUserFile(
      native, [&](int fd) { return win::WriteAllToFile(fd, *turned); }, guard.BeforeRename(),
      &guard.outcome));
}

const char* FormatName(FREE_IMAGE_FORMAT format) {
  const char* name = FreeImage_GetFormatFromFIF(format);
  return name ? name : "unknown";
}

// FreeImage names every netpbm file by its first kind (PBM); the file's
// signature says which it is.
const char* NetpbmKindName(const std::string& head) {
  if (head.size() < 2) return "PNM";
  switch (head[1]) {
    case '1': case '4': return "PBM";
    case '2': case '5': return "PGM";
    case '3': case '6': return "PPM";
    default: return "PNM";
  }
}

ImageFailure WriteTurn(const PendingTurn& turn, const std::string& native, WriteGuard& guard,
                       std::string* written) {
  const RotationTarget target = CheckRotationTarget(turn.path);
  if (target.failure != ImageFailure::kNone) return target.failure;
  if (target.writer == RotationWriter::kJpegBlocks) {
    bool pixelsMoved = true;
    const ImageFailure failure = WriteJpegTurn(native, turn.quarterTurns, guard, &pixelsMoved);
    *written = pixelsMoved ? "JPEG, without loss"
                           : "JPEG, orientation tag only: its size cuts through a block";
    return failure;
  }
  if (target.writer == RotationWriter::kStoredBytes) {
    *written = IsPnm(target.format) ? NetpbmKindName(ReadHead(native, 2)) : FormatName(target.format);
    return WriteStoredBytesTurn(native, target.format, turn.quarterTurns, guard);
  }
  if (target.writer == RotationWriter::kTiffDirectories) {
    RemoveOldPageSpools();
    *written = FormatName(target.format);
    if (target.pages > 1) *written += ", " + std::to_string(target.pages) + " pages";
    return WriteTiffDirectoriesTurn(native, turn.quarterTurns, guard);
  }
  if (turn.ownWriter) {
    *written = turn.ownFormat;
    return FailureOfReplace(
        ReplaceUserFile(native, turn.ownWriter, guard.BeforeRename(), &guard.outcome));
  }
  if (target.writer == RotationWriter::kFreeImagePages) {
    if (IsMultiPageFormat(target.format)) RemoveOldPageSpools();
    *written = FormatName(target.format);
    if (target.pages > 1) *written += ", " + std::to_string(target.pages) + " pages";
    return WritePages(native, target, turn.quarterTurns, guard);
  }
  return ImageFailure::kCannotWriteFormat;
}

}  // namespace

RotationTarget CheckRotationTarget(const std::wstring& path) {
  RotationTarget target;
  const std::string native = RenderFs::WideToAnsiPath(path);
  if (path.empty() || !RenderFs::IsFile(path)) {
    target.failure = ImageFailure::kNotRegularFile;
    return target;
  }
  target.format = FreeImage_GetFileType(native.c_str(), 0);
  const std::string head = ReadHead(native, kBmpHeadBytesRead);
  MemoryHeaderBytes headBytes(head.data(), head.size());
  if (HasIconSignature(headBytes)) {
    // An icon or a cursor: every entry turned in its own form by our own
    // writer, once our own reader has checked them all.
    target.format = FIF_ICO;
    target.writer = RotationWriter::kStoredBytes;
    const auto extent = ReadDeclaredExtent(FIF_ICO, PictureSource::File(native), true);
    if (!extent || extent->frames < 1) {
      target.failure = ImageFailure::kDamaged;
    } else if (!FitsPixelBudget(*extent)) {
      target.failure = ImageFailure::kOverPixelBudget;
    } else {
      target.pages = static_cast<int>(extent->frames);
    }
  } else if (target.format == FIF_JPEG) {
    target.writer = RotationWriter::kJpegBlocks;
  } else if (target.format == FIF_PNG && !IsAnimatedPng(native)) {
    target.writer = RotationWriter::kStoredBytes;
  } else if (CanTurnBmpBytes(head, FileSizeOf(native))) {
    target.format = FIF_BMP;
    target.writer = RotationWriter::kStoredBytes;
  } else if ((IsPnm(target.format) && CanTurnPnmBytes(head)) ||
             (target.format == FIF_TARGA && CanTurnTgaBytes(head))) {
    target.writer = RotationWriter::kStoredBytes;
  } else if (target.format == FIF_UNKNOWN) {
    target.writer = RotationWriter::kOtherDecoder;
  } else if (target.format == FIF_GIF || !LosslessWriterFor(target.format) ||
             (target.format == FIF_PNG && IsAnimatedPng(native)) ||
             (target.format == FIF_WEBP && WebpIsAnimated(headBytes))) {
    target.failure = ImageFailure::kCannotWriteFormat;
  } else {
    target.writer = RotationWriter::kFreeImagePages;
    if (IsMultiPageFormat(target.format)) {
      // Counted from the file, whatever cap the display put on its frames.
      const auto extent = ReadDeclaredExtent(target.format, PictureSource::File(native), true);
      if (!extent || extent->frames < 1) {
        target.failure = ImageFailure::kDamaged;
      } else if (!FitsPixelBudget(*extent)) {
        target.failure = ImageFailure::kOverPixelBudget;
      } else {
        target.pages = static_cast<int>(extent->frames);
      }
      if (target.format == FIF_TIFF && target.failure == ImageFailure::kNone) {
        // Only libtiff writes a user's TIFF back: FreeImage's writer keeps
        // none of its EXIF, GPS or sub-picture directories, few of its tags,
        // and ends the program on tags libtiff does not know.
        base::RegularFile holder;
        PictureSource opened;
        if (OpenPictureSource(PictureSource::File(native), holder, &opened) != ImageFailure::kNone) {
          // Read again at the write, which says why it cannot.
          target.writer = RotationWriter::kTiffDirectories;
        } else if (std::string why; TiffTurnWritable(holder.fd(), &why)) {
          target.writer = RotationWriter::kTiffDirectories;
        } else {
          LOG(INFO) << "The turn of " << native << " is not written to the file: " << why;
          target.failure = ImageFailure::kCannotKeepForm;
        }
      }
    }
  }
  if (target.failure == ImageFailure::kNone &&
      (IsReadOnly(path, native) || FolderIsReadOnly(path))) {
    target.failure = ImageFailure::kReadOnly;
  }
  if (target.failure != ImageFailure::kNone) target.writer = RotationWriter::kNone;
  return target;
}

ImageFailure CommitTurn(const PendingTurn& turn, std::string* otherFileKeptAs,
                        std::vector<std::string>* broughtBack) {
  if (otherFileKeptAs) otherFileKeptAs->clear();
  if (broughtBack) broughtBack->clear();
  if (turn.Empty()) return ImageFailure::kNone;
  const int quarterTurns = ((turn.quarterTurns % 4) + 4) % 4;
  const std::string native = RenderFs::WideToAnsiPath(turn.path);
  const FileIdentity expected = turn.ledger ? turn.ledger->Get() : FileIdentity{};
  const auto stillSame = [&](const std::string& current) {
    return expected.valid && FileIdentity::OfPath(current) == expected;
  };
  ImageFailure failure = ImageFailure::kNone;
  std::string written;
  try {
    if (!stillSame(native)) {
      // Another file renamed over it, the same one rewritten, or none there:
      // the turn belonged to a picture that is gone.
      failure = ImageFailure::kFileChanged;
    } else {
      WriteGuard guard{stillSame, {}};
      PendingTurn normalised = turn;
      normalised.quarterTurns = quarterTurns;
      failure = WriteTurn(normalised, native, guard, &written);
      if (broughtBack) *broughtBack = guard.outcome.broughtBack;
      if (!guard.outcome.keptAside.empty()) {
        // The file was turned: this line is the whole story, not a failure.
        LOG(WARNING) << "Another program's file took the place of " << turn.path
                     << " while its turn was written and could not be put back: the turned "
                     << "picture is in its place, the other file is " << guard.outcome.keptAside;
        if (otherFileKeptAs) *otherFileKeptAs = guard.outcome.keptAside;
        return failure;
      }
    }
  } catch (const std::bad_alloc&) {
    failure = ImageFailure::kOutOfMemory;
  } catch (const std::exception&) {
    failure = ImageFailure::kWriteFailed;
  }
  if (failure != ImageFailure::kNone) {
    LogRotationNotWritten(turn.path, failure);
    return failure;
  }
  if (turn.ledger) turn.ledger->Set(FileIdentity::OfPath(native));
  LOG(INFO) << "Rotation written: " << turn.path << " (" << written << ") turned by "
            << quarterTurns * 90 << " degrees clockwise";
  return ImageFailure::kNone;
}

void LogRotationNotWritten(const std::wstring& path, ImageFailure failure) {
  LOG(WARNING) << "The turn of " << path
               << " is not written to the file: " << ImageFailureLogText(failure);
}

}  // namespace LM
