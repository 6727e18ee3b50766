/*
 * Turns a shown picture into one the target file type can store and writes it to disk.
 * PrepareForFormat narrows wide types to standard bitmaps, keeps or flattens alpha, and reduces
 * the bit depth until the format's export depths accept it. SavePictureFile runs that on a copy,
 * clears its orientation, and encodes the whole file in memory before writing any bytes, either
 * creating the file or replacing one. Each outcome maps to a PictureSaveResult, which keeps
 * encoding failures apart from disk failures.
 */
#include "render/picture_save.h"

#include <FreeImagePlus.h>

#include <string_view>

#include "common/encoded_picture_write.h"
#include "common/free_image_handles.h"
#include "common/native_path.h"
#include "common/replace_file.h"
#include "platform/win/os/file_replace.h"
#include "render/bitmap_turn.h"
#include "render/convert_steps.h"
#include "render/file_path_utils.h"
#include "render/float_picture.h"

namespace LM {

namespace {

bool Supports(FREE_IMAGE_FORMAT format, unsigned bpp) {
  return FreeImage_FIFSupportsExportBPP(format, static_cast<int>(bpp)) != FALSE;
}

// A JPEG's 32 bits are CMYK and its 8 bits grey, never colour with alpha or
// a palette.
bool StoresAsItIs(FIBITMAP* dib, FREE_IMAGE_FORMAT format) {
  const unsigned bpp = FreeImage_GetBPP(dib);
  if (!Supports(format, bpp)) return false;
  // For JPEG only 24-bit colour and 8-bit grey pass, so an 8-bit palette picture is converted to
  // 24 bits below.
  if (format == FIF_JPEG) return bpp == 24 || (bpp == 8 && FreeImage_GetColorType(dib) == FIC_MINISBLACK);
  return true;
}

// Any wider type reduced to a standard bitmap as the screen shows it.
FIBITMAP* StandardBitmap(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return FloatPictureTo32Bits(dib, false);
    case FIT_RGB16:
      return FreeImage_ConvertTo24Bits(dib);
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(dib);
    default:
      // TRUE asks FreeImage to scale the values linearly into the standard range.
      return FreeImage_ConvertToStandardType(dib, TRUE);
  }
}

// A null replacement leaves the picture as it was and reports failure.
bool Replace(fipImage& picture, FIBITMAP* replacement) {
  if (!replacement) return false;
  picture = replacement;
  return true;
}

}  // namespace

bool PrepareForFormat(fipImage& picture, FREE_IMAGE_FORMAT format) {
  if (!picture.isValid()) return false;
  const FREE_IMAGE_TYPE type = picture.getImageType();
  // A wide type is reduced only when the format cannot export it; otherwise it is kept, and the
  // next check returns early.
  if (type != FIT_BITMAP && !FreeImage_FIFSupportsExportType(format, type) &&
      !Replace(picture, StandardBitmap(picture))) {
    return false;
  }
  if (picture.getImageType() != FIT_BITMAP) return true;  // a wide type the format stores

  // Only a format with 32-bit export keeps alpha, and JPEG is excluded because its 32 bits are
  // CMYK.
  const bool keepsAlpha = format != FIF_JPEG && Supports(format, 32);
  if (picture.isTransparent()) {
    if (keepsAlpha) return picture.getBitsPerPixel() == 32 || picture.convertTo32Bits();
    // Composed on white, as a page or a document would show it, rather than
    // leaving whatever colour the transparent pixels hide.
    if (picture.getBitsPerPixel() != 32 && !picture.convertTo32Bits()) return false;
    RGBQUAD white{255, 255, 255, 0};
    // FreeImage_Composite returns a 24-bit picture, so the steps below treat the result as opaque.
    if (!Replace(picture, FreeImage_Composite(picture, FALSE, &white, nullptr))) return false;
  }
  if (StoresAsItIs(picture, format)) return true;
  // CMYK that the format cannot store as it is gets refused rather than converted.
  if (FreeImage_GetColorType(picture) == FIC_CMYK) return false;
  if (Supports(format, 24)) return picture.convertTo24Bits() != FALSE;
  if (Supports(format, 8)) {
    // A format limited to 8 bits gets a palette from NeuQuant, which works on 24-bit input.
    return picture.convertTo24Bits() != FALSE && picture.colorQuantize(FIQ_NNQUANT) != FALSE;
  }
  if (Supports(format, 32)) return picture.convertTo32Bits() != FALSE;
  return false;
}

PictureSaveResult SavePictureFile(const fipImage& picture, const std::wstring& target,
                                  bool mayReplace, std::wstring* savedAs,
                                  std::vector<std::wstring>* broughtBack) {
  if (savedAs) savedAs->clear();
  if (broughtBack) broughtBack->clear();
  if (!picture.isValid()) return PictureSaveResult::kNoPicture;
  const FREE_IMAGE_FORMAT format = WritableFormatOfName(RenderFs::WideToAnsiPath(target));
  if (format == FIF_UNKNOWN) return PictureSaveResult::kUnknownType;
  // PrepareForFormat and the orientation reset act only on copy, never on the const picture the
  // caller passed.
  fipImage copy(picture);
  if (!copy.isValid()) return PictureSaveResult::kEncodeFailed;
  if (!PrepareForFormat(copy, format)) return PictureSaveResult::kEncodeFailed;
  ClearBitmapOrientation(copy);

  // Encoded first, so a type that refuses the picture leaves nothing behind
  // and a failed write is told apart from a failed encoding.
  FreeImageMemory memory(FreeImage_OpenMemory(nullptr, 0));
  if (!memory) return PictureSaveResult::kEncodeFailed;
  bool encoded = FreeImage_SaveToMemory(format, copy, memory.get(), SaveFlagsFor(format, 0)) != FALSE;
  if (!encoded && format == FIF_TIFF) {
    // JPEG compression takes no alpha or palette: the default compression does.
    memory.reset(FreeImage_OpenMemory(nullptr, 0));
    encoded = memory && FreeImage_SaveToMemory(format, copy, memory.get(), TIFF_DEFAULT) != FALSE;
  }
  BYTE* bytes = nullptr;
  DWORD size = 0;
  // An encoding of zero bytes counts as a failed encoding, so no empty file is written.
  if (!encoded || !FreeImage_AcquireMemory(memory.get(), &bytes, &size) || size == 0) {
    return PictureSaveResult::kEncodeFailed;
  }
  const std::string native = RenderFs::WideToAnsiPath(target);
  const auto write = [&](int fd) {
    return win::WriteAllToFile(fd, std::string_view(reinterpret_cast<const char*>(bytes), size));
  };
  ReplaceOutcome outcome;
  // mayReplace allows an existing file to be replaced; without it, the file must be new.
  const ReplaceFailure written = mayReplace ? ReplaceUserFile(native, write, {}, &outcome)
                                            : CreateUserFile(native, write, &outcome);
  // The moved-back paths are reported whatever the outcome, converted from native form.
  if (broughtBack) {
    for (const std::string& moved : outcome.broughtBack) broughtBack->push_back(FromNativePath(moved));
  }
  switch (written) {
    case ReplaceFailure::kNone:
      if (savedAs) *savedAs = FromNativePath(outcome.writtenTo);
      return PictureSaveResult::kSaved;
    case ReplaceFailure::kDiskFull: return PictureSaveResult::kDiskFull;
    case ReplaceFailure::kAccessDenied: return PictureSaveResult::kFolderReadOnly;
    case ReplaceFailure::kFolderMissing: return PictureSaveResult::kFolderMissing;
    case ReplaceFailure::kIsFolder: return PictureSaveResult::kIsFolder;
    case ReplaceFailure::kNameTooLong: return PictureSaveResult::kNameTooLong;
    // A target that changed during a create-only save means the name was taken; a replacing save
    // falls through to a write failure.
    case ReplaceFailure::kTargetChanged:
      if (!mayReplace) return PictureSaveResult::kNameTaken;
      break;
    default: break;
  }
  return PictureSaveResult::kWriteFailed;
}

}  // namespace LM
