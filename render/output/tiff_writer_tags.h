#pragma once
// FreeImage's TIFF writer asks libtiff how to write each of a picture's
// TIFF tags (its main EXIF model, as its reader filled it) and faults on a
// tag libtiff does not know: darktable writes two such (Rating, 18246, and
// DateTimeOriginal, 36867, on the page) in every TIFF it exports. Such tags
// are found here, to be left out of a TIFF the picture is saved as.

#include <FreeImage.h>

#include <string>
#include <vector>

namespace LM {

// The keys of the picture's main EXIF model whose tags libtiff does not
// know.
std::vector<std::string> TiffTagsLibtiffLacks(FIBITMAP* dib);

}  // namespace LM
