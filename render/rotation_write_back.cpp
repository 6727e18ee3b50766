/*
 * Decides whether a picture's file can take a quarter turn, then writes the turn in.
 * CheckRotationTarget sorts the file by its detected format into the JPEG block writer, the
 * FreeImage page writer or none, and records the failure that rules it out; WriteRotation
 * dispatches on that result. JPEGs are turned from their raw bytes. Other formats are decoded with
 * FreeImage, each page is set upright plus the turn with its tag cleared, and the pages are saved
 * with lossless flags. Every write goes through ReplaceFileWith, so a failed step leaves the file
 * as it was.
 */
#include "render/rotation_write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/file_attributes.h"
#include "common/free_image_handles.h"
#include "common/replace_file.h"
#include "platform/base/logging.h"
#include "render/bitmap_turn.h"
#include "render/exif_orientation.h"
#include "render/file_path_utils.h"
#include "render/jpeg_lossless_rotate.h"
#include "render/picture_budget.h"

namespace LM {

namespace {

// Pairs a FreeImage format with the save flags it gets; a format absent from kLosslessWriters is
// never written back.
struct LosslessWriter {
  FREE_IMAGE_FORMAT format;
  int saveFlags;
};
// Formats FreeImage writes back without loss, with the flags that do so.
constexpr LosslessWriter kLosslessWriters[] = {
    {FIF_PNG, PNG_DEFAULT},     {FIF_BMP, BMP_DEFAULT},     {FIF_TIFF, TIFF_DEFAULT},
    {FIF_ICO, ICO_DEFAULT},     {FIF_TARGA, TARGA_DEFAULT}, {FIF_PBM, PNM_SAVE_ASCII},
    {FIF_PGM, PNM_SAVE_ASCII},  {FIF_PPM, PNM_SAVE_ASCII},  {FIF_PBMRAW, PNM_SAVE_RAW},
    {FIF_PGMRAW, PNM_SAVE_RAW}, {FIF_PPMRAW, PNM_SAVE_RAW}, {FIF_WEBP, WEBP_LOSSLESS},
};

// Linear search of the table; null means no lossless writer, which both CheckRotationTarget and
// WritePages turn into kCannotWriteFormat.
const LosslessWriter* LosslessWriterFor(FREE_IMAGE_FORMAT format) {
  for (const LosslessWriter& writer : kLosslessWriters) {
    if (writer.format == format) return &writer;
  }
  return nullptr;
}

// Formats read and written page by page through FreeImage's multi-page calls; all others are
// loaded and saved as one picture.
bool IsMultiPageFormat(FREE_IMAGE_FORMAT format) { return format == FIF_TIFF || format == FIF_ICO; }

// PNG chunk lengths are big-endian: the bytes 00 00 01 00 give 256.
std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// An animated PNG declares its frames in an acTL chunk before the first IDAT.
bool IsAnimatedPng(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  unsigned char header[8];
  if (!in.read(reinterpret_cast<char*>(header), 8)) return false;
  while (true) {
    unsigned char chunk[8];
    // The 8-byte signature has been skipped unread; each chunk starts with a 4-byte length and a
    // 4-byte type.
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return false;
    const std::uint32_t length = BigEndian32(chunk);
    const std::string type(reinterpret_cast<char*>(chunk + 4), 4);
    if (type == "acTL") return true;
    // A chunk after the first IDAT cannot declare animation, so the scan stops there or at IEND; a
    // length above 2^31-1, the PNG limit, ends it as well.
    if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFFu) return false;
    // Skips the chunk's data and its 4-byte CRC; a failed seek ends the scan as not animated.
    if (!in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur)) return false;
  }
}

// An animated WebP sets the animation bit of its extended header.
bool IsAnimatedWebP(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  unsigned char header[21];
  if (!in.read(reinterpret_cast<char*>(header), sizeof(header))) return false;
  // After the 12 bytes of RIFF and WEBP headers, bytes 12 to 15 name the first chunk, and byte 20
  // is a VP8X chunk's first flag byte, whose 0x02 bit marks animation; a file shorter than 21
  // bytes counts as still.
  return std::string(reinterpret_cast<char*>(header + 12), 4) == "VP8X" && (header[20] & 0x02);
}

bool IsReadOnly(const std::wstring& path, const std::string& native) {
  // Attributes that cannot be read count as read-only, as does a file the process may not write,
  // so any doubt refuses the turn.
  const DWORD attributes = GetPathAttributes(path);
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) ||
         ::access(native.c_str(), W_OK) != 0;
}

// The new file is made beside the old one and renamed over it.
bool FolderIsReadOnly(const std::wstring& path) {
  // A path without a slash lies in the current folder and "/a.png" lies in the root; replacing a
  // file there needs both write and search permission on the folder.
  const std::size_t slash = path.rfind(L'/');
  const std::wstring folder =
      slash == std::wstring::npos ? L"." : (slash == 0 ? L"/" : path.substr(0, slash));
  return IsReadOnly(folder, RenderFs::WideToAnsiPath(folder)) ||
         ::access(RenderFs::WideToAnsiPath(folder).c_str(), X_OK) != 0;
}

// Regular files only: a FIFO swapped in after the check must not block.
std::optional<std::string> ReadWholeFile(const std::string& native) {
  // O_NONBLOCK keeps open from waiting on a FIFO, and fstat on the open descriptor judges the very
  // file that is then read.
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
    // got ends at 0 only at end of file; a read error leaves it negative and the result empty, so
    // a partly read file is never returned.
    if (got == 0) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
}

// Each page upright as its own tag says, then turned, its tag cleared.
FreeImageBitmap TurnedPage(FIBITMAP* page, int quarterTurns) {
  // The page's own tag and the turn combine into one set of steps: a page tagged 6 (one clockwise
  // turn) turned once more gets the steps of tag 3, a half turn.
  const int orientation = OrientationAfterTurn(BitmapOrientation(page), quarterTurns);
  FreeImageBitmap turned(TurnedCopy(page, StepsOfOrientation(orientation)));
  if (turned) ClearBitmapOrientation(turned.get());
  return turned;
}

// FreeImage writes a multi-page file through a spool file beside the name it
// is given, which the unnamed file being replaced does not have: the pages
// are written in a private temporary folder and copied into `temp`.
bool SaveMultiPage(FREE_IMAGE_FORMAT format, const std::vector<FreeImageBitmap>& pages, int flags,
                   const std::string& temp) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "lumo-pages-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder; any failure returns false before
  // FreeImage is called.
  if (error || !::mkdtemp(pattern.data())) return false;
  const std::filesystem::path folder(pattern);
  const std::filesystem::path spooled = folder / "pages";
  bool written = false;
  if (FIMULTIBITMAP* out =
          FreeImage_OpenMultiBitmap(format, spooled.c_str(), TRUE, FALSE, FALSE, 0)) {
    for (const FreeImageBitmap& page : pages) FreeImage_AppendPage(out, page.get());
    // A failed append shows only as a short page count, so the count is checked against the pages
    // given.
    const bool complete = FreeImage_GetPageCount(out) == static_cast<int>(pages.size());
    written = FreeImage_CloseMultiBitmap(out, flags) != FALSE && complete;
  }
  if (written) {
    std::ifstream in(spooled, std::ios::binary);
    std::ofstream copy(temp, std::ios::binary | std::ios::trunc);
    copy << in.rdbuf();
    copy.flush();
    // The copy counts only when both streams stayed good; the private folder is removed either
    // way.
    written = in.good() && copy.good();
  }
  std::filesystem::remove_all(folder, error);
  return written;
}

// Every page is read and turned in memory before the file is replaced, and the source is closed by
// then.
ImageFailure WritePages(const std::string& native, const RotationTarget& target, int quarterTurns) {
  const LosslessWriter* writer = LosslessWriterFor(target.format);
  if (!writer) return ImageFailure::kCannotWriteFormat;
  std::vector<FreeImageBitmap> pages;
  if (IsMultiPageFormat(target.format)) {
    FIMULTIBITMAP* multi =
        FreeImage_OpenMultiBitmap(target.format, native.c_str(), FALSE, TRUE, FALSE, 0);
    if (!multi) return ImageFailure::kUnreadable;
    const int count = FreeImage_GetPageCount(multi);
    for (int i = 0; i < count; ++i) {
      FIBITMAP* page = FreeImage_LockPage(multi, i);
      if (!page) break;
      pages.push_back(TurnedPage(page, quarterTurns));
      // Unlocked unchanged (FALSE), since the turned copy is a separate picture; a page that fails
      // to lock or turn stops the loop.
      FreeImage_UnlockPage(multi, page, FALSE);
      if (!pages.back()) break;
    }
    FreeImage_CloseMultiBitmap(multi, 0);
    // Every page or none: a missing page would be lost for good.
    if (count < 1 || static_cast<int>(pages.size()) != count || !pages.back()) {
      return ImageFailure::kWriteFailed;
    }
  } else {
    FreeImageBitmap original(FreeImage_Load(target.format, native.c_str(), 0));
    if (!original) return ImageFailure::kUnreadable;
    pages.push_back(TurnedPage(original.get(), quarterTurns));
    if (!pages.back()) return ImageFailure::kWriteFailed;
  }

  const bool written = ReplaceFileWith(native, [&](const std::string& temp) {
    // One page, even of a multi-page format, is saved straight into the temporary file with no
    // spool folder.
    if (pages.size() == 1) {
      return FreeImage_Save(target.format, pages.front().get(), temp.c_str(), writer->saveFlags) !=
             FALSE;
    }
    return SaveMultiPage(target.format, pages, writer->saveFlags, temp);
  });
  return written ? ImageFailure::kNone : ImageFailure::kWriteFailed;
}

}  // namespace

// The checks run in order and the first failure stands; the read-only tests run only when nothing
// else failed.
RotationTarget CheckRotationTarget(const std::wstring& path) {
  RotationTarget target;
  const std::string native = RenderFs::WideToAnsiPath(path);
  if (path.empty() || !RenderFs::IsFile(path)) {
    target.failure = ImageFailure::kNotRegularFile;
    return target;
  }
  target.format = FreeImage_GetFileType(native.c_str(), 0);
  if (target.format == FIF_JPEG) {
    target.writer = RotationWriter::kJpegBlocks;
  } else if (target.format == FIF_UNKNOWN) {
    // An unknown format gets no failure here; WriteRotation answers it with kCannotWriteFormat.
    target.writer = RotationWriter::kOtherDecoder;
  } else if (target.format == FIF_GIF || !LosslessWriterFor(target.format) ||
             (target.format == FIF_PNG && IsAnimatedPng(native)) ||
             (target.format == FIF_WEBP && IsAnimatedWebP(native))) {
    // Animated PNG and WebP are refused because the single-picture path of WritePages saves one
    // frame.
    target.failure = ImageFailure::kCannotWriteFormat;
  } else {
    target.writer = RotationWriter::kFreeImagePages;
    if (IsMultiPageFormat(target.format)) {
      // Counted from the file, whatever cap the display put on its frames.
      const auto extent = ReadDeclaredExtent(target.format, PictureSource::File(native), true);
      // Pages are counted from the file's declared extent and refused as damaged below one or over
      // the pixel budget, before any page is decoded.
      if (!extent || extent->frames < 1) {
        target.failure = ImageFailure::kDamaged;
      } else if (!FitsPixelBudget(*extent)) {
        target.failure = ImageFailure::kOverPixelBudget;
      } else {
        target.pages = static_cast<int>(extent->frames);
      }
    }
  }
  if (target.failure == ImageFailure::kNone &&
      (IsReadOnly(path, native) || FolderIsReadOnly(path))) {
    target.failure = ImageFailure::kReadOnly;
  }
  // A refused target never keeps a writer, so WriteRotation cannot dispatch one.
  if (target.failure != ImageFailure::kNone) target.writer = RotationWriter::kNone;
  return target;
}

ImageFailure WriteJpegRotation(const std::wstring& path, int quarterTurns) {
  const std::string native = RenderFs::WideToAnsiPath(path);
  // The whole file is read first: the lossless turn works on bytes in memory, and its output is
  // compared with them.
  const auto original = ReadWholeFile(native);
  if (!original) return ImageFailure::kUnreadable;
  const auto turned = TurnJpegLossless(*original, quarterTurns);
  if (!turned) return ImageFailure::kDamaged;
  // Unchanged bytes mean there is nothing to write, and the call succeeds.
  if (turned->bytes == *original) return ImageFailure::kNone;
  const bool written = ReplaceFileWith(native, [&](const std::string& temp) {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(turned->bytes.data(), static_cast<std::streamsize>(turned->bytes.size()));
    out.close();
    // The stream state after close reports write and close errors alike.
    return static_cast<bool>(out);
  });
  if (!written) return ImageFailure::kWriteFailed;
  LOG(INFO) << "Turned " << path << " without loss"
            << (turned->pixelsMoved ? ""
                                    : " (orientation tag only: its size cuts through a block)");
  return ImageFailure::kNone;
}

ImageFailure WriteRotation(const std::wstring& path, const RotationTarget& target,
                           int quarterTurns) {
  // The zero test normalises first: -4, 0 and 8 write nothing and succeed, while -1 gives ((-1 %
  // 4) + 4) % 4 = 3 and passes on unchanged.
  if (((quarterTurns % 4) + 4) % 4 == 0) return ImageFailure::kNone;
  if (target.failure != ImageFailure::kNone) return target.failure;
  switch (target.writer) {
    case RotationWriter::kJpegBlocks:
      return WriteJpegRotation(path, quarterTurns);
    case RotationWriter::kFreeImagePages:
      return WritePages(RenderFs::WideToAnsiPath(path), target, quarterTurns);
    // An unknown format and a refused target both end as kCannotWriteFormat.
    case RotationWriter::kOtherDecoder:
    case RotationWriter::kNone:
      break;
  }
  return ImageFailure::kCannotWriteFormat;
}

// Only logs; the failure's words come from ImageFailureLogText.
void LogRotationNotWritten(const std::wstring& path, ImageFailure failure) {
  LOG(WARNING) << "The turn of " << path
               << " is not written to the file: " << ImageFailureLogText(failure);
}

}  // namespace LM
