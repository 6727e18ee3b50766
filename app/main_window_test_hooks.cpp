#include "app/main_window_test_hooks.h"

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QWidget>

#include "platform/base/logging.h"
#include "viewer/image_preview_view.h"
#include "viewer/main_frame_wnd.h"

namespace LM {
namespace {

constexpr const char* kKeysVariable = "LUMO_MAIN_FRAME_KEYS_AFTER_OPEN";

QList<Qt::Key> KeysFromEnvironment(bool* set) {
  const char* value = std::getenv(kKeysVariable);
  *set = value != nullptr;
  QList<Qt::Key> keys;
  if (!value) return keys;
  for (const QString& name : QString::fromUtf8(value).split(u',', Qt::SkipEmptyParts)) {
    const QKeySequence sequence = QKeySequence::fromString(name.trimmed(), QKeySequence::PortableText);
    if (sequence.count() == 1) keys.append(sequence[0].key());
    else LOG(WARNING) << "Test hook: unknown key " << name.toStdString();
  }
  return keys;
}

void LogShown(CMainFrameWnd& window) {
  CImagePreviewView* view = window.ImageView();
  const std::wstring path = view ? view->GetCurrentPath() : std::wstring();
  QWidget* widget = window.GetHostWidget();
  const std::wstring title = widget ? widget->windowTitle().toStdWString() : std::wstring();
  LOG(INFO) << "Test hook: showing " << path << "; title " << title;
}

// As the keyboard delivers them: to the widget with the focus, else the view.
void TypeKeys(CMainFrameWnd& window, const QList<Qt::Key>& keys) {
  for (Qt::Key key : keys) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = window.ImageView();
    if (!target) target = window.GetHostWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
}

}  // namespace

void InstallMainWindowTestHooks(CMainFrameWnd& window) {
  bool set = false;
  const QList<Qt::Key> keys = KeysFromEnvironment(&set);
  if (!set) return;
  window.SetOpenRequestObserver([&window, keys](int handled) {
    LogShown(window);
    if (handled != 1 || keys.isEmpty()) return;
    // After the sender had its answer, never from inside its request.
    QWidget* widget = window.GetHostWidget();
    if (!widget) return;
    QMetaObject::invokeMethod(
        widget,
        [&window, keys] {
          TypeKeys(window, keys);
          LogShown(window);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace LM
