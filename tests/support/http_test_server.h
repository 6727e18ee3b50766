#pragma once
// A scripted HTTP/HTTPS server on 127.0.0.1 for the transfer tests. Each path
// gets a canned reply; every request is logged. With TLS it makes its own CA
// and a certificate for 127.0.0.1 at start, so nothing secret is stored.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"

namespace lumo::test {

struct HttpTestReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string location;       // sent as Location when not empty
  bool no_length = false;     // no Content-Length: the body ends with the connection
  bool gzip = false;          // body sent gzip-compressed
  bool stall = false;         // headers, then nothing until the server stops
  long close_after = -1;      // full length declared, connection closed after this many bytes
  long trickle = 0;           // bytes a second of a body that never ends (no length)

  // Chained set-up, e.g. HttpTestReply::Body("x").Gzip().
  static HttpTestReply Body(std::string bytes, int status = 200) {
    HttpTestReply reply;
    reply.body = std::move(bytes);
    reply.status = status;
    return reply;
  }
  static HttpTestReply Redirect(std::string to, int status = 302) {
    HttpTestReply reply;
    reply.location = std::move(to);
    reply.status = status;
    return reply;
  }
  HttpTestReply& Gzip() { return gzip = true, *this; }
  HttpTestReply& NoLength() { return no_length = true, *this; }
  HttpTestReply& Stall() { return stall = true, *this; }
  HttpTestReply& CloseAfter(long bytes) { return close_after = bytes, *this; }
  HttpTestReply& Trickle(long bytes_per_second) { return trickle = bytes_per_second, *this; }
};

// How long a trickled reply held its connection before the client left.
struct HttpTestHeld {
  std::string path;  // without the query
  std::chrono::milliseconds held{0};  // from the connection's accept
};

struct HttpTestRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class HttpTestServer {
 public:
  explicit HttpTestServer(bool tls);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  void Route(const std::string& path, HttpTestReply reply);
  std::string Url(const std::string& path) const;
  int port() const { return port_; }
  // PEM of the CA that signed the server (TLS only).
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }
  std::vector<HttpTestRequest> Requests() const;
  // Trickled replies whose client went away, in the order they ended.
  std::vector<HttpTestHeld> Held() const;
  // Waits until more than `count` trickled replies have ended (or `bound`
  // has passed); what Held() holds then.
  std::vector<HttpTestHeld> WaitForHeld(size_t count,
                                        std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  // Ends stalled replies and the listener; called by the destructor.
  void Stop();

 private:
  void Serve();
  void Handle(int fd);

  bool tls_;
  ScopedTempDir dir_;
  int listen_fd_ = -1;
  int port_ = 0;
  void* ssl_ctx_ = nullptr;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable held_changed_;
  std::map<std::string, HttpTestReply> routes_;
  std::vector<HttpTestRequest> requests_;
  std::vector<HttpTestHeld> held_;
  std::vector<std::thread> workers_;
  std::thread listener_;
};

}  // namespace lumo::test
