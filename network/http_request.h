#pragma once
// One request for the HTTP client, always held through a shared pointer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace network {

class HttpResponse;

class HttpRequest {
 public:
  // The transfer run for each type value.
  enum Type : std::int32_t {
    kGet = 0,
    kPost = 1,
    kPut = 2,
    kDelete = 3,
    kNone = 4,
  };
  using Callback = std::function<void(const std::shared_ptr<HttpRequest>&,
                                      const std::shared_ptr<HttpResponse>&)>;

  void setType(std::int32_t type) { type_ = type; }
  void setUrl(const std::string& url) { url_ = url; }
  // The bytes of `body`, without a terminating zero, become the body.
  void setBody(const std::string& body) { body_.assign(body.begin(), body.end()); }
  void setTag(const std::string& tag) { tag_ = tag; }
  void setCallback(const Callback& callback) { callback_ = callback; }
  // Each line complete: name, colon, value.
  void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
  void addHeader(const std::string& line) { headers_.push_back(line); }
  void setUploadFile(const std::string& path) { upload_file_ = path; }
  // Raising the flag (from any thread) ends the transfer; it must outlive it.
  void setAbortFlag(const std::atomic<bool>* abort) { abort_ = abort; }

  std::int32_t getType() const { return type_; }
  const std::string& getUrl() const { return url_; }
  const std::vector<char>& getBody() const { return body_; }
  const std::string& getTag() const { return tag_; }
  const Callback& getCallback() const { return callback_; }
  const std::vector<std::string>& getHeaders() const { return headers_; }
  const std::string& getUploadFile() const { return upload_file_; }
  const std::atomic<bool>* getAbortFlag() const { return abort_; }

 private:
  std::int32_t type_ = kNone;
  std::string url_;
  std::vector<char> body_;
  std::string tag_;
  Callback callback_;
  std::vector<std::string> headers_;
  std::string upload_file_;
  const std::atomic<bool>* abort_ = nullptr;
};

}  // namespace network
