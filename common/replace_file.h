#pragma once
// Writing a user's file without ever leaving it half-written, nor a stray
// temporary file after a crash: the content goes to a file in the target's
// folder that replaces the target in one rename once it is complete and on
// disk (platform/win/os/file_replace.h).

#include <functional>
#include <string>

namespace LM {

enum class ReplaceFailure {
  kNone,
  kNotRegularFile,  // the target is a folder, device, pipe or socket
  kAccessDenied,    // the folder may not be written
  kDiskFull,        // the disk or the user's quota is full
  kWriteFailed,     // the writer or the file system failed otherwise
  kTargetChanged,   // the check before the rename refused
};

// A short English phrase for the debug log.
const char* ReplaceFailureLogText(ReplaceFailure failure);

// write(fd) fills the replacement through `fd` (open for reading and writing
// at offset 0) and checks every write it makes: with win::WriteAllToFile, or
// the picture writers of common/encoded_picture_write.h. `beforeRename`, when
// given, judges the file at the path it gets: the target, once the file is
// complete, synced and closed, right before the rename, and for an existing
// target again the file the rename took out of its place (false swaps it
// back: kTargetChanged, both files whole). A target missing at the start is
// only created, never put over a file that appeared meanwhile
// (kTargetChanged). An existing target keeps its permission bits, a new one
// gets 0666 less the umask. On any failure the target is untouched and
// nothing is left behind. Paths are UTF-8.
ReplaceFailure ReplaceFileThrough(
    const std::string& target, const std::function<bool(int fd)>& write,
    const std::function<bool(const std::string& current)>& beforeRename = {});

// As ReplaceFileThrough for a writer that opens the replacement by name
// (tempPath is never the target and may be a /proc link). Such a writer must
// check its own writes and its close; true when the target was replaced.
bool ReplaceFileWith(const std::string& target,
                     const std::function<bool(const std::string& tempPath)>& write);

}  // namespace LM
