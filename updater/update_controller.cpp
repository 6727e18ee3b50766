#include "updater/update_controller.h"

#include <thread>

#include "common/http_download.h"
#include "common/path.h"
#include "common/process_launch.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"

void StartOrShowInstaller(const std::string& path, bool runnable) {
  const std::wstring wide = LM::UTF8ToUnicode(path);
  if (runnable) {
    const int error = LM::SpawnDetached({wide});
    if (error != 0) LOG(ERROR) << "The installer did not start (errno " << error << ")";
    return;
  }
  // Not marked as a Linux installer: the verified file is only shown.
  if (!LM::Path(wide).ShowInExplorer()) LOG(WARNING) << "The installer could not be shown";
}

namespace {

std::wstring ConfiguredServer() {
  const LM::ServerBase server = LM::UpdateServer();
  if (server.setting == LM::ServerSetting::kUnset) {
    LOG(INFO) << "[ProConfig] UpdateServer is not set; no update check";
  } else if (server.setting == LM::ServerSetting::kMalformed) {
    LOG(WARNING) << "[ProConfig] UpdateServer is not an http(s) base address; no update check";
  }
  return server.base;
}

}  // namespace

CVersion LocalVersionFrom(const std::wstring& text) {
  return CVersion(text.empty() ? std::wstring(kDefaultLocalVersion) : text);
}

UpdateCheck CheckForUpdate(const std::wstring& server_base, const CVersion& local) {
  UpdateCheck check;
  if (server_base.empty()) return check;
  LM::HttpGetResult answer;
  if (!LM::HttpGetToMemory(server_base + L"/update/spupd.dat", answer)) {
    LOG(WARNING) << "The update description could not be fetched (error " << answer.error_code
                 << ", status " << answer.status_code << ")";
    return check;
  }
  if (answer.body.size() == 0) return check;
  if (!ParseUpdateDescription(reinterpret_cast<const char*>(answer.body.data()),
                              static_cast<std::size_t>(answer.body.size()), check.record)) {
    LOG(WARNING) << "The update description has no root element \"update\"";
    return check;
  }
  check.over_https = answer.effective_url.rfind("https://", 0) == 0;
  check.remote.Parse(LM::UTF8ToUnicode(check.record.ver));
  check.result = check.remote.IsNewer(local) ? kUpdateNewer : kUpdateNotNewer;
  return check;
}

WPARAM ProgressPercent(std::int32_t total, std::int32_t now) {
  if (total <= 0 || now <= 0) return 0;
  const double percent = static_cast<double>(now) * 100.0 / static_cast<double>(total);
  return percent >= 100.0 ? 100 : static_cast<WPARAM>(percent);
}

CUpdateController* CUpdateController::GetInstance() {
  static CUpdateController* controller = new CUpdateController;
  return controller;
}

CUpdateController::CUpdateController() : starter_(StartOrShowInstaller) {}

CUpdateController::~CUpdateController() {
  Cancel();
  Join();
}

void CUpdateController::Start(HWND window, bool synchronous) {
  window_ = window;
  synchronous_ = synchronous;
  if (!synchronous) wake_.Create(L"", true, false);
  thread_.Reset(new LM::LMThread(&CUpdateController::Worker, this));
  thread_->Start();
  if (synchronous) thread_->Join();
}

void CUpdateController::Wake() { wake_.Set(); }

void CUpdateController::Cancel() {
  cancel_ = true;
  wake_.Close();  // ends a wait for the button
}

void CUpdateController::Join() {
  if (thread_) thread_->Join();
}

CVersion CUpdateController::RemoteVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return remote_;
}

InstallerFailure CUpdateController::LastInstallerFailure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return installer_failure_;
}

void CUpdateController::Worker(void* self) { static_cast<CUpdateController*>(self)->Run(); }

void CUpdateController::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  if (window_ != nullptr && !cancel_ && ::IsWindow(window_)) ::SendMessage(window_, msg, wParam, lParam);
}

void CUpdateController::Run() {
  if (synchronous_) {
    const int type = update_type_override_ >= 0 ? update_type_override_
                                                : LM::CUserConfig::GetInstance()->GetUpdateType();
    if (type == kUpdateTypeManual) {
      LOG(INFO) << "Automatic updates are off; the silent check does nothing";
      return;
    }
  }
  const std::wstring version_text =
      has_version_override_ ? version_override_ : LM::CUserConfig::GetInstance()->GetVersion();
  const CVersion local = LocalVersionFrom(version_text);
  const std::wstring server = has_server_override_ ? server_override_ : ConfiguredServer();
  const UpdateCheck check = CheckForUpdate(server, local);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    remote_ = check.remote;
  }
  Send(WM_UPDATE_RESULT, check.result, 0);
  if (check.result != kUpdateNewer) return;
  if (synchronous_) {
    // Unattended, only an installer marked for this system is fetched.
    if (!check.record.HasLinuxInstaller()) {
      LOG(INFO) << "The new version has no Linux installer; the silent update does nothing";
      return;
    }
  } else if (!wake_.Wait() || cancel_) {
    return;
  }
  Install(check);
}

void CUpdateController::Install(const UpdateCheck& check) {
  const InstallerDownload download = DownloadVerifiedInstaller(
      check.record, check.over_https,
      [this](std::int32_t total, std::int32_t now, std::int32_t state) {
        if (state == 0) Send(WM_UPDATE_PROGRESS, ProgressPercent(total, now), kProgressRunning);
      },
      &cancel_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    installer_failure_ = download.failure;
  }
  if (download.failure != InstallerFailure::kNone) {
    LOG(WARNING) << "No installer was started: " << InstallerFailureText(download.failure);
    Send(WM_UPDATE_PROGRESS, 0, kProgressFailed);
    return;
  }
  Send(WM_UPDATE_PROGRESS, 0, download.runnable ? kProgressFinished : kProgressShown);
  if (cancel_) return;
  starter_(download.path, download.runnable);
  if (download.runnable) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (window_ != nullptr && ::IsWindow(window_)) ::PostMessage(window_, WM_CLOSE, 0, 0);
  }
}
