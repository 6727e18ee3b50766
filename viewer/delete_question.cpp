#include "viewer/delete_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "common/lang_manager.h"
#include "common/path_text.h"
#include "platform/base/logging.h"

namespace LM {

std::wstring DeleteQuestionText(const std::wstring& path) {
  // The language text leaves a place for the name; a text without one still
  // asks, and names the file after it.
  std::wstring text = GetLangText(L"IDS_MAINAPP_DELETE_QUESTION");
  const std::wstring name = GetFileName(path);
  const std::size_t slot = text.find(L"%s");
  if (slot == std::wstring::npos) return text + L"\n" + name;
  return text.replace(slot, 2, name);
}

bool AskToMoveToTrash(QWidget* parent, const std::wstring& path) {
  const QString text = QString::fromStdWString(DeleteQuestionText(path));
  QMessageBox box(QMessageBox::Question, QString::fromStdWString(GetLangText(L"IDS_MAINAPP_DELETE_TITLE")),
                  text, QMessageBox::NoButton, parent ? parent->window() : nullptr);
  // Our own texts: Qt's standard buttons speak the system's language, not
  // the one the user chose here.
  QPushButton* yes =
      box.addButton(QString::fromStdWString(GetLangText(L"IDS_MAINAPP_DELETE_YES")), QMessageBox::YesRole);
  QPushButton* no =
      box.addButton(QString::fromStdWString(GetLangText(L"IDS_MAINAPP_DELETE_NO")), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  LOG(INFO) << "Asking before the trash: " << text.toStdWString();
  box.exec();
  const bool agreed = box.clickedButton() == yes;
  LOG(INFO) << "Trash question for " << path << " answered " << (agreed ? "yes" : "no");
  return agreed;
}

}  // namespace LM
