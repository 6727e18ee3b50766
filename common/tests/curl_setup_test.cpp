/*
 * Exercises LM::CurlSetup against a local HttpTestServer; Apply configures a libcurl easy handle.
 * The tests cover CA checking, dropping a CA on a reused handle, the protocol and redirect limits,
 * the abort flag and the overall time bound. Free helpers for the bound divisor hook and the body
 * size cap are checked too. Most tests go through Get, which applies the setup first and then sets
 * the URL and the write callback.
 */
#include "common/curl_setup.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env.h"

namespace {

using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;

// This is the libcurl write callback. It appends each chunk to the std::string given as WRITEDATA
// and reports all size * count bytes as taken, because a shorter count makes libcurl fail the
// transfer.
size_t Collect(char* bytes, size_t size, size_t count, void* client) {
  static_cast<std::string*>(client)->append(bytes, size * count);
  return size * count;
}

// One GET through the set-up; the body lands in *body.
CURLcode Get(const LM::CurlSetup& setup, const std::string& url, std::string* body = nullptr) {
  std::string sink;
  CURL* curl = curl_easy_init();
  EXPECT_TRUE(setup.Apply(curl));
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  // When no body is wanted, the bytes still need somewhere to go, so they land in the local sink
  // and are dropped.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, body != nullptr ? body : &sink);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return code;
}

TEST(CurlSetup, CertificatesAreCheckedAgainstTheGivenCa) {
  HttpTestServer server(/*tls=*/true);
  server.Route("/x", HttpTestReply::Body("secret"));
  ASSERT_TRUE(LM::EnsureCurlGlobalInit());

  std::string body;
  EXPECT_EQ(Get(LM::CurlSetup(server.ca_file().string()), server.Url("/x"), &body), CURLE_OK);
  EXPECT_EQ(body, "secret");
  // The default setup has no extra CA, so the test server's certificate is rejected during the
  // handshake.
  EXPECT_EQ(Get(LM::CurlSetup(), server.Url("/x")), CURLE_PEER_FAILED_VERIFICATION)
      << "a certificate of an unknown CA";
  // Only the first, verified GET reached the server; the failed handshake sent no request.
  EXPECT_EQ(server.Requests().size(), 1u) << "nothing sent over the untrusted connection";

  const std::string missing = (server.ca_file().parent_path() / "none.pem").string();
  // A CA file path that does not exist still ends in an error.
  EXPECT_NE(Get(LM::CurlSetup(missing), server.Url("/x")), CURLE_OK);
}

TEST(CurlSetup, AReusedHandleForgetsAnEarlierCa) {
  HttpTestServer server(/*tls=*/true);
  server.Route("/x", HttpTestReply::Body("secret"));
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_URL, server.Url("/x").c_str());
  {
    const LM::CurlSetup trusting(server.ca_file().string());
    ASSERT_TRUE(trusting.Apply(curl));
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  }
  const LM::CurlSetup plain;
  ASSERT_TRUE(plain.Apply(curl));
  // This forces a new connection, so the second perform cannot reuse the one already verified
  // against the first CA. Only a new handshake shows whether Apply dropped the CA.
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_PEER_FAILED_VERIFICATION);
  curl_easy_cleanup(curl);
}

TEST(CurlSetup, OnlyHttpAndAtMostFiveRedirects) {
  HttpTestServer server(/*tls=*/false);
  for (int i = 0; i < 6; ++i) {
    // Each of /r0 to /r5 redirects to the next number, and /r6 answers with a body.
    server.Route("/r" + std::to_string(i),
                 HttpTestReply::Redirect("/r" + std::to_string(i + 1)));
  }
  server.Route("/r6", HttpTestReply::Body("end"));
  server.Route("/file", HttpTestReply::Redirect("file:///etc/passwd"));
  const LM::CurlSetup setup;

  std::string body;
  // From /r1 the chain goes to r2, r3, r4, r5 and r6, which is five redirects and within the
  // limit. Starting at /r0 adds a sixth.
  EXPECT_EQ(Get(setup, server.Url("/r1"), &body), CURLE_OK) << "five redirects";
  EXPECT_EQ(body, "end");
  EXPECT_EQ(Get(setup, server.Url("/r0")), CURLE_TOO_MANY_REDIRECTS) << "six";
  EXPECT_EQ(Get(setup, "file:///etc/passwd"), CURLE_UNSUPPORTED_PROTOCOL);
  body.clear();
  // A redirect to a file URL must not be followed, so no local file content may reach the body.
  EXPECT_NE(Get(setup, server.Url("/file"), &body), CURLE_OK);
  EXPECT_EQ(body.find("root:"), std::string::npos);
}

TEST(CurlSetup, RaisedAbortFlagEndsAStalledTransfer) {
  HttpTestServer server(/*tls=*/false);
  server.Route("/stall", HttpTestReply::Body("never").Stall());
  std::atomic<bool> abort{false};
  const LM::CurlSetup setup({}, &abort);
  std::thread raiser([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abort = true;
  });
  // The callback-abort code shows that the flag is read from a libcurl callback during the
  // transfer.
  EXPECT_EQ(Get(setup, server.Url("/stall")), CURLE_ABORTED_BY_CALLBACK);
  raiser.join();
}

// A server that holds the transfer open without tripping the low-speed
// limit still ends it at the overall bound, with libcurl's time-out code.
TEST(CurlSetup, TheOverallBoundEndsAHeldTransfer) {
  HttpTestServer server(/*tls=*/false);
  server.Route("/stall", HttpTestReply::Body("never").Stall());
  // A 1-second total bound, no CA file and no abort flag.
  const LM::CurlSetup setup({}, nullptr, /*total_seconds=*/1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(setup, server.Url("/stall")), CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "ended by the low-speed limit, not the bound";
  static_assert(LM::kHttpBodyTimeoutSeconds < LM::kHttpDownloadTimeoutSeconds);
}

// The test hook may only shorten bounds by a sane divisor, and never below
// three seconds; anything else leaves the product's bounds as they are.
TEST(CurlSetup, BoundDivisorHookTakesOnlyAWholeNumberInRange) {
  // Unset, the bound is kHttpBodyTimeoutSeconds in milliseconds, 120000. "20" divides it to 6000.
  // "200" would give 600 and "100000" 1.2, so both are raised to the 3000 floor. Zero, negatives,
  // trailing text, exponent form and 100001 are refused and leave 120000.
  const struct {
    const char* value;
    long milliseconds;
  } cases[] = {
      {nullptr, 120000}, {"", 120000},    {"20", 6000},    {"200", 3000},  {"100000", 3000},
      {"0", 120000},     {"-5", 120000},  {"12x", 120000}, {"100001", 120000},
      {"1e3", 120000},
  };
  for (const auto& c : cases) {
    const lumo::test::ScopedEnv hook(LM::kTransferBoundDivisorVariable, c.value);
    EXPECT_EQ(LM::TransferBoundMilliseconds(LM::kHttpBodyTimeoutSeconds), c.milliseconds)
        << (c.value ? c.value : "unset");
  }
}

TEST(CurlSetup, BodyCapCountsWithoutOverflow) {
  // The two arguments are summed against kMaxHttpBodyBytes. 0 plus the cap fits exactly and 1 more
  // does not. 2 plus SIZE_MAX wraps to 1 in size_t, yet it must still be refused.
  EXPECT_TRUE(LM::FitsHttpBodyCap(0, LM::kMaxHttpBodyBytes));
  EXPECT_FALSE(LM::FitsHttpBodyCap(1, LM::kMaxHttpBodyBytes));
  EXPECT_FALSE(LM::FitsHttpBodyCap(LM::kMaxHttpBodyBytes + 1, 0));
  EXPECT_FALSE(LM::FitsHttpBodyCap(2, static_cast<size_t>(-1)));
}

}  // namespace
