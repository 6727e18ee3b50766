#pragma once
// Bringing a picture held in memory to what a file type stores, so that the
// file shows what the view shows: Save as and the crop both write through
// it.

#include <FreeImage.h>

#include <utility>

#include "common/free_image_handles.h"

namespace LM {

// A new copy of `picture` the format's encoder takes: kept transparent
// where the format keeps alpha, composed on white where it does not, CMYK
// ink turned into the colours it shows, tone-mapped or reduced to 8 bits a
// channel where the format takes no wider pixels, made floats for the
// formats of floats only (float_target.h), and quantised to a palette for
// palette-only formats; a PFM's rows upside down for FreeImage's writer. Null when no depth fits or memory runs
// out; the caller unloads the copy.
FIBITMAP* PictureForFormat(FIBITMAP* picture, FREE_IMAGE_FORMAT format);

// The same, copied only where a step changes the picture: a picture the
// format stores as it is comes back as itself, borrowed (to be read, and
// only while the caller holds it), so a write of a large picture never holds
// it twice. Null when no depth fits or memory runs out.
class FormatPicture {
 public:
  FormatPicture() = default;
  FormatPicture(FIBITMAP* borrowed, FreeImageBitmap made)
      : borrowed_(made ? nullptr : borrowed), made_(std::move(made)) {}
  FIBITMAP* get() const { return made_ ? made_.get() : borrowed_; }
  // True when the picture is the caller's own, not a copy.
  bool borrowed() const { return borrowed_ != nullptr; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  FIBITMAP* borrowed_ = nullptr;
  FreeImageBitmap made_;
};
FormatPicture PictureForFormatOrItself(FIBITMAP* picture, FREE_IMAGE_FORMAT format);

}  // namespace LM
