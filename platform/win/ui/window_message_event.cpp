/*
 * Wraps a window message in a Qt event whose type is registered once, on first use, and shared
 * thereafter.
 */
#include "platform/win/ui/window_message_event.h"

namespace LM::win {

WindowMessageEvent::WindowMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), msg_(msg), wParam_(wParam), lParam_(lParam) {}

QEvent::Type WindowMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace LM::win
