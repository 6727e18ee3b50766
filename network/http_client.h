#pragma once
// The process's HTTP client. Each request runs as one transfer on the thread
// that hands it over (or on a thread of its own with submit), through the
// shared transfer set-up: http and https only, certificates checked, bodies
// capped. The request's callback then gets the request and the response on
// that same thread, whatever happened, also when no transfer was run.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "common/curl_setup.h"
#include "network/http_cookie.h"
#include "network/http_request.h"
#include "network/http_response.h"
#include "network/thread_pool.h"

namespace network {

class HttpClient {
 public:
  using RequestPtr = std::shared_ptr<HttpRequest>;
  using ResponsePtr = std::shared_ptr<HttpResponse>;

  // Created by the first call, never destroyed; its pool's workers are
  // joined by the exit path.
  static HttpClient* getInstance();

  // A client of its own (tests); getInstance is the one the suite uses.
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Runs the request on the calling thread.
  void sendNow(const RequestPtr& request);
  // Runs the request on a new thread when `asynchronous` (which the exit
  // path joins), else on the calling thread.
  void submit(const RequestPtr& request, bool asynchronous);
  // Type 0 GET, 1 POST, 2 PUT, 3 DELETE; any other value runs no transfer.
  // The callback is called once in every case.
  void processRequest(const RequestPtr& request, const ResponsePtr& response);

  void setConnectTimeout(int seconds) { connect_timeout_ = seconds; }
  int getConnectTimeout() const { return connect_timeout_; }
  // Every transfer keeps an overall bound: 0 or less means the default.
  void setTransferTimeout(int seconds) { transfer_timeout_ = seconds; }
  int getTransferTimeout() const { return transfer_timeout_; }

  // A PEM file trusted beside the system store; empty: the CA file of
  // Config.ini. Peers are checked either way.
  void setCaFile(const std::string& path);
  void setCaFile(std::string&& path);
  std::string getCaFile() const;

  // Hands every later transfer a cookie file kept by libcurl; an empty name
  // is "cookieFile.txt" and a relative one lies in the data folder. The file
  // is private to the user (0600). A new, empty jar then takes each
  // transfer's cookies.
  void useCookieJar(const std::string& fileName);
  std::string getCookieFile() const;
  std::shared_ptr<HttpCookie> cookieJar() const;

  ThreadPool& pool() { return pool_; }

 private:
  struct Transfer;

  bool configureHandle(Transfer& transfer, const HttpRequest& request, HttpResponse& response);
  void performGet(const HttpRequest& request, HttpResponse& response);
  void performPost(const HttpRequest& request, HttpResponse& response);
  void performPut(const HttpRequest& request, HttpResponse& response);
  void performDelete(const HttpRequest& request, HttpResponse& response);
  void performAndReadCode(Transfer& transfer, HttpResponse& response);
  void complete(Transfer& transfer, HttpResponse& response, bool prepared);

  mutable std::mutex cookie_mutex_;
  std::string cookie_file_;
  std::shared_ptr<HttpCookie> cookie_jar_;
  bool cookies_enabled_ = false;
  mutable std::mutex ca_mutex_;
  std::string ca_file_;
  std::atomic<int> connect_timeout_{30};
  std::atomic<int> transfer_timeout_{static_cast<int>(LM::kHttpClientTimeoutSeconds)};
  ThreadPool pool_;
};

}  // namespace network
