/*
 * Downloads one icon over HTTP or HTTPS with libcurl into memory and maps the outcome to a result
 * code, with a short text for each code. FetchIcon refuses other address schemes, applies the
 * shared curl set-up, and then adds its own limits on connect time, low speed and size. Append
 * receives the body through a Sink and stops the transfer once the cap would be passed. The
 * caller's buffer changes only when the transfer succeeds with status 200.
 */
#include "dui/icon_fetch.h"

#include <memory>

#include "common/curl_setup.h"
#include "common/string_conversion.h"

namespace LM {
namespace {

constexpr char kAgent[] = "BaseHTTP";

// Lets unique_ptr release the easy handle on every return, including the early returns after a
// failed option.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Holds the state of the write callback; tooLarge separates a refusal by size from other write
// failures.
struct Sink {
  ByteBlock* body;
  bool tooLarge = false;
};

// Returning less than `total` makes curl_easy_perform fail. For example, 2,097,000 bytes held plus
// a 200-byte chunk is more than 2,097,152, so the chunk is refused and tooLarge is set.
size_t Append(char* bytes, size_t size, size_t count, void* client) {
  auto* sink = static_cast<Sink*>(client);
  const size_t total = size * count;
  if (sink->body->size() + total > kMaxIconBytes) {
    sink->tooLarge = true;
    return 0;
  }
  return sink->body->Append(bytes, total) ? total : 0;
}

// rfind with position 0 can only match at the start, so this is a prefix test; it is
// case-sensitive.
bool IsHttpAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

IconFetchResult FetchIcon(const std::wstring& url, const std::atomic<bool>* abort, ByteBlock& body) {
  const std::string address = UnicodeToUTF8(url);
  if (!IsHttpAddress(address)) return IconFetchResult::kBadAddress;
  const CurlSetup setup({}, abort, kHttpBodyTimeoutSeconds);
  // If global init fails the handle is null, which ends in kTransferFailed below.
  std::unique_ptr<CURL, CurlDeleter> curl(EnsureCurlGlobalInit() ? curl_easy_init() : nullptr);
  // The body goes into a local buffer, so the caller's `body` stays as it was on every failure.
  ByteBlock received;
  Sink sink{&received};
  if (!curl || !setup.Apply(curl.get()) ||
      curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str()) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kAgent) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, kIconConnectTimeoutSeconds) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, kIconLowSpeedSeconds) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(kMaxIconBytes)) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Append) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink) != CURLE_OK) {
    return IconFetchResult::kTransferFailed;
  }
  const CURLcode code = curl_easy_perform(curl.get());
  // The abort check comes first, so a stop that was asked for reports kAborted whatever code curl
  // returned.
  if (setup.aborted()) return IconFetchResult::kAborted;
  // Append's own refusal shows up as a curl error, so the flag is tested before the code is.
  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return IconFetchResult::kTooLarge;
  if (code == CURLE_OPERATION_TIMEDOUT) return IconFetchResult::kTimedOut;
  if (code != CURLE_OK) return IconFetchResult::kTransferFailed;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // Any status other than 200, including the other 2xx codes, reads as kNotFound.
  if (status != 200) return IconFetchResult::kNotFound;
  body = std::move(received);
  return IconFetchResult::kOk;
}

// The final return covers values that match no enumerator.
const char* IconFetchResultText(IconFetchResult result) {
  switch (result) {
    case IconFetchResult::kOk: return "fetched";
    case IconFetchResult::kBadAddress: return "not an http(s) address";
    case IconFetchResult::kTransferFailed: return "the transfer failed";
    case IconFetchResult::kNotFound: return "the server has no such icon";
    case IconFetchResult::kTooLarge: return "too large";
    case IconFetchResult::kAborted: return "stopped";
    case IconFetchResult::kTimedOut: return "timed out";
  }
  return "unknown";
}

}  // namespace LM
