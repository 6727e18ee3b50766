/*
 * Runs blocking libcurl transfers. OpenTransfer makes a handle with the shared set-up, URL and
 * agent; each download then adds its own write callback. The memory download appends to the
 * result's ByteBlock; the file download writes to a descriptor from WriteReplacement, which
 * replaces the target only when the callback returns true.
 */
#include "common/http_download.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/curl_setup.h"
#include "common/string_conversion.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {
namespace {

constexpr char kAgent[] = "BaseHTTP";

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

size_t AppendToBlock(char* bytes, size_t size, size_t count, void* client) {
  auto* block = static_cast<ByteBlock*>(client);
  const size_t total = size * count;
  // Returning anything but total makes libcurl end the transfer as a write error, so a body past
  // the cap or a failed append stops it.
  if (!FitsHttpBodyCap(block->size(), total) || !block->Append(bytes, total)) return 0;
  return total;
}

struct FileSink {
  int fd;
  std::uint64_t written = 0;
};

size_t WriteToFile(char* bytes, size_t size, size_t count, void* client) {
  auto* sink = static_cast<FileSink*>(client);
  const size_t total = size * count;
  // The cap is checked before anything is written, so the file never grows past it.
  if (!FitsHttpBodyCap(sink->written, total)) return 0;
  size_t done = 0;
  // write may take only part of the data or be interrupted: EINTR is retried, and 0 or any other
  // error ends the transfer.
  while (done < total) {
    const ssize_t n = write(sink->fd, bytes + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<size_t>(n);
  }
  sink->written += total;
  return total;
}

CurlHandle OpenTransfer(const CurlSetup& setup, const std::string& url) {
  // A failed global init gives a null handle, which every caller reports as a failure.
  CurlHandle curl(EnsureCurlGlobalInit() ? curl_easy_init() : nullptr);
  if (!curl || !setup.Apply(curl.get()) ||
      curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kAgent) != CURLE_OK) {
    return nullptr;
  }
  return curl;
}

long ResponseStatus(CURL* curl) {
  long status = 0;
  // 0 when the code cannot be read; libcurl also reports 0 before any response arrives.
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

}  // namespace

bool HttpGetToMemory(const std::wstring& url, HttpGetResult& result) {
  return HttpGetToMemory(url, result, nullptr);
}

bool HttpGetToMemory(const std::wstring& url, HttpGetResult& result,
                     const std::atomic<bool>* abort) {
  // Only a failing step overwrites error_code; status_code keeps its earlier value when no
  // response came, so a fresh result stays at -1.
  result.error_code = 0;
  const CurlSetup setup({}, abort);
  CurlHandle curl = OpenTransfer(setup, UnicodeToUTF8(url));
  if (!curl || curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendToBlock) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body) != CURLE_OK) {
    result.error_code = kHttpGetGeneralFailure;
    return false;
  }
  const CURLcode code = curl_easy_perform(curl.get());
  const long status = ResponseStatus(curl.get());
  if (status != 0) result.status_code = static_cast<std::int32_t>(status);
  if (code != CURLE_OK) result.error_code = static_cast<std::int32_t>(code);
  const char* effective = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    result.effective_url = effective;
  }
  return result.Succeeded();
}

bool HttpDownloadToFile(const std::wstring& url, const std::wstring& path) {
  const std::string target = UnicodeToUTF8(path);
  const std::string address = UnicodeToUTF8(url);
  if (target.empty()) return false;
  const CurlSetup setup({}, nullptr, kHttpDownloadTimeoutSeconds);
  const DWORD status = win::WriteReplacement(
      target, win::kNewFileModeFromUmask, [&](int fd, const std::string&) {
        CurlHandle curl = OpenTransfer(setup, address);
        FileSink sink{fd};
        if (!curl || curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile) != CURLE_OK ||
            curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink) != CURLE_OK) {
          return false;
        }
        // Without this an error page would be written before its status is
        // known to be wrong.
        if (curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L) != CURLE_OK) return false;
        // Both a clean transfer and status 200 are needed; any other status, even another 2xx,
        // returns false, so the existing file is kept.
        return curl_easy_perform(curl.get()) == CURLE_OK && ResponseStatus(curl.get()) == 200;
      });
  return status == win::ERROR_SUCCESS;
}

}  // namespace LM
