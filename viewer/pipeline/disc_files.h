#pragma once
// The folder file list over a folder on disk: the file names of the pictures
// of one folder, in natural order, with the folder they live in and the
// index of the picture shown (the one last handed out by GetPath or made
// current), which it keeps on that picture as the names change. UI thread
// only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "viewer/pipeline/internal_files.h"
#include "viewer/pipeline/name_patterns.h"

namespace LM {

class CDiscFiles : public IInternalFiles {
 public:
  // Asked before a delete that wants confirmation; true lets it go ahead.
  using DeleteConfirmation = std::function<bool(const std::wstring& path)>;

  // Entries read at once by AddPatternsInBackground; a folder with more is
  // read on in the background. Reading a thousand entries costs about a
  // millisecond, so a usual folder is complete before its first picture.
  static constexpr std::size_t kForegroundEntries = 1000;

  explicit CDiscFiles(NameFilter filter = SupportedTypeFilter());
  // Stops a background listing and waits for its thread.
  ~CDiscFiles() override;
  CDiscFiles(const CDiscFiles&) = delete;
  CDiscFiles& operator=(const CDiscFiles&) = delete;

  // Makes the path's folder the list's folder and its file name the only
  // name, current at index 0. False for a path without a file name. The
  // file need not exist.
  bool Open(const std::wstring& path);
  // Without one, deletes that want confirmation go ahead unasked.
  void SetDeleteConfirmation(DeleteConfirmation confirm) { confirm_ = std::move(confirm); }
  // Tests make small folders count as big.
  void SetForegroundEntries(std::size_t entries) { foregroundEntries_ = entries; }

  const std::wstring& Folder() const { return folder_; }
  int CurrentIndex() const { return current_; }

  HRESULT AddPatterns(const std::wstring& patterns) override;
  HRESULT AddPatternsInBackground(const std::wstring& patterns,
                                  std::function<void()> listed) override;
  bool IsListing() override { return listing_ != nullptr; }
  int TakeListing(unsigned* index) override;
  int SetOwnerWindow(HWND owner) override;
  HWND GetOwnerWindow() override;
  int SetProgress(IInternalFilesProgress* progress) override;
  int GetCount(int* count) override;
  int GetPath(int index, std::wstring* path) override;
  int GetCurrentIndex() override;
  int SetCurrentIndex(int index) override;
  int IndexOf(const std::wstring& path, int* index) override;
  int Delete(const std::wstring& path, bool noConfirm, int* index) override;
  int Add(const std::wstring& path, int* index) override;
  int ReplaceExtension(std::wstring* path, const std::wstring& extension) override;
  int MarkChanged() override;
  int QueryChanged(bool* changed, void* reserved1, void* reserved2, void* reserved3) override;
  int Close() override;
  bool IsChanged() override;
  bool IsRedirected() override;
  int GetRedirectTarget(IInternalFiles** target) override;
  int GetPathAt(int index, std::wstring* path) override;
  int GetFileSize(int index, std::int64_t* size) override;
  int GetCreationTime(int index, FILETIME* time) override;
  int GetLastWriteTime(int index, FILETIME* time) override;
  int Reserved1(const std::wstring& value) override;
  int Reserved2(void* value) override;
  int Reserved3(void* value) override;
  int Reserved4(void* a, void* b, void* c, void* d) override;
  bool Reserved5() override;
  bool Rescan() override;
  bool RescanInBackground(std::function<void()> listed) override;
  int Forget(const std::wstring& path, int* index) override;
  int ApplyRescan(unsigned* index) override;

 private:
  // The folder of the path, as the list keeps its own; false when the path
  // has no folder or no file name.
  bool SplitListedPath(const std::wstring& path, std::wstring& folder, std::wstring& name) const;
  // The listed path at the index, or false outside the list.
  bool ListedPath(int index, std::wstring* path) const;
  bool ListFolder(const std::wstring& patterns, std::vector<std::wstring>& names) const;
  // Whether patterns can be added: the folder exists (the current folder
  // when none was opened) and the patterns are not empty.
  bool ReadyForPatterns(const std::wstring& patterns);
  // Takes the names of a listing, keeping the names held; the current name
  // stays current.
  void MergeListed(std::vector<std::wstring> listed);
  // Ends a background listing without taking it.
  void StopListing();
  // Ends a background rescan without taking it.
  void StopRescan();
  // The list changed by our own hand: a rescan already read may not know.
  void RescanAgain();
  void StartRescanThread();
  // Sets the pending list from a fresh reading; true when it differs.
  bool TakeFresh(std::vector<std::wstring> fresh);

  struct Listing;
  struct Rescanning;
  static void RunRescan(const std::shared_ptr<Rescanning>& job);

  NameFilter filter_;
  DeleteConfirmation confirm_;
  std::wstring folder_;
  int current_ = -1;
  std::vector<std::wstring> names_;
  std::vector<std::wstring> pending_;
  // Set by a Rescan that found a change, so that an empty pending list (the
  // folder emptied) differs from none at all.
  bool hasPending_ = false;
  HWND owner_ = nullptr;
  bool changed_ = false;
  std::wstring patterns_;
  std::size_t foregroundEntries_ = kForegroundEntries;
  // The background listing, shared with its thread; null when none runs
  // or waits.
  std::shared_ptr<Listing> listing_;
  std::thread listingThread_;
  // Deleted while a background listing ran: it may still list them.
  std::vector<std::wstring> deletedWhileListing_;
  // The background rescan, shared with its thread; null when none runs or
  // waits to be taken.
  std::shared_ptr<Rescanning> rescan_;
  std::thread rescanThread_;
};

}  // namespace LM
