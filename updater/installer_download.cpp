/*
 * Decides whether an update description names an installer that can be fetched and verified,
 * downloads it into a fresh private folder, and checks it against the published hex digest before
 * making it executable. DigestKindOf picks SHA-256 or MD5 from the digest's length, and
 * FileMatchesDigest streams the file through OpenSSL's EVP interface. DownloadVerifiedInstaller
 * hands the transfer to the shared download manager and blocks on a condition variable that the
 * manager's callback signals. InstallableHere runs the same checks without downloading. Each
 * failure after the folder exists removes the file and the folder before returning.
 */
#include "updater/installer_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <openssl/evp.h>

#include "common/hex_digits.h"
#include "common/string_conversion.h"
#include "common/system_folders.h"
#include "network/curlpp_download.h"
#include "platform/base/logging.h"
#include "updater/version.h"

namespace {

// True for an empty string as well, so DigestKindOf's length checks are what reject "".
bool IsHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return LM::IsHexDigit(static_cast<unsigned char>(c)); });
}

// Folds only A–F: the hash reaching it has already passed IsHex, so those are the only upper-case
// letters it can hold.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Shared by the waiting caller and the download callback, which runs on the manager's side. The
// callback holds its own shared_ptr copy, so a report arriving after a cancelled caller has
// returned still writes to live memory.
struct DownloadWait {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  bool finished = false;
  bool timed_out = false;
};

// Both results are ignored; rmdir succeeds only if the folder is empty once the unlink has run.
void RemoveDownload(const std::string& file, const std::string& folder) {
  unlink(file.c_str());
  rmdir(folder.c_str());
}

}  // namespace

// For example, 64 hex digits give kSha256, 32 give kMd5, and 40 hex digits or any non-hex
// character give kUnusable.
DigestKind DigestKindOf(const std::string& hash) {
  if (!IsHex(hash)) return DigestKind::kUnusable;
  if (hash.size() == 64) return DigestKind::kSha256;
  if (hash.size() == 32) return DigestKind::kMd5;
  return DigestKind::kUnusable;
}

bool FileMatchesDigest(const std::string& path, const std::string& hash) {
  const DigestKind kind = DigestKindOf(hash);
  if (kind == DigestKind::kUnusable) return false;
  // O_NOFOLLOW makes open fail when the last path component is a symbolic link; the S_ISREG check
  // below rejects folders, devices and pipes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  ok = ok && ctx &&
       EVP_DigestInit_ex(ctx.get(), kind == DigestKind::kSha256 ? EVP_sha256() : EVP_md5(),
                         nullptr) == 1;
  std::vector<unsigned char> chunk(64 * 1024);
  // Reads 64 KiB chunks until read returns 0 at end of file. EINTR retries the read; any other
  // read error or failed digest update clears ok and ends the loop.
  while (ok) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<size_t>(got)) == 1;
  }
  // Reached on every path after a successful open, so the descriptor is always closed before
  // finalising.
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return false;
  // Both sides are in lower case, so a published "AB12…" matches a computed "ab12…".
  return LM::LowerHex(digest, size) == Lower(hash);
}

// Checks in the same order as DownloadVerifiedInstaller. Unlike the download, it has no fallback
// to "appurl", so a record without a Linux installer is refused here.
InstallerFailure InstallableHere(const UpdateDescription& record, bool description_over_https) {
  if (!description_over_https) return InstallerFailure::kNotOverHttps;
  CVersion version;
  if (!version.Parse(LM::UTF8ToUnicode(record.ver))) return InstallerFailure::kInvalidVersion;
  if (!record.HasLinuxInstaller()) return InstallerFailure::kNoLinuxInstaller;
  if (DigestKindOf(record.linuxhash) == DigestKind::kUnusable) return InstallerFailure::kUnverifiable;
  return InstallerFailure::kNone;
}

InstallerDownload DownloadVerifiedInstaller(const UpdateDescription& record,
                                            bool description_over_https,
                                            const InstallerProgress& progress,
                                            const std::atomic<bool>* cancel) {
  InstallerDownload result;
  if (!description_over_https) {
    result.failure = InstallerFailure::kNotOverHttps;
    return result;
  }
  CVersion version;
  if (!version.Parse(LM::UTF8ToUnicode(record.ver))) {
    result.failure = InstallerFailure::kInvalidVersion;
    return result;
  }
  // Without a Linux installer the general url and hash are used and runnable stays false, so the
  // fetched file is for showing only.
  result.runnable = record.HasLinuxInstaller();
  const std::string& url = result.runnable ? record.linuxurl : record.appurl;
  const std::string& hash = result.runnable ? record.linuxhash : record.hash;
  const DigestKind kind = DigestKindOf(hash);
  // An empty url is refused here, before any folder is made.
  if (kind == DigestKind::kUnusable || url.empty()) {
    result.failure = InstallerFailure::kUnverifiable;
    return result;
  }
  if (kind == DigestKind::kMd5) {
    LOG(WARNING) << "The installer is checked with MD5 only, a weak digest";
  }

  // mkdtemp replaces the trailing six X's in place and creates the folder with mode 0700, so it
  // needs this writable, NUL-terminated copy of the pattern.
  std::string folder = LM::UnicodeToUTF8(LM::GetTempFolder()) + "LumoImagebox-update-XXXXXX";
  std::vector<char> pattern(folder.begin(), folder.end());
  pattern.push_back('\0');
  if (mkdtemp(pattern.data()) == nullptr) {
    result.failure = InstallerFailure::kNoTempFolder;
    return result;
  }
  folder = pattern.data();
  const std::string file =
      folder + "/LumoImagebox_" + LM::UnicodeToUTF8(version.ToString()) + ".dat";

  auto wait = std::make_shared<DownloadWait>();
  auto* manager = curlppwrapper::CurlppDownload::GetInstance();
  manager->Start();
  const bool queued = manager->AddTask(
      url, file, [wait, progress](std::int32_t total, std::int32_t now, std::int32_t state) {
        if (progress) progress(total, now, state);
        if (state == curlppwrapper::kDownloadInProgress) return;
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->ended = true;
        wait->finished = state == curlppwrapper::kDownloadFinished;
        wait->timed_out = state == curlppwrapper::kDownloadTimedOut;
        wait->changed.notify_all();
      });
  bool finished = false;
  bool timed_out = false;
  bool cancelled = false;
  // If AddTask refuses the task, finished stays false and the kDownloadFailed cleanup below runs.
  if (queued) {
    std::unique_lock<std::mutex> lock(wait->mutex);
    // Nothing notifies the condition variable on cancel, so the wait wakes every 200 ms to poll
    // the flag. The loop also absorbs spurious wakeups.
    while (!wait->ended) {
      if (cancel && cancel->load()) {
        cancelled = true;
        break;
      }
      wait->changed.wait_for(lock, std::chrono::milliseconds(200));
    }
    finished = wait->finished;
    timed_out = wait->timed_out;
  }
  if (!finished) {
    // A cancelled transfer may still write the file later; the folder goes
    // with it once it is empty, and nothing ever starts it.
    RemoveDownload(file, folder);
    result.failure = cancelled   ? InstallerFailure::kCancelled
                     : timed_out ? InstallerFailure::kDownloadTimedOut
                                 : InstallerFailure::kDownloadFailed;
    return result;
  }
  // Owner-only and not executable while unverified; the result of this chmod is ignored.
  chmod(file.c_str(), 0600);
  if (!FileMatchesDigest(file, hash)) {
    RemoveDownload(file, folder);
    result.failure = InstallerFailure::kDigestMismatch;
    return result;
  }
  // The execute bit is added only after the digest matched. If this chmod fails, the file is
  // deleted and the result is reported as kDownloadFailed.
  if (chmod(file.c_str(), 0700) != 0) {
    RemoveDownload(file, folder);
    result.failure = InstallerFailure::kDownloadFailed;
    return result;
  }
  result.path = file;
  return result;
}

// Returns "unknown" for any value outside the enumerators listed.
const char* InstallerFailureText(InstallerFailure failure) {
  switch (failure) {
    case InstallerFailure::kNone: return "verified";
    case InstallerFailure::kNotOverHttps: return "the description did not come over verified https";
    case InstallerFailure::kInvalidVersion: return "the published version is not valid";
    case InstallerFailure::kUnverifiable: return "the installer cannot be verified";
    case InstallerFailure::kNoLinuxInstaller: return "no installer for Linux is published";
    case InstallerFailure::kNoTempFolder: return "no private temporary folder";
    case InstallerFailure::kDownloadFailed: return "the download failed";
    case InstallerFailure::kDownloadTimedOut: return "the download timed out";
    case InstallerFailure::kDigestMismatch: return "the installer does not match its digest";
    case InstallerFailure::kCancelled: return "the download was cancelled";
  }
  return "unknown";
}
