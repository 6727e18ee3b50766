#pragma once
// The one way every transfer of the suite sets up libcurl: only http and
// https (redirects too, at most five), certificates always checked against the
// system store plus the CA file of Config.ini ([ProConfig] CaFile), a 30 s
// connect limit, an abort below 1 KiB/s held for 60 s, an overall bound on
// the whole transfer (a server trickling just above the low-speed limit
// would otherwise hold it for hours), proxies from libcurl's
// own environment variables, and an abort flag the caller may raise from any
// thread. Bodies stop at kMaxHttpBodyBytes after decoding, so a small
// compressed answer cannot fill the memory or the disk.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <curl/curl.h>

namespace LM {

constexpr std::uint64_t kMaxHttpBodyBytes = 16ull * 1024 * 1024;
constexpr long kMaxHttpRedirects = 5;
constexpr long kHttpConnectTimeoutSeconds = 30;
constexpr long kHttpLowSpeedBytesPerSecond = 1024;
constexpr long kHttpLowSpeedSeconds = 60;
// Overall bounds, one per kind of transfer: answers held in memory
// (descriptions, lists, rules, icons), files fetched to disk (installers,
// add-on packages), the HTTP client's own requests unless its caller sets
// another (posts, the red-dot list) and one crash report posted.
constexpr long kHttpBodyTimeoutSeconds = 120;
constexpr long kHttpDownloadTimeoutSeconds = 30 * 60;
constexpr long kHttpClientTimeoutSeconds = 60;
constexpr long kCrashUploadTimeoutSeconds = 120;

// Test hook: the environment variable names a whole number n (1 to 100000);
// every overall bound then lasts its n-th part (in milliseconds), but never
// less than kShortenedTransferBoundFloorMs, so a test can watch each kind of
// transfer end at its own bound without waiting minutes. The floor leaves a
// transfer's set-up (a process's start, a TLS handshake) room on a machine
// several times oversubscribed, where a second is not enough. Unset or not
// such a number: the bounds are as above.
constexpr char kTransferBoundDivisorVariable[] = "LUMO_TRANSFER_BOUND_DIVISOR";
constexpr long kShortenedTransferBoundFloorMs = 3000;

// The overall bound `seconds` (above 0) in milliseconds, after the test hook.
// libcurl reports a transfer it ended there, like one ended by the connect or
// low-speed limit, as CURLE_OPERATION_TIMEDOUT.
long TransferBoundMilliseconds(long seconds);

// Initialises libcurl once per process, whichever thread comes first; the
// library is never cleaned up, as a transfer may still run on another thread
// when the process ends. False when the library could not start.
bool EnsureCurlGlobalInit();

// [ProConfig] CaFile of the process's Config.ini; empty when unset.
std::string ConfiguredCaFile();

// True when `more` bytes still fit after `so_far` body bytes.
bool FitsHttpBodyCap(std::uint64_t so_far, std::size_t more);

// Holds what a transfer's callbacks read, so it must outlive the transfer.
class CurlSetup {
 public:
  // `ca_file` is trusted beside the system store; an empty one means the
  // configured CA file. `abort` (may be null) ends the transfer when raised.
  // `total_seconds` bounds the whole transfer (CURLE_OPERATION_TIMEDOUT).
  explicit CurlSetup(std::string ca_file = {}, const std::atomic<bool>* abort = nullptr,
                     long total_seconds = kHttpBodyTimeoutSeconds);

  // Sets every option named above on `curl`; false when libcurl refused one
  // (the transfer must then not start).
  bool Apply(CURL* curl) const;

  const std::string& ca_file() const { return ca_file_; }
  bool aborted() const { return abort_ != nullptr && abort_->load(); }

 private:
  std::string ca_file_;
  const std::atomic<bool>* abort_;
  long total_seconds_;
};

}  // namespace LM
