#include "common/hwnd_share.h"

#include <algorithm>
#include <utility>

#include "platform/win/os/file_lock.h"
#include "platform/win/os/socket_io.h"
#include "platform/win/os/win_errors.h"

namespace LM {

CHwndShare::CHwndShare()
    : CHwndShare(kSettingsMutexName, std::wstring(kSettingsMutexName) + L"_MapFile") {}

CHwndShare::CHwndShare(std::wstring mutex_name, std::wstring channel_name)
    : mutex_name_(std::move(mutex_name)), channel_name_(std::move(channel_name)) {}

CHwndShare::~CHwndShare() { Close(); }

bool CHwndShare::Create() {
  return mutex_.Create(mutex_name_, true) != win::ERROR_ALREADY_EXISTS;
}

bool CHwndShare::OpenExisting() { return mutex_.Open(mutex_name_) == win::ERROR_SUCCESS; }

bool CHwndShare::Publish(win::ChannelHandler handler) {
  bool published = false;
  if (handler) {
    published = channel_.Publish(channel_name_, std::move(handler)) == win::ERROR_SUCCESS;
  }
  mutex_.Release();
  return published;
}

bool CHwndShare::WaitAndRead(std::wstring* channel, DWORD timeout_ms) {
  if (!mutex_.is_open()) return false;
  const DWORD waited = mutex_.Wait(std::min(timeout_ms, kLongestWaitMs));
  if (waited != win::WAIT_OBJECT_0 && waited != win::WAIT_ABANDONED) return false;
  // Looked at while the mutex is held, so no publisher of ours is midway.
  const bool published = channel && IsPublishedNow();
  mutex_.Release();
  if (!channel) return true;
  if (!published) return false;
  *channel = channel_name_;
  return true;
}

// The publisher holds its channel lock exclusively for as long as it lives;
// a lock we can share is one nobody publishes under (the kernel dropped a
// dead publisher's).
bool CHwndShare::IsPublishedNow() const {
  std::string socket_path, lock_path;
  if (!win::ChannelPaths(channel_name_, &socket_path, &lock_path)) return false;
  win::CFileLock lock;
  if (lock.Open(lock_path, win::LockFileOpen::kExisting) != win::ERROR_SUCCESS) return false;
  return !lock.TryLock(win::LockKind::kShared);
}

void CHwndShare::Close() {
  channel_.Close();
  mutex_.Close();
}

}  // namespace LM
