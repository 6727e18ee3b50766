#pragma once
// What one transfer of the HTTP client gave: filled by the client, read by
// the request's callback.

#include <cstdint>
#include <string>
#include <vector>

namespace network {

class HttpResponse {
 public:
  bool isSucceeded() const { return succeeded_; }
  // The body as text, or "receive data is empty!" for an empty body.
  std::string bodyText() const;

  void setSucceeded(bool succeeded) { succeeded_ = succeeded; }
  void setResponseCode(std::int32_t code) { response_code_ = code; }
  void setErrorText(const std::string& text) { error_text_ = text; }

  // Decoded entity body of the final answer.
  std::vector<char>& body() { return body_; }
  const std::vector<char>& body() const { return body_; }
  // Every status and header line of every answer of the transfer, redirects
  // included, as received.
  std::vector<char>& headers() { return headers_; }
  const std::vector<char>& headers() const { return headers_; }
  std::string headerText() const { return std::string(headers_.begin(), headers_.end()); }
  // -1 when the transfer did not complete.
  std::int32_t responseCode() const { return response_code_; }
  const std::string& errorText() const { return error_text_; }

 private:
  bool succeeded_ = false;
  std::vector<char> body_;
  std::vector<char> headers_;
  std::int32_t response_code_ = -1;
  std::string error_text_;
};

}  // namespace network
