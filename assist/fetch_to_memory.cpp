/*
 * Wraps HttpGetToMemory with logging: a failed transfer or status is logged with libcurl's reason
 * or a status note, the body goes to the caller's callback, and an exception becomes false.
 */
#include "assist/fetch_to_memory.h"

#include <exception>

#include <curl/curl.h>

#include "common/http_download.h"
#include "common/http_get_result.h"
#include "platform/base/logging.h"

namespace LM::assist {

bool FetchToMemory(const std::wstring& url, const FetchCallback& callback,
                   const std::atomic<bool>* cancel) {
  try {
    HttpGetResult result;
    if (!HttpGetToMemory(url, result, cancel)) {
      // libcurl's own words name the reason, a time-out among them.
      const char* reason = result.error_code > 0
                               ? curl_easy_strerror(static_cast<CURLcode>(result.error_code))
                               : "the server answered with an error status";
      LOG(WARNING) << "Download of " << url << " failed: " << reason << " (error "
                   << result.error_code << ", status " << result.status_code << ")";
      return false;
    }
    if (!result.body.empty() && callback) callback(result.body.data(), result.body.size());
    return true;
  } catch (const std::exception& error) {
    LOG(WARNING) << "Download of " << url << " ended by an exception: " << error.what();
    return false;
  }
}

}  // namespace LM::assist
