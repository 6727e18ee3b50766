#pragma once
// The sending end of the instance channel: SendMessage to a window that
// another process published (see channel_server.h). The send connects,
// delivers one message and waits for the LRESULT, never longer than its bound.

#include <string_view>

#include "platform/win/os/channel_message.h"
#include "platform/win/win_types.h"

namespace LM::win {

enum class SendResult {
  kDelivered,   // handled; the LRESULT is set
  // nobody publishes the name (no socket, or a dead publisher's), or the
  // publisher is ending and handed the message back unhandled
  kNotRunning,
  kTimedOut,    // the publisher did not answer within the bound
  kRefused,     // the publisher refused the message, or is not this user
  kInvalid,     // the message is not one the channel carries
};

constexpr DWORD kDefaultSendTimeoutMs = 3000;

SendResult SendChannelMessage(std::wstring_view name, const ChannelMessage& message,
                              LRESULT* result = nullptr,
                              DWORD timeout_ms = kDefaultSendTimeoutMs);

// Whether a live process publishes `name` now: a connection is accepted (and
// dropped at once, which the publisher treats as a sender that said
// nothing). Sends nothing; a stale socket of a dead publisher is no.
bool IsChannelPublished(std::wstring_view name);

// Sends raw bytes as one message and reads the reply; for checking how the
// receiving end treats malformed frames.
SendResult SendChannelBytes(std::wstring_view name, const void* bytes, size_t size,
                            LRESULT* result, DWORD timeout_ms);

}  // namespace LM::win
