/*
 * Checks HttpCookie against Netscape cookie-file text: parsing lines, matching URLs, updating
 * entries, writing and rereading a file, and taking a libcurl cookie list. The expectations pin
 * the parse rules. Comment and blank lines are skipped. A "#HttpOnly_" prefix and a leading dot
 * are dropped from the domain. Lines with fewer than seven tab-separated fields are dropped.
 */
#include "network/http_cookie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/test_env.h"

namespace {

using network::CookieEntry;
using network::HttpCookie;

TEST(HttpCookie, ParsesNetscapeLinesAndSkipsWhatItCannotRead) {
  HttpCookie jar;
  jar.parseLines({
      "# Netscape HTTP Cookie File",
      "",
      "#HttpOnly_.example.org\tTRUE\t/\tTRUE\t1999999999\tsid\tv1",
      ".plain.net\tFALSE\t/p\tFALSE\t0\tname\tvalue with spaces",
      "short.net\tTRUE\t/\tTRUE",  // fewer than seven fields
      "odd.net\tyes\t/\ttrue\t0\tn\t",
  });
  // Only the exact "TRUE" counts as true: "yes" and "true" on odd.net both come back false. Its
  // empty last field still makes a seventh field, so the line is kept with an empty value.
  const std::vector<CookieEntry> expected = {
      {"example.org", true, "/", true, "1999999999", "sid", "v1"},
      {"plain.net", false, "/p", false, "0", "name", "value with spaces"},
      {"odd.net", false, "/", false, "0", "n", ""},
  };
  EXPECT_EQ(jar.cookies(), expected);
  ASSERT_TRUE(jar.findForUrl("https://www.plain.net/x"));
  EXPECT_EQ(jar.findForUrl("https://www.plain.net/x")->name, "name");
  EXPECT_FALSE(jar.findForUrl("https://other.com/"));

  // This has the same domain and name as the second entry but a different path and flags, and the
  // test expects it replaced in place at index 1. An unknown cookie is appended at the end, giving
  // four.
  jar.updateOrAdd({"plain.net", true, "/", true, "5", "name", "new"});
  jar.updateOrAdd({"new.org", false, "/", false, "0", "k", "v"});
  const auto cookies = jar.cookies();
  ASSERT_EQ(cookies.size(), 4u);
  EXPECT_EQ(cookies[1].value, "new");
  EXPECT_EQ(cookies[3].domain, "new.org");
}

TEST(HttpCookie, FileRoundTripKeepsCookiesInOrderAndPrivate) {
  lumo::test::ScopedTempDir dir;
  const std::string path = (dir.path() / "jar.txt").string();
  HttpCookie written(path);
  written.parseLines({"a.org\tTRUE\t/\tFALSE\t10\tone\t1", "b.org\tFALSE\t/x\tTRUE\t20\ttwo\t2",
                      "#HttpOnly_c.org\tFALSE\t/\tTRUE\t30\tthree\t3"});
  ASSERT_TRUE(written.writeFile());
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The written jar must be readable and writable by the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  HttpCookie read(path);
  ASSERT_TRUE(read.readFile());
  EXPECT_EQ(read.cookies(), written.cookies());
  EXPECT_EQ(read.cookies().size(), 3u);

  // A missing file makes readFile fail and leaves the jar empty.
  HttpCookie missing((dir.path() / "none.txt").string());
  EXPECT_FALSE(missing.readFile());
  EXPECT_TRUE(missing.cookies().empty());
}

TEST(HttpCookie, TakesLibcurlsListAndKeepsCookiesForANullOne) {
  HttpCookie jar;
  curl_slist* list = curl_slist_append(nullptr, "#HttpOnly_.h.org\tTRUE\t/\tFALSE\t0\tk\tv");
  list = curl_slist_append(list, "g.org\tFALSE\t/\tFALSE\t0\tk2\tv2");
  jar.updateFromCurl(list);  // owned by the jar from here
  ASSERT_EQ(jar.cookies().size(), 2u);
  EXPECT_EQ(jar.cookies()[0].domain, "h.org");
  // A null list leaves the cookies as they were instead of emptying the jar.
  jar.updateFromCurl(nullptr);
  EXPECT_EQ(jar.cookies().size(), 2u);
}

}  // namespace
