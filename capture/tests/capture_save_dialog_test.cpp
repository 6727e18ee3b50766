// Lumosnap's own save dialog, driven as a user drives it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "capture/capture_save.h"
#include "capture/capture_texts.h"
#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "tests/support/test_env.h"

namespace LM::capture {
namespace {

namespace fs = std::filesystem;

QApplication* App() {
  static int argc = 1;
  static char name[] = "capture_save_dialog_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// The file system counts a name's bytes, Qt's dialog its characters: a
// 274-byte name in plain ASCII gets past the dialog, its Save never greyed
// out, to the save's check, which says the name is too long, as it does for
// a Chinese name of as many bytes.
TEST(CaptureSaveDialog, ALongPlainNameReachesTheCheckThatSaysWhy) {
  App();
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", UTF8ToUnicode(std::string(std::getenv("LUMO_SOURCE_DIR")) + "/res/lang")));
  SetCurrentLanguage("English");
  lumo::test::ScopedTempDir dir;
  const QString typed =
      QString::fromStdString((dir.path() / (std::string(270, 'n') + ".png")).string());

  bool saveEnabled = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) dialog = shown;
    }
    if (!dialog) return;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (!name || !save) {
      dialog->reject();
      return;
    }
    name->setText(typed);
    saveEnabled = save->isEnabled();
    if (saveEnabled) save->click();
    else dialog->reject();
  });
  answer.start(10);

  SaveHooks hooks = DesktopSaveHooks();
  QString error;
  hooks.report_error = [&](QWidget*, const QString& message) { error = message; };
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  EXPECT_EQ(SaveCapture(picture, nullptr, hooks), SaveOutcome::kFailed);
  answer.stop();
  EXPECT_TRUE(saveEnabled);
  EXPECT_TRUE(error.contains(CaptureText(L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG"))) << error.toStdString();
  EXPECT_FALSE(CaptureText(L"IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG").isEmpty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace LM::capture
