/*
 * AddTask and the worker share queue_ under lock_. The worker started by Start loops in Run,
 * taking the newest task through TakeTask, and Download streams each body through Transfer into
 * the replacement file that WriteReplacement manages. stop_requested_ is read by TakeTask, by the
 * libcurl set-up and by OnProgress, so one RequestStop both wakes an idle worker and aborts a
 * running transfer. Every outcome reaches the task's callback through Report.
 */
#include "network/curlpp_download.h"

#include <curlpp/Easy.hpp>
#include <curlpp/Exception.hpp>
#include <curlpp/Infos.hpp>
#include <curlpp/Options.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "common/curl_setup.h"
#include "network/method_class.h"
#include "platform/base/logging.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace curlppwrapper {
namespace {

// libcurl's 64-bit sizes are narrowed to the callback's int32 and bounded to [0, kMaxBytes], so a
// negative value becomes 0 and a value above the cap becomes kMaxBytes.
std::int32_t Clamp(curl_off_t bytes) {
  return static_cast<std::int32_t>(
      std::clamp<curl_off_t>(bytes, 0, static_cast<curl_off_t>(MethodClass::kMaxBytes)));
}

// A callback that throws must not unwind through libcurl or end the worker.
void Report(const DownloadTask& task, std::int32_t total, std::int32_t now, std::int32_t state) {
  if (!task.callback) return;
  try {
    task.callback(total, now, state);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Download callback of " << task.url << " threw: " << e.what();
  } catch (...) {
    LOG(ERROR) << "Download callback of " << task.url << " threw";
  }
}

// Passed to OnProgress as libcurl client data. Both pointers refer to the task and the manager's
// flag, which outlive the perform call inside Transfer.
struct ProgressContext {
  const DownloadTask* task;
  const std::atomic<bool>* stop;
};

}  // namespace

CurlppDownload* CurlppDownload::GetInstance() {
  static CurlppDownload* instance = new CurlppDownload;
  return instance;
}

CurlppDownload::CurlppDownload() = default;

// Stop joins the worker, except when the destructor runs on the worker itself.
CurlppDownload::~CurlppDownload() { Stop(); }

void CurlppDownload::Start() {
  std::lock_guard guard(lock_);
  // stop_requested_ is never cleared, so a manager that was stopped cannot be started again.
  if (started_ || stop_requested_) return;
  started_ = true;
  // RequestStop is registered as the stop hook, so the registry's exit path can end the worker
  // without going through Stop.
  worker_ = base::ThreadRegistry::Start("CurlppDownload", [this] { Run(); },
                                        [this] { RequestStop(); });
  // started_ stays true after a failed start, so later Start calls do nothing and IsRunning
  // reports false because worker_ is 0.
  if (worker_ == 0) LOG(ERROR) << "The download manager could not start its worker";
}

bool CurlppDownload::AddTask(const std::string& url, const std::string& filePath,
                             DownloadCallback callback) {
  std::lock_guard guard(lock_);
  if (stop_requested_) return false;
  queue_.push_back(std::make_unique<DownloadTask>(DownloadTask{url, filePath, std::move(callback)}));
  task_ready_.notify_one();
  return true;
}

void CurlppDownload::RequestStop() {
  std::lock_guard guard(lock_);
  stop_requested_ = true;
  // Waiting tasks are dropped without any callback being called; only the running task reports an
  // outcome.
  queue_.clear();
  task_ready_.notify_all();
}

void CurlppDownload::Stop() {
  RequestStop();
  base::ThreadRegistry::Id worker;
  {
    std::lock_guard guard(lock_);
    // worker_ is copied under the lock and joined without it, because the worker takes lock_ in
    // TakeTask while it finishes.
    worker = worker_;
  }
  // The running transfer sees the flag at its next progress call (at least
  // once a second), so the join is short. A callback cannot wait for its
  // own worker; the exit path joins that one.
  if (worker == 0 || worker == base::ThreadRegistry::CurrentId()) return;
  base::ThreadRegistry::Join(worker);
  std::lock_guard guard(lock_);
  worker_ = 0;
}

bool CurlppDownload::IsRunning() const {
  std::lock_guard guard(lock_);
  return started_ && worker_ != 0 && !stop_requested_;
}

std::unique_ptr<DownloadTask> CurlppDownload::TakeTask() {
  std::unique_lock guard(lock_);
  // The predicate guards against spurious wakeups and against a notify that arrived before the
  // worker began to wait.
  task_ready_.wait(guard, [this] { return stop_requested_ || !queue_.empty(); });
  // A stop request wins even when tasks remain, and returning null ends Run's loop.
  if (stop_requested_) return nullptr;
  // Newest first: the download asked for last is the one the user waits for.
  std::unique_ptr<DownloadTask> task = std::move(queue_.back());
  queue_.pop_back();
  return task;
}

void CurlppDownload::Run() {
  // When initialisation fails, the worker still drains the queue, reporting each task as failed so
  // that no callback goes without an answer.
  const bool ready = LM::EnsureCurlGlobalInit();
  if (!ready) LOG(ERROR) << "The download manager cannot initialise libcurl";
  while (std::unique_ptr<DownloadTask> task = TakeTask()) {
    if (ready) {
      Download(*task);
    } else {
      Report(*task, 0, 0, kDownloadFailed);
    }
  }
}

void CurlppDownload::Download(const DownloadTask& task) {
  bool timed_out = false;
  // The lambda returns Transfer's result. WriteReplacement gives ERROR_SUCCESS only when it
  // accepts that result, and only then does the replacement take the target's place.
  const DWORD status = LM::win::WriteReplacement(
      task.filePath, LM::win::kNewFileModeFromUmask,
      [&](int fd, const std::string&) { return Transfer(task, fd, &timed_out); });
  if (status != LM::win::ERROR_SUCCESS) {
    LOG(WARNING) << "Download of " << task.url << " to " << task.filePath
                 << (timed_out ? " timed out" : " failed") << "; the target is left as it was";
    Report(task, 0, 0, timed_out ? kDownloadTimedOut : kDownloadFailed);
    return;
  }
  Report(task, 0, 0, kDownloadFinished);
}

int CurlppDownload::OnProgress(void* client, curl_off_t total, curl_off_t now, curl_off_t,
                               curl_off_t) {
  const auto* context = static_cast<const ProgressContext*>(client);
  // A nonzero return makes libcurl abort the transfer, so Stop takes effect at the next progress
  // call.
  if (context->stop->load()) return 1;
  Report(*context->task, Clamp(total), Clamp(now), kDownloadInProgress);
  return 0;
}

bool CurlppDownload::Transfer(const DownloadTask& task, int fd, bool* timed_out) {
  // This catches a stop that came while the task was being taken, before any connection is made.
  if (stop_requested_) return false;
  try {
    curlpp::Easy easy;
    CURL* curl = easy.getHandle();
    // Empty first argument: no CA file of its own. The set-up also watches stop_requested_, and it
    // bounds the transfer by the download timeout.
    const LM::CurlSetup setup({}, &stop_requested_, LM::kHttpDownloadTimeoutSeconds);
    if (!setup.Apply(curl)) {
      LOG(WARNING) << "Download of " << task.url << " could not be set up";
      return false;
    }
    MethodClass sink(fd);
    ProgressContext progress{&task, &stop_requested_};
    using namespace std::placeholders;
    easy.setOpt(curlpp::options::Url(task.url));
    // The sink writes into fd, which belongs to WriteReplacement and is only used here during
    // perform.
    easy.setOpt(curlpp::options::WriteFunction(
        std::bind(&MethodClass::Write, &sink, &easy, _1, _2, _3)));
    // Error pages are not downloads: the transfer fails before their body
    // would be written.
    easy.setOpt(curlpp::options::FailOnError(true));
    // libcurl rejects a body it knows to be larger than the cap, so an oversized file fails
    // instead of being cut short.
    easy.setOpt(curlpp::options::MaxFileSizeLarge(static_cast<curl_off_t>(MethodClass::kMaxBytes)));
    // Progress reports replace the set-up's abort check and keep it.
    if (curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlppDownload::OnProgress) !=
            CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress) != CURLE_OK) {
      return false;
    }
    easy.perform();
    // A non-2xx code that FailOnError let through still counts as failure, so the target stays as
    // it was.
    const long status = curlpp::infos::ResponseCode::get(easy);
    if (status < 200 || status > 299) {
      LOG(WARNING) << "Download of " << task.url << " answered " << status;
      return false;
    }
    return true;
  } catch (const curlpp::LogicError& e) {
    LOG(WARNING) << "Download of " << task.url << ": " << e.what();
  } catch (const curlpp::LibcurlRuntimeError& e) {
    *timed_out = e.whatCode() == CURLE_OPERATION_TIMEDOUT;
    LOG(WARNING) << "Download of " << task.url << ": " << e.what();
  } catch (const curlpp::RuntimeError& e) {
    LOG(WARNING) << "Download of " << task.url << ": " << e.what();
  }
  return false;
}

}  // namespace curlppwrapper
