#pragma once
// One queued download of the download manager.

#include <cstdint>
#include <functional>
#include <string>

namespace curlppwrapper {

// States passed to a download's callback.
enum DownloadState : std::int32_t {
  kDownloadInProgress = 0,  // with the sizes known so far (total 0 while unknown)
  kDownloadFinished = 1,    // the target holds the complete body; sizes 0
  kDownloadFailed = 2,      // the target was left as it was; sizes 0
  kDownloadTimedOut = 3,    // as 2, because the transfer outlived its time bound
};

// (total, now, state); sizes in bytes.
using DownloadCallback = std::function<void(std::int32_t, std::int32_t, std::int32_t)>;

struct DownloadTask {
  std::string url;
  std::string filePath;  // UTF-8
  DownloadCallback callback;
};

}  // namespace curlppwrapper
