#pragma once
// Tells a window, by posting WM_FOLDER_CHANGED, that a watched folder has
// changed on disk: entries were created, deleted or renamed, or a file was
// written and has since been quiet. One thread per watched folder; it never
// touches the folder file list itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/win/os/folder_watch.h"
#include "platform/win/win_types.h"

namespace LM {

// wParam 0; lParam 1 when the folder no longer exists, else 0.
constexpr UINT WM_FOLDER_CHANGED = 1025;

class CDirWatcher {
 public:
  static constexpr std::uint32_t kDefaultWaitMs = 1000;

  CDirWatcher() = default;
  ~CDirWatcher();
  CDirWatcher(const CDirWatcher&) = delete;
  CDirWatcher& operator=(const CDirWatcher&) = delete;

  // Where the next Start gets its watch from (tests); empty: the system's.
  void SetWatchFactory(win::FolderWatchFactory factory) { factory_ = std::move(factory); }

  // Read by the next Start; the watch thread keeps the values it started with.
  bool SetTarget(HWND window, DWORD ownerThreadId);
  // Kept for the owner; the watcher itself never reads it.
  DWORD OwnerThreadId() const { return ownerThreadId_; }
  // The quiet time after which a change is reported; repeated writes of a
  // file are reported once they have been quiet for twice as long. Entries
  // created, deleted or renamed are reported at most this long after,
  // quiet or not.
  void SetWaitTime(std::uint32_t waitMs) { waitMs_ = waitMs; }

  // Watches the folder (not its sub-folders). Watching that same folder
  // already: true, the watch goes on. False for an empty folder or one that
  // cannot be watched; LastFailure then tells why.
  bool Start(const std::wstring& folder);
  win::FolderWatchFailure LastFailure() const { return lastFailure_; }
  // Ends the watch and waits for its thread.
  void Stop();
  bool Restart();
  // False once the thread has ended, also when it ended by itself (its
  // folder vanished).
  bool IsWatching() const { return running_; }

  // While held (the target window is disabled under a modal dialog) due
  // reports wait; the first quiet period after release delivers them. Any
  // thread.
  void HoldReports(bool hold) { held_ = hold; }
  bool ReportsHeld() const { return held_; }

 private:
  struct WatchSetup {
    win::IFolderWatch* watch;
    HWND target;
    std::uint32_t waitMs;
    std::wstring folder;
  };
  void Run(WatchSetup setup);

  HWND target_ = nullptr;
  DWORD ownerThreadId_ = 0;
  std::uint32_t waitMs_ = kDefaultWaitMs;
  std::wstring folder_;
  win::FolderWatchFactory factory_;
  win::FolderWatchFailure lastFailure_ = win::FolderWatchFailure::kNone;
  std::unique_ptr<win::IFolderWatch> watch_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> held_{false};
};

}  // namespace LM
