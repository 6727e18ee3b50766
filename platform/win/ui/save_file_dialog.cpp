#include "platform/win/ui/save_file_dialog.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QFileInfo>
#include <QStringList>

#include "platform/win/ui/file_types_by_name.h"

namespace LM::win {
namespace {

// The button Qt's own dialog accepts with.
QAbstractButton* AcceptButton(const QFileDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (!box) return nullptr;
  QAbstractButton* button = box->button(QDialogButtonBox::Save);
  return button ? button : box->button(QDialogButtonBox::Open);
}

}  // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter)
    : QFileDialog(parent, caption, directory, filter) {
  setIconProvider(&SharedFileTypesByName());
}

void SaveFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  // Qt's dialog greys its button out whenever it judges the name; the
  // filter sees every such change, however it came. A dialog of the desktop
  // has no such button, and judges for itself.
  QAbstractButton* button = AcceptButton(*this);
  if (!button) return;
  button->installEventFilter(this);
  if (!button->isEnabled() && RefusedForLength()) button->setEnabled(true);
}

bool SaveFileDialog::RefusedForLength() const {
  if (acceptMode() != QFileDialog::AcceptSave) return false;
  const QStringList files = selectedFiles();
  if (files.size() != 1) return false;
  // As Qt judges it: a name not there yet, longer in characters than the
  // folder's longest name.
  const QFileInfo typed(files.front());
  if (typed.fileName().isEmpty() || typed.exists()) return false;
  const long longest = pathconf(QFile::encodeName(typed.path()).constData(), _PC_NAME_MAX);
  return longest >= 0 && typed.fileName().size() > longest;
}

bool SaveFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !enabling_) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button && !button->isEnabled() && RefusedForLength()) {
      enabling_ = true;
      button->setEnabled(true);
      enabling_ = false;
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

void SaveFileDialog::accept() {
  // Qt's accept would return without a word; the save says the name is too
  // long.
  if (RefusedForLength()) {
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

}  // namespace LM::win
