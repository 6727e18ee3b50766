#include "viewer/frame/key_release_gate.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace LM {

CKeyReleaseGate::~CKeyReleaseGate() {
  if (window_) window_->removeEventFilter(this);
}

void CKeyReleaseGate::Watch(QWidget* widget) {
  QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  pressed_.clear();
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

bool CKeyReleaseGate::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) {
        pressed_.insert(key->key());
        return false;
      }
      // A key held since it closed a dialog repeats here: not ours.
      return pressed_.count(key->key()) == 0;
    }
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->isAutoRepeat()) return pressed_.count(key->key()) == 0;
      return pressed_.erase(key->key()) == 0;
    }
    case QEvent::FocusOut:
      // Whatever goes down elsewhere is released elsewhere, or here without
      // a press of ours.
      pressed_.clear();
      return false;
    default: return false;
  }
}

}  // namespace LM
