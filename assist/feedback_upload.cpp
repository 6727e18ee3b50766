/*
 * Queues feedback posts and sends them one after another on a single registry thread, which the
 * first accepted post creates. PostFeedback appends under the mutex and wakes the worker; Run
 * takes the oldest entry, posts it outside the lock and counts it as finished. RequestStop raises
 * the cancel flag that aborts a running transfer, drops the queue and wakes the worker so it
 * returns; Stop then joins it. The mutex guards the queue, the stop state, the count and the
 * worker id.
 */
#include "assist/feedback_upload.h"

#include <utility>

#include "assist/online_stats.h"
#include "assist/service_url.h"
#include "common/service_servers.h"
#include "platform/base/at_exit.h"
#include "platform/base/logging.h"

namespace LM {

FeedbackUpload* FeedbackUpload::GetInstance() {
  // Deleted by the at-exit manager, which joins every thread first; never by
  // a static destructor, which could run after the thread registry's.
  static FeedbackUpload* instance = [] {
    auto* created = new FeedbackUpload;
    base::AtExitManager::RegisterCallback(
        [](void* object) { delete static_cast<FeedbackUpload*>(object); }, created);
    return created;
  }();
  return instance;
}

FeedbackUpload::~FeedbackUpload() { Stop(); }

bool FeedbackUpload::PostFeedback(const std::wstring& first, const std::wstring& second,
                                  const std::wstring& third) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  // With 16 posts waiting, the 17th is refused; a post being sent has already left the queue and
  // does not count.
  if (waiting_.size() >= kMaxWaitingPosts) {
    LOG(WARNING) << "Feedback refused: " << waiting_.size() << " posts are still waiting";
    return false;
  }
  // The worker is started lazily; after Stop the id is 0 again, but stopping_ has already refused
  // the post above.
  if (worker_ == 0) {
    worker_ = base::ThreadRegistry::Start(
        "postThread", [this] { Run(); }, [this] { RequestStop(); });
    if (worker_ == 0) {
      LOG(WARNING) << "Feedback refused: no thread for the post";
      return false;
    }
  }
  waiting_.push_back({first, second, third});
  wake_.notify_one();
  return true;
}

std::map<int, std::wstring> FeedbackUpload::Fields(const std::wstring& first,
                                                   const std::wstring& second,
                                                   const std::wstring& third) {
  // Field 7 is empty and so joins as "0", like the literal "0" of fields 2 and 3; an empty text
  // also becomes "0".
  return {{0, assist::OnlineStats::kVersion},
          {1, assist::OnlineStats::GetOsName()},
          {2, L"0"},
          {3, L"0"},
          {4, first},
          {5, second},
          {6, third},
          {7, L""}};
}

std::wstring FeedbackUpload::JoinFields(const std::map<int, std::wstring>& fields) {
  return assist::JoinPostFields(fields);
}

assist::PostResult FeedbackUpload::DoPost(const std::wstring& first, const std::wstring& second,
                                          const std::wstring& third) {
  const std::string url = assist::ServiceUrl("ApiServer", ApiServer(), kPostPath);
  if (url.empty()) return assist::PostResult::kNoServer;
  return assist::PostPayload(url, JoinFields(Fields(first, second, third)), &cancel_);
}

void FeedbackUpload::Run() {
  for (;;) {
    Texts texts;
    {
      std::unique_lock lock(mutex_);
      // The predicate guards against spurious wake-ups; stopping wins over waiting entries, which
      // RequestStop has cleared anyway.
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      texts = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Sent without the lock, so PostFeedback and Stop are never held up by a transfer; the result
    // is ignored and a failed post counts as finished too.
    DoPost(texts.first, texts.second, texts.third);
    std::lock_guard lock(mutex_);
    ++finished_;
  }
}

void FeedbackUpload::RequestStop() {
  // The atomic flag needs no lock; the post in progress reads it as its abort flag.
  cancel_ = true;
  std::lock_guard lock(mutex_);
  stopping_ = true;
  waiting_.clear();
  wake_.notify_all();
}

void FeedbackUpload::Stop() {
  RequestStop();
  base::ThreadRegistry::Id worker = 0;
  {
    std::lock_guard lock(mutex_);
    // The id is taken and cleared under the lock, so a second Stop (e.g. the destructor after an
    // earlier call) finds 0 and joins nothing.
    worker = std::exchange(worker_, 0);
  }
  if (worker != 0) base::ThreadRegistry::Join(worker);
}

std::size_t FeedbackUpload::FinishedPosts() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

}  // namespace LM
