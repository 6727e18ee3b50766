#pragma once
// Reading a FreeImage picture's metadata and carrying its colour profile to
// a picture made from it.

#include <FreeImage.h>

#include <functional>

namespace LM {

// Calls visit with every tag of one metadata model of the picture, in
// FreeImage's order, until visit returns false. FreeImage's search hands out
// the first entry of the model's tag list without looking whether there is
// one: a model that is there but empty (its TIFF reader leaves the EXIF
// model so for a page whose only private tag is an ICC profile) would give a
// tag pointing at freed or foreign memory. Such a model is skipped here, and
// so is any null tag.
void ForEachMetadataTag(FREE_IMAGE_MDMODEL model, FIBITMAP* dib,
                        const std::function<bool(FITAG*)>& visit);

// Gives `to` the ICC profile of `from` and its flags. The flags are all
// that tells FreeImage that a 32-bit picture holds CMYK ink rather than
// colour and alpha; its rotation and rescaling drop them.
void CopyColourProfile(FIBITMAP* to, FIBITMAP* from);

}  // namespace LM
