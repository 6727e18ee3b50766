/*
 * Runs one libcurl transfer per call and feeds the body through a Sink whose put function either
 * appends to a string or writes to a new file. Run checks the scheme and the stop flag, applies
 * the suite's set-up, narrows the protocols to https, sets the size cap and installs Write. It
 * then maps libcurl's result and the status to a FetchFailure. ToMemory clears the body on any
 * failure; ToFile leaves a partial file where it is.
 */
#include "assist/https_fetch.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <curl/curl.h>

#include "common/curl_setup.h"
#include "common/native_path.h"
#include "common/string_conversion.h"
#include "common/web_address.h"

namespace LM::assist {
namespace {

constexpr char kAgent[] = "BaseHTTP";

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// What the write callback fills, bounded by `max_bytes`.
struct Sink {
  std::uint64_t max_bytes = 0;
  // The bytes accepted so far; put returns false to end the transfer.
  std::uint64_t received = 0;
  std::function<bool(const char*, size_t)> put;
};

size_t Write(char* bytes, size_t size, size_t count, void* client) {
  auto* sink = static_cast<Sink*>(client);
  const size_t total = size * count;
  // received never exceeds max_bytes, so the subtraction cannot wrap. A chunk past the cap, e.g.
  // 600 bytes with 500 left, returns 0, which libcurl treats as a write error, giving kTransfer.
  if (total > sink->max_bytes - sink->received || !sink->put(bytes, total)) return 0;
  sink->received += total;
  return total;
}

}  // namespace

const char* FetchFailureText(FetchFailure failure) {
  switch (failure) {
    case FetchFailure::kNone: return "fetched";
    case FetchFailure::kNotHttps: return "not an https address";
    case FetchFailure::kSetup: return "the transfer or its file could not be set up";
    case FetchFailure::kTransfer: return "no complete answer";
    case FetchFailure::kStatus: return "the server answered with an error status";
    case FetchFailure::kCancelled: return "stopped";
    case FetchFailure::kTimedOut: return "timed out";
  }
  return "unknown";
}

HttpsFetch::HttpsFetch(const std::atomic<bool>* cancel) : cancel_(cancel) {}

// Parsed rather than matched by prefix, so only an address the parser accepts with the scheme
// "https" passes.
bool HttpsFetch::IsHttpsUrl(const std::wstring& url) {
  const std::optional<WebAddress> address = ParseWebAddress(url);
  return address && address->scheme == L"https";
}

namespace {

FetchFailure Run(const std::wstring& url, const std::atomic<bool>* cancel, long total_seconds,
                 Sink& sink) {
  if (!HttpsFetch::IsHttpsUrl(url)) return FetchFailure::kNotHttps;
  // Checked before any set-up, so a raised flag costs no connection.
  if (cancel != nullptr && cancel->load()) return FetchFailure::kCancelled;
  const CurlSetup setup({}, cancel, total_seconds);
  // A failed global init leaves curl null, and ok then turns that into kSetup.
  std::unique_ptr<CURL, CurlDeleter> curl(EnsureCurlGlobalInit() ? curl_easy_init() : nullptr);
  const std::string address = UnicodeToUTF8(url);
  bool ok = curl != nullptr && setup.Apply(curl.get());
  // Once an option fails, ok stays false, later results are ignored, and the call ends as kSetup.
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  if (ok) {
    // Narrower than the suite's set-up: a redirect to plain HTTP is refused.
    set(curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(sink.max_bytes)));
    set(curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str()));
    set(curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kAgent));
    set(curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L));
    set(curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Write));
    set(curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink));
  }
  if (!ok) return FetchFailure::kSetup;
  const CURLcode code = curl_easy_perform(curl.get());
  // Checked first, since an abort also surfaces as a libcurl error that would otherwise read as
  // kTransfer.
  if (setup.aborted()) return FetchFailure::kCancelled;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_HTTP_RETURNED_ERROR) return FetchFailure::kStatus;
  if (code == CURLE_OPERATION_TIMEDOUT) return FetchFailure::kTimedOut;
  if (code != CURLE_OK) return FetchFailure::kTransfer;
  // A finished transfer with any other status, e.g. 204, is still kStatus.
  return status == 200 ? FetchFailure::kNone : FetchFailure::kStatus;
}

}  // namespace

FetchFailure HttpsFetch::ToMemory(const std::wstring& url, std::uint64_t max_bytes,
                                  std::string& body) const {
  body.clear();
  Sink sink;
  sink.max_bytes = max_bytes;
  sink.put = [&body](const char* bytes, size_t length) {
    body.append(bytes, length);
    return true;
  };
  const FetchFailure failure = Run(url, cancel_, kHttpBodyTimeoutSeconds, sink);
  // A partial body is discarded, so the caller sees either the whole answer or nothing.
  if (failure != FetchFailure::kNone) body.clear();
  return failure;
}

FetchFailure HttpsFetch::ToFile(const std::wstring& url, const std::wstring& path,
                                std::uint64_t max_bytes) const {
  // Checked here as well so that an address that is not https creates no file.
  if (!IsHttpsUrl(url)) return FetchFailure::kNotHttps;
  // "x": never an existing file, nor through a link planted at the name.
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), "wbx");
  if (file == nullptr) return FetchFailure::kSetup;
  Sink sink;
  sink.max_bytes = max_bytes;
  sink.put = [file](const char* bytes, size_t length) {
    return std::fwrite(bytes, 1, length, file) == length;
  };
  FetchFailure failure = Run(url, cancel_, kHttpDownloadTimeoutSeconds, sink);
  // A failed close can lose buffered data, so an otherwise successful transfer becomes kTransfer;
  // an earlier failure is kept as it was.
  if (std::fclose(file) != 0 && failure == FetchFailure::kNone) failure = FetchFailure::kTransfer;
  return failure;
}

}  // namespace LM::assist
