#pragma once
// A user's feedback (three texts) posted to <ApiServer>/FeedBack/user in the
// form of the usage statistics: eight numbered fields, the payload cipher,
// form value "data". Posts run in order on one worker thread ("postThread"),
// started with the first post; each post builds its own fields, so a caller
// never waits for a transfer and posts never see each other's texts.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "assist/payload_post.h"
#include "platform/base/thread_registry.h"

namespace LM {

class FeedbackUpload {
 public:
  static constexpr const char* kPostPath = "/FeedBack/user";
  // Posts waiting behind a slow one; later ones are refused.
  static constexpr std::size_t kMaxWaitingPosts = 16;

  // The process's uploader, created on first use from any thread.
  static FeedbackUpload* GetInstance();

  FeedbackUpload() = default;
  // Stops the worker, aborting a transfer, and joins it.
  ~FeedbackUpload();
  FeedbackUpload(const FeedbackUpload&) = delete;
  FeedbackUpload& operator=(const FeedbackUpload&) = delete;

  // Queues the post and returns at once. False when it was refused (stopped,
  // too many waiting, no thread).
  bool PostFeedback(const std::wstring& first, const std::wstring& second,
                    const std::wstring& third);
  // The post itself, on the calling thread.
  assist::PostResult DoPost(const std::wstring& first, const std::wstring& second,
                            const std::wstring& third);

  // Keys 0-7: version, system name, "0", "0", the three texts, empty.
  static std::map<int, std::wstring> Fields(const std::wstring& first, const std::wstring& second,
                                            const std::wstring& third);
  static std::wstring JoinFields(const std::map<int, std::wstring>& fields);

  // Ends the worker: a running transfer is aborted, waiting posts dropped,
  // later posts refused.
  void Stop();
  // Posts finished by the worker (sent or not).
  std::size_t FinishedPosts() const;

 private:
  struct Texts {
    std::wstring first;
    std::wstring second;
    std::wstring third;
  };

  void Run();
  void RequestStop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Texts> waiting_;
  bool stopping_ = false;
  std::size_t finished_ = 0;
  std::atomic<bool> cancel_{false};
  base::ThreadRegistry::Id worker_ = 0;
};

}  // namespace LM
