#pragma once
// The event a registered window object receives for each message when it has
// no handler of its own. Sent synchronously on the UI thread; the receiver
// answers a SendMessage through setResult.

#include <QEvent>

#include "platform/win/win_types.h"

namespace LM::win {

class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam);

  static QEvent::Type EventType();

  UINT message() const { return msg_; }
  WPARAM wParam() const { return wParam_; }
  LPARAM lParam() const { return lParam_; }
  LRESULT result() const { return result_; }
  void setResult(LRESULT result) { result_ = result; }

 private:
  UINT msg_;
  WPARAM wParam_;
  LPARAM lParam_;
  LRESULT result_ = 0;
};

}  // namespace LM::win
