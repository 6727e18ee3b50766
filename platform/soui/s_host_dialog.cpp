/*
 * Runs a host window as an application-modal dialog. DoModal creates the window and sends
 * WM_INITDIALOG, then spins a local event loop until EndDialog, BeforeDestroy or the destructor
 * exits it. It then destroys the window and returns the stored code. ended_ lets a dialog that
 * ended during WM_INITDIALOG skip the loop entirely. result_ starts as IDCANCEL, which is the code
 * when the loop ends without EndDialog.
 */
#include "platform/soui/s_host_dialog.h"

#include <functional>
#include <utility>

#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "platform/soui/s_application.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Esc that no control of the dialog took, as on every desktop dialog.
class EscapeCancels : public QObject {
 public:
  explicit EscapeCancels(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Esc pressed with Ctrl, Alt, Shift or Meta passes through to the widget.
    if (key->key() != Qt::Key_Escape ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)))
      return false;
    cancel_();
    return true;
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace

SHostDialog::SHostDialog(const std::wstring& layoutName) : SHostWnd(layoutName) {}

SHostDialog::~SHostDialog() {
  if (loop_) loop_->exit();
}

std::intptr_t SHostDialog::DoModal(HWND parent) {
  ended_ = false;
  result_ = IDCANCEL;
  if (!Create(parent, WS_POPUP, 0, 0, 0, 0, 0)) return -1;
  SendMessage(WM_INITDIALOG, 0, 0);
  // The window may already be gone or ended if a WM_INITDIALOG handler ended or destroyed it; the
  // code is then returned at once.
  if (!ended_ && IsWindow()) {
    CenterWindow(parent);
    // The filter object lives only for this call, the same span as the loop.
    EscapeCancels escape([this] { EndDialog(IDCANCEL); });
    if (QWidget* widget = GetHostWidget()) {
      widget->setWindowModality(Qt::ApplicationModal);
      widget->installEventFilter(&escape);
    }
    ShowWindow(SW_SHOWNORMAL);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  std::intptr_t result = result_;
  DestroyWindow();
  return result;
}

void SHostDialog::EndDialog(std::intptr_t code) {
  result_ = code;
  ended_ = true;
  if (loop_) loop_->exit();
}

BOOL SHostDialog::_HandleEvent(EventArgs* event) {
  // Subscriptions and system buttons come first; a command they handled does not end the dialog.
  if (SHostWnd::_HandleEvent(event)) return TRUE;
  if (event->id == EVT_CMD && (event->idFrom == IDOK || event->idFrom == IDCANCEL)) {
    EndDialog(event->idFrom);
    event->handled = true;
  }
  return event->handled ? TRUE : FALSE;
}

void SHostDialog::OnClose() { EndDialog(IDCANCEL); }

void SHostDialog::BeforeDestroy() {
  // Destroyed from elsewhere while running: the modal loop must end too.
  ended_ = true;
  if (loop_) loop_->exit();
}

}  // namespace SOUI
