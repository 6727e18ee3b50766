#pragma once
// Qt's own texts (the labels and buttons of its file, print, page set-up and
// message dialogs) in the language the user chose for the suite. Qt reads
// them from its translation files (Debian's qt6-translations-l10n); English
// is Qt's own and needs none.

#include <string>

namespace LM::win {

// The Qt translation file's locale for a language of the suite's language
// files ("Chinese" -> "zh_CN"); empty for English and unknown names.
std::string QtLocaleOfLanguage(const std::string& language);

// Makes Qt's dialogs speak `language` from now on, dropping the translation
// an earlier call installed. Called before the application object exists,
// the translation is installed as it is made. False when the language needs
// a translation file that is not installed (the dialogs stay English).
bool UseQtTranslations(const std::string& language);

}  // namespace LM::win
