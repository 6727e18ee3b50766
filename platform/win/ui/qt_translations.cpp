/*
 * Keeps the wanted Qt locale and its installed translator in one process-wide state. Each request
 * removes the previous translator before loading the new one; before the application object
 * exists, a pre-routine installs it once the object is made.
 */
#include "platform/win/ui/qt_translations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace LM::win {
namespace {

struct QtTranslationState {
  std::string locale;  // wanted; empty for Qt's own English
  std::unique_ptr<QTranslator> installed;
  bool waitingForApplication = false;
};

QtTranslationState& TranslationState() {
  // Never deleted, so the installed translator is still held while statics are destroyed.
  static QtTranslationState* state = new QtTranslationState;
  return *state;
}

// Where the distribution keeps Qt's translations; the library's own answer
// first, as a Qt built elsewhere knows its own.
QStringList TranslationFolders() {
  return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QStringLiteral("/usr/share/qt6/translations")};
}

bool InstallWantedTranslation() {
  QtTranslationState& state = TranslationState();
  if (state.installed) {
    QCoreApplication::removeTranslator(state.installed.get());
    state.installed.reset();
  }
  if (state.locale.empty()) return true;
  auto translator = std::make_unique<QTranslator>();
  const QString name = QStringLiteral("qtbase_") + QString::fromStdString(state.locale);
  for (const QString& folder : TranslationFolders()) {
    // A folder without the file is skipped; the first folder that loads it wins.
    if (!translator->load(name, folder)) continue;
    QCoreApplication::installTranslator(translator.get());
    state.installed = std::move(translator);
    return true;
  }
  // No folder had the file: the old translation is already removed, so the dialogs stay English.
  return false;
}

void InstallWhenTheApplicationIsMade() {
  TranslationState().waitingForApplication = false;
  InstallWantedTranslation();
}

}  // namespace

std::string QtLocaleOfLanguage(const std::string& language) {
  if (language == "Chinese") return "zh_CN";
  return {};
}

bool UseQtTranslations(const std::string& language) {
  QtTranslationState& state = TranslationState();
  state.locale = QtLocaleOfLanguage(language);
  if (QCoreApplication::instance()) return InstallWantedTranslation();
  // Registers the pre-routine only once; a later call made before the application exists only
  // changes the locale it will install.
  if (!state.waitingForApplication) {
    state.waitingForApplication = true;
    qAddPreRoutine(&InstallWhenTheApplicationIsMade);
  }
  return true;
}

}  // namespace LM::win
