#pragma once
// EXIF tags of a picture by name, as the information dialog lists them.

#include <map>
#include <string>

namespace LM {

using MetadataMap = std::map<std::wstring, std::wstring>;

}  // namespace LM
