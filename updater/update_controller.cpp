/*
 * Runs one update check and, when a newer installable version is published, fetches the installer
 * and starts or shows it. The free functions build an UpdateCheck: CheckForUpdate fetches the
 * description, reads it, compares versions and asks whether it can be installed here, while
 * TransferFailure and CheckFailureText turn transfer codes into reasons. CUpdateController runs
 * Run on its own thread, stores the check under mutex_, reports it with WM_UPDATE_RESULT, waits in
 * window mode for Wake, then Install downloads and hands the file to starter_. The atomic cancel_
 * is shared by the UI thread, the worker and the transfers, which take it as their abort flag.
 */
#include "updater/update_controller.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "common/http_download.h"
#include "common/path.h"
#include "common/process_launch.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"

// A runnable file is spawned detached; when the spawn reports an errno, the file and then its
// folder are removed, and rmdir takes the folder only if nothing else is left in it. A
// non-runnable file is only selected in the file manager, with a warning when that fails.
void StartOrShowInstaller(const std::string& path, bool runnable) {
  const std::wstring wide = LM::UTF8ToUnicode(path);
  if (runnable) {
    const int error = LM::SpawnDetached({wide});
    if (error != 0) {
      // Verified but not a program this system runs: nothing is left behind
      // that a later look at the temporary folder could start by hand.
      LOG(ERROR) << "The installer did not start (errno " << error << "); it is removed";
      unlink(path.c_str());
      rmdir(std::filesystem::path(path).parent_path().c_str());
    }
    return;
  }
  // Not marked as a Linux installer: the verified file is only shown.
  if (!LM::Path(wide).ShowInExplorer()) LOG(WARNING) << "The installer could not be shown";
}

namespace {

// The configured base, or empty with the reason none is asked.
std::wstring ConfiguredServer(CheckFailure* why) {
  // Returns the setting's base whatever its state; why is written only for an unset or malformed
  // setting and must point at a value.
  const LM::ServerBase server = LM::UpdateServer();
  if (server.setting == LM::ServerSetting::kUnset) {
    LOG(INFO) << "[ProConfig] UpdateServer is not set; no update check";
    *why = CheckFailure::kNoServer;
  } else if (server.setting == LM::ServerSetting::kMalformed) {
    LOG(WARNING) << "[ProConfig] UpdateServer is not an http(s) base address; no update check";
    *why = CheckFailure::kMalformedServer;
  }
  return server.base;
}

}  // namespace

CVersion LocalVersionFrom(const std::wstring& text) {
  // An empty text falls back to kDefaultLocalVersion, 1.0.1.2003, so a published 1.0.1.2004 is
  // still newer.
  return CVersion(text.empty() ? std::wstring(kDefaultLocalVersion) : text);
}

CheckFailure TransferFailure(std::int32_t curl_code, std::int32_t status_code) {
  // Code 0 means the transfer itself worked, so only the status decides: 0 with 404 gives
  // kHttpStatus. Unlisted codes become the generic kTransfer.
  switch (curl_code) {
    case 0:
      return status_code == 200 ? CheckFailure::kNone : CheckFailure::kHttpStatus;
    case 5:   // CURLE_COULDNT_RESOLVE_PROXY
    case 6:   // CURLE_COULDNT_RESOLVE_HOST
    case 7:   // CURLE_COULDNT_CONNECT
      return CheckFailure::kUnreachable;
    case 28:  // CURLE_OPERATION_TIMEDOUT
      return CheckFailure::kTimedOut;
    case 35:  // CURLE_SSL_CONNECT_ERROR
    case 51:  // CURLE_PEER_FAILED_VERIFICATION (older numbering)
    case 58:  // CURLE_SSL_CERTPROBLEM
    case 60:  // CURLE_PEER_FAILED_VERIFICATION
    case 77:  // CURLE_SSL_CACERT_BADFILE
    case 83:  // CURLE_SSL_ISSUER_ERROR
    case 90:  // CURLE_SSL_PINNEDPUBKEYNOTMATCH
    case 91:  // CURLE_SSL_INVALIDCERTSTATUS
      return CheckFailure::kCertificate;
    case 22:  // CURLE_HTTP_RETURNED_ERROR
      return CheckFailure::kHttpStatus;
    default:
      return CheckFailure::kTransfer;
  }
}

const char* CheckFailureText(CheckFailure failure) {
  switch (failure) {
    case CheckFailure::kNone: return "none";
    case CheckFailure::kNoServer: return "no update server is set";
    case CheckFailure::kMalformedServer: return "the update server setting is malformed";
    case CheckFailure::kUnreachable: return "the server cannot be reached";
    case CheckFailure::kTimedOut: return "the server did not answer in time";
    case CheckFailure::kCertificate: return "the server's certificate is not trusted";
    case CheckFailure::kHttpStatus: return "the server answered with an error status";
    case CheckFailure::kTransfer: return "the transfer failed";
    case CheckFailure::kDescription: return "the answer is no usable description";
    case CheckFailure::kUnreadableVersion: return "the published version cannot be read";
  }
  return "unknown";
}

UpdateCheck CheckForUpdate(const std::wstring& server_base, const CVersion& local,
                           const std::atomic<bool>* abort) {
  UpdateCheck check;
  // With no base no request is made, and the result stays kUpdateFailed.
  if (server_base.empty()) {
    check.failure = CheckFailure::kNoServer;
    return check;
  }
  LM::HttpGetResult answer;
  if (!LM::HttpGetToMemory(server_base + L"/update/spupd.dat", answer, abort)) {
    check.failure = TransferFailure(answer.error_code, answer.status_code);
    // The fetch reported failure yet its codes look like success (curl 0, status 200); kTransfer
    // keeps a failed fetch from reading as kNone.
    if (check.failure == CheckFailure::kNone) check.failure = CheckFailure::kTransfer;
    check.status_code = answer.status_code;
    LOG(WARNING) << "The update description could not be fetched: "
                 << CheckFailureText(check.failure) << " (error " << answer.error_code
                 << ", status " << answer.status_code << ")";
    return check;
  }
  // The strict reader is used here, so bytes that are not UTF-8 are refused as kDescription, with
  // the reason kept in problem.
  check.problem = ReadUpdateDescription(reinterpret_cast<const char*>(answer.body.data()),
                                        static_cast<std::size_t>(answer.body.size()), check.record);
  if (check.problem != DescriptionProblem::kNone) {
    check.failure = CheckFailure::kDescription;
    LOG(WARNING) << "The update description cannot be used: "
                 << DescriptionProblemText(check.problem);
    return check;
  }
  // Prefix test on the address the answer finally came from; it feeds InstallableHere and, through
  // the check, the later download.
  check.over_https = answer.effective_url.rfind("https://", 0) == 0;
  // A version that cannot be read says nothing about being up to date: it
  // is a failure the user is told about, not "the latest version".
  if (!check.remote.Parse(LM::UTF8ToUnicode(check.record.ver))) {
    check.failure = CheckFailure::kUnreadableVersion;
    LOG(WARNING) << "The update description's version cannot be read: \"" << check.record.ver
                 << "\"";
    return check;
  }
  // Equal or older gives kUpdateNotNewer with failure kNone, so the window can tell "up to date"
  // apart from a failed check.
  if (!check.remote.IsNewer(local)) {
    check.result = kUpdateNotNewer;
    return check;
  }
  // A newer version is still refused when InstallableHere names a blocker; the blocker is kept in
  // the check for the window.
  check.blocker = InstallableHere(check.record, check.over_https);
  if (check.blocker != InstallerFailure::kNone) {
    check.result = kUpdateNotInstallable;
    LOG(INFO) << "Version " << LM::UnicodeToUTF8(check.remote.ToString())
              << " is published but cannot be installed here: "
              << InstallerFailureText(check.blocker);
    return check;
  }
  check.result = kUpdateNewer;
  return check;
}

// Example: total 200 and now 50 give 25. Fractions are cut, so 199 of 200 gives 99, and now past
// total is capped at 100.
WPARAM ProgressPercent(std::int32_t total, std::int32_t now) {
  if (total <= 0 || now <= 0) return 0;
  const double percent = static_cast<double>(now) * 100.0 / static_cast<double>(total);
  return percent >= 100.0 ? 100 : static_cast<WPARAM>(percent);
}

CUpdateController* CUpdateController::GetInstance() {
  // Created on the first call and never deleted, so the destructor does not run for this instance.
  static CUpdateController* controller = new CUpdateController;
  return controller;
}

CUpdateController::CUpdateController() : starter_(StartOrShowInstaller) {}

// Cancel comes first so a worker waiting for the button is released before the join waits for it.
CUpdateController::~CUpdateController() {
  Cancel();
  Join();
}

void CUpdateController::Start(HWND window, bool synchronous) {
  window_ = window;
  synchronous_ = synchronous;
  // Only window mode needs the wake event; the synchronous path never waits on it.
  if (!synchronous) wake_.Create(L"", true, false);
  thread_.Reset(new LM::LMThread(&CUpdateController::Worker, this));
  thread_->Start();
  // Synchronous mode blocks the caller until Run has returned.
  if (synchronous) thread_->Join();
}

void CUpdateController::Wake() { wake_.Set(); }

void CUpdateController::Cancel() {
  // cancel_ is set before the event is closed, so the released worker sees it and stops before
  // installing.
  cancel_ = true;
  wake_.Close();  // ends a wait for the button
}

void CUpdateController::Join() {
  // Before Start there is no thread and nothing to wait for.
  if (thread_) thread_->Join();
}

CVersion CUpdateController::RemoteVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return remote_;
}

UpdateCheck CUpdateController::LastCheck() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_check_;
}

InstallerFailure CUpdateController::LastInstallerFailure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return installer_failure_;
}

void CUpdateController::Worker(void* self) { static_cast<CUpdateController*>(self)->Run(); }

void CUpdateController::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  // SendMessage blocks the worker until the window has handled the message; nothing is sent once
  // cancelled or when the window is gone.
  if (window_ != nullptr && !cancel_ && ::IsWindow(window_)) ::SendMessage(window_, msg, wParam, lParam);
}

void CUpdateController::Run() {
  int type = -1;
  // Only synchronous mode reads the update type; a test override of 0 or more replaces the user's
  // setting.
  if (synchronous_) {
    type = update_type_override_ >= 0 ? update_type_override_
                                      : LM::CUserConfig::GetInstance()->GetUpdateType();
    if (type == kUpdateTypeManual) {
      LOG(INFO) << "Automatic updates are off; the silent check does nothing";
      return;
    }
  }
  const std::wstring version_text =
      has_version_override_ ? version_override_ : LM::CUserConfig::GetInstance()->GetVersion();
  const CVersion local = LocalVersionFrom(version_text);
  CheckFailure server_failure = CheckFailure::kNone;
  const std::wstring server =
      has_server_override_ ? server_override_ : ConfiguredServer(&server_failure);
  // Closing the notice while the server keeps the request open must not hold
  // the process until the transfer's own bounds end it.
  UpdateCheck check = CheckForUpdate(server, local, &cancel_);
  // CheckForUpdate saw only an empty base and reported kNoServer; this puts back the configured
  // reason, e.g. kMalformedServer. With a test server override, server_failure stays kNone.
  if (server.empty() && server_failure != CheckFailure::kNone) check.failure = server_failure;
  {
    // Stored before the result is sent, so the UI thread reading LastCheck on WM_UPDATE_RESULT
    // sees this check.
    std::lock_guard<std::mutex> lock(mutex_);
    remote_ = check.remote;
    last_check_ = check;
  }
  Send(WM_UPDATE_RESULT, check.result, 0);
  if (check.result != kUpdateNewer) return;
  // Only the automatic choice installs without a window; "tell me" is told
  // through the log.
  if (synchronous_ && type == kUpdateTypeTell) {
    LOG(INFO) << "A newer version " << LM::UnicodeToUTF8(check.remote.ToString())
              << " is available; the update choice is to be told, so nothing is installed";
    return;
  }
  // Window mode waits for Wake; a failed wait, as after Cancel closes the event, or a set cancel_
  // ends the run.
  if (!synchronous_ && (!wake_.Wait() || cancel_)) return;
  Install(check);
}

void CUpdateController::Install(const UpdateCheck& check) {
  const InstallerDownload download = DownloadVerifiedInstaller(
      check.record, check.over_https,
      [this](std::int32_t total, std::int32_t now, std::int32_t state) {
        // Only reports with state 0 become progress messages.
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
  // A cancel after the download leaves the verified file unstarted.
  if (cancel_) return;
  starter_(download.path, download.runnable);
  // After a started installer the dialog is asked to close; a file that is only shown leaves it
  // open.
  if (download.runnable) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (window_ != nullptr && ::IsWindow(window_)) ::PostMessage(window_, WM_CLOSE, 0, 0);
  }
}
