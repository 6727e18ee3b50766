#pragma once
// Writing a picture held in memory (the one the view shows) under a name
// whose extension says the type: brought to a depth the type stores,
// encoded in memory, then written through a temporary file renamed over the
// target, so a failure leaves no file and an existing target as it was.

#include <FreeImage.h>

#include <string>
#include <vector>

#include "render/output/free_image_convert.h"

class fipImage;

namespace LM {

// Encodes the picture in the type of target's extension and puts it in
// place. The picture's pixels are taken as upright: the file gets no
// orientation tag, while the picture keeps its own. Without mayReplace the target is only ever
// created: a file found at its name is kept and the picture takes the first
// free "<name> (2).<extension>" beside it. savedAs receives the path written;
// sweptBack the files an interrupted save had hidden in the folder, which
// this save put back beside their names.
PictureSaveResult SavePictureFile(const fipImage& picture, const std::wstring& target,
                                  bool mayReplace = true, std::wstring* savedAs = nullptr,
                                  std::vector<std::wstring>* sweptBack = nullptr);

}  // namespace LM
