#pragma once
// GIO's shared session-bus connection ends the whole process with SIGTERM
// when the bus goes away, and every GIO road that launches a program, shows
// a file in the file manager or asks a portal talks over it. A viewer must
// outlive its session bus (a desktop session ending first, a test's private
// bus stopped), so such a road holds the shared connection through this, set
// to leave the process alone, for as long as it talks.

typedef struct _GDBusConnection GDBusConnection;

namespace LM::win::shell {

class SessionBusHold {
 public:
  SessionBusHold();
  ~SessionBusHold();
  SessionBusHold(const SessionBusHold&) = delete;
  SessionBusHold& operator=(const SessionBusHold&) = delete;

  // Null when there is no session bus; GIO's roads then fail on their own.
  GDBusConnection* connection() const { return connection_; }

 private:
  GDBusConnection* connection_ = nullptr;
};

}  // namespace LM::win::shell
