#pragma once
// What the render library tells the viewer about the shown picture: its file
// size as text, pixel size, file name, format name and EXIF tags.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/ui/render_types.h"
#include "render/metadata_map.h"

namespace LM {

// Slots of ImageFileInfo::text.
enum ImageInfoField : int {
  kInfoFileSize = 0,
  kInfoWidth = 1,
  kInfoHeight = 2,
  kInfoFileName = 3,
  kInfoListedName = 4,  // the same file name again
  kInfoFullPath = 4,    // in the viewer's own copy: the picture's full path
  kInfoFormatName = 5,
  kInfoCreated = 6,     // left empty; the viewer fills its own copy
  kInfoModified = 7,    // left empty; the viewer fills its own copy
  kInfoFieldCount = 8,
};

// Owned by the image view; refilled by every GetImageInfo.
class ImageFileInfo {
 public:
  std::array<std::wstring, kInfoFieldCount> text;
  // The image object's EXIF map; not owned; null for pictures without one.
  const MetadataMap* metadata = nullptr;
  // A copy of the tags, for a record that must outlive the picture: the map
  // above goes with the image object, which an open request can free while
  // the record is still shown.
  MetadataMap metadataCopy;
};

// The description of the supported-format row for a FreeImage format, as the
// grouped open list gives it (such as "PNG file"); false when no row matches.
using FormatDescriptionLookup = std::function<bool(int fif, std::wstring* description)>;

// "512", "1 KB", "1.50 KB", "2.44MB", "3GB"; empty beyond 1023 TB.
std::wstring FormatFileSizeText(std::uint64_t bytes);

// Refills the record for the picture at path; false (the record unchanged)
// when the size is not positive or the path is empty. The format name is left
// as it was when the format is unknown or no row matches.
bool FillImageFileInfo(ImageFileInfo& info, const std::wstring& path, int width, int height,
                       const MetadataMap* metadata, const FormatDescriptionLookup& lookup);

}  // namespace LM
