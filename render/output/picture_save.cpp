#include "render/output/picture_save.h"

#include <FreeImagePlus.h>

#include <string_view>

#include "common/encoded_picture_write.h"
#include "common/free_image_handles.h"
#include "common/native_path.h"
#include "render/shared/picture_for_format.h"
#include "common/replace_file.h"
#include "platform/win/os/file_replace.h"
#include "render/turns/bitmap_turn.h"
#include "render/output/convert_steps.h"
#include "render/file_path_utils.h"
#include "render/shared/float_picture.h"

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

}  // namespace

PictureSaveResult SavePictureFile(const fipImage& picture, const std::wstring& target,
                                  bool mayReplace, std::wstring* savedAs,
                                  std::vector<std::wstring>* broughtBack) {
  if (savedAs) savedAs->clear();
  if (broughtBack) broughtBack->clear();
  if (!picture.isValid()) return PictureSaveResult::kNoPicture;
  const FREE_IMAGE_FORMAT format = WritableFormatOfName(RenderFs::WideToAnsiPath(target));
  if (format == FIF_UNKNOWN) return PictureSaveResult::kUnknownType;
  // fipImage offers no const access to its bitmap; it is only read here. A
  // picture the type stores as it is is encoded from itself, not a copy (a
  // 48 MP picture would be held twice while it is written), unless an
  // orientation tag must go from it first.
  FIBITMAP* shown = const_cast<fipImage&>(picture);
  FormatPicture shaped = PictureForFormatOrItself(shown, format);
  if (shaped && shaped.borrowed() && HoldsOrientationToClear(shown)) {
    shaped = FormatPicture(shown, FreeImageBitmap(FreeImage_Clone(shown)));
    if (shaped.borrowed()) return PictureSaveResult::kEncodeFailed;
  }
  if (!shaped) return PictureSaveResult::kEncodeFailed;
  if (!shaped.borrowed()) ClearBitmapOrientation(shaped.get());
  FIBITMAP* const toEncode = shaped.get();

  // Encoded first, so a type that refuses the picture leaves nothing behind
  // and a failed write is told apart from a failed encoding.
  FreeImageMemory memory(FreeImage_OpenMemory(nullptr, 0));
  if (!memory) return PictureSaveResult::kEncodeFailed;
  bool encoded = FreeImage_SaveToMemory(format, toEncode, memory.get(), SaveFlagsFor(format, 0)) != FALSE;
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
