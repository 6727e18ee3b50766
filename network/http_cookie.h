#pragma once
// The cookie jar of the HTTP client: cookies in the Netscape cookie-file
// layout, taken from libcurl after each transfer or read from a file. Every
// operation locks the jar, as transfers on several threads update it.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace network {

struct CookieEntry {
  std::string domain;  // without one leading "."
  bool tailMatch = false;
  std::string path;
  bool secure = false;
  std::string expires;
  std::string name;
  std::string value;

  bool operator==(const CookieEntry&) const = default;
};

class HttpCookie {
 public:
  HttpCookie() = default;
  explicit HttpCookie(std::string fileName) : file_name_(std::move(fileName)) {}
  ~HttpCookie();
  HttpCookie(const HttpCookie&) = delete;
  HttpCookie& operator=(const HttpCookie&) = delete;

  // Replaces the cookies by those of the file; false when it cannot be read
  // (the cookies are then left as they were).
  bool readFile();
  // Writes the header and one line per cookie, private to the user (0600);
  // false when the file cannot be written.
  bool writeFile() const;
  // Takes ownership of `list` (libcurl's cookie list) and replaces the
  // cookies by its lines; a null list changes nothing.
  void updateFromCurl(curl_slist* list);
  // Replaces the cookies by those of `lines`: comments and lines of fewer
  // than seven tab-separated fields are skipped; "#HttpOnly_" is dropped.
  void parseLines(const std::vector<std::string>& lines);

  std::vector<CookieEntry> cookies() const;
  // The first cookie whose domain occurs in `text`.
  std::optional<CookieEntry> findForUrl(const std::string& text) const;
  // Overwrites the first cookie of the same domain, else appends.
  void updateOrAdd(const CookieEntry& entry);

  const std::string& fileName() const { return file_name_; }

 private:
  void parseLinesLocked(const std::vector<std::string>& lines);

  const std::string file_name_;
  mutable std::mutex mutex_;
  std::vector<CookieEntry> cookies_;
  curl_slist* curl_list_ = nullptr;
};

}  // namespace network
