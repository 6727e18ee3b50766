#pragma once
// What the render library tells the viewer about the shown picture: its file
// size as text, pixel size, file name, format name and EXIF tags.

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <functional>
#include <string>

#include "platform/win/ui/render_types.h"
#include "render/views/metadata_map.h"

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
  // The FREE_IMAGE_FORMAT the picture is: by its content, else by its name's
  // extension (some formats carry no signature); -1 when neither tells. The
  // type tables that name it for the user live above this library.
  int format = -1;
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

// "512", "1 KB", "1.50 KB", "2.44MB", "3GB"; empty beyond 1023 TB. Inline:
// the viewer tells the size of a file still decoding in the same words.
inline std::wstring FormatFileSizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_wstring(bytes);
  static const wchar_t* const kUnits[] = {L" KB", L"MB", L"GB", L"TB"};
  std::uint64_t value = bytes / 1024;
  std::uint64_t remainder = bytes % 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    remainder = value % 1024;
    value /= 1024;
    ++unit;
  }
  if (value >= 1024) return std::wstring();
  const std::uint64_t fraction = remainder * 100 / 1024;
  std::wstring text = std::to_wstring(value);
  if (fraction != 0) {
    wchar_t digits[4] = {};
    std::swprintf(digits, std::size(digits), L"%02u", static_cast<unsigned>(fraction));
    text += L'.';
    text += digits;
  }
  return text + kUnits[unit];
}

// Refills the record for the picture at path; false (the record unchanged)
// when the size is not positive or the path is empty. The format is always
// refilled; its name is left as it was when the format is unknown or no row
// matches (or no lookup is given).
bool FillImageFileInfo(ImageFileInfo& info, const std::wstring& path, int width, int height,
                       const MetadataMap* metadata, const FormatDescriptionLookup& lookup);

}  // namespace LM
