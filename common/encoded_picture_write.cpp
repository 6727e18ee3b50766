/*
 * Encodes FreeImage bitmaps and writes them to descriptors or user files. Single and multi-page
 * saves go through CheckedPictureSink, which FreeImage drives through the read, write, seek and
 * tell callbacks of a FreeImageIO table. The sink gathers small writes into 1 MiB blocks and
 * records the first failed write, so the save reports failure. WriteEncodedPicture instead encodes
 * into a memory stream, or uses the module's icon encoder for sizes FreeImage cannot write, then
 * hands the bytes to the replace or create helpers and maps their failure to an outcome. The
 * remaining helpers pick a writable format from a file name and convert a picture to a depth the
 * format can export.
 */
#include "common/encoded_picture_write.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/free_image_handles.h"
#include "common/icon_encode.h"
#include "common/replace_file.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {

namespace {

// FreeImage's file handle for SavePictureToFile: writes gathered into large
// blocks (some encoders write a row at a time), each block written whole or
// the save failed.
class CheckedPictureSink {
 public:
  explicit CheckedPictureSink(int fd) : fd_(fd) { pending_.reserve(kBlock); }

  // Read, Write, Seek and Tell follow FreeImageIO's field order; the handle is the sink itself, so
  // the sink must outlive the save.
  static FreeImageIO Io() { return FreeImageIO{&Read, &Write, &Seek, &Tell}; }
  fi_handle Handle() { return this; }
  // Every byte handed over is in the file.
  bool Finish() { return Flush(); }

 private:
  static constexpr size_t kBlock = 1 << 20;

  static CheckedPictureSink* Of(fi_handle handle) { return static_cast<CheckedPictureSink*>(handle); }

  // After one failed write every flush and callback fails, so a single lost block fails the whole
  // save.
  bool Flush() {
    if (failed_) return false;
    if (pending_.empty()) return true;
    failed_ = !win::WriteAllToFile(fd_, pending_);
    pending_.clear();
    return !failed_;
  }

  static unsigned Write(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    CheckedPictureSink* sink = Of(handle);
    const size_t bytes = static_cast<size_t>(size) * count;
    if (sink->failed_) return 0;
    // Pending bytes go out first to keep the file order: 900 KiB pending plus a 200 KiB row
    // flushes the 900 KiB and buffers the row.
    if (sink->pending_.size() + bytes > kBlock && !sink->Flush()) return 0;
    // A block or more is written directly rather than copied.
    if (bytes >= kBlock) {
      sink->failed_ = !win::WriteAllToFile(sink->fd_, {static_cast<const char*>(buffer), bytes});
      if (sink->failed_) return 0;
    } else {
      sink->pending_.append(static_cast<const char*>(buffer), bytes);
    }
    // count mirrors fwrite; 0 tells the encoder the write failed.
    return count;
  }

  // Encoders that patch a header or read back what they wrote seek first.
  static unsigned Read(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    CheckedPictureSink* sink = Of(handle);
    if (size == 0 || !sink->Flush()) return 0;
    const size_t wanted = static_cast<size_t>(size) * count;
    size_t got = 0;
    while (got < wanted) {
      const ssize_t n = ::read(sink->fd_, static_cast<char*>(buffer) + got, wanted - got);
      // EINTR retries; end of file or an error stops the loop, and only whole items count: 10
      // bytes at size 4 give 2.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return static_cast<unsigned>(got / size);
  }

  static int Seek(fi_handle handle, long offset, int origin) {
    CheckedPictureSink* sink = Of(handle);
    // Flushing first writes the buffered bytes at the offset they belong to.
    if (!sink->Flush()) return -1;
    return ::lseek(sink->fd_, offset, origin) < 0 ? -1 : 0;
  }

  static long Tell(fi_handle handle) {
    CheckedPictureSink* sink = Of(handle);
    const off_t at = ::lseek(sink->fd_, 0, SEEK_CUR);
    // Buffered bytes lie past the descriptor's position: at 4096 with 100 bytes pending, Tell
    // gives 4196.
    return at < 0 ? -1 : static_cast<long>(at + static_cast<off_t>(sink->pending_.size()));
  }

  int fd_;
  bool failed_ = false;
  std::string pending_;
};

}  // namespace

bool SavePictureToFile(FREE_IMAGE_FORMAT format, FIBITMAP* picture, int fd, int flags) {
  if (!picture || fd < 0) return false;
  CheckedPictureSink sink(fd);
  FreeImageIO io = CheckedPictureSink::Io();
  const bool encoded = FreeImage_SaveToHandle(format, picture, &io, sink.Handle(), flags) != FALSE;
  // Finish runs even when encoding failed, and a save that lost its last block still fails.
  return sink.Finish() && encoded;
}

bool SavePagesToFile(FREE_IMAGE_FORMAT format, const std::vector<FIBITMAP*>& pages, int fd,
                     int flags) {
  if (pages.empty() || fd < 0) return false;
  for (FIBITMAP* page : pages) {
    if (!page) return false;
  }
  // A multi-page bitmap made by name spools beside that name when closed;
  // one read from memory keeps its changes in memory and writes only where
  // it is saved to.
  const FreeImageMemory first(FreeImage_OpenMemory(nullptr, 0));
  if (!first || !FreeImage_SaveToMemory(format, pages.front(), first.get(), flags)) return false;
  FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(format, first.get(), 0);
  if (!multi) return false;
  for (size_t i = 1; i < pages.size(); ++i) FreeImage_AppendPage(multi, pages[i]);
  // Instead of each AppendPage result, the final page count is compared, so nothing reaches fd
  // when a page is missing.
  bool written = FreeImage_GetPageCount(multi) == static_cast<int>(pages.size());
  if (written) {
    CheckedPictureSink sink(fd);
    FreeImageIO io = CheckedPictureSink::Io();
    written = FreeImage_SaveMultiBitmapToHandle(format, multi, &io, sink.Handle(), flags) != FALSE;
    written = sink.Finish() && written;
  }
  // first is declared earlier, so its stream outlives this close.
  FreeImage_CloseMultiBitmap(multi, 0);
  return written;
}

FREE_IMAGE_FORMAT WritableFormatOfName(const std::string& name) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(name.c_str());
  // The format comes from the name's extension; a format FreeImage only reads gives FIF_UNKNOWN.
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(format)) return FIF_UNKNOWN;
  return format;
}

EncodedPictureWrite WriteEncodedPicture(FIBITMAP* picture, FREE_IMAGE_FORMAT format,
                                        const std::string& target, bool mayReplace,
                                        std::string* writtenTo,
                                        std::vector<std::string>* broughtBack,
                                        ReplaceFailure* why) {
  if (writtenTo) writtenTo->clear();
  if (why) *why = ReplaceFailure::kNone;
  if (broughtBack) broughtBack->clear();
  if (!picture) return EncodedPictureWrite::kEncodeFailed;
  // FreeImage's icon writer takes square sides of 16 to 256 alone.
  const bool ownIcon = format == FIF_ICO && !LibraryWritesIconSides(FreeImage_GetWidth(picture),
                                                                    FreeImage_GetHeight(picture));
  const FreeImageMemory memory(ownIcon ? EncodeIconFile(picture).release() : FreeImage_OpenMemory(nullptr, 0));
  if (!memory) return EncodedPictureWrite::kEncodeFailed;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  const bool encoded = (ownIcon || FreeImage_SaveToMemory(format, picture, memory.get(), 0) != FALSE) &&
                       FreeImage_AcquireMemory(memory.get(), &bytes, &size) != FALSE && size > 0;
  if (!encoded) return EncodedPictureWrite::kEncodeFailed;
  const std::string_view content(reinterpret_cast<const char*>(bytes), size);
  const auto write = [content](int fd) { return win::WriteAllToFile(fd, content); };
  ReplaceOutcome outcome;
  const ReplaceFailure failure = mayReplace ? ReplaceUserFile(target, write, {}, &outcome)
                                            : CreateUserFile(target, write, &outcome);
  // broughtBack and why are set on every outcome, writtenTo only on success.
  if (broughtBack) *broughtBack = outcome.broughtBack;
  if (why) *why = failure;
  switch (failure) {
    case ReplaceFailure::kNone:
      if (writtenTo) *writtenTo = outcome.writtenTo;
      return EncodedPictureWrite::kWritten;
    case ReplaceFailure::kDiskFull: return EncodedPictureWrite::kDiskFull;
    // A changed target means the name was taken when creating; when replacing, it counts as a
    // write failure.
    case ReplaceFailure::kTargetChanged:
      if (!mayReplace) return EncodedPictureWrite::kNameTaken;
      break;
    default: break;
  }
  return EncodedPictureWrite::kWriteFailed;
}

FIBITMAP* TrueColourOrPaletteCopy(FIBITMAP* picture, FREE_IMAGE_FORMAT format) {
  // The 24-bit copy is returned when the format exports 24 bits. Otherwise an 8-bit format gets a
  // Wu-quantised copy, and rgb is freed by its holder. Any other format gives null.
  FreeImageBitmap rgb(FreeImage_ConvertTo24Bits(picture));
  if (!rgb) return nullptr;
  if (FreeImage_FIFSupportsExportBPP(format, 24)) return rgb.release();
  if (FreeImage_FIFSupportsExportBPP(format, 8)) {
    return FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT);
  }
  return nullptr;
}

}  // namespace LM
