#include "viewer/delete_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "common/lang_manager.h"
#include "common/path_text.h"
#include "platform/base/logging.h"

namespace LM {

std::wstring DeleteQuestionText(const std::wstring& path) {
  // The name on a line of its own: a long one wraps without breaking the
  // question.
  return GetLangText(L"IDS_MAINAPP_DELETE_QUESTION") + L"\n\n" + GetFileName(path);
}

bool AskToMoveToTrash(QWidget* parent, const std::wstring& path) {
  const auto text = [](const wchar_t* key) { return QString::fromStdWString(GetLangText(key)); };
  const QString question = QString::fromStdWString(DeleteQuestionText(path));
  QMessageBox box(QMessageBox::Question, text(L"IDS_MAINAPP_DELETE_TITLE"), question,
                  QMessageBox::NoButton, parent ? parent->window() : nullptr);
  // Our own texts: Qt's standard buttons speak the system's language, not
  // the one the user chose here.
  QPushButton* yes = box.addButton(text(L"IDS_MAINAPP_DELETE_YES"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(text(L"IDS_MAINAPP_DELETE_NO"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  LOG(INFO) << "Asking before the trash: " << question.toStdWString();
  box.exec();
  const bool agreed = box.clickedButton() == yes;
  LOG(INFO) << "Trash question for " << path << " answered " << (agreed ? "yes" : "no");
  return agreed;
}

}  // namespace LM
