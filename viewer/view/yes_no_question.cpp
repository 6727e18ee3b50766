/*
 * Shows a modal Qt question box whose Yes and No buttons take their texts from the language
 * manager, and reports whether Yes was clicked.
 */
#include "viewer/view/yes_no_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "common/lang_manager.h"

namespace LM {

bool AskYesNo(QWidget* parent, const std::wstring& title, const std::wstring& question,
              bool yes_by_default) {
  const auto text = [](const wchar_t* key) { return QString::fromStdWString(GetLangText(key)); };
  QMessageBox box(QMessageBox::Question, QString::fromStdWString(title),
                  QString::fromStdWString(question), QMessageBox::NoButton,
                  parent ? parent->window() : nullptr);
  QPushButton* yes = box.addButton(text(L"IDS_MAINAPP_ANSWER_YES"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(text(L"IDS_MAINAPP_ANSWER_NO"), QMessageBox::NoRole);
  box.setDefaultButton(yes_by_default ? yes : no);
  // Escape or closing the box counts as clicking No, so clickedButton() is never Yes unless Yes
  // itself was pressed.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace LM
