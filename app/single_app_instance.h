#pragma once
// Only one viewer runs at a time for a user. A second start builds no user
// interface: it finds the running viewer's main window, hands it the file it
// was started with (an existing regular file of a supported type), restores
// and raises that window, and exits with 0; when the running viewer did not
// take the file, it says so in the log and exits with a failure.
//
// How the named objects map here. The mutex "LumoImageboxAppstartMutex" is
// kept: the first instance creates it owned and holds it until its main
// window can be reached, so a start that waits on it never looks too early.
// The 1024-byte section "LumoImagebox_{251BC78D-...}" is not created: all it
// held was a window handle, which means nothing in another process. What the
// first instance publishes under that name instead is the instance channel
// (platform/win/os/channel_server.h), whose handler hands each message to
// the main window on the UI thread. "A handle is written" becomes "a live
// process publishes the channel", which the kernel forgets when the
// publisher dies, so a stale handle can no longer be read.
//
// Unlike the Windows original no wait is unbounded, and a dead first
// instance does not block later starts: a start that gets the mutex and
// finds nobody publishing becomes the first instance itself. So does a start
// whose hand-over meets a first instance that is ending: the ending one
// hands the message back instead of waiting on itself. Where the named
// objects cannot be made at all (no usable runtime folder) every start runs
// as a first instance of its own, and says so in the log.

#include <memory>
#include <string>

#include "platform/win/os/channel_server.h"
#include "platform/win/os/named_mutex.h"
#include "platform/win/win_types.h"

namespace LM {

class SingleAppInstance {
 public:
  // The application object's side of the guard.
  class SingleDelegate {
   public:
    virtual ~SingleDelegate() = default;
    // False lets every start run as a first instance.
    virtual bool IsSingleInstance() = 0;
    virtual std::wstring GetAppName() = 0;
  };

  static constexpr const wchar_t* kMutexName = L"LumoImageboxAppstartMutex";
  static constexpr const wchar_t* kChannelName =
      L"LumoImagebox_{251BC78D-F5A1-4857-967B-3636580F8FB1}";
  // How long a later start waits for the mutex: for the first instance to
  // make its main window reachable, or for an earlier later start to finish
  // its hand-over. Both take seconds on a busy machine (the mutex waits 10 s
  // at most). When the wait runs out, a main window published by then is
  // still handed the file; a first instance still starting up is taken as
  // hung: the later start gives up.
  static constexpr DWORD kWaitForFirstMs = win::CNamedMutex::kLongestWaitMs;
  // How long the channel waits for the UI thread to take up a message. The
  // viewer does long work on that thread (turning a picture of tens of
  // megapixels takes seconds on a loaded machine); only a viewer that has not
  // taken the message up after this long is taken as hung.
  static constexpr DWORD kForwardTimeoutMs = 15000;
  // The later start's bound for each message: the wait above and the
  // handling (an open request starts the picture's decode and returns).
  static constexpr DWORD kHandOverSendMs = kForwardTimeoutMs + 5000;

  // Other names and another bound, so tests do not meet a real viewer.
  struct Names {
    std::wstring mutex = kMutexName;
    std::wstring channel = kChannelName;
    DWORD wait_ms = kWaitForFirstMs;
  };

  explicit SingleAppInstance(SingleDelegate* delegate);
  SingleAppInstance(SingleDelegate* delegate, Names names);
  ~SingleAppInstance();
  SingleAppInstance(const SingleAppInstance&) = delete;
  SingleAppInstance& operator=(const SingleAppInstance&) = delete;

  // True when this process is the first instance; decided on the first call
  // and kept. A first instance owns the mutex until SetMainWindow or
  // Release. A later start waits (bounded) for the first to publish; when it
  // then finds nobody publishing (the first died or gave up) it becomes the
  // first instance itself, owning the mutex. Call on the UI thread.
  bool IsFirst();

  // First instance only, on the thread that called IsFirst: publishes the
  // channel that hands messages to `main_window` (WM_COPYDATA carrying a
  // valid open request, WM_SYSCOMMAND SC_RESTORE, win::kMsgRestoreAndRaise)
  // and releases the mutex. False, with nothing published and the mutex
  // still owned, for a null window or when the channel cannot be published:
  // the caller then warns and calls Release.
  bool SetMainWindow(HWND main_window);

  // Second instance: the name of the first instance's channel, empty when
  // none could be found.
  const std::wstring& GetMainWindow() const { return main_window_; }

  enum class HandOverOutcome {
    kHandedOver,  // the main window took the picture (when there was one)
    kFailed,      // the reason is logged: the picture may not be shown
    // The first instance was ending (or had died): this start is the first
    // instance now, owning the mutex, and goes on as one.
    kBecameFirst,
  };
  // Second instance: sends the first instance an open request for `path`
  // (made absolute here), whatever it names: the first instance opens it or
  // tells the user why not. Then asks it to restore and raise its window,
  // which keeps its maximised or full-screen state. Every send is bounded.
  HandOverOutcome HandOver(const std::wstring& path);

  // First instance, on its UI thread: the main window is going away. Messages
  // still waiting for the UI thread, and any that come, are handed back
  // unanswered, so their senders become the first instance once this one
  // has released; the channel itself stays until Release.
  void Withdraw();

  // Withdraws, stops publishing and releases and closes the mutex, so the
  // next start becomes the first instance; this one is neither first nor
  // second after it. For a first instance whose main window could not be
  // made, which then exits; also the destructor. Never waits on the UI
  // thread.
  void Release();

  // What the channel's thread and the UI thread share.
  class Forwarder;

 private:
  enum class Role { kUndecided, kFirst, kSecond, kReleased };

  bool Decide();
  bool IsPublishedNow() const;
  // The first instance went away during a hand-over: becomes the first
  // instance once it has let go of the channel (bounded waits).
  bool TakeOver();

  SingleDelegate* delegate_;
  Names names_;
  Role role_ = Role::kUndecided;
  win::CNamedMutex mutex_;
  // A second instance that waited its turn owns the mutex through its
  // hand-over; one whose wait ran out does not.
  bool owns_mutex_ = false;
  std::shared_ptr<Forwarder> forwarder_;
  win::CChannelServer channel_;
  std::wstring main_window_;
};

}  // namespace LM
