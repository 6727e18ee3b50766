/*
 * Watches one folder with inotify on a worker thread and posts WM_FOLDER_CHANGED to the target
 * window. Start opens an inotify descriptor and an eventfd, then gives Run copies of both with the
 * target and the wait. Because Run keeps these copies, SetTarget must come before Start. Stop
 * writes to the eventfd to wake the thread, joins it, and only then closes the descriptors, so
 * they are never closed under the polling thread. Run gathers events into a ChangeState and
 * reports only after a poll wait of waitMs_ passes with no events, so a burst of events becomes
 * one message.
 */
#include "viewer/dir_watcher.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <system_error>

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "common/directory_ops.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/win/ui/window_api.h"

namespace LM {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// What the watch has seen since its last report.
struct ChangeState {
  // Set by any creation, removal, rename, loss of events or loss of the watch; cleared when
  // reported.
  bool contentsChanged = false;
  // The number of modify events in a row for the same name; above zero, a report is pending.
  int repeatCount = 0;
  bool hasName = false;
  std::string lastName;
  // The time of the last named modify, used for the quiet wait before reporting a file that keeps
  // being written.
  Clock::time_point lastModified;
  // Set by IN_IGNORED, which the kernel sends when the watch is removed, for example when the
  // folder is deleted.
  bool watchGone = false;

  void Note(const inotify_event& event) {
    if (event.mask & (IN_Q_OVERFLOW | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                      IN_DELETE_SELF | IN_MOVE_SELF)) {
      // An overflow lost events: assume they changed the folder.
      contentsChanged = true;
    }
    if (event.mask & IN_IGNORED) {
      watchGone = true;
      contentsChanged = true;
    }
    if (!(event.mask & IN_MODIFY)) return;
    // A modify with no name marks one pending change only while no named modify has been seen;
    // after one has been, it changes nothing.
    if (!hasName) repeatCount = 1;
    if (event.len == 0) return;
    lastModified = Clock::now();
    const std::string name(event.name, strnlen(event.name, event.len));
    // The same file written again raises the count, so a file still being written waits for its
    // writes to pause; a new name starts the count again at 1.
    if (hasName && name == lastName) {
      ++repeatCount;
    } else {
      lastName = name;
      hasName = true;
      repeatCount = 1;
    }
  }
};

}  // namespace

CDirWatcher::~CDirWatcher() { Stop(); }

bool CDirWatcher::SetTarget(HWND window, DWORD ownerThreadId) {
  target_ = window;
  ownerThreadId_ = ownerThreadId;
  return true;
}

bool CDirWatcher::Start(const std::wstring& folder) {
  // A live watch on the same folder, ignoring trailing separators, keeps its thread.
  if (running_ && TrimTrailingSeparators(folder) == TrimTrailingSeparators(folder_)) return true;
  Stop();
  if (folder.empty()) return false;
  folder_ = folder;

  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotifyFd_ < 0 || stopFd_ < 0 ||
      inotify_add_watch(inotifyFd_, ToNativePath(folder).c_str(), kWatchMask) < 0) {
    CloseDescriptors();
    return false;
  }
  running_ = true;
  try {
    // Run receives the descriptors, target, wait and folder by value.
    thread_ = std::thread(&CDirWatcher::Run, this,
                          WatchSetup{inotifyFd_, stopFd_, target_, waitMs_, folder_});
  } catch (const std::system_error&) {
    running_ = false;
    CloseDescriptors();
    return false;
  }
  return true;
}

void CDirWatcher::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // The eventfd counter cannot overflow from one write, so this succeeds.
    (void)!write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  CloseDescriptors();
  running_ = false;
}

bool CDirWatcher::Restart() {
  const std::wstring folder = folder_;
  Stop();
  return !folder.empty() && Start(folder);
}

void CDirWatcher::CloseDescriptors() {
  if (inotifyFd_ >= 0) close(inotifyFd_);
  if (stopFd_ >= 0) close(stopFd_);
  inotifyFd_ = -1;
  stopFd_ = -1;
}

void CDirWatcher::Run(WatchSetup setup) {
  // Room for many events at once; a name that fills NAME_MAX still fits
  // whole, and a read never returns part of an event.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  ChangeState state;
  // A repeatedly written file is reported once it has not been written for twice the wait.
  // Example: with a waitMs of 500, it must go 1 s without a write.
  const auto repeatQuiet = std::chrono::milliseconds(2 * static_cast<std::int64_t>(setup.waitMs));
  pollfd fds[2] = {{setup.inotifyFd, POLLIN, 0}, {setup.stopFd, POLLIN, 0}};

  for (;;) {
    const int ready = poll(fds, 2, static_cast<int>(setup.waitMs));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The stop eventfd is checked before any read, so Stop ends the loop even while events keep
    // arriving.
    if (fds[1].revents != 0) break;
    if (ready > 0) {
      if (fds[0].revents & (POLLERR | POLLNVAL)) break;
      const ssize_t length = read(setup.inotifyFd, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        break;
      }
      std::size_t offset = 0;
      // Only whole events are taken; each is the fixed header plus len bytes of name.
      while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        const std::size_t size = sizeof(inotify_event) + event->len;
        if (offset + size > static_cast<std::size_t>(length)) break;
        state.Note(*event);
        offset += size;
      }
      continue;
    }

    // A quiet period has passed.
    if (held_) continue;
    bool report = false;
    if (state.contentsChanged) {
      report = true;
      state.contentsChanged = false;
    } else if (state.repeatCount > 0 &&
               (state.repeatCount < 2 || Clock::now() - state.lastModified > repeatQuiet)) {
      report = true;
    }
    if (report) {
      state.repeatCount = 0;
      // The lParam is 1 when the folder no longer exists.
      PostMessage(setup.target, WM_FOLDER_CHANGED, 0, PathExists(setup.folder) ? 0 : 1);
    }
    // The folder went away and that has been told: nothing more to watch.
    if (state.watchGone && !state.contentsChanged) break;
  }
  // Cleared so that a later Start for the same folder does not take the ended thread for a live
  // one.
  running_ = false;
}

}  // namespace LM
