#pragma once
// Downloads of add-on rules and packages: https only (redirects too), peers
// verified through the suite's transfer set-up, a size cap of the caller's
// choosing, and a stop flag that ends a running transfer. Add-ons are code
// and skins, so an answer that plain HTTP could have carried is never used.

#include <atomic>
#include <cstdint>
#include <string>

namespace LM::assist {

enum class FetchFailure {
  kNone,
  kNotHttps,   // the address is not an https address
  kSetup,      // the transfer or the file could not be set up
  kTransfer,   // no complete answer (refused, cut, certificate, too large)
  kStatus,     // an answer other than 200
  kCancelled,  // the stop flag was raised
  kTimedOut,   // the server did not answer within the time limits
};

// A short English reason for the log.
const char* FetchFailureText(FetchFailure failure);

class HttpsFetch {
 public:
  // `cancel` (may be null) must outlive the object.
  explicit HttpsFetch(const std::atomic<bool>* cancel);

  // The whole body, at most `max_bytes`, within LM::kHttpBodyTimeoutSeconds.
  FetchFailure ToMemory(const std::wstring& url, std::uint64_t max_bytes, std::string& body) const;
  // Writes the body into the new file `path` (never an existing one, so it
  // belongs in a private folder); a failed transfer may leave part of it, for
  // the caller's staging folder to take away. Packages may be large, so a
  // file has the downloads' bound, LM::kHttpDownloadTimeoutSeconds.
  FetchFailure ToFile(const std::wstring& url, const std::wstring& path,
                      std::uint64_t max_bytes) const;

  static bool IsHttpsUrl(const std::wstring& url);

 private:
  const std::atomic<bool>* cancel_;
};

}  // namespace LM::assist
