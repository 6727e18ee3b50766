#include "app/toolkit_setup.h"

#include <dlfcn.h>

#include <cstdint>

#include <QApplication>
#include <QMessageBox>

#include "app/resource_instance.h"
#include "common/lang_manager.h"
#include "common/profile_base.h"
#include "common/string_conversion.h"
#include "platform/base/logging.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_render_factory.h"
#include "platform/soui/s_res_provider_zip.h"

#if __has_include("app/extended_skin_password.h")
#include "app/extended_skin_password.h"
#else
inline constexpr char kExtendedSkinBuildPassword[] = "";
#endif

namespace LM {
namespace {

constexpr DWORD kLoadAsImageResourceExclusive = 0x60;
constexpr DWORD kDontResolveDllReferences = 0x1;

void ShowWarningBox(const std::wstring& text, const std::wstring& caption) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    LOG(WARNING) << "The viewer's UI package is missing or empty; the viewer starts without it";
    return;
  }
  QMessageBox::warning(QApplication::activeWindow(), QString::fromStdWString(caption),
                       QString::fromStdWString(text), QMessageBox::Ok);
}

WarningBox& CurrentWarningBox() {
  static WarningBox box = ShowWarningBox;
  return box;
}

HMODULE ModuleOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}

std::wstring DamagedPackageText(int package) {
  std::wstring text = kDamagedPackageFormat;
  const size_t at = text.find(L"%s");
  if (at != std::wstring::npos)
    text.replace(at, 2, package == kViewerUiPackage ? kProductTitle : L"");
  return text;
}

}  // namespace

SOUI::IRenderFactory* CreateToolkitRenderFactory() { return new SOUI::SRenderFactory; }

DWORD ResourceModuleLoadFlagsFor(OSKind kind) {
  return kind >= OSKindVista ? kLoadAsImageResourceExclusive : kDontResolveDllReferences;
}

DWORD GetResourceModuleLoadFlags() { return ResourceModuleLoadFlagsFor(GetOSVersion()); }

void LoadResourceLibrary() {
  // The resource module is linked with the viewer library and loaded with
  // it, from the program folder; there is no second load to make.
  ResourceInstance::Create(ModuleOf(reinterpret_cast<const void*>(&LoadResourceLibrary)),
                           ModuleOf(reinterpret_cast<const void*>(&GetResource)));
}

WarningBox SetWarningBox(WarningBox box) {
  WarningBox old = std::move(CurrentWarningBox());
  CurrentWarningBox() = box ? std::move(box) : WarningBox(ShowWarningBox);
  return old;
}

bool LoadUiPackage(SOUI::SApplication* app, ResourceRecord* record, UiPackageSource source,
                   int package) {
  if (!app || !record || !source) return false;
  // Captions name language keys; the current language gives their texts.
  app->SetStringResolver([](const std::wstring& key) { return GetLangText(key); });
  source(package, record);
  if (record->size <= 0 || !record->data ||
      static_cast<std::uint64_t>(record->size) > SIZE_MAX) {
    CurrentWarningBox()(DamagedPackageText(package), kDamagedPackageCaption);
    return false;
  }
  SOUI::SAutoRefPtr<SOUI::SResProviderZip> provider(new SOUI::SResProviderZip, false);
  if (!provider->InitFromMemory(record->data, static_cast<size_t>(record->size))) {
    // Without its layouts the program could show nothing, not even why:
    // the same warning as for a missing package.
    LOG(WARNING) << "UI package " << package << " is damaged; the program starts without it";
    CurrentWarningBox()(DamagedPackageText(package), kDamagedPackageCaption);
    return false;
  }
  return app->AddResProvider(provider.get(), kUiPackageKey);
}

std::string ExtendedSkinPassword(const ProfileBase* profile) {
  if (profile) {
    const std::wstring configured = profile->ReadString(kExtendedSkinPasswordKey);
    if (!configured.empty()) return UnicodeToUTF8(configured);
  }
  return kExtendedSkinBuildPassword;
}

}  // namespace LM
