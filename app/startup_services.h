#pragma once
// The services the viewer's delegate starts and ends, one call each, so the
// order of start-up and shutdown can be followed apart from the services'
// own work (SystemStartupServices does that work).

#include <functional>
#include <memory>
#include <string>

namespace SOUI {
class SApplication;
class SHostWnd;
}  // namespace SOUI

namespace LM {

class StartupServices {
 public:
  virtual ~StartupServices() = default;

  // The launcher's folder, with a trailing separator.
  virtual std::wstring ProgramFolder() = 0;
  virtual void SetWorkingFolder(const std::wstring& folder) = 0;
  virtual void InitCrashReports(const char* version, int flags) = 0;
  virtual void InitProfile() = 0;
  virtual void LoadConfigVersion(const std::wstring& folder) = 0;
  virtual void LoadRecommendQuery(const std::wstring& folder) = 0;
  virtual void InitUserConfig() = 0;
  virtual void InitLanguages(const std::wstring& index_file) = 0;
  // The language the user chose last.
  virtual std::wstring StoredLanguage() = 0;
  // Whether the language index lists `language` (UTF-8).
  virtual bool HasLanguage(const std::string& language) = 0;
  virtual void SetCurrentLanguage(const std::string& language) = 0;
  virtual void LoadResourceLibrary() = 0;
  // Whether the render library is loaded (loading it on the first call).
  virtual bool EnsureRenderLibrary() = 0;
  // Starts decoding the start-up file on a worker, fitted to the screen the
  // window will be on, so that the window's open request finds it decoded or
  // decoding; nothing without a start-up file.
  virtual void StartEarlyDecode() = 0;
  virtual void StartDailyAssist() = 0;
  // Runs `work` on the UI thread once the message loop runs, that is after
  // the main window and the start-up picture: work the first paint does not
  // need waits here.
  virtual void RunOnceStarted(std::function<void()> work) = 0;

  // The application's start-up file as given (it may be gone or be no
  // picture), empty when none.
  virtual std::wstring StartupFile() = 0;
  // A new main window object with what it needs from `app` (the handler
  // that makes its image view) installed; it creates no system window yet.
  virtual std::unique_ptr<SOUI::SHostWnd> NewMainWindow(SOUI::SApplication* app) = 0;

  virtual void SaveProfile() = 0;
  virtual void StopDownloads() = 0;
  virtual void EndCrashReports() = 0;
  virtual void ClearConfigVersions() = 0;
  virtual void ReleaseRenderLibrary() = 0;
};

}  // namespace LM
