#pragma once
// Quarter turns and mirroring of a FreeImage picture of any bit depth, and
// the EXIF orientation a decoded picture carries. FreeImage's own rotation
// refuses 4-bit pictures; those are turned index by index here.

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include "render/shared/exif_orientation.h"

namespace LM {

// A new picture: `dib` mirrored left-right when steps.mirror, then turned
// clockwise by steps.quarterTurns; palette, transparency, resolution and
// metadata go along. Null when the picture has no pixels or memory runs out.
FIBITMAP* TurnedCopy(FIBITMAP* dib, OrientationSteps steps);

// The turned picture the view shows: as TurnedCopy, except that a 32-bit
// colour picture with every pixel opaque (what the decode helper hands back
// for any opaque picture) comes back in 24 bits. FreeImage answers whether
// a 32-bit picture is transparent by reading all its pixels, which the
// paint asks at every frame drawn from the picture itself; of 24 bits it
// answers from its header. Meant for a job thread: it reads every pixel.
FIBITMAP* TurnedForShowing(FIBITMAP* dib, int quarterTurns);

// `dib` shown as the tag value `orientation` shows it, in its place (the
// old picture is unloaded then). False when turning failed; dib is then
// unchanged.
bool TurnInPlace(FIBITMAP*& dib, int orientation);

// The orientation tag FreeImage read into the picture's EXIF metadata;
// kOrientationUpright without one.
int BitmapOrientation(FIBITMAP* dib);

// The picture's orientation tag set to `orientation` (removed when upright):
// a JPEG's tag as the one reader of every road reads it from its file
// (exif_orientation_tag.h), in place of FreeImage's own reading.
void SetBitmapOrientation(FIBITMAP* dib, int orientation);

// Sets the picture upright as its orientation tag says, in place of `dib`
// (which is unloaded then). The tag itself is left for the information
// panel. False when turning failed; dib is then unchanged.
bool OrientBitmapUpright(FIBITMAP*& dib);

// The one step after any decode: takes the decoded picture and gives back
// the one to show, upright unless the decoder was asked to turn it already
// (JPEG_EXIFROTATE). A picture that cannot be turned stays as decoded.
FIBITMAP* UprightDecoded(FIBITMAP* dib, FREE_IMAGE_FORMAT format, unsigned flags);

// Removes the orientation from the picture's metadata (parsed and raw EXIF)
// before it is written with upright pixels, so no reader turns it again.
void ClearBitmapOrientation(FIBITMAP* dib);

// A picture decoded again from its file for copying, printing or saving in
// another format: upright as its tag says, the tag cleared, so the copy
// looks as the view shows it wherever it goes.
void StandUpright(fipImage& picture);

}  // namespace LM
