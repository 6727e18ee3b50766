/*
 * Swaps in a recording opener and checks that OpenWebPage passes only accepted web addresses on,
 * calling the opener exactly once for each address it reports as opened.
 */
#include "common/web_pages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(WebPagesTest, OnlyWebAddressesReachTheBrowser) {
  std::vector<std::string> opened;
  // The recorder appends each URL it receives and reports success, so the returned value follows
  // the address check alone.
  LM::SetWebPageOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    const wchar_t* url;
    bool opens;
  };
  const Case cases[] = {
      {L"https://example.test/about", true},
      {L"http://127.0.0.1:8080/", true},
      {L"", false},
      {L"file:///etc/passwd", false},
      {L"javascript:alert(1)", false},
      {L"https://", false},
      {L"https:///path", false},
      {L"https://host/a b", false},
      {L"/usr/bin/xterm", false},
      {L"HTTPS://upper.test", false},
  };
  for (const Case& c : cases) {
    opened.clear();
    // Only the input length is printed, because gtest cannot print a wide string to this narrow
    // stream.
    EXPECT_EQ(LM::OpenWebPage(c.url), c.opens) << std::wstring(c.url).size();
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
  // Restores an empty opener, so later code never calls a lambda that holds a reference to this
  // test's local vector.
  LM::SetWebPageOpener({});
}

}  // namespace
