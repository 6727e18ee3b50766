#include "app/main_window_test_hooks.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "dui/toolbox_wnd.h"
#include "platform/base/logging.h"
#include "platform/soui/s_window.h"
#include "platform/win/shell/app_registry.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/main_frame_wnd.h"

namespace LM {
namespace {

constexpr const char* kKeysVariable = "LUMO_MAIN_FRAME_KEYS_AFTER_OPEN";
constexpr const char* kDialogTextsVariable = "LUMO_LOG_DIALOG_TEXTS";
constexpr const char* kProgramListVariable = "LUMO_LOG_PROGRAM_LIST_CHANGES";

// Logs the labels and buttons of each toolkit dialog as it shows, so a
// scenario can tell the language a user reads them in.
class DialogTextsLogger : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isWindow()) return false;
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
      if (label->isVisibleTo(dialog) && !label->text().isEmpty()) texts << label->text();
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
      if (button->isVisibleTo(dialog) && !button->text().isEmpty()) texts << button->text();
    LOG(INFO) << "Test hook: dialog " << dialog->metaObject()->className() << " texts "
              << texts.join(u'|').toStdString();
    // A file dialog's type list: where its centre is, to open it there, and
    // what its first entry's tip holds, as the entry itself may be elided.
    if (const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      const QPoint centre = types->mapTo(dialog, types->rect().center());
      LOG(INFO) << "Test hook: type list at " << centre.x() << "," << centre.y()
                << " in the dialog, first tip "
                << types->itemData(0, Qt::ToolTipRole).toString().toStdString();
    }
    return false;
  }
};

void InstallDialogTextsLogger() {
  if (!std::getenv(kDialogTextsVariable) || !qApp) return;
  static DialogTextsLogger* logger = new DialogTextsLogger(qApp);
  qApp->installEventFilter(logger);
}

// Logs each change of the desktop's program list as the viewer learns of it,
// so a scenario that installs or removes a program waits for exactly that.
void InstallProgramListLogger() {
  static bool installed = false;
  if (installed || !std::getenv(kProgramListVariable)) return;
  installed = true;
  win::shell::WatchApplicationList(
      [] { LOG(INFO) << "Test hook: the desktop's program list changed"; });
}

// One entry of the variable: a key, or a menu item or control to act on.
struct HookEntry {
  enum Kind { kKey, kViewMenu, kAppMenu, kTrayMenu, kClick, kHover } kind = kKey;
  Qt::Key key = Qt::Key_unknown;
  int id = 0;
  std::wstring control;
};

bool ParseId(const QString& text, int* id) {
  bool ok = false;
  *id = text.toInt(&ok);
  return ok && *id > 0;
}

bool ParseEntry(const QString& text, HookEntry* entry) {
  const qsizetype colon = text.indexOf(u':');
  if (colon > 0) {
    const QString kind = text.left(colon);
    const QString value = text.mid(colon + 1).trimmed();
    if (kind == u"Click" || kind == u"Hover") {
      entry->kind = kind == u"Click" ? HookEntry::kClick : HookEntry::kHover;
      entry->control = value.toStdWString();
      return !value.isEmpty();
    }
    if (kind == u"Menu") entry->kind = HookEntry::kViewMenu;
    else if (kind == u"AppMenu") entry->kind = HookEntry::kAppMenu;
    else if (kind == u"TrayMenu") entry->kind = HookEntry::kTrayMenu;
    else return false;
    return ParseId(value, &entry->id);
  }
  const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
  if (sequence.count() != 1) return false;
  entry->kind = HookEntry::kKey;
  entry->key = sequence[0].key();
  return true;
}

QList<HookEntry> EntriesFromEnvironment(bool* set) {
  const char* value = std::getenv(kKeysVariable);
  *set = value != nullptr;
  QList<HookEntry> entries;
  if (!value) return entries;
  for (const QString& text : QString::fromUtf8(value).split(u',', Qt::SkipEmptyParts)) {
    HookEntry entry;
    if (ParseEntry(text.trimmed(), &entry)) entries.append(entry);
    else LOG(WARNING) << "Test hook: unknown entry " << text.toStdString();
  }
  return entries;
}

void LogShown(CMainFrameWnd& window) {
  CImagePreviewView* view = window.ImageView();
  const std::wstring path = view ? view->GetCurrentPath() : std::wstring();
  QWidget* widget = window.GetHostWidget();
  const std::wstring title = widget ? widget->windowTitle().toStdWString() : std::wstring();
  const char* state = !widget || !widget->isVisible() ? "hidden"
                      : widget->isMinimized()          ? "minimised"
                                                       : "shown";
  LOG(INFO) << "Test hook: showing " << path << "; title " << title << "; window " << state;
}

// As the keyboard delivers it: to the open dialog's focused control (the
// dialog itself without one), else the widget with the focus, else the view.
void TypeKey(CMainFrameWnd& window, Qt::Key key) {
  QWidget* target = nullptr;
  if (QWidget* modal = QApplication::activeModalWidget())
    target = modal->focusWidget() ? modal->focusWidget() : modal;
  if (!target) target = QApplication::focusWidget();
  if (!target) target = window.ImageView();
  if (!target) target = window.GetHostWidget();
  if (!target) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Moves the real pointer onto the control, so whatever the window system
// makes of it (enter, hover, the popups that follow) happens as for a user.
// The control's screen rectangle and the toolbox popup's native window are
// logged for a test that looks at the screen.
void Hover(CMainFrameWnd& window, const std::wstring& name) {
  SOUI::SWindow* control = window.FindChildByName(name);
  if (!control) {
    LOG(WARNING) << "Test hook: no control " << name;
    return;
  }
  const QRect rect(control->mapToGlobal(QPoint(0, 0)), control->size());
  unsigned long long popup = 0;
  if (CToolboxWnd* toolbox = window.ToolboxPopup()) {
    if (QWidget* widget = toolbox->GetHostWidget()) popup = widget->winId();
  }
  LOG(INFO) << "Test hook: hovering " << name << " at " << rect.x() << " " << rect.y() << " "
            << rect.width() << " " << rect.height() << "; toolbox popup window " << popup;
  QCursor::setPos(rect.center());
}

void Run(CMainFrameWnd& window, const HookEntry& entry) {
  switch (entry.kind) {
    case HookEntry::kKey: TypeKey(window, entry.key); break;
    case HookEntry::kViewMenu:
      if (CImagePreviewView* view = window.ImageView()) view->OnRightMenuCommand(entry.id);
      break;
    case HookEntry::kAppMenu:
      if (!window.OnAppMenuCommand(entry.id)) LOG(WARNING) << "Test hook: no app menu item " << entry.id;
      break;
    case HookEntry::kTrayMenu:
      if (!window.OnTrayMenuCommand(entry.id)) LOG(WARNING) << "Test hook: no tray menu item " << entry.id;
      break;
    case HookEntry::kClick:
      if (SOUI::SWindow* control = window.FindChildByName(entry.control)) control->FireCommand();
      else LOG(WARNING) << "Test hook: no control " << entry.control;
      break;
    case HookEntry::kHover: Hover(window, entry.control); break;
  }
}

void RunAll(CMainFrameWnd& window, const QList<HookEntry>& entries);

// Logs each modal window as it shows ("Test hook: modal <class> shown"),
// and hands the entries after one that opened it to the dialog's own loop,
// so they act while it shows (a key into it, an exit under it).
class ModalHook : public QObject {
 public:
  explicit ModalHook(CMainFrameWnd& window) : QObject(qApp), window_(window) {}

  // The entries to run once a modal window shows; `taken` is set then.
  void Arm(QList<HookEntry> entries, std::shared_ptr<bool> taken) {
    armed_ = std::move(entries);
    taken_ = std::move(taken);
  }
  void Disarm(const std::shared_ptr<bool>& taken) {
    if (taken_ != taken) return;
    armed_.clear();
    taken_.reset();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || !widget->isModal()) return false;
    LOG(INFO) << "Test hook: modal " << widget->metaObject()->className() << " shown";
    if (!taken_) return false;
    *taken_ = true;
    taken_.reset();
    QList<HookEntry> entries = std::move(armed_);
    armed_.clear();
    CMainFrameWnd& window = window_;
    // Gone with the dialog when it closes first.
    QMetaObject::invokeMethod(widget, [&window, entries] { RunAll(window, entries); },
                              Qt::QueuedConnection);
    return false;
  }

 private:
  CMainFrameWnd& window_;
  QList<HookEntry> armed_;
  std::shared_ptr<bool> taken_;
};

ModalHook* g_modal_hook = nullptr;

void RunAll(CMainFrameWnd& window, const QList<HookEntry>& entries) {
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // An entry may end the window (the tray menu's exit); nothing follows it.
    if (!window.IsWindow()) return;
    auto taken = std::make_shared<bool>(false);
    if (g_modal_hook && i + 1 < entries.size()) g_modal_hook->Arm(entries.mid(i + 1), taken);
    Run(window, entries[i]);
    if (g_modal_hook) g_modal_hook->Disarm(taken);
    // The rest ran inside the dialog this entry opened.
    if (*taken) return;
  }
  if (window.IsWindow()) LogShown(window);
}

// The entries act on the picture the open asked for: one still decoding
// (the window does not wait for it) is looked for again every 20 ms, for as
// long as a decode may take.
void RunOnceLoaded(CMainFrameWnd& window, const QList<HookEntry>& entries, int looksLeft) {
  CImagePreviewView* view = window.IsWindow() ? window.ImageView() : nullptr;
  QWidget* widget = window.IsWindow() ? window.GetHostWidget() : nullptr;
  if (view && widget && looksLeft > 0 && view->LoadState() == PreviewLoadState::kLoading) {
    QTimer::singleShot(20, widget, [&window, entries, looksLeft] {
      RunOnceLoaded(window, entries, looksLeft - 1);
    });
    return;
  }
  RunAll(window, entries);
}

}  // namespace

void InstallMainWindowTestHooks(CMainFrameWnd& window) {
  InstallDialogTextsLogger();
  InstallProgramListLogger();
  bool set = false;
  const QList<HookEntry> entries = EntriesFromEnvironment(&set);
  if (!set) return;
  if (!g_modal_hook && qApp) {
    g_modal_hook = new ModalHook(window);
    qApp->installEventFilter(g_modal_hook);
  }
  window.SetOpenRequestObserver([&window, entries](int handled) {
    // The picture the open asked for, once it is in hand: its line names it
    // (a picture still decoding has no path to show yet).
    RunOnceLoaded(window, {}, 3000);
    if (handled != 1 || entries.isEmpty()) return;
    // After the sender had its answer, never from inside its request.
    QWidget* widget = window.GetHostWidget();
    if (!widget) return;
    QMetaObject::invokeMethod(widget, [&window, entries] { RunOnceLoaded(window, entries, 3000); },
                              Qt::QueuedConnection);
  });
}

}  // namespace LM
