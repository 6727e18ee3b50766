/*
 * Watches one folder through an inotify descriptor and lets another caller interrupt the wait
 * through an eventfd counter. Open makes both descriptors and adds the watch; if any step fails it
 * closes what it made, and on success it hands both to the object, whose destructor closes them.
 * Wait polls the two together. A wake is reported ahead of pending events; otherwise one read
 * takes as many whole events as fit, and Translate turns each into FolderChange records appended
 * to the caller's vector.
 */
#include "platform/win/os/inotify_folder_watch.h"

#include <climits>
#include <cstring>

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace LM::win {
namespace {

// IN_ONLYDIR makes adding the watch fail with ENOTDIR for a path that is not a folder, which
// FailureOf reports as kNoFolder.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Groups the errno of a failed setup step: ENOSPC from inotify_add_watch is grouped with
// descriptor and memory exhaustion as kLimitReached.
FolderWatchFailure FailureOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return FolderWatchFailure::kNoFolder;
    case EACCES: return FolderWatchFailure::kPermissionDenied;
    case ENOSPC:
    case EMFILE:
    case ENFILE:
    case ENOMEM: return FolderWatchFailure::kLimitReached;
    default: return FolderWatchFailure::kOther;
  }
}

// One event can give up to three records. The name is cut at its first NUL because len counts the
// kernel's padding.
void Translate(const inotify_event& event, std::vector<FolderChange>& changes) {
  if (event.mask & (IN_Q_OVERFLOW | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                    IN_DELETE_SELF | IN_MOVE_SELF)) {
    // An overflow lost events: they may have changed the entries.
    const bool named = event.len != 0 && (event.mask & IN_Q_OVERFLOW) == 0;
    // An empty name stands for the folder as a whole: the overflow, or an event on the watched
    // folder itself.
    changes.push_back({FolderChange::Kind::kEntries,
                       named ? std::string(event.name, strnlen(event.name, event.len)) : std::string()});
  }
  if (event.mask & IN_IGNORED) changes.push_back({FolderChange::Kind::kWatchEnded, {}});
  if (event.mask & IN_MODIFY) {
    changes.push_back({FolderChange::Kind::kWritten,
                       event.len ? std::string(event.name, strnlen(event.name, event.len))
                                 : std::string()});
  }
}

}  // namespace

InotifyFolderWatch::InotifyFolderWatch(int inotifyFd, int wakeFd)
    : inotifyFd_(inotifyFd), wakeFd_(wakeFd) {}

InotifyFolderWatch::~InotifyFolderWatch() {
  if (inotifyFd_ >= 0) close(inotifyFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

FolderWatchOpen InotifyFolderWatch::Open(const std::string& nativeFolder) {
  FolderWatchOpen result;
  if (nativeFolder.empty()) {
    result.failure = FolderWatchFailure::kNoFolder;
    result.error = ENOENT;
    return result;
  }
  const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The eventfd is only tried once inotify succeeded, so errno still holds the first failure when
  // it is read below.
  const int wakeFd = inotifyFd < 0 ? -1 : eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotifyFd < 0 || wakeFd < 0 ||
      inotify_add_watch(inotifyFd, nativeFolder.c_str(), kWatchMask) < 0) {
    result.error = errno;
    result.failure = FailureOf(result.error);
    if (inotifyFd >= 0) close(inotifyFd);
    if (wakeFd >= 0) close(wakeFd);
    return result;
  }
  result.watch = std::make_unique<InotifyFolderWatch>(inotifyFd, wakeFd);
  return result;
}

FolderWatchWait InotifyFolderWatch::Wait(std::uint32_t timeoutMs,
                                         std::vector<FolderChange>& changes) {
  // Room for many events at once; a name that fills NAME_MAX still fits
  // whole, and a read never returns part of an event.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  // A uint32 above INT_MAX would turn negative, which poll takes as no timeout at all.
  const int timeout = timeoutMs > INT_MAX ? INT_MAX : static_cast<int>(timeoutMs);
  int ready;
  do {
    ready = poll(fds, 2, timeout);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return FolderWatchWait::kFailed;
  // This is checked before the ready count, so a Wake is reported even with events pending; those
  // events stay queued for the next Wait.
  if (fds[1].revents != 0) return FolderWatchWait::kWoken;
  if (ready == 0) return FolderWatchWait::kQuiet;
  if (fds[0].revents & (POLLERR | POLLNVAL)) return FolderWatchWait::kFailed;

  const ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
  if (length < 0) {
    // EAGAIN after poll reported readable gives kChanges with no records appended.
    return errno == EAGAIN || errno == EINTR ? FolderWatchWait::kChanges : FolderWatchWait::kFailed;
  }
  std::size_t offset = 0;
  while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    const std::size_t size = sizeof(inotify_event) + event->len;
    // Stops at a truncated tail rather than reading past the bytes that were returned.
    if (offset + size > static_cast<std::size_t>(length)) break;
    Translate(*event, changes);
    offset += size;
  }
  return FolderWatchWait::kChanges;
}

void InotifyFolderWatch::Wake() {
  const std::uint64_t one = 1;
  // The counter cannot overflow from the few wakes a watch gets.
  (void)!write(wakeFd_, &one, sizeof one);
}

}  // namespace LM::win
