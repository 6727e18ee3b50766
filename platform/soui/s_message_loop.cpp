/*
 * Runs the UI thread's event loop and, while it runs, filters the input events that reach widgets.
 * An application-wide Qt event filter turns key and mouse-button events into the system's message
 * form and offers them to the registered message filters; a filter that claims one keeps it from
 * its widget. Run and Quit share loop_ and quitRequested_, so Quit works both during Run and
 * before it.
 */
#include "platform/soui/s_message_loop.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/soui/virtual_keys.h"
#include "platform/win/ui/window_messages.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {

class SMessageLoop::EventHook : public QObject {
 public:
  explicit EventHook(SMessageLoop* loop) : loop_(loop) {}
  // Returning true swallows the event; events TranslateEvent does not convert always pass on.
  bool eventFilter(QObject* receiver, QEvent* event) override {
    MSG msg;
    if (!TranslateEvent(receiver, event, &msg)) return false;
    return loop_->PreTranslateMessage(&msg) != FALSE;
  }

 private:
  SMessageLoop* loop_;
};

SMessageLoop::SMessageLoop() = default;

SMessageLoop::~SMessageLoop() = default;

int SMessageLoop::Run() {
  // A Quit that came while no loop ran is used up here, once, with its code.
  if (quitRequested_) {
    quitRequested_ = false;
    return exitCode_;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return -1;
  // The hook lives in this stack frame, so it is removed below before Run returns; a non-null
  // loop_ is what IsRunning reports.
  EventHook hook(this);
  app->installEventFilter(&hook);
  QEventLoop loop;
  loop_ = &loop;
  int code = loop.exec();
  loop_ = nullptr;
  app->removeEventFilter(&hook);
  quitRequested_ = false;
  return code;
}

BOOL SMessageLoop::IsRunning() const { return loop_ != nullptr; }

void SMessageLoop::Quit(int exitCode) {
  exitCode_ = exitCode;
  if (loop_) loop_->exit(exitCode);
  else quitRequested_ = true;
}

BOOL SMessageLoop::PreTranslateMessage(MSG* msg) {
  // A copy: a filter may remove itself while it runs.
  std::vector<IMessageFilter*> filters = filters_;
  // The first filter to return nonzero ends the walk and claims the message.
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    if ((*it)->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
  // Null and already added filters are refused, so each filter is asked at most once per message.
  if (!filter || std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
    return FALSE;
  filters_.push_back(filter);
  return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  auto found = std::find(filters_.begin(), filters_.end(), filter);
  if (found == filters_.end()) return FALSE;
  filters_.erase(found);
  return TRUE;
}

bool SMessageLoop::TranslateEvent(QObject* receiver, QEvent* event, MSG* msg) {
  // Only widgets: Qt hands the same input to the window object first.
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (!widget) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      UINT vk = VirtualKeyFromQtKey(key->key(), key->modifiers() & Qt::KeypadModifier);
      if (!vk) return false;
      bool alt = key->modifiers() & Qt::AltModifier;
      bool down = event->type() == QEvent::KeyPress;
      msg->message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      msg->wParam = vk;
      // Repeat count 1 goes in the low word; bit 30 marks a key that was already down, as in
      // auto-repeat.
      msg->lParam = key->isAutoRepeat() ? (1 << 30) | 1 : 1;
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      bool down = event->type() == QEvent::MouseButtonPress;
      if (mouse->button() == Qt::LeftButton) msg->message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (mouse->button() == Qt::RightButton) msg->message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else return false;
      // Coordinates are relative to the top-level window and packed with x in the low word and y
      // in the high word.
      QPoint pt = widget->mapTo(widget->window(), mouse->position().toPoint());
      msg->lParam = MAKELPARAM(pt.x(), pt.y());
      break;
    }
    default:
      return false;
  }
  msg->hwnd = GetWindowHandle(widget->window());
  msg->receiver = receiver;
  msg->event = event;
  return true;
}

}  // namespace SOUI
