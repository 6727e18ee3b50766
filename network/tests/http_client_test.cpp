/*
 * Tests the HTTP client against a local TLS test server that records each request it receives.
 * Requests come from MakeRequest, whose callback stores the call count and the last response in an
 * Outcome. Run sends on the calling thread and checks the callback came exactly once. The cases
 * cover each method's request, redirect handling per method, failures that leave only a failed
 * response, type values that run no transfer, PUT from a file, submit on another thread and the
 * cookie jar.
 */
#include "network/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;
using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;

// The callback raises calls each time it runs; response holds the last response passed in.
struct Outcome {
  int calls = 0;
  std::shared_ptr<HttpResponse> response;
};

// The callback keeps a raw pointer, so the Outcome must outlive the transfer; with sendNow the
// callback has run before the call returns.
std::shared_ptr<HttpRequest> MakeRequest(int type, const std::string& url, Outcome* outcome) {
  auto request = std::make_shared<HttpRequest>();
  request->setType(type);
  request->setUrl(url);
  request->setCallback([outcome](const HttpClient::RequestPtr&, const HttpClient::ResponsePtr& r) {
    ++outcome->calls;
    outcome->response = r;
  });
  return request;
}

std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Binding to port 0 makes the system pick a free loopback port; the socket is closed after the
// port is read back, so nothing is listening there when the test connects.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The 17 MiB body is above the 16 MiB cap checked below. The gzip routes send it compressed, so
  // only the decoded size passes the cap, and the variant without a length leaves the cap to be
  // enforced while decoding.
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    const std::string big(17 * 1024 * 1024, 'z');
    server_->Route("/page", HttpTestReply::Body("page body"));
    server_->Route("/echo", HttpTestReply::Body("echoed"));
    server_->Route("/empty", HttpTestReply::Body(""));
    server_->Route("/gone", HttpTestReply::Body("missing page", 404));
    server_->Route("/moved", HttpTestReply::Redirect("/page"));
    server_->Route("/big", HttpTestReply::Body(big));
    server_->Route("/bomb", HttpTestReply::Body(big).Gzip());
    server_->Route("/bomb-nolength", HttpTestReply::Body(big).Gzip().NoLength());
    server_->Route("/gzip", HttpTestReply::Body("squeezed").Gzip());
    // hop1 leads to hop2 and on to hop6, which leads to /page: six redirects from /hop1, five from
    // /hop2.
    for (int i = 1; i <= 6; ++i) {
      server_->Route("/hop" + std::to_string(i),
                     HttpTestReply::Redirect(i == 6 ? "/page" : "/hop" + std::to_string(i + 1)));
    }
    server_->Route("/file-redirect", HttpTestReply::Redirect("file:///etc/passwd"));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The fixture's client_ trusts the server's CA; clients made inside a test are set up on their
  // own.
  void SetUp() override { client_.setCaFile(server_->ca_file().string()); }

  // Runs one request and returns its response (the callback must come once).
  std::shared_ptr<HttpResponse> Run(std::shared_ptr<HttpRequest> request, Outcome& outcome) {
    // sendNow runs the transfer and the callback before returning, so the Outcome is complete
    // here.
    client_.sendNow(request);
    EXPECT_EQ(outcome.calls, 1);
    return outcome.response;
  }

  static HttpTestServer* server_;
  HttpClient client_;
};
HttpTestServer* HttpClientTest::server_ = nullptr;

// A 404 still counts as succeeded, because the transfer completed; gzip bodies come back decoded,
// and the probe header must reach the server for every method.
TEST_F(HttpClientTest, MethodsSendTheirBodiesAndAnyStatusCountsAsAnAnswer) {
  struct Case {
    int type;
    const char* path;
    const char* body;  // request body
    const char* method;
    int status;
    const char* reply;
  } cases[] = {
      {HttpRequest::kGet, "/page", "", "GET", 200, "page body"},
      {HttpRequest::kGet, "/gone", "", "GET", 404, "missing page"},
      {HttpRequest::kGet, "/gzip", "", "GET", 200, "squeezed"},
      {HttpRequest::kPost, "/echo", "a=1&b=2", "POST", 200, "echoed"},
      {HttpRequest::kPost, "/echo", "", "POST", 200, "echoed"},
      {HttpRequest::kPut, "/echo", "put bytes", "PUT", 200, "echoed"},
      {HttpRequest::kDelete, "/echo", "", "DELETE", 200, "echoed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const size_t before = server_->Requests().size();
    Outcome outcome;
    auto request = MakeRequest(c.type, server_->Url(c.path), &outcome);
    request->setBody(c.body);
    request->addHeader("X-Probe: 1");
    auto response = Run(request, outcome);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isSucceeded()) << response->errorText();
    EXPECT_EQ(response->responseCode(), c.status);
    EXPECT_EQ(Text(response->body()), c.reply);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& seen = requests.back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body);
    // The server records header names in lower case.
    EXPECT_EQ(seen.headers.count("x-probe"), 1u);
    if (c.type == HttpRequest::kPost) {
      // Content-Length is the body's byte count: "a=1&b=2" gives "7", and the empty POST still
      // sends "0".
      EXPECT_EQ(seen.headers.at("content-length"), std::to_string(strlen(c.body)));
    }
  }
}

// POST stops at the 302 and its headers hold no 200, while GET follows the redirect and its
// headers keep both answers in the order received.
TEST_F(HttpClientTest, PostKeepsARedirectAndGetFollowsIt) {
  Outcome posted;
  auto post = Run(MakeRequest(HttpRequest::kPost, server_->Url("/moved"), &posted), posted);
  EXPECT_TRUE(post->isSucceeded());
  EXPECT_EQ(post->responseCode(), 302);
  EXPECT_EQ(post->headerText().find("HTTP/1.1 200"), std::string::npos);

  Outcome got;
  auto get = Run(MakeRequest(HttpRequest::kGet, server_->Url("/moved"), &got), got);
  EXPECT_TRUE(get->isSucceeded());
  EXPECT_EQ(get->responseCode(), 200);
  EXPECT_EQ(Text(get->body()), "page body");
  const std::string headers = get->headerText();
  const size_t redirect = headers.find("HTTP/1.1 302");
  const size_t final_answer = headers.find("HTTP/1.1 200");
  ASSERT_NE(redirect, std::string::npos);
  ASSERT_NE(final_answer, std::string::npos);
  EXPECT_LT(redirect, final_answer);
}

// Each case uses a new client so that only trusted cases get the server's CA. Every failure must
// reach the callback once with succeeded false, code -1, an error text, a body within the cap and
// no bytes of the local file.
TEST_F(HttpClientTest, FailuresReachOnlyTheResponse) {
  struct Case {
    const char* name;
    std::string url;
    bool trusted;
  } cases[] = {
      {"closed port", "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", true},
      {"untrusted certificate", server_->Url("/page"), false},
      {"file scheme", "file:///etc/passwd", true},
      {"redirect to a file", server_->Url("/file-redirect"), true},
      {"six redirects", server_->Url("/hop1"), true},
      {"17 MiB", server_->Url("/big"), true},
      {"gzip bomb", server_->Url("/bomb"), true},
      {"gzip bomb without length", server_->Url("/bomb-nolength"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient client;
    // Without the server's CA the certificate check must fail.
    if (c.trusted) client.setCaFile(server_->ca_file().string());
    Outcome outcome;
    client.sendNow(MakeRequest(HttpRequest::kGet, c.url, &outcome));
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.response->isSucceeded());
    EXPECT_EQ(outcome.response->responseCode(), -1);
    EXPECT_FALSE(outcome.response->errorText().empty());
    // The cap is 16 MiB (16,777,216 bytes), below the 17 MiB the big routes send.
    EXPECT_LE(outcome.response->body().size(), 16u * 1024 * 1024);
    EXPECT_EQ(Text(outcome.response->body()).find("root:"), std::string::npos);
  }
  // Five hops are still followed.
  Outcome five;
  // From /hop2 the chain is hop3, hop4, hop5, hop6 and then /page.
  Run(MakeRequest(HttpRequest::kGet, server_->Url("/hop2"), &five), five);
  EXPECT_EQ(five.response->responseCode(), 200);
}

// kNone (4), 7 and -1 each run no transfer, yet the callback still comes once; the server's
// request count stays unchanged.
TEST_F(HttpClientTest, TypeNoneCallsBackOnceWithoutARequest) {
  const size_t before = server_->Requests().size();
  for (int type : {static_cast<int>(HttpRequest::kNone), 7, -1}) {
    Outcome outcome;
    auto response = Run(MakeRequest(type, server_->Url("/page"), &outcome), outcome);
    EXPECT_FALSE(response->isSucceeded());
    EXPECT_EQ(response->responseCode(), -1);
    EXPECT_TRUE(response->body().empty());
    // An empty body gives the fixed message rather than an empty string.
    EXPECT_EQ(response->bodyText(), "receive data is empty!");
  }
  EXPECT_EQ(server_->Requests().size(), before);
}

TEST_F(HttpClientTest, PutSendsTheWholeUploadFile) {
  ScopedTempDir dir;
  std::string bytes(300000, '\0');
  // Byte i is i * 7 cut to a char, so the file holds zero bytes and every byte value, e.g. i = 37
  // gives 259, stored as 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const fs::path file = dir.WriteFile("upload.bin", bytes);
  Outcome outcome;
  auto request = MakeRequest(HttpRequest::kPut, server_->Url("/echo"), &outcome);
  request->setUploadFile(file.string());
  auto response = Run(request, outcome);
  EXPECT_TRUE(response->isSucceeded()) << response->errorText();
  const auto seen = server_->Requests().back();
  EXPECT_EQ(seen.method, "PUT");
  // The length sent is the file size, 300000, and the server must receive the bytes unchanged.
  EXPECT_EQ(seen.headers.at("content-length"), std::to_string(bytes.size()));
  EXPECT_TRUE(seen.body == bytes);
}

// With asynchronous set, the callback runs on a thread other than the test's; the promise carries
// that thread's id back.
TEST_F(HttpClientTest, SubmitRunsOnAThreadOfItsOwn) {
  std::promise<std::thread::id> ran_on;
  auto request = std::make_shared<HttpRequest>();
  request->setType(HttpRequest::kGet);
  request->setUrl(server_->Url("/page"));
  request->setCallback([&](const HttpClient::RequestPtr&, const HttpClient::ResponsePtr& r) {
    EXPECT_EQ(r->responseCode(), 200);
    ran_on.set_value(std::this_thread::get_id());
  });
  client_.submit(request, /*asynchronous=*/true);
  auto future = ran_on.get_future();
  // Waits up to a minute, so a lost callback fails the test instead of hanging it.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

// An empty name gives cookieFile.txt in the data folder; the login's cookie must land in the jar,
// be sent with the next request, and be written to a file of mode 0600.
TEST_F(HttpClientTest, CookiesComeBackAndTheJarIsPrivate) {
  // Added here rather than in the suite set-up, so only this test uses it.
  server_->Route("/login", [] {
    HttpTestReply reply = HttpTestReply::Body("in");
    reply.headers.push_back({"Set-Cookie", "session=abc123; Path=/; HttpOnly"});
    return reply;
  }());
  client_.useCookieJar("");
  const fs::path jar = client_.getCookieFile();
  EXPECT_EQ(jar.filename(), "cookieFile.txt");
  EXPECT_EQ(jar.parent_path().filename(), "LumoImagebox");  // the data folder

  Outcome login;
  Run(MakeRequest(HttpRequest::kGet, server_->Url("/login"), &login), login);
  const auto cookies = client_.cookieJar()->cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "session");
  EXPECT_EQ(cookies[0].value, "abc123");
  // The HttpOnly attribute does not keep the cookie from being parsed into the jar.
  EXPECT_EQ(cookies[0].domain, "127.0.0.1");

  Outcome next;
  Run(MakeRequest(HttpRequest::kGet, server_->Url("/page"), &next), next);
  EXPECT_EQ(server_->Requests().back().headers["cookie"], "session=abc123");
  struct stat info{};
  ASSERT_EQ(stat(jar.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits of the mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(jar);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("abc123"), std::string::npos);
}

}  // namespace
