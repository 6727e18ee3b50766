#pragma once
// Why a file given to the window (at start, by a second start, dropped on
// the window or the picture, or chosen) cannot be opened, known before any
// folder list is made.

#include <string>

namespace LM {

// Which list of types a file must be in. A file given at start or by a
// second start must be in the start-up list (formats/image_formats.h) as
// well as in the folder list; one dropped or chosen in the open dialog only
// in the folder list (formats/file_types.h).
enum class OpenSource { kUser, kStartup };

// The language key of the reason `path` is refused, or nullptr when the
// name and the file system let it be tried: missing, not a regular file (a
// folder named like a picture, a pipe), of a type the viewer does not list,
// of a listed type it opens only from its folder (given at start), or not
// readable.
const wchar_t* OpenRefusalKey(const std::wstring& path, OpenSource source = OpenSource::kUser);

// The tip telling it: the file's name, then the reason in the current
// language.
std::wstring OpenRefusalText(const std::wstring& path, const wchar_t* key);

}  // namespace LM
