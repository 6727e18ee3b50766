#pragma once
// A hook that sees every event of the UI thread before its receiver does,
// for the length of one RunLoop run (the innermost one). Tasks posted to the
// UI loop do not pass through it.

class QObject;
class QEvent;

namespace base {

struct NativeEvent {
  QObject* receiver = nullptr;
  QEvent* event = nullptr;
  // Set by the dispatcher to keep the event from its receiver.
  bool consumed = false;
};

class MessagePumpDispatcher {
 public:
  virtual ~MessagePumpDispatcher() = default;
  // Returns false to end the run that consulted it.
  virtual bool Dispatch(NativeEvent& event) = 0;
};

}  // namespace base
