#pragma once
// The form both posts of the online services send: numbered fields joined
// with "|", UTF-8, enciphered with the payload cipher, base64, sent as the
// form value "data" (the base64 text as it stands, not URL-escaped).

#include <atomic>
#include <map>
#include <string>

namespace LM::assist {

enum class PostResult {
  kSent,            // the server answered (any status)
  kNoServer,        // no server is set: nothing was sent
  kTurnedOff,       // the user switched the post off
  kNoCipher,        // no payload key or the cipher failed: nothing was sent
  kTransferFailed,  // no answer (failed, stalled or cancelled transfer)
};

// The tag every post carries; nothing reads it.
inline constexpr const char* kPostTag = "assist_post";

// Values in ascending key order, "|" between them; an empty value is sent as
// "0", and a "|" inside a value as U+FF5C so it cannot shift the fields.
std::wstring JoinPostFields(const std::map<int, std::wstring>& fields);

// Enciphers `joined` and posts it to `url` on the calling thread; the
// server's answer goes to PrintResponse. Raising `cancel` ends the transfer.
PostResult PostPayload(const std::string& url, const std::wstring& joined,
                       const std::atomic<bool>* cancel);

}  // namespace LM::assist
