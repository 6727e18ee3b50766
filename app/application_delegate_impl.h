#pragma once
// The viewer's own start-up and exit steps, run by the application frame:
// services before the toolkit exists, the toolkit's render factory, classes
// and UI package, the main window, and the exit step that ends what PreInit
// started. Lives on the stack of ImageboxMain; UI thread only.

#include <memory>

#include "app/application_base.h"
#include "platform/resource/resource_module.h"
#include "platform/soui/obj_ref.h"
#include "platform/soui/render_factory.h"

namespace SOUI {
class SHostWnd;
}

namespace LM {

class StartupServices;
class ExtendedSkinPool;

class ApplicationDelegateImpl : public ApplicationBase::Delegate {
 public:
  static constexpr const char* kCrashReportVersion = "1.0.1.2003";
  static constexpr const wchar_t* kLanguageIndexFile = L"lang_idx.xml";
  static constexpr const wchar_t* kHostClassName = L"TxGuiFoundation";

  // The system's own services.
  ApplicationDelegateImpl();
  // Other services (not owned; they must outlive this object).
  explicit ApplicationDelegateImpl(StartupServices* services);
  ~ApplicationDelegateImpl() override;
  ApplicationDelegateImpl(const ApplicationDelegateImpl&) = delete;
  ApplicationDelegateImpl& operator=(const ApplicationDelegateImpl&) = delete;

  void PreInit() override;
  void CreateMainWindow(SOUI::SApplication* app) override;
  SOUI::IRenderFactory* CreateRenderFactory() override;
  const wchar_t* GetHostClassName() override { return kHostClassName; }
  void LoadResources(SOUI::SApplication* app) override;
  void LoadSystemResources(SOUI::SApplication* app) override;
  void RegisterClasses(SOUI::SApplication* app) override;
  HWND GetMainWnd() override;
  void OnExit(SOUI::SApplication* app) override;
  void FinishAfterWindow(SOUI::SApplication* app) override;
  void RunAfterFirstPaint(std::function<void()> work) override;
  // The resource module the viewer loads pictures and strings from.
  void LoadResourceLibrary();
  // A new extended skin pool, replacing the one held, with the package
  // beside the program loaded into it; a missing, damaged or locked
  // package loads no skins and says nothing. The last class step.
  void LoadExtendedSkins(SOUI::SApplication* app);

  SOUI::SHostWnd* main_window() const { return main_window_.get(); }
  const ResourceRecord& ui_package() const { return ui_package_; }
  ExtendedSkinPool* extended_skins() const { return extended_skins_.get(); }

 private:
  // Sends the main window its own start-up file (kind 1) when it exists.
  void SendStartupFile();

  std::unique_ptr<StartupServices> own_services_;
  StartupServices* services_;
  SOUI::SAutoRefPtr<SOUI::IRenderFactory> render_factory_;
  std::unique_ptr<SOUI::SHostWnd> main_window_;
  ResourceRecord ui_package_{};
  std::unique_ptr<ExtendedSkinPool> extended_skins_;
};

}  // namespace LM
