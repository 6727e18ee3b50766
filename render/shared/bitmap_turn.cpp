/*
 * Turns and mirrors FreeImage pictures, and reads, sets and clears their EXIF orientation.
 * TurnedCopy mirrors a clone first when asked, then hands the turn to Turn, which takes an
 * index-by-index path below 8 bits, FreeImage_Rotate for the rest, and a byte-copying path when
 * that refuses; CarryAlong then copies everything that is not pixels. TurnedForShowing takes a
 * tiled path for opaque 32-bit pictures that drops their fourth byte. Clearing the orientation
 * touches both the parsed tag and the raw EXIF block.
 */
#include "render/shared/bitmap_turn.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/free_image_metadata.h"

namespace LM {

namespace {

// A source pixel's column and row, counted from the top left.
struct SourcePoint {
  unsigned x;
  unsigned y;
};

// Where the pixel at (ox, oy) of a picture turned clockwise by quarterTurns
// comes from in the w x h source, both in top-down coordinates.
SourcePoint SourceOf(unsigned ox, unsigned oy, unsigned w, unsigned h, int quarterTurns) {
  // Case 1 for a 4 x 2 source: the output is 2 wide and 4 tall, and its top-left (0, 0) comes from
  // (0, 1), the source's bottom-left, as a clockwise turn needs. Any other count maps each pixel
  // to itself.
  switch (quarterTurns) {
    case 1:
      return {oy, h - 1 - ox};
    case 2:
      return {w - 1 - ox, h - 1 - oy};
    case 3:
      return {w - 1 - oy, ox};
    default:
      return {ox, oy};
  }
}

// Index-by-index quarter turn for pictures below 8 bits per pixel.
FIBITMAP* TurnIndexed(FIBITMAP* dib, int quarterTurns) {
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  // An odd number of quarter turns swaps width and height.
  const bool swap = quarterTurns % 2 != 0;
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(swap ? h : w), static_cast<int>(swap ? w : h),
                                     static_cast<int>(FreeImage_GetBPP(dib)));
  if (!out) return nullptr;
  const unsigned ow = FreeImage_GetWidth(out), oh = FreeImage_GetHeight(out);
  // FreeImage rows run bottom-up; work in top-down coordinates.
  for (unsigned oy = 0; oy < oh; ++oy) {
    for (unsigned ox = 0; ox < ow; ++ox) {
      const auto [sx, sy] = SourceOf(ox, oy, w, h, quarterTurns);
      BYTE index = 0;
      // Index-wise get and set handle pixels packed several to a byte; both rows are flipped to
      // FreeImage's bottom-up order.
      FreeImage_GetPixelIndex(dib, sx, h - 1 - sy, &index);
      FreeImage_SetPixelIndex(out, ox, oh - 1 - oy, &index);
    }
  }
  if (RGBQUAD* palette = FreeImage_GetPalette(out)) {
    // The palette is copied by the source's colour count so that each index keeps its colour.
    std::memcpy(palette, FreeImage_GetPalette(dib), FreeImage_GetColorsUsed(dib) * sizeof(RGBQUAD));
  }
  return out;
}

// Pixel-by-pixel quarter turn for whole-byte pixels of any type FreeImage's
// own rotation does not take (16-bit 555/565 pictures among them).
FIBITMAP* TurnBytes(FIBITMAP* dib, int quarterTurns) {
  const unsigned bpp = FreeImage_GetBPP(dib);
  // Pixels that do not fill whole bytes cannot be copied this way, so the turn fails.
  if (bpp % 8 != 0) return nullptr;
  const unsigned bytes = bpp / 8;
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  const bool swap = quarterTurns % 2 != 0;
  // Image type and colour masks are kept, so 555 and 565 pixels keep their layout while copied
  // byte for byte.
  FIBITMAP* out = FreeImage_AllocateT(FreeImage_GetImageType(dib), static_cast<int>(swap ? h : w),
                                      static_cast<int>(swap ? w : h), static_cast<int>(bpp),
                                      FreeImage_GetRedMask(dib), FreeImage_GetGreenMask(dib),
                                      FreeImage_GetBlueMask(dib));
  if (!out) return nullptr;
  const unsigned ow = FreeImage_GetWidth(out), oh = FreeImage_GetHeight(out);
  for (unsigned oy = 0; oy < oh; ++oy) {
    BYTE* target = FreeImage_GetScanLine(out, static_cast<int>(oh - 1 - oy));
    for (unsigned ox = 0; ox < ow; ++ox) {
      const auto [sx, sy] = SourceOf(ox, oy, w, h, quarterTurns);
      // The source row is looked up per pixel, since along an output row a turned picture reads
      // down a source column.
      const BYTE* source = FreeImage_GetScanLine(dib, static_cast<int>(h - 1 - sy));
      std::memcpy(target + ox * bytes, source + sx * bytes, bytes);
    }
  }
  if (RGBQUAD* palette = FreeImage_GetPalette(out)) {
    // Copied only when both pictures have a palette.
    if (const RGBQUAD* original = FreeImage_GetPalette(dib)) {
      std::memcpy(palette, original, FreeImage_GetColorsUsed(dib) * sizeof(RGBQUAD));
    }
  }
  return out;
}

// A 32-bit colour picture whose every fourth byte is 255: nothing in it is
// transparent, and 24 bits show it alike.
bool IsOpaqueTrueColourWithAlphaBytes(FIBITMAP* dib) {
  if (!dib || !FreeImage_HasPixels(dib) || FreeImage_GetImageType(dib) != FIT_BITMAP ||
      FreeImage_GetBPP(dib) != 32) {
    return false;
  }
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(dib);
  // A CMYK picture's fourth byte is a colour channel, not alpha, so it must not be dropped.
  if (profile && (profile->flags & FIICC_COLOR_IS_CMYK)) return false;
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < h; ++y) {
    const BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
    BYTE all = 0xFF;
    // ANDing a row's fourth bytes leaves 0xFF only if each one is 0xFF, so one test per row finds
    // any transparent pixel.
    for (unsigned x = 0; x < w; ++x) all &= row[x * 4 + FI_RGBA_ALPHA];
    if (all != 0xFF) return false;
  }
  return true;
}

// A 32-bit picture turned clockwise into a 24-bit one, its fourth bytes
// left behind. The source pixel of each output pixel moves by a fixed step
// along an output row and down the rows; square tiles keep the rows read
// across a quarter turn in the cache.
FIBITMAP* TurnDroppingAlphaBytes(FIBITMAP* dib, int quarterTurns) {
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  const bool swap = quarterTurns % 2 != 0;
  const unsigned ow = swap ? h : w, oh = swap ? w : h;
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(ow), static_cast<int>(oh), 24, FI_RGBA_RED_MASK,
                                     FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!out) return nullptr;
  // FreeImage rows run bottom-up: the source pixel (sx, sy), counted from
  // the top, lies at bits + (h - 1 - sy) * pitch + sx * 4.
  const BYTE* bits = FreeImage_GetBits(dib);
  const auto pitch = static_cast<std::ptrdiff_t>(FreeImage_GetPitch(dib));
  const std::ptrdiff_t lastRow = static_cast<std::ptrdiff_t>(h - 1) * pitch;
  const std::ptrdiff_t lastColumn = static_cast<std::ptrdiff_t>(w - 1) * 4;
  // Output pixel (ox, oy) reads bits + origin + oy * downRows + ox * alongRow. For one clockwise
  // turn its source is (oy, h - 1 - ox), at ox * pitch + oy * 4: origin 0, alongRow pitch,
  // downRows 4. The defaults serve no turn, row oy lying at lastRow - oy * pitch.
  std::ptrdiff_t origin = lastRow, alongRow = 4, downRows = -pitch;
  switch (quarterTurns) {
    case 1: origin = 0, alongRow = pitch, downRows = 4; break;
    case 2: origin = lastColumn, alongRow = -4, downRows = pitch; break;
    case 3: origin = lastRow + lastColumn, alongRow = -pitch, downRows = -4; break;
    default: break;
  }
  constexpr unsigned kTile = 64;
  for (unsigned ty = 0; ty < oh; ty += kTile) {
    // std::min cuts the last tile short in each direction when a side is not a multiple of 64.
    const unsigned tyEnd = std::min(oh, ty + kTile);
    for (unsigned tx = 0; tx < ow; tx += kTile) {
      const unsigned txEnd = std::min(ow, tx + kTile);
      for (unsigned oy = ty; oy < tyEnd; ++oy) {
        BYTE* pixel = FreeImage_GetScanLine(out, static_cast<int>(oh - 1 - oy)) + std::size_t{tx} * 3;
        const BYTE* source = bits + origin + static_cast<std::ptrdiff_t>(oy) * downRows +
                             static_cast<std::ptrdiff_t>(tx) * alongRow;
        for (unsigned ox = tx; ox < txEnd; ++ox, pixel += 3, source += alongRow) {
          // The first three bytes of each pixel are copied in their stored order; the fourth is
          // left behind.
          pixel[0] = source[0];
          pixel[1] = source[1];
          pixel[2] = source[2];
        }
      }
    }
  }
  return out;
}

// What goes along with the pixels to a turned copy: metadata, colour
// profile, transparency, background and resolution (traded on a quarter
// turn).
void CarryAlong(FIBITMAP* out, FIBITMAP* dib, bool swap) {
  // Metadata is cloned whole, orientation tag included; callers that stand the picture upright
  // clear it afterwards.
  FreeImage_CloneMetadata(out, dib);
  // Without its profile's flags a CMYK picture reads as colour with alpha.
  CopyColourProfile(out, dib);
  // The table is copied only when the source has one; the transparent flag is copied either way.
  if (FreeImage_GetTransparencyCount(dib) > 0) {
    FreeImage_SetTransparencyTable(out, FreeImage_GetTransparencyTable(dib),
                                   static_cast<int>(FreeImage_GetTransparencyCount(dib)));
  }
  FreeImage_SetTransparent(out, FreeImage_IsTransparent(dib));
  RGBQUAD background{};
  if (FreeImage_GetBackgroundColor(dib, &background))
    FreeImage_SetBackgroundColor(out, &background);
  const unsigned dpmX = FreeImage_GetDotsPerMeterX(dib), dpmY = FreeImage_GetDotsPerMeterY(dib);
  // On an odd turn the horizontal and vertical resolutions trade places with the axes.
  FreeImage_SetDotsPerMeterX(out, swap ? dpmY : dpmX);
  FreeImage_SetDotsPerMeterY(out, swap ? dpmX : dpmY);
}

FIBITMAP* Turn(FIBITMAP* dib, int quarterTurns) {
  // No turn still gives a new picture, so the result is never the caller's own dib.
  if (quarterTurns == 0) return FreeImage_Clone(dib);
  if (FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) < 8) {
    return TurnIndexed(dib, quarterTurns);
  }
  // FreeImage turns counter-clockwise for positive angles.
  if (FIBITMAP* turned = FreeImage_Rotate(dib, -90.0 * quarterTurns)) return turned;
  return TurnBytes(dib, quarterTurns);
}

}  // namespace

FIBITMAP* TurnedCopy(FIBITMAP* dib, OrientationSteps steps) {
  if (!dib || !FreeImage_HasPixels(dib)) return nullptr;
  // Turns are reduced to 0 to 3: -1 becomes 3 and 5 becomes 1.
  const int turns = ((steps.quarterTurns % 4) + 4) % 4;
  FIBITMAP* source = dib;
  FIBITMAP* mirrored = nullptr;
  if (steps.mirror) {
    // Mirroring works on a clone so dib is never changed; the clone is unloaded once turned, or at
    // once if flipping fails.
    mirrored = FreeImage_Clone(dib);
    if (!mirrored || !FreeImage_FlipHorizontal(mirrored)) {
      if (mirrored) FreeImage_Unload(mirrored);
      return nullptr;
    }
    source = mirrored;
  }
  FIBITMAP* out = Turn(source, turns);
  if (mirrored) FreeImage_Unload(mirrored);
  if (!out) return nullptr;
  const bool swap = turns % 2 != 0;
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  // A result whose size is not the source's, swapped on an odd turn, is unloaded and refused.
  if (FreeImage_GetWidth(out) != (swap ? h : w) || FreeImage_GetHeight(out) != (swap ? w : h)) {
    FreeImage_Unload(out);
    return nullptr;
  }
  // Metadata and the rest come from dib itself, not from the mirrored clone.
  CarryAlong(out, dib, swap);
  return out;
}

FIBITMAP* TurnedForShowing(FIBITMAP* dib, int quarterTurns) {
  // Any other picture takes the general path and keeps its bit depth; this path never mirrors.
  if (!IsOpaqueTrueColourWithAlphaBytes(dib)) return TurnedCopy(dib, {quarterTurns, false});
  const int turns = ((quarterTurns % 4) + 4) % 4;
  FIBITMAP* out = TurnDroppingAlphaBytes(dib, turns);
  if (!out) return nullptr;
  // The tiled path bypasses TurnedCopy, so CarryAlong is called here.
  CarryAlong(out, dib, turns % 2 != 0);
  return out;
}

int BitmapOrientation(FIBITMAP* dib) {
  if (!dib) return kOrientationUpright;
  FITAG* tag = nullptr;
  // A missing tag, or one that is not a 16-bit value of 1 to 8, reads as upright.
  if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", &tag) || !tag) {
    return kOrientationUpright;
  }
  if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1 ||
      FreeImage_GetTagLength(tag) < 2 || !FreeImage_GetTagValue(tag)) {
    return kOrientationUpright;
  }
  WORD value = 0;
  std::memcpy(&value, FreeImage_GetTagValue(tag), sizeof(value));
  return value >= 1 && value <= 8 ? value : kOrientationUpright;
}

void SetBitmapOrientation(FIBITMAP* dib, int orientation) {
  // Nothing changes when the tag already reads as wanted, including no tag for upright; upright
  // removes the tag instead of storing 1.
  if (!dib || BitmapOrientation(dib) == orientation) return;
  if (orientation == kOrientationUpright) {
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", nullptr);
    return;
  }
  FITAG* tag = FreeImage_CreateTag();
  if (!tag) return;
  const WORD value = static_cast<WORD>(orientation);
  // The tag is stored only if every field was set, and the created tag is deleted in either case.
  if (FreeImage_SetTagKey(tag, "Orientation") && FreeImage_SetTagID(tag, 0x0112) &&
      FreeImage_SetTagType(tag, FIDT_SHORT) && FreeImage_SetTagCount(tag, 1) &&
      FreeImage_SetTagLength(tag, sizeof value) && FreeImage_SetTagValue(tag, &value)) {
    FreeImage_SetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", tag);
  }
  FreeImage_DeleteTag(tag);
}

bool TurnInPlace(FIBITMAP*& dib, int orientation) {
  // An upright, null or pixel-less picture needs nothing and counts as success.
  if (orientation == kOrientationUpright || !dib || !FreeImage_HasPixels(dib)) return true;
  FIBITMAP* turned = TurnedCopy(dib, StepsOfOrientation(orientation));
  if (!turned) return false;
  // The old picture is unloaded only after the copy exists, so on failure dib is still valid.
  FreeImage_Unload(dib);
  dib = turned;
  return true;
}

bool OrientBitmapUpright(FIBITMAP*& dib) { return TurnInPlace(dib, BitmapOrientation(dib)); }

FIBITMAP* UprightDecoded(FIBITMAP* dib, FREE_IMAGE_FORMAT format, unsigned flags) {
  // JPEG_EXIFROTATE makes the decoder turn a JPEG itself; turning again here would apply the tag
  // twice.
  if (!(format == FIF_JPEG && (flags & JPEG_EXIFROTATE))) OrientBitmapUpright(dib);
  return dib;
}

void ClearBitmapOrientation(FIBITMAP* dib) {
  if (!dib) return;
  FreeImage_SetMetadata(FIMD_EXIF_MAIN, dib, "Orientation", nullptr);
  FITAG* raw = nullptr;
  if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, dib, "ExifRaw", &raw) || !raw) return;
  const auto* value = static_cast<const std::uint8_t*>(FreeImage_GetTagValue(raw));
  const std::size_t length = FreeImage_GetTagLength(raw);
  if (!value || length == 0) return;
  std::vector<std::uint8_t> copy(value, value + length);
  // The raw block is patched on a copy, which goes back into the tag only when the patch reports
  // success.
  if (PatchExifBlockOrientation(copy.data(), copy.size(), kOrientationUpright)) {
    FreeImage_SetTagValue(raw, copy.data());
  }
}

// fipImage gives up its FIBITMAP for reading; the picture is replaced only when the turned copy
// exists and is left as it was otherwise.
void StandUpright(fipImage& picture) {
  FIBITMAP* dib = picture;
  const int orientation = BitmapOrientation(dib);
  if (orientation == kOrientationUpright) return;
  if (FIBITMAP* upright = TurnedCopy(dib, StepsOfOrientation(orientation))) {
    ClearBitmapOrientation(upright);
    picture = upright;
  }
}

}  // namespace LM
