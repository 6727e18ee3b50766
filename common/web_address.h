#pragma once
// The one reading of an http or https address the suite opens, fetches or
// posts to. Addresses come from ini files and downloaded lists, so anything
// a browser or libcurl might read another way is refused rather than
// repaired: blanks, control characters, backslashes, a user part, an empty
// host, a port outside 1..65535. The scheme is written in lower case, as in
// every address the suite ships.

#include <optional>
#include <string>

namespace LM {

struct WebAddress {
  std::wstring scheme;  // "http" or "https"
  std::wstring host;    // as written; an IPv6 address keeps its brackets
  int port = 0;         // 0 when the address names none
  std::wstring path;    // from the first "/" to "?" or "#"; may be empty
  bool hasQuery = false;
  bool hasFragment = false;
};

// The parts of an absolute http or https address; nothing when the text is
// not one.
std::optional<WebAddress> ParseWebAddress(const std::wstring& text);

}  // namespace LM
