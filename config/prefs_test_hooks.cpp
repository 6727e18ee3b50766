/*
 * Reads LUMO_PREFS_CLICKS once when installed and queues one call on the dialog's host widget.
 * When the event loop runs that call, each comma-separated name is trimmed and, by its first
 * character, reported, located or clicked. Click goes through the control's own mouse messages,
 * and only for a control that is enabled and visible. All three helpers log a warning and do
 * nothing for a name the dialog does not have.
 */
#include "config/prefs_test_hooks.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "config/main_dlg.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_messages.h"

namespace LM {

namespace {

void Click(CMainDlg& dialog, const QString& name) {
  SOUI::SWindow* control = dialog.FindChildByName(name.toStdWString());
  if (!control) {
    LOG(WARNING) << "Test hook: no control " << name.toStdString();
    return;
  }
  // A user cannot click what is greyed or hidden: the hook says so instead
  // of reporting a click that did nothing.
  if (control->IsDisabled(TRUE)) {
    LOG(INFO) << "Test hook: not clicked " << name.toStdString() << ": it is disabled";
    return;
  }
  if (!control->IsVisible(TRUE)) {
    LOG(INFO) << "Test hook: not clicked " << name.toStdString() << ": it is hidden";
    return;
  }
  // QRect::center averages the edges. For a rectangle at 10,20 of size 40x20 the edges run 10..49
  // and 20..39, giving 29,29, which MAKELPARAM packs with x in the low word.
  const QPoint centre = control->GetWindowRect().center();
  const LPARAM point = MAKELPARAM(centre.x(), centre.y());
  control->SSendMessage(WM_LBUTTONDOWN, 0, point);
  control->SSendMessage(WM_LBUTTONUP, 0, point);
  LOG(INFO) << "Test hook: clicked " << name.toStdString();
}

void Report(CMainDlg& dialog, const QString& name) {
  SOUI::SWindow* control = dialog.FindChildByName(name.toStdWString());
  if (!control) {
    LOG(WARNING) << "Test hook: no control " << name.toStdString();
    return;
  }
  LOG(INFO) << "Test hook: " << name.toStdString() << (control->IsChecked() ? " is ticked" : " is unticked");
}

void Locate(CMainDlg& dialog, const QString& name) {
  SOUI::SWindow* control = dialog.FindChildByName(name.toStdWString());
  if (!control) {
    LOG(WARNING) << "Test hook: no control " << name.toStdString();
    return;
  }
  const QRect place = control->GetWindowRect();
  LOG(INFO) << "Test hook: " << name.toStdString() << " at " << place.x() << "," << place.y() << " "
            << place.width() << "x" << place.height();
}

}  // namespace

void InstallPrefsTestHooks(CMainDlg& dialog) {
  // An unset variable installs nothing. A set but empty one queues a call that has no names to act
  // on.
  if (!qEnvironmentVariableIsSet("LUMO_PREFS_CLICKS")) return;
  const QStringList names =
      QString::fromUtf8(qgetenv("LUMO_PREFS_CLICKS")).split(u',', Qt::SkipEmptyParts);
  QWidget* widget = dialog.GetHostWidget();
  if (!widget) return;
  // Queued, the call runs only once the loop turns, after the dialog is shown. The dialog is
  // captured by reference, and RunPrefs keeps it alive until Run returns.
  QMetaObject::invokeMethod(
      widget,
      [&dialog, names] {
        for (const QString& name : names) {
          // A click may end the dialog (OK, Cancel); nothing follows it.
          if (!dialog.IsWindow()) return;
          const QString trimmed = name.trimmed();
          // mid(1) drops the prefix, so "?PNG" reports PNG and "@PNG" locates it.
          if (trimmed.startsWith(u'?')) Report(dialog, trimmed.mid(1));
          else if (trimmed.startsWith(u'@')) Locate(dialog, trimmed.mid(1));
          else Click(dialog, trimmed);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace LM
