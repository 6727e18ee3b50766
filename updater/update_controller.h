#pragma once
// The updater's work on a worker thread: read the installed version, fetch
// "<UpdateServer>/update/spupd.dat", compare, tell the dialog, wait (window
// mode) for the update button, then fetch, verify and start or show the
// installer. The silent mode ("-auto") runs the same steps without a window
// and without the wait, and only when the user chose automatic updates.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/win_types.h"
#include "updater/installer_download.h"
#include "updater/lm_thread.h"
#include "updater/update_description.h"
#include "updater/version.h"

inline constexpr UINT WM_UPDATE_RESULT = 1041;    // WM_USER + 17
inline constexpr UINT WM_UPDATE_PROGRESS = 1042;  // WM_USER + 18

// wParam of WM_UPDATE_RESULT.
inline constexpr WPARAM kUpdateNewer = 17;
inline constexpr WPARAM kUpdateNotNewer = 18;
inline constexpr WPARAM kUpdateFailed = 255;  // no answer, no description, no server
// A newer version is published but cannot be installed here; the check's
// `blocker` says why, and no update button is offered.
inline constexpr WPARAM kUpdateNotInstallable = 19;

// Why a check found no usable answer.
enum class CheckFailure {
  kNone,
  kNoServer,         // [ProConfig] UpdateServer is not set
  kMalformedServer,  // ... is not an http(s) base address
  kUnreachable,      // no connection (refused, no route, no such host)
  kTimedOut,         // the server did not answer in time
  kCertificate,      // the server's certificate is not trusted
  kHttpStatus,       // the server answered with an error status
  kTransfer,         // any other transfer failure
  kDescription,      // the answer is no readable description (`problem`)
  kUnreadableVersion,  // the description's version is missing or not a version ("2.x")
};

// lParam of WM_UPDATE_PROGRESS.
inline constexpr LPARAM kProgressRunning = 17;
inline constexpr LPARAM kProgressFinished = 18;
inline constexpr LPARAM kProgressFailed = 19;  // wParam 0; the download or its check failed
inline constexpr LPARAM kProgressShown = 20;   // wParam 0; verified, shown in the file manager

// The version of an installation without a version ini.
inline constexpr const wchar_t* kDefaultLocalVersion = L"1.0.1.2003";

// UpdateType 0: the user turned automatic updates off.
inline constexpr int kUpdateTypeManual = 0;
// UpdateType 1: the user is told of a newer version; a silent run only logs it.
inline constexpr int kUpdateTypeTell = 1;

struct UpdateCheck {
  WPARAM result = kUpdateFailed;
  CheckFailure failure = CheckFailure::kNone;
  DescriptionProblem problem = DescriptionProblem::kNone;  // for kDescription
  std::int32_t status_code = -1;                          // for kHttpStatus
  // For kUpdateNotInstallable: why the newer version cannot be installed.
  InstallerFailure blocker = InstallerFailure::kNone;
  UpdateDescription record;
  CVersion remote{L""};
  bool over_https = false;  // the description's final address was https
};

// The installed version from the version ini's text (empty: the default).
CVersion LocalVersionFrom(const std::wstring& text);

// One check against `server_base` (empty: no request, result 255 with
// kNoServer). Raising `abort` (may be null) ends a request still waiting for
// the server, as a transfer failure.
UpdateCheck CheckForUpdate(const std::wstring& server_base, const CVersion& local,
                           const std::atomic<bool>* abort = nullptr);

// The failure of a transfer that did not succeed, from its CURLcode.
CheckFailure TransferFailure(std::int32_t curl_code, std::int32_t status_code);

// A short English reason for the log.
const char* CheckFailureText(CheckFailure failure);

// Starts a runnable installer (its path alone, no shell) or shows the file
// selected in the file manager.
void StartOrShowInstaller(const std::string& path, bool runnable);

// Percentage of a progress report: 0 for an unknown total, never above 100.
WPARAM ProgressPercent(std::int32_t total, std::int32_t now);

class CUpdateController {
 public:
  // How a verified installer is handed on: started (runnable) or shown in
  // the file manager. Replaceable for tests.
  using InstallerStarter = std::function<void(const std::string& path, bool runnable)>;

  // The process's controller, created on first use.
  static CUpdateController* GetInstance();

  CUpdateController();
  ~CUpdateController();

  // Starts the check. Window mode (window set, synchronous false) reports to
  // the window and waits for the update button; synchronous mode returns
  // once everything ended. Called once.
  void Start(HWND window, bool synchronous);
  // The update button: the worker goes on to the installer.
  void Wake();
  // The window is going away: a waiting worker ends, a download is left.
  void Cancel();
  // Waits for the worker (tests and the silent runner).
  void Join();

  // Read on the UI thread after WM_UPDATE_RESULT.
  CVersion RemoteVersion() const;
  UpdateCheck LastCheck() const;
  // The outcome of the installer step; kNone before or after success.
  InstallerFailure LastInstallerFailure() const;

  // Overrides for tests: the server base, the installed version text, the
  // silent mode's update type, and the starter.
  void SetServerForTesting(const std::wstring& base) {
    server_override_ = base;
    has_server_override_ = true;
  }
  void SetLocalVersionForTesting(const std::wstring& text) {
    version_override_ = text;
    has_version_override_ = true;
  }
  void SetUpdateTypeForTesting(int type) { update_type_override_ = type; }
  void SetInstallerStarterForTesting(InstallerStarter starter) { starter_ = std::move(starter); }

 private:
  static void Worker(void* self);
  void Run();
  void Send(UINT msg, WPARAM wParam, LPARAM lParam) const;
  void Install(const UpdateCheck& check);

  HWND window_ = nullptr;
  bool synchronous_ = false;
  LM::LMRefPtr<LM::LMThread> thread_;
  LM::LMEvent wake_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  CVersion remote_{L""};
  UpdateCheck last_check_;
  InstallerFailure installer_failure_ = InstallerFailure::kNone;

  std::wstring server_override_;
  bool has_server_override_ = false;
  std::wstring version_override_;
  bool has_version_override_ = false;
  int update_type_override_ = -1;
  InstallerStarter starter_;
};
