#include "viewer/pipeline/dir_watcher.h"

#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/directory_ops.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/base/logging.h"
#include "platform/win/os/inotify_folder_watch.h"
#include "platform/win/ui/window_api.h"

namespace LM {

namespace {

using Clock = std::chrono::steady_clock;
using win::FolderChange;

// What the watch has seen since its last report.
struct ChangeState {
  bool contentsChanged = false;
  int repeatCount = 0;
  bool hasName = false;
  std::string lastName;
  Clock::time_point lastModified;
  // When the entries changed first since the last report, and which.
  Clock::time_point entriesChangedSince;
  std::set<std::string> entriesChanged;
  bool unnamedEntriesChanged = false;
  bool watchGone = false;

  void Note(const FolderChange& change) {
    switch (change.kind) {
      case FolderChange::Kind::kEntries:
        contentsChanged = true;
        if (change.name.empty() || entriesChanged.size() >= kNamesKept) {
          unnamedEntriesChanged = true;
        } else {
          entriesChanged.insert(change.name);
        }
        return;
      case FolderChange::Kind::kWatchEnded:
        watchGone = true;
        contentsChanged = true;
        return;
      case FolderChange::Kind::kWritten: break;
    }
    if (!hasName) repeatCount = 1;
    if (change.name.empty()) return;
    lastModified = Clock::now();
    if (hasName && change.name == lastName) {
      ++repeatCount;
    } else {
      lastName = change.name;
      hasName = true;
      repeatCount = 1;
    }
  }

  // Entries changed other than the file being written now: a file that
  // appears and is written on is told once its writes fall quiet, not
  // while half of it is there.
  bool OtherEntriesChanged() const {
    if (unnamedEntriesChanged) return true;
    for (const std::string& name : entriesChanged) {
      if (!hasName || name != lastName) return true;
    }
    return false;
  }

  void EntriesTold() {
    contentsChanged = false;
    entriesChanged.clear();
    unnamedEntriesChanged = false;
  }

  // Past this many names, any entry counts as another's.
  static constexpr std::size_t kNamesKept = 64;
};

}  // namespace

CDirWatcher::~CDirWatcher() { Stop(); }

bool CDirWatcher::SetTarget(HWND window, DWORD ownerThreadId) {
  target_ = window;
  ownerThreadId_ = ownerThreadId;
  return true;
}

bool CDirWatcher::Start(const std::wstring& folder) {
  if (running_ && TrimTrailingSeparators(folder) == TrimTrailingSeparators(folder_)) return true;
  Stop();
  if (folder.empty()) {
    lastFailure_ = win::FolderWatchFailure::kNoFolder;
    return false;
  }
  folder_ = folder;

  const std::string native = ToNativePath(folder);
  win::FolderWatchOpen opened =
      factory_ ? factory_(native) : win::InotifyFolderWatch::Open(native);
  lastFailure_ = opened.failure;
  if (!opened.watch) {
    if (lastFailure_ == win::FolderWatchFailure::kNone) lastFailure_ = win::FolderWatchFailure::kOther;
    LOG(WARNING) << "Cannot watch folder \"" << folder << "\": failure "
                 << static_cast<int>(lastFailure_) << ", errno " << opened.error;
    return false;
  }
  watch_ = std::move(opened.watch);
  running_ = true;
  try {
    thread_ = std::thread(&CDirWatcher::Run, this,
                          WatchSetup{watch_.get(), target_, waitMs_, folder_});
  } catch (const std::system_error&) {
    running_ = false;
    watch_.reset();
    lastFailure_ = win::FolderWatchFailure::kLimitReached;
    return false;
  }
  return true;
}

void CDirWatcher::Stop() {
  if (thread_.joinable()) {
    watch_->Wake();
    thread_.join();
  }
  watch_.reset();
  running_ = false;
}

bool CDirWatcher::Restart() {
  const std::wstring folder = folder_;
  Stop();
  return !folder.empty() && Start(folder);
}

void CDirWatcher::Run(WatchSetup setup) {
  ChangeState state;
  std::vector<FolderChange> changes;
  const auto repeatQuiet = std::chrono::milliseconds(2 * static_cast<std::int64_t>(setup.waitMs));
  // Entries that changed are told this long after at the latest, though the
  // folder never falls quiet (a file beside them written on and on, a long
  // copy): the title's count follows a picture removed meanwhile.
  const auto longestEntriesWait = std::chrono::milliseconds(setup.waitMs);

  for (;;) {
    changes.clear();
    const win::FolderWatchWait waited = setup.watch->Wait(setup.waitMs, changes);
    if (waited == win::FolderWatchWait::kWoken) break;
    if (waited == win::FolderWatchWait::kFailed) {
      LOG(WARNING) << "The watch of folder \"" << setup.folder << "\" broke down";
      break;
    }
    if (waited == win::FolderWatchWait::kChanges) {
      const bool toldBefore = !state.contentsChanged;
      for (const FolderChange& change : changes) state.Note(change);
      if (toldBefore && state.contentsChanged) state.entriesChangedSince = Clock::now();
      const bool overdue = state.contentsChanged && state.OtherEntriesChanged() &&
                           Clock::now() - state.entriesChangedSince >= longestEntriesWait;
      if (!overdue) continue;
    }

    // A quiet period has passed, or entries changed long enough ago.
    if (held_) continue;
    bool report = false;
    if (state.contentsChanged) {
      report = true;
      state.EntriesTold();
    } else if (state.repeatCount > 0 &&
               (state.repeatCount < 2 || Clock::now() - state.lastModified > repeatQuiet)) {
      report = true;
    }
    if (report) {
      state.repeatCount = 0;
      PostMessage(setup.target, WM_FOLDER_CHANGED, 0, PathExists(setup.folder) ? 0 : 1);
    }
    // The folder went away and that has been told: nothing more to watch.
    if (state.watchGone && !state.contentsChanged) break;
  }
  running_ = false;
}

}  // namespace LM
