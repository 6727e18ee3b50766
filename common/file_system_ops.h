#pragma once
// Single-call file operations: existence, times and attributes, moving,
// copying and deleting, unique names, full paths, the current folder and
// comparing two files.

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Whether anything is at the path exactly as given (no quote or separator
// cleaning).
bool FileExists(const std::wstring& path);

// Sets the times that are non-zero (or given). The creation time cannot be
// set on this system and is ignored. False when the path is missing or the
// times cannot be written.
bool SetFileTimes(const std::wstring& path, std::uint64_t creation, std::uint64_t last_access,
                  std::uint64_t last_write);
bool SetFileTimes(const std::wstring& path, const FILETIME* creation, const FILETIME* last_access,
                  const FILETIME* last_write);
// Writes the settable attribute bits; INVALID_FILE_ATTRIBUTES is refused.
bool SetAttributes(const std::wstring& path, DWORD attributes);

// Moves a file or folder; an existing target makes it fail. Files also move
// between file systems (copied, then the source deleted).
bool MovePath(const std::wstring& source, const std::wstring& target);
// Moves the source over the target. When the target cannot be replaced in
// one step it is set aside under a numbered name, the source moved in and the
// set-aside copy deleted; a failed move puts the target back.
bool MoveReplace(const std::wstring& source, const std::wstring& target);
// Copies a regular file with its permissions and times. The copy is written
// beside the target under a temporary name and only then given the target's
// name, so a failed copy never leaves a partial target.
bool CopyFileNoReplace(const std::wstring& source, const std::wstring& target);
bool CopyFileReplace(const std::wstring& source, const std::wstring& target);
bool RemoveFolder(const std::wstring& path);
bool CreateFolder(const std::wstring& path);
// Deletes a file, clearing its read-only setting when the first try fails;
// the setting is restored when the file still cannot go.
bool ForceDeleteFile(const std::wstring& path);

// The absolute form of a path, worked out as text against the current
// folder: separators become "/", "." and ".." parts are resolved, links are
// not. A trailing separator stays. file_part is the position of the name
// part, or the length when the path ends with a separator. False (out
// empty) for an empty path or when the current folder is unknown.
bool GetFullPath(const std::wstring& path, std::wstring& out, size_t& file_part);
bool GetFullPathFileName(const std::wstring& path, std::wstring& out);
// The folder part of the full path, trailing "/" included.
bool GetFullPathFolder(const std::wstring& path, std::wstring& out);
// Looks for a file in `folder`, or when that is empty in the program's
// folder, the current folder and the folders of $PATH. The extension is added
// when the name has none. The result is a full path.
bool SearchFilePath(const std::wstring& folder, const std::wstring& name,
                    const std::wstring& extension, std::wstring& out, size_t& file_part);

// Replaces the path with the first free name base + "(n)" + extension, n from
// 1 on; false (path unchanged) when all 1048576 are taken.
bool MakeUniqueFileName(std::wstring& path);
// base + "(" + number + ")" + extension; true when nothing exists there.
bool BuildNumberedName(const std::wstring& base, const std::wstring& extension, unsigned number,
                       std::wstring& out);
// Creates a new folder private to the user (mode 0700) named prefix + "D." +
// random characters inside `parent` (empty: the temporary folder). The name
// cannot be guessed in advance, so a shared parent is safe. Out ends with "/".
bool CreateUniqueFolder(const std::wstring& prefix, const std::wstring& parent, std::wstring& out);

// True when both are regular files of the same size and content.
bool CompareFiles(const std::wstring& first, const std::wstring& second);

// The current folder, ending with "/".
bool GetCurrentFolder(std::wstring& out);
bool SetCurrentFolder(const std::wstring& path);

}  // namespace LM
