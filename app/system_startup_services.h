/*
 * Declares the StartupServices implementation that ApplicationDelegateImpl calls from its start-up
 * and exit steps. The delegate tests fix that order: PreInit runs from setting the working folder
 * through scheduling the daily job, and OnExit with FinishAfterWindow runs from saving the profile
 * through releasing the render library. Every method here is an override, and the class adds one
 * field, a pointer to a window it does not own.
 */
#pragma once
// The real services behind the viewer's start-up and exit steps.

#include "app/startup_services.h"

namespace LM {

class SystemStartupServices : public StartupServices {
 public:
  std::wstring ProgramFolder() override;
  void SetWorkingFolder(const std::wstring& folder) override;
  void InitCrashReports(const char* version, int flags) override;
  void InitProfile() override;
  void LoadConfigVersion(const std::wstring& folder) override;
  void LoadRecommendQuery(const std::wstring& folder) override;
  void InitUserConfig() override;
  void InitLanguages(const std::wstring& index_file) override;
  std::wstring StoredLanguage() override;
  bool HasLanguage(const std::string& language) override;
  void SetCurrentLanguage(const std::string& language) override;
  void LoadResourceLibrary() override;
  // The delegate tests show the answer gates the rest of PreInit: on false, neither the early
  // decode nor the daily job is started, and at exit ReleaseRenderLibrary follows only a true
  // answer.
  bool EnsureRenderLibrary() override;
  void StartEarlyDecode() override;
  void StartDailyAssist() override;
  void RunOnceStarted(std::function<void()> work) override;
  std::wstring StartupFile() override;
  std::unique_ptr<SOUI::SHostWnd> NewMainWindow(SOUI::SApplication* app) override;
  void SaveProfile() override;
  void StopDownloads() override;
  void EndCrashReports() override;
  void ClearConfigVersions() override;
  void ReleaseRenderLibrary() override;

 private:
  // The main window made last; its owner, the delegate, outlives the loop.
  SOUI::SHostWnd* main_window_ = nullptr;
};

}  // namespace LM
