/*
 * Maps base file-open errors to ImageFailure values and adapts a std::FILE* to FreeImage's
 * callback I/O. StreamIO returns one static FreeImageIO whose read, seek and tell go to the stream
 * and whose write does nothing.
 */
#include "render/decode/picture_file.h"

#include <cstdio>

namespace LM {
namespace {

unsigned DLL_CALLCONV ReadStream(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}

// Reports zero items written, so any write through this I/O fails.
unsigned DLL_CALLCONV WriteNowhere(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV SeekStream(fi_handle handle, long offset, int origin) {
  // fseeko and ftello are used so that positions are carried as off_t.
  return ::fseeko(static_cast<std::FILE*>(handle), static_cast<off_t>(offset), origin);
}

long DLL_CALLCONV TellStream(fi_handle handle) {
  return static_cast<long>(::ftello(static_cast<std::FILE*>(handle)));
}

}  // namespace

ImageFailure FileOpenFailure(base::FileOpenError error) {
  switch (error) {
    case base::FileOpenError::kNone: return ImageFailure::kNone;
    case base::FileOpenError::kNotRegular: return ImageFailure::kNotRegularFile;
    // Breaks to the shared return below, which also covers any value outside the listed cases.
    case base::FileOpenError::kUnreadable: break;
  }
  return ImageFailure::kUnreadable;
}

FreeImageIO* StreamIO() {
  static FreeImageIO io{&ReadStream, &WriteNowhere, &SeekStream, &TellStream};
  return &io;
}

}  // namespace LM
