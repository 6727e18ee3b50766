#include "viewer/view/delete_question.h"

#include "common/lang_manager.h"
#include "common/path_text.h"
#include "platform/base/logging.h"
#include "viewer/view/yes_no_question.h"

namespace LM {

std::wstring DeleteQuestionText(const std::wstring& path) {
  // The name on a line of its own: a long one wraps without breaking the
  // question.
  return GetLangText(L"IDS_MAINAPP_DELETE_QUESTION") + L"\n\n" + GetFileName(path);
}

bool AskToMoveToTrash(QWidget* parent, const std::wstring& path) {
  const std::wstring question = DeleteQuestionText(path);
  LOG(INFO) << "Asking before the trash: " << question;
  const bool agreed =
      AskYesNo(parent, GetLangText(L"IDS_MAINAPP_DELETE_TITLE"), question, /*yes_by_default=*/true);
  LOG(INFO) << "Trash question for " << path << " answered " << (agreed ? "yes" : "no");
  return agreed;
}

}  // namespace LM
