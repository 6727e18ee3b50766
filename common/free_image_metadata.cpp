/*
 * Helpers over FreeImage's metadata search and ICC profile that guard against an empty tag model
 * and keep the profile flags FreeImage drops.
 */
#include "common/free_image_metadata.h"

namespace LM {

void ForEachMetadataTag(FREE_IMAGE_MDMODEL model, FIBITMAP* dib,
                        const std::function<bool(FITAG*)>& visit) {
  // The count is checked before the search starts because the first-find call hands out a tag even
  // for an empty model.
  if (!dib || FreeImage_GetMetadataCount(model, dib) == 0) return;
  FITAG* tag = nullptr;
  FIMETADATA* search = FreeImage_FindFirstMetadata(model, dib, &tag);
  if (!search) return;
  do {
    if (tag && !visit(tag)) break;
  } while (FreeImage_FindNextMetadata(search, &tag));
  FreeImage_FindCloseMetadata(search);
}

void CopyColourProfile(FIBITMAP* to, FIBITMAP* from) {
  if (!to || !from || to == from) return;
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(from);
  if (!profile) return;
  if (profile->data && profile->size > 0) {
    FreeImage_CreateICCProfile(to, profile->data, static_cast<long>(profile->size));
  }
  if (FIICCPROFILE* made = FreeImage_GetICCProfile(to)) made->flags = profile->flags;
}

}  // namespace LM
