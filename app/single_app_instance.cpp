#include "app/single_app_instance.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "formats/open_file_copy_data.h"
#include "common/file_system_ops.h"
#include "common/native_path.h"
#include "platform/base/logging.h"
#include "platform/win/os/channel_client.h"
#include "platform/win/os/file_lock.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/socket_io.h"
#include "platform/win/os/win_errors.h"
#include "platform/win/ui/window_api.h"

namespace LM {

// Hands messages from the channel's thread to the main window on the UI
// thread and waits for the answer, unless the viewer ends meanwhile: then
// the message is handed back, so the channel never holds up the UI thread
// that closes it.
class SingleAppInstance::Forwarder : public std::enable_shared_from_this<Forwarder> {
 public:
  explicit Forwarder(HWND window) : window_(window) {}

  // One message on its way from the channel's thread to the main window.
  // The UI thread reads the payload through `data`, so both sides share it.
  struct Call {
    win::ChannelMessage message;
    win::COPYDATASTRUCT data{};
    bool abandoned = false;  // the channel's thread stopped waiting for it
    bool started = false;    // the UI thread took it up
    bool finished = false;
    bool delivered = false;  // the window was still there to take it
    LRESULT result = 0;
  };

  // Channel's thread. No result: handed back (the viewer is ending).
  std::optional<LRESULT> Forward(const win::ChannelMessage& message) {
    // Open requests are checked here already, so a malformed or unsafe one
    // from another process never reaches the window. No data asks for the
    // start-up file, which needs no check.
    if (message.kind == win::WM_COPYDATA) {
      OpenFileCopyData request;
      if (!message.payload.empty() &&
          !OpenFileCopyData::Decode(message.payload.data(), message.payload.size(), &request)) {
        return 0;
      }
    } else if (message.kind != win::WM_SYSCOMMAND && message.kind != win::kMsgRestoreAndRaise) {
      // The settings refresh notice is meant for the settings program.
      return 0;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return std::nullopt;
    auto call = std::make_shared<Call>();
    call->message = message;
    {
      std::lock_guard lock(mutex_);
      if (withdrawn_) return std::nullopt;
    }
    QMetaObject::invokeMethod(
        app, [self = shared_from_this(), call] { self->Deliver(*call); }, Qt::QueuedConnection);

    std::unique_lock lock(mutex_);
    const bool taken =
        changed_.wait_for(lock, std::chrono::milliseconds(SingleAppInstance::kForwardTimeoutMs),
                          [&] { return call->started || withdrawn_; });
    if (!call->started) {
      call->abandoned = true;
      // Not taken up in time: a hung viewer, which the sender hears as a
      // refusal; or an ending one, which hands the message back.
      if (!taken) return 0;
      return std::nullopt;
    }
    // Taken up: the UI thread is handling it. A close from inside that
    // handling (a nested loop) must not wait on us either.
    changed_.wait(lock, [&] { return call->finished || withdrawn_; });
    if (!call->finished || !call->delivered) return std::nullopt;
    return call->result;
  }

  // Any thread.
  void Withdraw() {
    std::lock_guard lock(mutex_);
    withdrawn_ = true;
    changed_.notify_all();
  }

 private:
  // UI thread.
  void Deliver(Call& call) {
    {
      std::lock_guard lock(mutex_);
      if (call.abandoned) return;
      call.started = true;
      changed_.notify_all();
    }
    LRESULT result = 0;
    BOOL delivered = FALSE;
    const win::ChannelMessage& message = call.message;
    if (message.kind == win::WM_COPYDATA) {
      call.data.dwData = static_cast<std::uintptr_t>(message.copy_data_kind);
      call.data.cbData = static_cast<DWORD>(message.payload.size());
      call.data.lpData = message.payload.empty() ? nullptr : message.payload.data();
      delivered = SendMessageTimeout(window_, win::WM_COPYDATA, 0,
                                     reinterpret_cast<LPARAM>(&call.data),
                                     SingleAppInstance::kForwardTimeoutMs, &result);
    } else {
      delivered = SendMessageTimeout(window_, message.kind, message.wParam, 0,
                                     SingleAppInstance::kForwardTimeoutMs, &result);
    }
    std::lock_guard lock(mutex_);
    call.finished = true;
    // A window gone by now belongs to a viewer that is ending.
    call.delivered = delivered != FALSE;
    call.result = result;
    changed_.notify_all();
  }

  const HWND window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool withdrawn_ = false;
};

namespace {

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
  if (created == win::ERROR_SUCCESS) {
    owns_mutex_ = true;
    return true;
  }
  if (created != win::ERROR_ALREADY_EXISTS) {
    // Nothing to wait on and nothing to publish on: better a viewer of its
    // own than none at all.
    std::string trouble;
    if (!win::RuntimeFolder(&trouble).empty()) trouble = "error " + std::to_string(created);
    LOG(WARNING) << "The single-instance guard cannot be used (" << trouble
                 << "); this viewer runs on its own and later starts open viewers of their own";
    return true;
  }

  const DWORD waited = mutex_.Wait(names_.wait_ms);
  if (waited != win::WAIT_OBJECT_0 && waited != win::WAIT_ABANDONED) {
    // Still held: by an earlier later start whose hand-over waits on a busy
    // viewer, which can be reached all the same, or by a first instance hung
    // before publishing, which cannot.
    if (IsPublishedNow()) main_window_ = names_.channel;
    return false;
  }
  owns_mutex_ = true;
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

bool SingleAppInstance::TakeOver() {
  if (!owns_mutex_) {
    const DWORD waited = mutex_.Wait(names_.wait_ms);
    if (waited != win::WAIT_OBJECT_0 && waited != win::WAIT_ABANDONED) return false;
    owns_mutex_ = true;
  }
  // The ending viewer lets go of its channel lock when it has closed the
  // channel; a shared hold on the lock comes once it has.
  std::string socket_path, lock_path;
  if (win::ChannelPaths(names_.channel, &socket_path, &lock_path)) {
    win::CFileLock lock;
    if (lock.Open(lock_path, win::LockFileOpen::kExisting) == win::ERROR_SUCCESS &&
        !lock.Lock(win::LockKind::kShared, names_.wait_ms)) {
      return false;
    }
  }
  role_ = Role::kFirst;
  main_window_.clear();
  return true;
}

bool SingleAppInstance::SetMainWindow(HWND main_window) {
  if (role_ != Role::kFirst || !main_window) return false;
  channel_.set_trouble_sink(LogChannelTrouble);
  auto forwarder = std::make_shared<Forwarder>(main_window);
  const DWORD published = channel_.Publish(
      names_.channel, [forwarder](const win::ChannelMessage& message) {
        return forwarder->Forward(message);
      });
  if (published != win::ERROR_SUCCESS) return false;
  forwarder_ = std::move(forwarder);
  mutex_.Release();
  owns_mutex_ = false;
  return true;
}

SingleAppInstance::HandOverOutcome SingleAppInstance::HandOver(const std::wstring& path) {
  if (role_ != Role::kSecond || main_window_.empty()) {
    if (!path.empty()) {
      LOG(ERROR) << "No running viewer could be reached; " << ToNativePath(path)
                 << " is not shown";
    }
    return HandOverOutcome::kFailed;
  }
  // A viewer that is ending hands the message back (or is gone already):
  // this start then shows its picture itself.
  const auto take_over = [&](const std::wstring& shown) {
    if (TakeOver()) {
      LOG(INFO) << "The running viewer is ending; this start becomes the viewer"
                << (shown.empty() ? std::string() : " and shows " + ToNativePath(shown));
      return HandOverOutcome::kBecameFirst;
    }
    LOG(ERROR) << "The running viewer is ending but did not let go in time"
               << (shown.empty() ? std::string() : "; " + ToNativePath(shown) + " is not shown");
    return HandOverOutcome::kFailed;
  };
  bool handedOver = false;
  std::wstring full;
  size_t name_part = 0;
  // Any file goes over, even one that is gone, a folder or of a type the
  // viewer does not open: the running viewer tells the user why it refuses
  // it, where this start has no window to say so.
  if (!path.empty() && GetFullPath(path, full, name_part)) {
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
    if (sent == win::SendResult::kNotRunning) return take_over(full);
    if (sent != win::SendResult::kDelivered || taken == 0) {
      LOG(ERROR) << "Handing " << ToNativePath(full) << " to the running viewer failed: "
                 << (sent == win::SendResult::kDelivered ? "the main window did not take it"
                                                         : SendResultText(sent));
      return HandOverOutcome::kFailed;
    }
    handedOver = true;
  } else if (!path.empty()) {
    LOG(WARNING) << ToNativePath(path) << " has no full path; not handed over";
  }
  // Restoring is the window's own part of the raise: a minimised window
  // comes back as it was, a maximised or full-screen one stays so (a
  // SC_RESTORE would make it normal).
  win::ChannelMessage raise;
  raise.kind = win::kMsgRestoreAndRaise;
  const win::SendResult sent = win::SendChannelMessage(main_window_, raise, nullptr, kHandOverSendMs);
  if (sent != win::SendResult::kDelivered) {
    // The picture, when there was one, is already with the running viewer
    // (which may be closing by now): only a start with nothing handed over
    // has failed, or takes the ending viewer's place.
    if (handedOver) {
      LOG(WARNING) << "Raising the running viewer failed: " << SendResultText(sent);
      return HandOverOutcome::kHandedOver;
    }
    if (sent == win::SendResult::kNotRunning) return take_over(path);
    LOG(ERROR) << "Raising the running viewer failed: " << SendResultText(sent);
    return HandOverOutcome::kFailed;
  }
  return HandOverOutcome::kHandedOver;
}

void SingleAppInstance::Withdraw() {
  if (forwarder_) forwarder_->Withdraw();
}

void SingleAppInstance::Release() {
  // The channel's thread may be waiting for the UI thread, which is the
  // caller: it stops waiting first, so closing the channel takes no time.
  Withdraw();
  channel_.Close();
  forwarder_.reset();
  mutex_.Close();
  owns_mutex_ = false;
  main_window_.clear();
  if (role_ != Role::kUndecided) role_ = Role::kReleased;
}

}  // namespace LM
