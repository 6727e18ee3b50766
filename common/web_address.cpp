/*
 * Splits an absolute http or https address into scheme, host, optional port, path and query and
 * fragment flags by peeling prefixes off a view of the text. The scheme is matched
 * case-sensitively, and the whole remainder is screened for refused characters before anything
 * else. The authority, up to the first '/', '?' or '#', is then split into host and port, and what
 * follows gives the path and the two flags. Any failing step rejects the whole text.
 */
#include "common/web_address.h"

#include <string_view>

namespace LM {
namespace {

bool IsRefused(wchar_t c) {
  // C0 and C1 controls, DEL, blanks and the backslash some readers take for
  // a slash; none of them belongs in an address as written.
  return c <= L' ' || (c >= 0x7f && c <= 0x9f) || c == L'\\' || c == 0xa0 || c == 0x2028 ||
         c == 0x2029 || c == 0xfeff;
}

bool IsLabelChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'-';
}

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Letters, digits and '-' in labels split by '.'; no empty label but an
// optional final dot.
bool IsHostName(std::wstring_view host) {
  if (host.empty()) return false;
  // One trailing dot is allowed: "a.b." passes, but "a.b.." leaves "a.b.", whose final dot closes
  // an empty label.
  if (host.back() == L'.') host.remove_suffix(1);
  if (host.empty()) return false;
  size_t label = 0;
  for (wchar_t c : host) {
    if (c == L'.') {
      if (label == 0) return false;
      label = 0;
    } else if (IsLabelChar(c)) {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

bool IsBracketedAddress(std::wstring_view host) {
  // Only the characters are checked, hex digits, ':' and '.', between the brackets: "[::1]"
  // passes, and "[]" fails the size test.
  if (host.size() < 3 || host.front() != L'[' || host.back() != L']') return false;
  for (wchar_t c : host.substr(1, host.size() - 2)) {
    if (!(c == L':' || c == L'.' || IsHexDigit(c))) return false;
  }
  return true;
}

std::optional<int> ParsePort(std::wstring_view digits) {
  // At most five digits keep the value under 100000, so the sum cannot overflow before the range
  // check; "00080" is read as 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    port = port * 10 + static_cast<int>(c - L'0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::optional<WebAddress> ParseWebAddress(const std::wstring& text) {
  WebAddress address;
  std::wstring_view rest(text);
  if (rest.starts_with(L"https://")) {
    address.scheme = L"https";
  } else if (rest.starts_with(L"http://")) {
    address.scheme = L"http";
  } else {
    return std::nullopt;
  }
  // Adding 3 skips the "://" after the scheme.
  rest.remove_prefix(address.scheme.size() + 3);
  for (wchar_t c : rest) {
    if (IsRefused(c)) return std::nullopt;
  }

  const size_t authorityEnd = rest.find_first_of(L"/?#");
  std::wstring_view authority = rest.substr(0, authorityEnd);
  // A user part can make the address read as another host.
  if (authority.find(L'@') != std::wstring_view::npos) return std::nullopt;
  std::wstring_view host = authority;
  // A colon separates a port only after the last ']': in "[::1]:8080" it does, while in "[::1]"
  // the colon lies inside the brackets and the whole text is the host. "host:" fails, because an
  // empty port is refused.
  const size_t bracket = authority.rfind(L']');
  const size_t colon = authority.rfind(L':');
  if (colon != std::wstring_view::npos && (bracket == std::wstring_view::npos || colon > bracket)) {
    const std::optional<int> port = ParsePort(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    address.port = *port;
    host = authority.substr(0, colon);
  }
  if (!IsHostName(host) && !IsBracketedAddress(host)) return std::nullopt;
  address.host = std::wstring(host);

  // With no '/', '?' or '#' after the host, the path stays empty and both flags stay false.
  if (authorityEnd == std::wstring_view::npos) return address;
  rest.remove_prefix(authorityEnd);
  const size_t pathEnd = rest.find_first_of(L"?#");
  address.path = std::wstring(rest.substr(0, pathEnd));
  if (pathEnd != std::wstring_view::npos) {
    // With "?a#b" both flags are set; with "#a?b" only the fragment flag is set, because the
    // character at pathEnd is '#'.
    const size_t hash = rest.find(L'#', pathEnd);
    address.hasQuery = rest[pathEnd] == L'?';
    address.hasFragment = hash != std::wstring_view::npos;
  }
  return address;
}

}  // namespace LM
