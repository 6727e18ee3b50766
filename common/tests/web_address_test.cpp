/*
 * Checks ParseWebAddress against two tables: addresses it must accept, with the scheme, host,
 * port, path and query and fragment flags each must yield, and texts it must refuse. Each row runs
 * on its own, and every failure message shows the offending input as UTF-8.
 */
#include "common/web_address.h"

#include <string>

#include <gtest/gtest.h>

#include "common/string_conversion.h"

namespace LM {
namespace {

// gtest streams narrow text, so wide inputs, including non-ASCII ones, are converted to UTF-8 for
// failure messages.
std::string Show(const std::wstring& text) { return UnicodeToUTF8(text); }

TEST(WebAddress, PartsOfAcceptedAddresses) {
  // As the rows show, the host keeps its case and a trailing dot, IPv6 brackets stay part of the
  // host, and a '?' after '#' belongs to the fragment.
  struct Case {
    const wchar_t* text;
    const wchar_t* scheme;
    const wchar_t* host;
    // 0 is what an address without a port yields; an explicit ":0" is refused.
    int port;
    const wchar_t* path;
    // Only the presence of a query or fragment is compared, not its text.
    bool query;
    bool fragment;
  } cases[] = {
      {L"http://h", L"http", L"h", 0, L"", false, false},
      {L"https://Example.COM.", L"https", L"Example.COM.", 0, L"", false, false},
      {L"https://a-b.example:8443/x/y.png?v=1#top", L"https", L"a-b.example", 8443, L"/x/y.png",
       true, true},
      {L"http://127.0.0.1:65535/", L"http", L"127.0.0.1", 65535, L"/", false, false},
      {L"https://[::1]:1", L"https", L"[::1]", 1, L"", false, false},
      {L"https://[fe80::1]/a", L"https", L"[fe80::1]", 0, L"/a", false, false},
      {L"https://h?q", L"https", L"h", 0, L"", true, false},
      {L"https://h#f?not-a-query", L"https", L"h", 0, L"", false, true},
      // The path may carry any visible character, non-ASCII ones too.
      {L"https://h/%E5%9B%BE/\u56fe\u7247", L"https", L"h", 0, L"/%E5%9B%BE/\u56fe\u7247", false,
       false},
  };
  for (const Case& c : cases) {
    const std::optional<WebAddress> address = ParseWebAddress(c.text);
    // ASSERT ends the test here because the checks below dereference the result.
    ASSERT_TRUE(address) << Show(c.text);
    EXPECT_EQ(address->scheme, c.scheme) << Show(c.text);
    EXPECT_EQ(address->host, c.host) << Show(c.text);
    EXPECT_EQ(address->port, c.port) << Show(c.text);
    EXPECT_EQ(address->path, c.path) << Show(c.text);
    EXPECT_EQ(address->hasQuery, c.query) << Show(c.text);
    EXPECT_EQ(address->hasFragment, c.fragment) << Show(c.text);
  }
}

TEST(WebAddress, RefusesWhatCouldBeReadAnotherWay) {
  const std::wstring refused[] = {
      L"", L"h", L"//h/", L"ftp://h", L"file:///etc/passwd", L"javascript:alert(1)",
      L"HTTPS://h", L"https:/h", L"https://", L"https:///path", L"https://?q", L"https://#f",
      // user parts, also hidden behind a backslash or in the port
      L"https://user@h", L"https://user:pw@h/", L"https://good.example\\@evil.example",
      L"https://h\\path", L"https://h:80@evil/",
      // hosts
      L"https://.h", L"https://a..b", L"https://.", L"https://h_x", L"https://h!/",
      L"https://\u56fe.example", L"https://[]", L"https://[::1", L"https://[::g]",
      L"https://[::1]x", L"https://::1",
      // ports
      L"https://h:", L"https://h:0", L"https://h:65536", L"https://h:000443", L"https://h:8a",
      L"https://h:-1",
      // blanks and controls anywhere
      L"https://h x", L"https://h/a b", L" https://h", L"https://h/\t", L"https://h/a\nb",
      L"https://h/\x7f", L"https://h/\x85", L"https://h/\u00a0", L"https://h/\u2028",
      std::wstring(L"https://h/a\0b", 13),
  };
  // Each text must yield an empty optional.
  for (const std::wstring& text : refused) EXPECT_FALSE(ParseWebAddress(text)) << Show(text);
}

}  // namespace
}  // namespace LM
