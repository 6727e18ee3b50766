#include "common/encoded_picture_write.h"

#include <string_view>

#include "common/free_image_handles.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {

FREE_IMAGE_FORMAT WritableFormatOfName(const std::string& name) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(name.c_str());
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(format)) return FIF_UNKNOWN;
  return format;
}

EncodedPictureWrite WriteEncodedPicture(FIBITMAP* picture, FREE_IMAGE_FORMAT format,
                                        const std::string& target) {
  if (!picture) return EncodedPictureWrite::kEncodeFailed;
  const FreeImageMemory memory(FreeImage_OpenMemory(nullptr, 0));
  if (!memory) return EncodedPictureWrite::kEncodeFailed;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  const bool encoded = FreeImage_SaveToMemory(format, picture, memory.get(), 0) != FALSE &&
                       FreeImage_AcquireMemory(memory.get(), &bytes, &size) != FALSE && size > 0;
  if (!encoded) return EncodedPictureWrite::kEncodeFailed;
  const DWORD error = win::ReplaceFileContents(
      target, std::string_view(reinterpret_cast<const char*>(bytes), size),
      win::kNewFileModeFromUmask);
  return error == win::ERROR_SUCCESS ? EncodedPictureWrite::kWritten
                                     : EncodedPictureWrite::kWriteFailed;
}

FIBITMAP* TrueColourOrPaletteCopy(FIBITMAP* picture, FREE_IMAGE_FORMAT format) {
  FreeImageBitmap rgb(FreeImage_ConvertTo24Bits(picture));
  if (!rgb) return nullptr;
  if (FreeImage_FIFSupportsExportBPP(format, 24)) return rgb.release();
  if (FreeImage_FIFSupportsExportBPP(format, 8)) {
    return FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT);
  }
  return nullptr;
}

}  // namespace LM
