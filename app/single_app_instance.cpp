#include "app/single_app_instance.h"

#include <utility>

#include "formats/open_file_copy_data.h"
#include "common/file_system_ops.h"
#include "common/native_path.h"
#include "platform/base/logging.h"
#include "platform/win/os/channel_client.h"
#include "platform/win/os/file_lock.h"
#include "platform/win/os/socket_io.h"
#include "platform/win/os/win_errors.h"
#include "platform/win/ui/window_api.h"

namespace LM {
namespace {

// Runs on the channel's thread: hands what the main window understands to
// the UI thread. Open requests are checked here already, so a malformed or
// unsafe one from another process never reaches the window.
LRESULT ForwardToWindow(HWND window, const win::ChannelMessage& message) {
  LRESULT result = 0;
  switch (message.kind) {
    case win::WM_COPYDATA: {
      // No data asks for the start-up file, which needs no check.
      OpenFileCopyData request;
      if (!message.payload.empty() &&
          !OpenFileCopyData::Decode(message.payload.data(), message.payload.size(), &request)) {
        return 0;
      }
      win::COPYDATASTRUCT data;
      data.dwData = static_cast<std::uintptr_t>(message.copy_data_kind);
      data.cbData = static_cast<DWORD>(message.payload.size());
      data.lpData = message.payload.empty() ? nullptr : message.payload.data();
      // The dispatcher keeps us waiting once the window has taken the message
      // up, so `data` outlives its use.
      SendMessageTimeout(window, win::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                         SingleAppInstance::kForwardTimeoutMs, &result);
      return result;
    }
    case win::WM_SYSCOMMAND:
    case win::kMsgRestoreAndRaise:
      SendMessageTimeout(window, message.kind, message.wParam, 0,
                         SingleAppInstance::kForwardTimeoutMs, &result);
      return result;
    default:
      // The settings refresh notice is meant for the settings program.
      return 0;
  }
}

const char* SendResultText(win::SendResult result) {
  switch (result) {
    case win::SendResult::kDelivered:
      return "taken";
    case win::SendResult::kNotRunning:
      return "the running viewer went away";
    case win::SendResult::kTimedOut:
      return "the running viewer did not answer in time";
    case win::SendResult::kRefused:
      return "the running viewer refused it";
    case win::SendResult::kInvalid:
      return "it cannot be sent";
  }
  return "unknown";
}

void LogChannelTrouble(win::ChannelTrouble trouble, int error) {
  switch (trouble) {
    case win::ChannelTrouble::kAcceptFailing:
      LOG(ERROR) << "Later starts cannot reach this viewer for now (errno " << error
                 << "); retrying";
      return;
    case win::ChannelTrouble::kAcceptRecovered:
      LOG(INFO) << "Later starts reach this viewer again";
      return;
    case win::ChannelTrouble::kStopped:
      LOG(ERROR) << "Later starts can no longer reach this viewer (errno " << error
                 << "); they start viewers of their own";
      return;
    case win::ChannelTrouble::kRefusedMalformed:
      LOG(WARNING) << "Instance channel refused " << error
                   << " record(s) with a header that is not ours or announces too much";
      return;
    case win::ChannelTrouble::kRefusedUnaccepted:
      LOG(WARNING) << "Instance channel refused " << error
                   << " message(s) of a kind or shape it does not take";
      return;
    case win::ChannelTrouble::kRefusedStranger:
      LOG(WARNING) << "Instance channel refused " << error << " connection(s) from another user";
      return;
    case win::ChannelTrouble::kRefusedIncomplete:
      LOG(WARNING) << "Instance channel dropped " << error
                   << " record(s) cut short (the sender hung up or ran out of time)";
      return;
  }
}

}  // namespace

SingleAppInstance::SingleAppInstance(SingleDelegate* delegate)
    : SingleAppInstance(delegate, Names()) {}

SingleAppInstance::SingleAppInstance(SingleDelegate* delegate, Names names)
    : delegate_(delegate), names_(std::move(names)) {}

SingleAppInstance::~SingleAppInstance() { Release(); }

bool SingleAppInstance::IsFirst() {
  if (!delegate_ || !delegate_->IsSingleInstance()) return true;
  if (role_ == Role::kUndecided) role_ = Decide() ? Role::kFirst : Role::kSecond;
  return role_ == Role::kFirst;
}

bool SingleAppInstance::Decide() {
  const DWORD created = mutex_.Create(names_.mutex, true);
  if (created == win::ERROR_ACCESS_DENIED) return false;
  // A mutex that cannot be made at all leaves nothing to wait on.
  if (created != win::ERROR_ALREADY_EXISTS) return true;

  const DWORD waited = mutex_.Wait(names_.wait_ms);
  if (waited != win::WAIT_OBJECT_0 && waited != win::WAIT_ABANDONED) {
    // Still held: by an earlier later start whose hand-over waits on a busy
    // viewer, which can be reached all the same, or by a first instance hung
    // before publishing, which cannot.
    if (IsPublishedNow()) main_window_ = names_.channel;
    return false;
  }
  // Looked at while we own the mutex, so no first instance is midway. We keep
  // owning it: later starts queue behind us, or, when nobody publishes, we
  // are the first instance now and own it until our window is published.
  if (!IsPublishedNow()) return true;
  main_window_ = names_.channel;
  return false;
}

// The publisher holds its channel lock exclusively for as long as it lives;
// a lock we can share is one nobody publishes under (the kernel dropped a
// dead publisher's).
bool SingleAppInstance::IsPublishedNow() const {
  std::string socket_path, lock_path;
  if (!win::ChannelPaths(names_.channel, &socket_path, &lock_path)) return false;
  win::CFileLock lock;
  if (lock.Open(lock_path, win::LockFileOpen::kExisting) != win::ERROR_SUCCESS) return false;
  return !lock.TryLock(win::LockKind::kShared);
}

bool SingleAppInstance::SetMainWindow(HWND main_window) {
  if (role_ != Role::kFirst || !main_window) return false;
  channel_.set_trouble_sink(LogChannelTrouble);
  const DWORD published = channel_.Publish(
      names_.channel,
      [main_window](const win::ChannelMessage& message) {
        return ForwardToWindow(main_window, message);
      });
  if (published != win::ERROR_SUCCESS) return false;
  mutex_.Release();
  return true;
}

bool SingleAppInstance::HandOver(const std::wstring& path) {
  if (role_ != Role::kSecond || main_window_.empty()) {
    if (!path.empty()) {
      LOG(ERROR) << "No running viewer could be reached; " << ToNativePath(path)
                 << " is not shown";
    }
    return false;
  }
  bool handedOver = false;
  std::wstring full;
  size_t name_part = 0;
  if (!path.empty() && GetFullPath(path, full, name_part) && IsOpenablePicture(full)) {
    OpenFileCopyData request;
    request.kind = OpenFileCopyData::kOpenCarriedPath;
    request.path = full;
    const auto message = MakeOpenRequestMessage(request);
    LRESULT taken = 0;
    // The main window answers non-zero once it has the request; anything
    // else leaves the picture unshown, which this start must say.
    const win::SendResult sent =
        message ? win::SendChannelMessage(main_window_, *message, &taken, kHandOverSendMs)
                : win::SendResult::kInvalid;
    if (sent != win::SendResult::kDelivered || taken == 0) {
      LOG(ERROR) << "Handing " << ToNativePath(full) << " to the running viewer failed: "
                 << (sent == win::SendResult::kDelivered ? "the main window did not take it"
                                                         : SendResultText(sent));
      return false;
    }
    handedOver = true;
  } else if (!path.empty()) {
    LOG(WARNING) << ToNativePath(path) << " is not a picture the viewer opens; not handed over";
  }
  win::ChannelMessage restore;
  restore.kind = win::WM_SYSCOMMAND;
  restore.wParam = win::SC_RESTORE;
  win::SendResult sent = win::SendChannelMessage(main_window_, restore, nullptr, kHandOverSendMs);
  if (sent != win::SendResult::kNotRunning) {
    win::ChannelMessage raise;
    raise.kind = win::kMsgRestoreAndRaise;
    sent = win::SendChannelMessage(main_window_, raise, nullptr, kHandOverSendMs);
  }
  if (sent != win::SendResult::kDelivered) {
    // The picture, when there was one, is already with the running viewer
    // (which may be closing by now): only a start with nothing handed over
    // has failed.
    if (handedOver) {
      LOG(WARNING) << "Raising the running viewer failed: " << SendResultText(sent);
      return true;
    }
    LOG(ERROR) << "Raising the running viewer failed: " << SendResultText(sent);
    return false;
  }
  return true;
}

void SingleAppInstance::Release() {
  channel_.Close();
  mutex_.Close();
  main_window_.clear();
  if (role_ != Role::kUndecided) role_ = Role::kReleased;
}

}  // namespace LM
