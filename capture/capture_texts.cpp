#include "capture/capture_texts.h"

#include <string>

#include "common/lang_manager.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "platform/win/ui/qt_translations.h"

namespace LM::capture {

void InitCaptureLanguage() {
  ProfileService::GetInstance()->Init();
  CUserConfig::GetInstance()->Init();
  CLangManager* languages = CLangManager::GetInstance();
  languages->Init(L"lang_idx.xml");
  SetCurrentLanguage(languages->PickStartLanguage(
      UnicodeToUTF8(CUserConfig::GetInstance()->GetSelectLangType())));
  // The save dialog's labels and buttons and the overwrite question's
  // answers are Qt's own.
  win::UseQtTranslations(languages->GetCurrentLanguage());
}

QString CaptureText(const wchar_t* key) {
  return QString::fromStdWString(GetLangText(key));
}

}  // namespace LM::capture
