// Qt's own dialog texts follow the suite's language, chosen before the
// application object exists (as the viewer does at start) and switched
// while it runs.
#include "platform/win/ui/qt_translations.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>

namespace {

QString QtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

TEST(QtTranslations, FollowTheLanguageFromBeforeTheApplicationAndAfterASwitch) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "this file's process makes its own";
  EXPECT_TRUE(LM::win::UseQtTranslations("Chinese"));
  static int argc = 1;
  static char name[] = "qt_translations_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  EXPECT_EQ(QtCancel(), QString::fromUtf8("取消"));

  EXPECT_TRUE(LM::win::UseQtTranslations("English"));
  EXPECT_EQ(QtCancel(), QStringLiteral("Cancel"));

  EXPECT_TRUE(LM::win::UseQtTranslations("Chinese"));
  EXPECT_EQ(QtCancel(), QString::fromUtf8("取消"));
  EXPECT_TRUE(LM::win::UseQtTranslations("Chinese")) << "installed once, not stacked";
  EXPECT_TRUE(LM::win::UseQtTranslations("English"));
  EXPECT_EQ(QtCancel(), QStringLiteral("Cancel"));
}

TEST(QtTranslations, OnlyChineseNeedsAFile) {
  EXPECT_EQ(LM::win::QtLocaleOfLanguage("Chinese"), "zh_CN");
  EXPECT_EQ(LM::win::QtLocaleOfLanguage("English"), "");
  EXPECT_EQ(LM::win::QtLocaleOfLanguage("Klingon"), "");
}

}  // namespace
