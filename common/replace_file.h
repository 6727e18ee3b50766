#pragma once
// Writing a user's file without ever leaving it half-written, nor a stray
// temporary file after a crash: the content goes to a file in the target's
// folder that replaces the target in one rename once it is complete and on
// disk (platform/win/os/file_replace.h).

#include <functional>
#include <string>
#include <vector>

namespace LM {

enum class ReplaceFailure {
  kNone,
  kNotRegularFile,  // the target is a device, pipe or socket
  kIsFolder,        // the target is a folder
  kNameTooLong,     // the name is longer than the file system takes
  kFolderMissing,   // the folder does not exist (any more)
  kAccessDenied,    // the folder may not be written
  kDiskFull,        // the disk or the user's quota is full
  kWriteFailed,     // the writer or the file system failed otherwise
  kTargetChanged,   // the check before the rename refused, or a new name was taken
  // A swap found another program's file in the target's place and could not
  // put it back: the new file is the target, the other one lies at
  // ReplaceOutcome::keptAside.
  kOtherFileMoved,
};

// Where the files of a replace went (UTF-8 paths).
struct ReplaceOutcome {
  std::string writtenTo;  // the new file; empty when it was not written
  std::string keptAside;  // with kOtherFileMoved, the other program's file
  // Files that may be the user's, which an interrupted save had left under a
  // temporary name in the folder, brought back beside their targets.
  std::vector<std::string> broughtBack;
};

// A short English phrase for the debug log.
const char* ReplaceFailureLogText(ReplaceFailure failure);

// The text every save road shows for a failure that is the folder's or the
// name's rather than the road's own (a full disk, a read-only or missing
// folder, a folder at the name, a name too long); null for the others, which
// each road words itself.
const wchar_t* ReplaceFailureTextKey(ReplaceFailure failure);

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
ReplaceFailure ReplaceUserFile(
    const std::string& target, const std::function<bool(int fd)>& write,
    const std::function<bool(const std::string& current)>& beforeRename = {},
    ReplaceOutcome* outcome = nullptr);

// Creates `target`, a name the user chose as a new one, never replacing a
// file: one found at the name, or put there while the new one is written, is
// kept, and the new file takes the first free "<stem> (2).<extension>"
// beside it (outcome->writtenTo). kTargetChanged when no name was free.
ReplaceFailure CreateUserFile(const std::string& target,
                                 const std::function<bool(int fd)>& write,
                                 ReplaceOutcome* outcome);

}  // namespace LM
