#include "common/curl_setup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "common/profile_service.h"
#include "common/string_conversion.h"

namespace LM {
namespace {

int TransferInfo(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const CurlSetup*>(client)->aborted() ? 1 : 0;
}

// Adds the configured CA to the store libcurl already filled from the system,
// which CURLOPT_CAINFO would replace instead.
CURLcode AddCaFile(CURL*, void* ssl_ctx, void* client) {
  const auto* setup = static_cast<const CurlSetup*>(client);
  if (setup->ca_file().empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (store == nullptr || X509_STORE_load_file(store, setup->ca_file().c_str()) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace

bool EnsureCurlGlobalInit() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

std::string ConfiguredCaFile() {
  return UnicodeToUTF8(ProfileService::GetInstance()->ReadString("CaFile"));
}

long TransferBoundMilliseconds(long seconds) {
  long divisor = 1;
  if (const char* text = std::getenv(kTransferBoundDivisorVariable); text != nullptr && *text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno == 0 && *end == '\0' && value >= 1 && value <= 100000) divisor = value;
  }
  if (divisor == 1) return std::max(1L, seconds * 1000);
  // Shortened for a test, still at least a second: a bound of a few hundred
  // milliseconds could end a transfer on a busy machine before its TLS
  // handshake, by another road than the one the test watches.
  return std::max(kShortenedTransferBoundFloorMs, seconds * 1000 / divisor);
}

bool FitsHttpBodyCap(std::uint64_t so_far, std::size_t more) {
  return so_far <= kMaxHttpBodyBytes && more <= kMaxHttpBodyBytes - so_far;
}

CurlSetup::CurlSetup(std::string ca_file, const std::atomic<bool>* abort, long total_seconds)
    : ca_file_(ca_file.empty() ? ConfiguredCaFile() : std::move(ca_file)),
      abort_(abort),
      total_seconds_(total_seconds) {}

bool CurlSetup::Apply(CURL* curl) const {
  if (curl == nullptr || !EnsureCurlGlobalInit()) return false;
  void* self = const_cast<CurlSetup*>(this);
  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxHttpRedirects));
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
  // The extra CA goes into the store itself, so that store must be this
  // transfer's own and not a cached one a later transfer without it reuses;
  // neither may a later transfer resume a session it verified. A handle set
  // up before keeps no callback of an earlier set-up.
  set(curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, ca_file_.empty() ? 1L : 0L));
  set(curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, ca_file_.empty() ? 86400L : 0L));
  set(curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, ca_file_.empty() ? nullptr : AddCaFile));
  set(curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, ca_file_.empty() ? nullptr : self));
  set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kHttpConnectTimeoutSeconds));
  set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kHttpLowSpeedBytesPerSecond));
  set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kHttpLowSpeedSeconds));
  set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TransferBoundMilliseconds(total_seconds_)));
  // A declared length over the cap fails before any byte arrives; the write
  // callbacks hold the cap for decoded and undeclared bodies.
  set(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(kMaxHttpBodyBytes)));
  set(curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""));
  set(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferInfo));
  set(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, self));
  set(curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L));
  return ok;
}

}  // namespace LM
