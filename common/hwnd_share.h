#pragma once
// One program publishes its window to the other programs of the suite
// through a named mutex: it owns the mutex from its start until the window is
// published, so a reader that waits on the mutex never looks too early. The
// settings program publishes its dialog this way; a second settings program
// uses it to raise the first, and the viewer to tell a running settings
// program that the shared settings changed (WM_CONFIG_REFRESH).
//
// How the window handle maps here: a window handle is only meaningful inside
// its own process, so what is published is a name on the instance channel
// (platform/win/os/channel_server.h). Writing the handle into the 4-byte
// mapping "<mutex name>_MapFile" becomes publishing the channel of that name
// with a handler for the messages that reach the window; reading the handle
// becomes learning that channel's name, given only while a live publisher
// holds it; SendMessage, ShowWindow/SC_RESTORE and SetForegroundWindow on the
// handle become SendChannelMessage of WM_CONFIG_REFRESH, WM_SYSCOMMAND or
// kMsgRestoreAndRaise to that name. The handler runs on the channel's thread,
// so a window hands the message on to its UI thread and answers at once.
//
// No wait is unbounded: a publisher that hangs before publishing holds
// readers for at most kLongestWaitMs, after which they act as if no program
// were running.

#include <string>

#include "platform/win/os/channel_server.h"
#include "platform/win/os/named_mutex.h"
#include "platform/win/win_types.h"

namespace LM {

// The shared settings block changed: reload every settings page from it.
// wParam and lParam are 0.
inline constexpr UINT WM_CONFIG_REFRESH = 2029;

class CHwndShare {
 public:
  // The longest wait for a publisher, INFINITE included.
  static constexpr DWORD kLongestWaitMs = 5000;
  static constexpr const wchar_t* kSettingsMutexName = L"{DC932557-C431-449f-9CE8-503E8A061D6F}";

  // The settings program's names.
  CHwndShare();
  // Another publisher's names: the mutex and the channel it publishes.
  CHwndShare(std::wstring mutex_name, std::wstring channel_name);
  ~CHwndShare();
  CHwndShare(const CHwndShare&) = delete;
  CHwndShare& operator=(const CHwndShare&) = delete;

  // Creates the mutex owned by the calling thread. False when another
  // program holds the name; true when this program created it (or when the
  // mutex could not be made at all, which leaves nothing to wait on: then
  // guarded() is false).
  bool Create();
  // Whether the mutex is open: false after a Create that could not make it
  // (no usable runtime folder), when nothing can be published either.
  bool guarded() const { return mutex_.is_open(); }
  // Opens the mutex only when a publisher's is alive, creating nothing: a
  // reader that merely looks must not make a starting publisher believe it
  // is the second one. False when none is alive.
  bool OpenExisting();

  // Publishes the channel with `handler` (none: publishes nothing) and then
  // releases the mutex, so waiting readers go on. True when published. The
  // channel stays published until Close.
  bool Publish(win::ChannelHandler handler);

  // Waits for the mutex (at most kLongestWaitMs whatever `timeout_ms` says)
  // and releases it at once. False without a mutex, on a timeout, or when
  // `channel` is given and no live program publishes it (the publisher gave
  // up or died); otherwise true with the channel's name in `channel`. A
  // mutex abandoned by a dead holder counts as acquired.
  bool WaitAndRead(std::wstring* channel, DWORD timeout_ms = kLongestWaitMs);

  // Stops publishing, releases the mutex when held and closes it; also the
  // destructor.
  void Close();

  const std::wstring& mutex_name() const { return mutex_name_; }
  const std::wstring& channel_name() const { return channel_name_; }

 private:
  bool IsPublishedNow() const;

  std::wstring mutex_name_;
  std::wstring channel_name_;
  win::CNamedMutex mutex_;
  win::CChannelServer channel_;
};

}  // namespace LM
