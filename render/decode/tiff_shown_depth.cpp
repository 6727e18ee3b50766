#include "render/decode/tiff_shown_depth.h"

namespace LM {

bool TiffPageDeeperThanShown(FIBITMAP* picture) {
  if (!picture || !FreeImage_HasPixels(picture)) return false;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
  return type == FIT_RGB16 || type == FIT_RGBA16 || type == FIT_UINT16;
}

FIBITMAP* TiffPageAsShown(FIBITMAP* picture) {
  if (!TiffPageDeeperThanShown(picture)) return nullptr;
  // The conversions the display form of the deep picture is made with, so
  // the screen shows the same pixels either way.
  FIBITMAP* shown = nullptr;
  switch (FreeImage_GetImageType(picture)) {
    case FIT_RGB16: shown = FreeImage_ConvertTo24Bits(picture); break;
    case FIT_RGBA16:
      shown = FreeImage_ConvertTo32Bits(picture);
      if (shown) FreeImage_SetTransparent(shown, TRUE);
      break;
    default: shown = FreeImage_ConvertTo8Bits(picture); break;
  }
  if (!shown) return nullptr;
  FreeImage_CloneMetadata(shown, picture);
  FreeImage_SetDotsPerMeterX(shown, FreeImage_GetDotsPerMeterX(picture));
  FreeImage_SetDotsPerMeterY(shown, FreeImage_GetDotsPerMeterY(picture));
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(picture);
  if (profile && profile->data && profile->size > 0 && !FreeImage_GetICCProfile(shown)->data) {
    if (!FreeImage_CreateICCProfile(shown, profile->data, static_cast<long>(profile->size))) {
      FreeImage_Unload(shown);
      return nullptr;
    }
    FreeImage_GetICCProfile(shown)->flags = profile->flags;
  }
  return shown;
}

}  // namespace LM
