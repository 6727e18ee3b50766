#pragma once
// What the version configuration and the recommended-program list share until
// the packed-data reader exists: whether their file is there at all.

#include <string>

namespace LM::assist {

// True when there is nothing to read (no file: an empty list, not an error).
// A file that is there cannot be read yet; that is logged, the list stays
// empty and the result is false.
bool LoadUnreadablePackedList(const std::wstring& path, const char* what);

}  // namespace LM::assist
