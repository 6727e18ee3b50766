#include "render/output/picture_save.h"

#include <FreeImagePlus.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/encoded_picture_write.h"
#include "common/icon_encode.h"
#include "common/free_image_handles.h"
#include "common/native_path.h"
#include "render/shared/picture_for_format.h"
#include "common/replace_file.h"
#include "platform/win/os/file_replace.h"
#include "render/shared/bitmap_turn.h"
#include "render/output/convert_steps.h"
#include "render/output/jxr_picture.h"
#include "render/output/png_grey_alpha.h"
#include "render/files/file_path_utils.h"
#include "render/shared/float_picture.h"
#include "render/output/tiff_writer_tags.h"

namespace LM {
namespace {

// What ClearBitmapOrientation would change: a written file must not turn
// the picture again when it is opened.
bool HoldsOrientationToClear(FIBITMAP* dib) {
  FITAG* tag = nullptr;
  if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", &tag) && tag) return true;
  tag = nullptr;
  return FreeImage_GetMetadata(FIMD_EXIF_RAW, dib, "ExifRaw", &tag) && tag;
}

// The picture over its own pixels, under a header of its own that carries
// everything an encoder reads besides them (palette, resolution, colour
// profile, transparency, background, thumbnail and every tag): its
// orientation tag can be cleared for the write while the shown picture,
// which other threads may be reading, keeps it, and a 48 MP photograph is
// not held a second time while it is written.
FreeImageBitmap SamePixelsOwnTags(FIBITMAP* dib) {
  FreeImageBitmap view(FreeImage_ConvertFromRawBitsEx(
      FALSE, FreeImage_GetBits(dib), FreeImage_GetImageType(dib), static_cast<int>(FreeImage_GetWidth(dib)),
      static_cast<int>(FreeImage_GetHeight(dib)), static_cast<int>(FreeImage_GetPitch(dib)),
      FreeImage_GetBPP(dib), FreeImage_GetRedMask(dib), FreeImage_GetGreenMask(dib),
      FreeImage_GetBlueMask(dib), FALSE));
  if (!view) return {};
  FIBITMAP* header = view.get();
  const unsigned colours = FreeImage_GetColorsUsed(dib);
  if (colours > 0 && FreeImage_GetPalette(dib) && FreeImage_GetPalette(header)) {
    if (FreeImage_GetColorsUsed(header) != colours) return {};
    std::memcpy(FreeImage_GetPalette(header), FreeImage_GetPalette(dib), colours * sizeof(RGBQUAD));
  }
  FreeImage_SetDotsPerMeterX(header, FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(header, FreeImage_GetDotsPerMeterY(dib));
  FreeImage_SetTransparencyTable(header, FreeImage_GetTransparencyTable(dib),
                                 static_cast<int>(FreeImage_GetTransparencyCount(dib)));
  // A 32-bit picture's transparency is its alpha; a palette's is a flag
  // that may be off while its table stays.
  if (FreeImage_GetBPP(dib) == 8) FreeImage_SetTransparent(header, FreeImage_IsTransparent(dib));
  RGBQUAD background{};
  if (FreeImage_HasBackgroundColor(dib) && FreeImage_GetBackgroundColor(dib, &background)) {
    FreeImage_SetBackgroundColor(header, &background);
  }
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(dib);
  if (profile && profile->data && profile->size > 0 &&
      !FreeImage_CreateICCProfile(header, profile->data, profile->size)) {
    return {};
  }
  if (profile) FreeImage_GetICCProfile(header)->flags = profile->flags;
  if (FIBITMAP* thumbnail = FreeImage_GetThumbnail(dib); thumbnail && !FreeImage_SetThumbnail(header, thumbnail))
    return {};
  if (!FreeImage_CloneMetadata(header, dib)) return {};
  return view;
}

}  // namespace

PictureSaveResult SavePictureFile(const fipImage& picture, const std::wstring& target,
                                  bool mayReplace, std::wstring* savedAs,
                                  std::vector<std::wstring>* broughtBack) {
  if (savedAs) savedAs->clear();
  if (broughtBack) broughtBack->clear();
  if (!picture.isValid()) return PictureSaveResult::kNoPicture;
  const FREE_IMAGE_FORMAT format = WritableFormatOfName(RenderFs::WideToAnsiPath(target));
  if (format == FIF_UNKNOWN) return PictureSaveResult::kUnknownType;
  const unsigned width = picture.getWidth(), height = picture.getHeight();
  if (format == FIF_ICO && !IconHoldsSides(width, height)) return PictureSaveResult::kIconTooLarge;
  // fipImage offers no const access to its bitmap; it is only read here. A
  // picture the type stores as it is is encoded from itself, not a copy (a
  // 48 MP picture would be held twice while it is written); one whose
  // orientation tag must go is encoded from a header of its own over the
  // same pixels.
  FIBITMAP* shown = const_cast<fipImage&>(picture);
  FormatPicture shaped = PictureForFormatOrItself(shown, format);
  if (shaped && shaped.borrowed() && HoldsOrientationToClear(shown)) {
    shaped = FormatPicture(shown, SamePixelsOwnTags(shown));
    if (shaped.borrowed()) return PictureSaveResult::kEncodeFailed;
  }
  if (!shaped) return PictureSaveResult::kEncodeFailed;
  // Tags FreeImage's TIFF writer would fault on are left out of the file
  // (see tiff_writer_tags.h), the shown picture keeping them.
  const std::vector<std::string> lacking =
      format == FIF_TIFF ? TiffTagsLibtiffLacks(shaped.get()) : std::vector<std::string>{};
  if (!lacking.empty() && shaped.borrowed()) {
    shaped = FormatPicture(shown, SamePixelsOwnTags(shown));
    if (shaped.borrowed()) return PictureSaveResult::kEncodeFailed;
  }
  for (const std::string& key : lacking) FreeImage_SetMetadata(FIMD_EXIF_MAIN, shaped.get(), key.c_str(), nullptr);
  if (!shaped.borrowed()) ClearBitmapOrientation(shaped.get());
  FIBITMAP* const toEncode = shaped.get();

  // Encoded first, so a type that refuses the picture leaves nothing behind
  // and a failed write is told apart from a failed encoding.
  FreeImageMemory memory;
  bool encoded = false;
  if (format == FIF_ICO && !LibraryWritesIconSides(width, height)) {
    memory = EncodeIconFile(toEncode);
    encoded = memory != nullptr;
  } else if (format == FIF_JXR) {
    memory = EncodeJxrPicture(toEncode);
    encoded = memory != nullptr;
  } else {
    memory.reset(FreeImage_OpenMemory(nullptr, 0));
    if (!memory) return PictureSaveResult::kEncodeFailed;
    encoded = FreeImage_SaveToMemory(format, toEncode, memory.get(), SaveFlagsFor(format, 0)) != FALSE;
  }
  if (!encoded && format == FIF_TIFF) {
    // JPEG compression takes no alpha or palette: the default compression does.
    memory.reset(FreeImage_OpenMemory(nullptr, 0));
    encoded = memory && FreeImage_SaveToMemory(format, toEncode, memory.get(), TIFF_DEFAULT) != FALSE;
  }
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!encoded || !FreeImage_AcquireMemory(memory.get(), &bytes, &size) || size == 0) {
    return PictureSaveResult::kEncodeFailed;
  }
  // A grey picture with alpha stays so in PNG, which FreeImage writes as
  // colour with alpha.
  std::vector<std::uint8_t> greyAlpha;
  if (format == FIF_PNG && IsGreyWithAlpha(toEncode)) {
    greyAlpha = RewrittenAsGreyAlpha(bytes, size, toEncode);
    if (!greyAlpha.empty()) {
      bytes = greyAlpha.data();
      size = static_cast<DWORD>(greyAlpha.size());
    }
  }
  const std::string native = RenderFs::WideToAnsiPath(target);
  const auto write = [&](int fd) {
    return win::WriteAllToFile(fd, std::string_view(reinterpret_cast<const char*>(bytes), size));
  };
  ReplaceOutcome outcome;
  const ReplaceFailure written = mayReplace ? ReplaceUserFile(native, write, {}, &outcome)
                                            : CreateUserFile(native, write, &outcome);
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
    case ReplaceFailure::kTargetChanged:
      if (!mayReplace) return PictureSaveResult::kNameTaken;
      break;
    default: break;
  }
  return PictureSaveResult::kWriteFailed;
}

}  // namespace LM
