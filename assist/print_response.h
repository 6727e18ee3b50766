#pragma once
// What the online services' posts do with the server's answer: log it. The
// answer is the server's text, so only its first bytes go to the log, with
// anything unprintable escaped.

#include <cstddef>
#include <string>

namespace network {
class HttpResponse;
}

namespace LM::assist {

inline constexpr std::size_t kLoggedResponseBytes = 200;

// Nothing for a response the client did not mark succeeded.
void PrintResponse(const network::HttpResponse& response);

// The logged text: the body's first 200 bytes ("receive data is empty!" for
// none), bytes outside printable ASCII and "\" as \xNN.
std::string ResponseLogText(const network::HttpResponse& response);

}  // namespace LM::assist
