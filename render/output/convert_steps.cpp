#include "render/output/convert_steps.h"

#include <FreeImagePlus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/bitmap_scale.h"
#include "common/encoded_picture_write.h"
#include "common/icon_encode.h"
#include "common/replace_file.h"
#include "platform/picture_header/exif_orientation_tag.h"
#include "render/shared/bitmap_turn.h"
#include "render/files/file_path_utils.h"
#include "render/decode/picture_budget.h"
#include "render/decode/source_bytes.h"
#include "render/decode/tiff_float_pages.h"
#include "render/decode/tiff_grey_pages.h"
#include "render/decode/tiff_page_decode.h"
#include "render/output/jxr_picture.h"
#include "render/shared/float_target.h"
#include "render/shared/picture_for_format.h"
#include "platform/win/os/file_replace.h"

namespace LM {

namespace {

// A double truncated into the int range; false for a value outside it.
bool Truncated(double value, int* out) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return false;
  *out = static_cast<int>(value);
  return true;
}

bool FitsBudget(int width, int height) {
  return width >= 1 && height >= 1 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPicturePixels;
}

bool Rescale(fipImage& picture, int width, int height) {
  if (!picture.isValid()) return false;
  if (static_cast<unsigned>(width) == picture.getWidth() &&
      static_cast<unsigned>(height) == picture.getHeight()) {
    return true;
  }
  // fipImage::rescale would call the resampler without asking about memory.
  FIBITMAP* scaled = RescaleBitmap(picture, width, height, FILTER_BILINEAR);
  if (!scaled) return false;
  picture = scaled;
  return true;
}

}  // namespace

int SaveFlagsFor(int targetFormat, int saveFlags) {
  if (targetFormat == FIF_JPEG) return saveFlags | JPEG_QUALITYSUPERB;
  if (targetFormat == FIF_TIFF) return saveFlags | TIFF_JPEG;
  return saveFlags;
}

bool ResizedSize(int width, int height, const ConvertOptions& options, int* newWidth,
                 int* newHeight) {
  int w = width, h = height;
  if (options.byFactor) {
    if (!Truncated(width * options.width, &w) || !Truncated(height * options.height, &h)) {
      return false;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
  } else {
    int wantW = 0, wantH = 0;
    if (!Truncated(options.width, &wantW) || !Truncated(options.height, &wantH)) return false;
    w = wantW;
    h = wantH;
    if (wantW == 0 && wantH != 0) {
      if (!Truncated(width / (wantH <= 0 ? 1.0 : static_cast<double>(height) / wantH), &w)) {
        return false;
      }
    } else if (wantH == 0 && wantW != 0) {
      if (!Truncated(height / (wantW <= 0 ? 1.0 : static_cast<double>(width) / wantW), &h)) {
        return false;
      }
    } else if (wantW == 0 && wantH == 0) {
      w = width;
      h = height;
    }
  }
  if (!FitsBudget(w, h)) return false;
  *newWidth = w;
  *newHeight = h;
  return true;
}

bool ConvertDepthForTarget(fipImage& picture, FREE_IMAGE_FORMAT pictureFormat, int targetFormat) {
  const auto target = static_cast<FREE_IMAGE_FORMAT>(targetFormat);
  // A PFM's rows are turned upright for FreeImage's writer
  // (PictureForFormat), as they were after its reader: never taken as it is.
  if (target == FIF_PFM || StoresFloatsOnly(target)) {
    FIBITMAP* made = PictureForFormat(picture, target);
    return made && (picture = made) != FALSE;
  }
  if (pictureFormat == targetFormat) return true;
  switch (targetFormat) {
    case FIF_JPEG:
      return picture.convertTo24Bits() != FALSE;
    case FIF_GIF:
      return picture.convertTo24Bits() != FALSE && picture.colorQuantize(FIQ_NNQUANT) != FALSE;
    case FIF_BMP:
      return picture.convertTo32Bits() || picture.convertTo24Bits() ||
             picture.convertTo16Bits565() || picture.convertTo16Bits555() ||
             picture.convertTo8Bits() || picture.convertTo4Bits();
    default: {
      // A wide picture (floats, 16-bit channels) the target's writer does
      // not take: FreeImage's writers would write its bytes as another
      // depth's, a picture of nonsense reported as saved.
      const FREE_IMAGE_TYPE type = picture.getImageType();
      if (type == FIT_BITMAP || FreeImage_FIFSupportsExportType(target, type)) return true;
      FIBITMAP* made = PictureForFormat(picture, target);
      return made && (picture = made) != FALSE;
    }
  }
}

ConvertOutcome ConvertPictureFile(const ConvertJob& job) {
  if (job.source.empty()) return ConvertOutcome::kLoadFailed;
  fipImage picture;
  const PictureSource source = PictureSource::File(RenderFs::WideToAnsiPath(job.source));
  const FREE_IMAGE_FORMAT fif = IdentifyPicture(source);
  if (fif == FIF_UNKNOWN || !FitsPixelBudget(fif, source, false)) return ConvertOutcome::kLoadFailed;
  bool loaded = picture.load(source.path.c_str(), 0) != FALSE;
  // As the view shows it: FreeImage leaves part of a TIFF page undone, and
  // gets some grey pages wrong or refuses them.
  TiffPageStorage page;
  if (fif == FIF_TIFF) {
    base::RegularFile holder;
    PictureSource opened;
    if (OpenPictureSource(source, holder, &opened) == ImageFailure::kNone) {
      SourceBytes in(opened);
      const std::vector<TiffPageStorage> pages = ReadTiffPageStorage(in, 1);
      if (!pages.empty()) page = pages.front();
      if (TiffGreyPageReadHere(page)) {
        if (FIBITMAP* grey = DecodeTiffGreyPage(in)) loaded = (picture = grey) != FALSE;
      } else if (!loaded && TiffFloatPageReadHere(page)) {
        if (FIBITMAP* floats = DecodeTiffFloatPage(in)) loaded = (picture = floats) != FALSE;
      }
    }
  }
  if (!loaded) return ConvertOutcome::kLoadFailed;
  if (!picture.isValid()) return ConvertOutcome::kInvalidPicture;
  // FreeImage's PFM reader places the first stored row, the bottom one, on
  // top.
  if (fif == FIF_PFM && !picture.flipVertical()) return ConvertOutcome::kLoadFailed;
  if (fif == FIF_JPEG || fif == FIF_PNG || fif == FIF_WEBP) {
    // Stood as the view stands it: by the one reader of the EXIF tag, which
    // FreeImage leaves unread in a PNG or WebP and reads its own way in a
    // JPEG.
    base::RegularFile holder;
    PictureSource opened;
    if (OpenPictureSource(source, holder, &opened) == ImageFailure::kNone) {
      SourceBytes in(opened);
      SetBitmapOrientation(picture, PictureExifOrientation(in));
    }
  }
  if (fif == FIF_TIFF && TiffPageNeedsStanding(page)) {
    // A copy of its own: the picture owns the decoded page.
    FIBITMAP* stood = FreeImage_Clone(picture);
    if (!stood || !StandTiffPageAsMeant(stood, page)) {
      if (stood) FreeImage_Unload(stood);
      return ConvertOutcome::kLoadFailed;
    }
    picture = stood;
  }
  StandUpright(picture);
  const int flags = SaveFlagsFor(job.targetFormat, job.saveFlags);

  int width = 0, height = 0;
  const int oldWidth = static_cast<int>(picture.getWidth());
  const int oldHeight = static_cast<int>(picture.getHeight());
  const ConvertOutcome resizeFailure =
      job.options.byFactor ? ConvertOutcome::kResampleFailed : ConvertOutcome::kSizeFailed;
  if (!ResizedSize(oldWidth, oldHeight, job.options, &width, &height) ||
      !Rescale(picture, width, height)) {
    return resizeFailure;
  }
  if (!ConvertDepthForTarget(picture, fif, job.targetFormat)) {
    return ConvertOutcome::kSaveFailed;
  }

  const std::string target = RenderFs::WideToAnsiPath(job.target);
  const FREE_IMAGE_FORMAT output = FreeImage_GetFIFFromFilename(target.c_str());
  if (output == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(output)) {
    return ConvertOutcome::kSaveFailed;
  }
  const ReplaceFailure saved = ReplaceUserFile(target, [&](int fd) {
    // Sides FreeImage's icon writer refuses, which an icon holds, and JPEG
    // XR, which its writer here writes none of, are encoded by our own.
    const bool ownIcon = output == FIF_ICO && !LibraryWritesIconSides(picture.getWidth(), picture.getHeight());
    if (!ownIcon && output != FIF_JXR) return SavePictureToFile(output, picture, fd, flags);
    const FreeImageMemory encoded = ownIcon ? EncodeIconFile(picture) : EncodeJxrPicture(picture);
    BYTE* bytes = nullptr;
    DWORD size = 0;
    return encoded && FreeImage_AcquireMemory(encoded.get(), &bytes, &size) &&
           win::WriteAllToFile(fd, std::string_view(reinterpret_cast<const char*>(bytes), size));
  });
  return saved == ReplaceFailure::kNone ? ConvertOutcome::kDone : ConvertOutcome::kSaveFailed;
}

std::wstring ConvertOutcomeText(ConvertOutcome outcome) {
  switch (outcome) {
    case ConvertOutcome::kDone:
      return {};
    case ConvertOutcome::kLoadFailed:
      return L"Failed to save file!";
    case ConvertOutcome::kInvalidPicture:
      return L"Save Failed: set convert type param!";
    case ConvertOutcome::kResampleFailed:
      return L"Save Failed: resample error!";
    case ConvertOutcome::kSizeFailed:
      return L"Save Failed: set size error!";
    case ConvertOutcome::kSaveFailed:
      return L"Save Failed: free image lib save error!";
  }
  return {};
}

}  // namespace LM
