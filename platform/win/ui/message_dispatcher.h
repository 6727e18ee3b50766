#pragma once
// Carries posted and cross-thread sent messages to the UI thread. The one
// dispatcher lives on the application's thread for the rest of the process,
// so a poster never targets an object that may be dying; the window itself
// is looked up only on delivery, and a message for a window that is gone by
// then is dropped.

#include <QObject>

#include "platform/win/win_types.h"

namespace LM::win {

class MessageDispatcher : public QObject {
 public:
  // Null while no QCoreApplication exists.
  static MessageDispatcher* Instance();

  bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Waits up to timeoutMs for the UI thread to take the message up. Once it
  // has, the wait goes on until the window answers: lParam may point into
  // the sender's stack, so the sender must not return while it is in use.
  bool SendAndWait(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                   LRESULT* result);

 protected:
  bool event(QEvent* event) override;

 private:
  MessageDispatcher() = default;
};

}  // namespace LM::win
