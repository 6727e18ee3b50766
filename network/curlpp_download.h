#pragma once
// The process's background download manager: one worker thread taking
// queued downloads newest first. Each download goes into a file beside its
// target that replaces the target only after a complete 2xx answer; anything
// else leaves the target as it was and reports state 2 (3 when the transfer
// outlived its time bound, 30 minutes for a file). Callbacks run on the
// worker with no lock held, so they may queue further downloads. Stop aborts
// the running transfer (within about a second) and joins the worker; waiting
// downloads are dropped.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "network/download_task.h"
#include "platform/base/thread_registry.h"

namespace curlppwrapper {

class CurlppDownload {
 public:
  // Created by the first call; never deleted, its worker is joined by Stop
  // or by the exit path.
  static CurlppDownload* GetInstance();

  // A manager of its own (tests); GetInstance is the one the suite uses.
  CurlppDownload();
  ~CurlppDownload();
  CurlppDownload(const CurlppDownload&) = delete;
  CurlppDownload& operator=(const CurlppDownload&) = delete;

  // Starts the worker once; later calls, and calls after Stop, do nothing.
  void Start();
  // Queues a download; false once stopped. Tasks queued before Start wait.
  bool AddTask(const std::string& url, const std::string& filePath, DownloadCallback callback);
  // Aborts the running download, drops the waiting ones and joins the
  // worker. From a callback (on the worker) it only asks the worker to end.
  void Stop();

  // The worker was started and not stopped.
  bool IsRunning() const;

 private:
  void RequestStop();
  void Run();
  std::unique_ptr<DownloadTask> TakeTask();
  void Download(const DownloadTask& task);
  // `timed_out` is set when the transfer ended at a time limit.
  bool Transfer(const DownloadTask& task, int fd, bool* timed_out);
  static int OnProgress(void* client, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

  mutable std::mutex lock_;
  std::condition_variable task_ready_;
  std::deque<std::unique_ptr<DownloadTask>> queue_;
  bool started_ = false;
  std::atomic<bool> stop_requested_{false};
  base::ThreadRegistry::Id worker_ = 0;
};

}  // namespace curlppwrapper
