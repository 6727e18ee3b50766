#pragma once
// The folder file list as the image view, the main window and the image
// provider see it: the pictures of one folder in natural order, reached by
// index. Every operation answers with 0 for success unless said otherwise.
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Posted to the image view (wParam 0, lParam 0) when a folder list read in
// the background is ready for TakeListing.
constexpr UINT WM_FOLDER_LISTED = 1427;
// Posted to the image view (wParam 0, lParam 0) when a folder read again in
// the background is ready for Rescan.
constexpr UINT WM_FOLDER_RESCANNED = 1428;

// The image view's progress sink. The folder list takes it and never calls
// it; the view implements it.
class IInternalFilesProgress {
 public:
  virtual ~IInternalFilesProgress() = default;
};

class IInternalFiles {
 public:
  virtual ~IInternalFiles() = default;

  // Fills the list from the folder with the blank-separated name patterns
  // ("*.jpg *.png"); E_FAIL for a missing folder or an empty pattern text.
  virtual HRESULT AddPatterns(const std::wstring& patterns) = 0;
  // As AddPatterns, with the same failures, except that a big folder is read
  // past its first entries on a thread of its own: until TakeListing adopts
  // the names, the list holds the ones it had (the opened file). `listed`
  // runs on that thread once the names are ready to take; never when the
  // whole folder was read at once.
  virtual HRESULT AddPatternsInBackground(const std::wstring& patterns,
                                          std::function<void()> listed) = 0;
  // A background listing runs, or waits to be taken.
  virtual bool IsListing() = 0;
  // Adopts a finished background listing; names held meanwhile stay, names
  // deleted meanwhile stay gone. *index is an index shown on entry and the
  // same picture's index on return. 1 when nothing was adopted (none ready).
  virtual int TakeListing(unsigned* index) = 0;
  virtual int SetOwnerWindow(HWND owner) = 0;
  virtual HWND GetOwnerWindow() = 0;
  virtual int SetProgress(IInternalFilesProgress* progress) = 0;
  virtual int GetCount(int* count) = 0;
  // 1 for an index outside the list; on success the index becomes current.
  virtual int GetPath(int index, std::wstring* path) = 0;
  // The index of the picture shown: the list keeps it, and keeps it on the
  // same picture while names come and go (Add, Delete, Forget, TakeListing,
  // ApplyRescan); the view, the provider and the rest ask here. 0 for a list
  // with nothing current.
  virtual int GetCurrentIndex() = 0;
  // Makes the index current without asking for its path; 1 (and nothing
  // changed) for an index outside the list.
  virtual int SetCurrentIndex(int index) = 0;
  // 1 when the path is not in the list; *index is left alone then.
  virtual int IndexOf(const std::wstring& path, int* index) = 0;
  // Moves the file to the trash and drops it from the list; *index receives
  // the index to show next. Non-zero when the file is not listed, the user
  // refused or the file could not be moved.
  virtual int Delete(const std::wstring& path, bool noConfirm, int* index) = 0;
  // Adds a file just saved into the list's folder; 1 when it is listed
  // already or does not belong to the folder.
  virtual int Add(const std::wstring& path, int* index) = 0;
  // Gives the path the extension (with its dot) when no such file exists yet.
  virtual int ReplaceExtension(std::wstring* path, const std::wstring& extension) = 0;
  virtual int MarkChanged() = 0;
  virtual int QueryChanged(bool* changed, void* reserved1, void* reserved2, void* reserved3) = 0;
  virtual int Close() = 0;
  virtual bool IsChanged() = 0;
  virtual bool IsRedirected() = 0;
  virtual int GetRedirectTarget(IInternalFiles** target) = 0;
  // As GetPath, without making the index current: for reading ahead and
  // for facts about other pictures than the shown one.
  virtual int GetPathAt(int index, std::wstring* path) = 0;
  // These three leave the current index alone too.
  virtual int GetFileSize(int index, std::int64_t* size) = 0;
  virtual int GetCreationTime(int index, FILETIME* time) = 0;
  virtual int GetLastWriteTime(int index, FILETIME* time) = 0;
  // Kept for other list kinds; this one answers 1 or false.
  virtual int Reserved1(const std::wstring& value) = 0;
  virtual int Reserved2(void* value) = 0;
  virtual int Reserved3(void* value) = 0;
  virtual int Reserved4(void* a, void* b, void* c, void* d) = 0;
  virtual bool Reserved5() = 0;
  // Reads the folder again into a pending list; true when it differs. After
  // RescanInBackground it reads nothing itself but takes that reading: false
  // while it runs.
  virtual bool Rescan() = 0;
  // Reads the folder for Rescan on a thread of its own; `listed` runs there
  // when the names are ready. Asked again while it reads (a burst of
  // changes), it reads once more afterwards: never more than one reading
  // runs or waits. False when there is nothing to read (no patterns).
  virtual bool RescanInBackground(std::function<void()> listed) = 0;
  // Drops a name whose file went away on disk, leaving the disk alone;
  // *index as Delete gives it. 1 when the path is not listed.
  virtual int Forget(const std::wstring& path, int* index) = 0;
  // Adopts the pending list; *index is the index shown on entry and the new
  // current index on return. 1 when nothing was adopted.
  virtual int ApplyRescan(unsigned* index) = 0;
};

}  // namespace LM
