#pragma once
// The UI thread's message loop as the toolkit runs it. Run blocks until
// Quit; before any input event reaches its window, PreTranslateMessage
// offers it to the message filters (newest first), which is where
// accelerators are dispatched. A loop of the system's own may override
// Run, IsRunning and Quit and call PreTranslateMessage itself.

#include <vector>

#include "platform/soui/message_filter.h"

class QEventLoop;
class QObject;

namespace SOUI {

class SMessageLoop {
 public:
  SMessageLoop();
  virtual ~SMessageLoop();
  SMessageLoop(const SMessageLoop&) = delete;
  SMessageLoop& operator=(const SMessageLoop&) = delete;

  // Returns the code given to Quit. A Quit before Run makes Run return at once.
  virtual int Run();
  virtual BOOL IsRunning() const;
  virtual void Quit(int exitCode = 0);

  virtual BOOL PreTranslateMessage(MSG* msg);
  BOOL AddMessageFilter(IMessageFilter* filter);
  BOOL RemoveMessageFilter(IMessageFilter* filter);

  // Turns a Qt input event into the system's message; false for events the
  // hook does not look at.
  static bool TranslateEvent(QObject* receiver, QEvent* event, MSG* msg);

 private:
  class EventHook;

  std::vector<IMessageFilter*> filters_;
  QEventLoop* loop_ = nullptr;
  bool quitRequested_ = false;
  int exitCode_ = 0;
};

}  // namespace SOUI
