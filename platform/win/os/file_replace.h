#pragma once
// Reading and atomically replacing files: the settings' ini files and
// registry hives that several processes share, and the user's pictures.
//
// A replacement is written into an unnamed file in the target's folder
// (O_TMPFILE), synced, given a name and renamed over the target, so a reader
// sees the old file or the new one, never a mix, and a process killed while
// writing leaves nothing behind. The only named moment is between naming and
// renaming; where the file system has no unnamed files the whole write is
// named. Either way the name starts with kReplaceTempPrefix and says what
// the file under it is: being written (maybe partial), complete, complete
// for a new target (whose name may hold an empty reservation of ours), or
// complete and about to swap places with its target (after the swap, the
// file taken out of the target's place lies under that name); a complete
// file's name also carries its size and modification time. Every replace
// into a folder sweeps such files once unchanged for kStaleReplaceSeconds
// and not held by a writer: its own are removed, never shown, or finished
// into their reserved target (at once, once its writer is known gone); one of the swap state that its name does not
// prove ours is whole and may be the user's, and is moved beside its target
// under a numbered name, never removed. No list of a folder shows these
// names (IsReplaceTempName).
//
// Shared files take an exclusive lock on "<file>.lock" around their
// read-change-replace cycle (UpdateFileLocked); readers never lock.

#include <functional>
#include <vector>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/win/win_types.h"

namespace LM::win {

// Files larger than this are not ours to rewrite: read as damaged, never
// replaced.
constexpr size_t kMaxSharedFileBytes = 16 * 1024 * 1024;
// The longest wait for another writer of the same file.
constexpr DWORD kFileLockWaitMs = 5000;

constexpr const char* kReplaceTempPrefix = ".lumo-save-";
constexpr int kStaleReplaceSeconds = 60;

// Whether a file name is one a replace writes under, of this version or an
// earlier one: never the user's to see in a list of the folder.
bool IsReplaceTempName(std::string_view name);

// Finishes the saves into `folder` whose process ended between reserving
// the new file's name and giving it the complete file, where the file system
// creates a name only by reserving it: the name would otherwise show an
// empty file until a later save sweeps the folder. Only such saves are
// finished, and only once their writer is known gone (or stale); nothing is
// removed or brought back. For every look at a folder: a list of it, the
// opening of a picture in it.
void FinishInterruptedSaves(const std::string& folder);
// The same for one name of the folder, as a list of it comes upon it.
void FinishInterruptedSave(const std::string& folder, std::string_view name);

// As `mode` for a new target: 0666 less the process's umask, as any program
// creating a file would get.
constexpr mode_t kNewFileModeFromUmask = static_cast<mode_t>(-1);

// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA (too large or not a
// regular file), ERROR_ACCESS_DENIED or ERROR_READ_FAULT.
DWORD ReadFileBytes(const std::string& path, std::string* bytes);

// Fills the replacement and tells whether it succeeded. `fd` is open for
// reading and writing at offset 0; `path` names the same file for writers
// that only open by name (it may be a /proc link, never the target). A
// writer by name must check its own writes and its close: an encoder that
// ignores a short write on a full disk would otherwise put a cut file in the
// target's place. Writers through `fd` write with WriteAllToFile.
using ReplacementWriter = std::function<bool(int fd, const std::string& path)>;

// Whether the file found at `current` is the one to be replaced. Asked once
// the replacement is complete, its mode set, synced and closed, with the
// target's path; then, for an existing target, again once the two files have
// swapped names, with the temporary name the file taken out of the target's
// place now has. A refusal there swaps them back: a file another program
// moved onto the target in between is kept whole. Where the file system
// cannot swap, the second check is of the target, right before the rename.
using ReplaceCheck = std::function<bool(const std::string& current)>;

// What a replace did beyond its status.
struct ReplaceReport {
  // Where the new file is: the target, a numbered name beside it (a create
  // whose name was taken), or empty when it is nowhere.
  std::string written_to;
  // Set when a swap found another program's file in the target's place and
  // could not put it back: the new file is in the target's place and the
  // other file here (a numbered name beside the target, or, where nothing
  // could be moved, the temporary name). The status is ERROR_FILE_INVALID.
  std::string kept_aside;
  // Files the sweep found under temporary names that may be the user's
  // (left by a swap that never went back), brought back beside their
  // targets under numbered names.
  std::vector<std::string> brought_back;
};

// Writes all of `bytes` at the descriptor's offset, or fails. The reason of a
// failure is kept for the replace running on this thread, which reports a
// full disk (ENOSPC, EDQUOT) as ERROR_DISK_FULL.
bool WriteAllToFile(int fd, std::string_view bytes);

// Replaces `path` by what `write` produces. An existing target keeps its
// permission bits; a new one gets `mode`. ERROR_SUCCESS; ERROR_INVALID_DATA
// when the target exists but is not a regular file (ERROR_DIRECTORY when it
// is a folder, also for WriteNewFile); ERROR_FILENAME_EXCED_RANGE when the
// name is too long for the file system; ERROR_PATH_NOT_FOUND when the folder
// does not exist (or went meanwhile); ERROR_ACCESS_DENIED when the folder
// may not be written; ERROR_DISK_FULL when the disk or the quota
// is full (in a write, the sync or the close); ERROR_FILE_INVALID when
// `before_rename` refused; ERROR_WRITE_FAULT for a failed writer or any other
// failure. A target missing when the replace begins is only ever created:
// a file put at its name meanwhile is kept and the replace ends with
// ERROR_FILE_INVALID. On failure the target is untouched and no file is left,
// except where `report` says a file was kept aside.
DWORD WriteReplacement(const std::string& path, mode_t mode, const ReplacementWriter& write,
                       const ReplaceCheck& before_rename = {}, ReplaceReport* report = nullptr);

// Creates `path` from what `write` produces, for a name the user chose as a
// new one: nothing is ever replaced. A file at the name, there now or put
// there while the new one is written, is kept, and the new file takes the
// first free "<stem> (2).<extension>" up to "(99)" beside it;
// `report->written_to` says where it went. ERROR_FILE_INVALID when no name
// was free; other failures as WriteReplacement.
DWORD WriteNewFile(const std::string& path, const ReplacementWriter& write,
                      ReplaceReport* report);

// Replaces `path` by `bytes`, as WriteReplacement.
DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode);

// Receives the current contents (null when the file is missing) and fills the
// new ones. ERROR_SUCCESS with `changed` set writes them; any other status is
// passed on and nothing is written.
using FileUpdate =
    std::function<DWORD(const std::string* current, std::string* updated, bool* changed)>;

// The locked read-change-replace cycle. ERROR_ACCESS_DENIED when the folder
// may not be written, ERROR_TIMEOUT when another writer holds the lock too
// long, ERROR_INVALID_DATA when the current file is too large to handle.
// Every successful cycle, changed or not, removes the stale leftovers in the
// file's folder, and also "<file name>.XXXXXX" files of ours that earlier
// versions left beside it when killed mid-save.
DWORD UpdateFileLocked(const std::string& path, mode_t mode, const FileUpdate& update);

// Tests only: false makes every replace use a named file throughout, as on
// a file system without unnamed files.
void AllowUnnamedReplaceFilesForTesting(bool allowed);

// Tests only: false makes every link fail with EPERM, as FAT and exFAT
// through FUSE answer; with AllowUnnamedReplaceFilesForTesting(false) and
// AllowRenameFlagsForTesting(false), replaces go the road of such a file
// system.
void AllowLinksForTesting(bool allowed);

// Tests only: the sweep sees every inode number this much higher, as after
// a remount of a file system that numbers its files anew.
void RenumberInodesForTesting(unsigned long long shift);

// Tests only: runs in every replace right before the replacement takes the
// target's name (after the first `before_rename` check, when there is one),
// with the target's path (empty function: none).
void SetBeforeRenameHookForTesting(std::function<void(const std::string& target)> hook);

// Tests only: asked before every rename of a replace with its paths and
// flags; a non-zero errno makes the rename fail with it (empty: none).
using RenameFault = std::function<int(const std::string& from, const std::string& to,
                                      unsigned flags)>;
void SetRenameFaultForTesting(RenameFault fault);

// Tests only: the sweep judges ages as if the clock were this far ahead.
void MoveSweepClockForTesting(long seconds_ahead);

// Tests only: false makes renames refuse their swap and no-replace flags, as
// on a file system without them.
void AllowRenameFlagsForTesting(bool allowed);

}  // namespace LM::win
