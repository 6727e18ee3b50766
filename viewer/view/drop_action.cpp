/*
 * Chooses how a file drag is taken from the actions its source offers, preferring Copy, then Link,
 * and never Move. It also singles out a file drag that offers only a move, so its refusal can be
 * explained.
 */
#include "viewer/view/drop_action.h"

#include <QDropEvent>
#include <QMimeData>

namespace LM {

bool AcceptFilesAsCopy(QDropEvent& event) {
  const Qt::DropActions offered = event.possibleActions();
  const Qt::DropAction chosen = (offered & Qt::CopyAction)   ? Qt::CopyAction
                                : (offered & Qt::LinkAction) ? Qt::LinkAction
                                                             : Qt::IgnoreAction;
  if (chosen == Qt::IgnoreAction || !event.mimeData() || !event.mimeData()->hasUrls()) {
    event.ignore();
    return false;
  }
  event.setDropAction(chosen);
  event.accept();
  return true;
}

// Only drags that carry file names count, so a move-only drag of other data is refused without
// that reason.
bool OffersOnlyMove(const QDropEvent& event) {
  const Qt::DropActions offered = event.possibleActions();
  return (offered & Qt::MoveAction) && !(offered & (Qt::CopyAction | Qt::LinkAction)) &&
         event.mimeData() && event.mimeData()->hasUrls();
}

}  // namespace LM
