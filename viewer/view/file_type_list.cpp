#include "viewer/view/file_type_list.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QString>

namespace LM {

void KeepTypeListNarrow(QFileDialog& dialog) {
  // The name Qt's own dialog gives its type list.
  auto* list = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (!list) return;
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(kTypeListChars);
  const QFontMetrics metrics(list->font());
  const int width = metrics.averageCharWidth() * kTypeListChars;
  // The dialog chooses by an entry's place, not its text, so an elided
  // text filters as the whole one did. The open popup is sized to its
  // longest text too, so that is elided rather than the view's lines.
  for (int i = 0; i < list->count(); ++i) {
    const QString whole = list->itemText(i);
    list->setItemData(i, whole, Qt::ToolTipRole);
    list->setItemText(i, metrics.elidedText(whole, Qt::ElideRight, width));
  }
  const auto tipOfChosen = [list](int index) {
    list->setToolTip(list->itemData(index, Qt::ToolTipRole).toString());
  };
  tipOfChosen(list->currentIndex());
  QObject::connect(list, &QComboBox::currentIndexChanged, list, tipOfChosen);
}

}  // namespace LM
