#pragma once
// The owner of the X CLIPBOARD selection for a copy whose bytes are large or
// still being made. It runs on a thread of its own with an X connection of
// its own: another program's paste is answered there, in parts, however long
// the reader takes, and the window's thread only hands the copy over.
//
// Conventions kept: ownership is taken with a server timestamp, never
// CurrentTime; TARGETS, TIMESTAMP and MULTIPLE are answered; data larger than
// a part goes by INCR; a reader that goes away ends its transfer; another
// owner's SelectionClear drops the copy; at the end the copy is handed to a
// running clipboard manager (SAVE_TARGETS), for a bounded time.

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace LM::win {

// Bytes offered under one target. `hold` keeps `data` alive for as long as
// a transfer still sends them; a null `hold` means the bytes could not be
// made, and the target is refused.
struct SelectionBytes {
  std::shared_ptr<const void> hold;
  const char* data = nullptr;
  std::size_t size = 0;
};

// One target (a MIME name such as "image/png") and its bytes, which may
// still be in the making: a request for them waits on the server's thread
// until they are ready, while the server goes on answering the others.
struct SelectionTarget {
  std::string name;
  std::shared_future<SelectionBytes> bytes;
};

// Bytes already made, for targets that need no waiting.
SelectionTarget ReadyTarget(std::string name, std::string bytes);

enum class SelectionFailure {
  kNone,
  kNoDisplay,          // no display name to connect to
  kConnectionFailed,   // the X server refused or could not be reached
  kNoThread,           // the serving thread could not be started
  kConnectionLost,     // the X server went away
  kNotTaken,           // the server did not give us the selection
  kTimedOut,           // the serving thread did not answer in time
};

// A short English reason for the log.
const wchar_t* SelectionFailureText(SelectionFailure failure);

struct SelectionOwnerOptions {
  // The largest property written at once; data larger than that goes by
  // INCR. Well below the server's largest request (16 MiB under Xvfb): the
  // server and the reader take each part in one piece. Larger parts did not
  // make a transfer faster (144 MB to one reader with three busy loops per
  // core: 4.0 s in 1 MiB parts, 6.6 s in 4 MiB, 12.6 s in 16 MiB).
  std::size_t partBytes = 1024 * 1024;
  // How long a reader may leave a part unread before its transfer ends: a
  // loaded machine can starve a reader for seconds.
  std::chrono::milliseconds readerWait{60000};
  // How long the end waits for a clipboard manager that stops taking the
  // copy (it is waited for as long as it keeps reading, up to handOverLimit).
  std::chrono::milliseconds handOverWait{5000};
  std::chrono::milliseconds handOverLimit{30000};
};

class ClipboardSelectionOwner {
 public:
  // Connects to `display` (":0", as DISPLAY names it) and starts the
  // serving thread. Null with the reason when either fails.
  static std::unique_ptr<ClipboardSelectionOwner> Start(const std::string& display,
                                                        SelectionFailure* why,
                                                        SelectionOwnerOptions options = {});
  // Stop().
  ~ClipboardSelectionOwner();
  ClipboardSelectionOwner(const ClipboardSelectionOwner&) = delete;
  ClipboardSelectionOwner& operator=(const ClipboardSelectionOwner&) = delete;

  // Takes the CLIPBOARD for these targets, in place of any earlier copy (a
  // transfer of the earlier one already under way still ends). Waits only
  // for the server to grant the selection, never for the bytes.
  SelectionFailure Offer(std::vector<SelectionTarget> targets);

  // Whether the copy is ours still: false once another program took the
  // selection, or the server went away.
  bool Owns() const;

  // Hands a copy still owned to a running clipboard manager, then closes
  // the connection and joins the thread. Bounded; safe when the X server is
  // already gone, and when called twice.
  void Stop();

  // The number of transfers and requests still being served (tests).
  std::size_t Busy() const;

  struct State;

 private:
  explicit ClipboardSelectionOwner(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace LM::win
