/*
 * Sets up the least of the toolkit that start-up needs: a render factory, the UI package from
 * resource 17 as an in-memory zip provider registered as uidef:xml_init, and one notify-centre
 * event.
 */
#include "app/interim_toolkit_steps.h"

#include <cstdint>

#include "common/lang_manager.h"
#include "platform/base/logging.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_notify_center.h"
#include "platform/soui/s_render_factory.h"
#include "platform/soui/s_res_provider_zip.h"

namespace LM {
namespace {

constexpr int kViewerPackage = 17;
constexpr int kEventUpdateFootbarExtBtn = 10030004;

}  // namespace

SOUI::IRenderFactory* CreateInterimRenderFactory() { return new SOUI::SRenderFactory; }

bool LoadInterimUiPackage(SOUI::SApplication* app, ResourceRecord* record) {
  if (!app || !record) return false;
  // Captions name language keys; the current language gives their texts.
  app->SetStringResolver([](const std::wstring& key) { return GetLangText(key); });
  GetResource(kViewerPackage, record);
  // A null pointer, a non-positive size or one above SIZE_MAX is refused, so the size_t cast below
  // cannot wrap.
  if (!record->data || record->size <= 0 ||
      static_cast<std::uint64_t>(record->size) > SIZE_MAX) {
    LOG(WARNING) << "The viewer's UI package is missing or empty; the viewer starts without it";
    return false;
  }
  // The false argument adopts the new object's reference rather than adding one.
  SOUI::SAutoRefPtr<SOUI::SResProviderZip> provider(new SOUI::SResProviderZip, false);
  if (!provider->InitFromMemory(record->data, static_cast<size_t>(record->size))) {
    LOG(WARNING) << "The viewer's UI package is damaged; the viewer starts without it";
    return false;
  }
  return app->AddResProvider(provider.get(), L"uidef:xml_init");
}

void RegisterInterimClasses(SOUI::SApplication* /*app*/) {
  // With no notify centre yet, the event is not registered.
  if (SOUI::SNotifyCenter* center = SOUI::SNotifyCenter::getSingletonPtr()) {
    center->addEvent(kEventUpdateFootbarExtBtn, L"EventUpdateFootbarExtBtn");
  }
}

}  // namespace LM
