/*
 * Refills the viewer's record for one picture: the pixel sizes as text, the FreeImage format found
 * by content and else by extension, its description from the caller's lookup, and the file's size
 * and name from stat.
 */
#include "render/views/image_file_info.h"

#include <FreeImage.h>
#include <sys/stat.h>

#include <cstdio>

#include "render/files/file_path_utils.h"
#include "render/decode/picture_budget.h"

namespace LM {

bool FillImageFileInfo(ImageFileInfo& info, const std::wstring& path, int width, int height,
                       const MetadataMap* metadata, const FormatDescriptionLookup& lookup) {
  // Checked before any write, so a refused call leaves the record as it was.
  if (width < 1 || height < 1 || path.empty()) return false;
  info.text[kInfoWidth] = std::to_wstring(width);
  info.text[kInfoHeight] = std::to_wstring(height);

  const std::string native = RenderFs::WideToAnsiPath(path);
  FREE_IMAGE_FORMAT fif = IdentifyPicture(PictureSource::File(native));
  // The extension is only a fallback, for formats that carry no signature.
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(native.c_str());
  info.format = static_cast<int>(fif);
  std::wstring description;
  if (fif != FIF_UNKNOWN && lookup && lookup(static_cast<int>(fif), &description)) {
    info.text[kInfoFormatName] = description;
  }

  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    // Either separator counts; a path with neither is taken whole as the name.
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    info.text[kInfoFileSize] = FormatFileSizeText(static_cast<std::uint64_t>(st.st_size));
    info.text[kInfoFileName] = name;
    info.text[kInfoListedName] = name;
  } else {
    // A file stat cannot reach shows as size "0" with both name slots emptied, so no name from the
    // picture before stays.
    info.text[kInfoFileSize] = FormatFileSizeText(0);
    info.text[kInfoFileName].clear();
    info.text[kInfoListedName].clear();
  }
  info.metadata = metadata;
  return true;
}

}  // namespace LM
