#include "platform/win/ui/qt_dialog_memory.h"

#include <QSettings>
#include <QString>

namespace LM::win {

void KeepQtDialogStateOffDisk() {
  // Qt's dialogs use the native format in the user's scope. A folder that can
  // never be made (a device, not a directory) leaves that file unreadable and
  // unwritable for every user, root included: Qt then skips the lock, the
  // write and both syncs, and reports an access error no dialog looks at.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

}  // namespace LM::win
