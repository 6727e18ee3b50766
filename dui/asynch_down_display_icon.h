#pragma once
// Fetches the footer tool bar's missing icons one after the other on a
// thread of its own, hands each decoded picture to the UI thread as an
// EventUpdateFootbarExtBtn through the notify centre, and keeps the bytes
// of every icon that decoded in the per-user icon cache, so later runs show
// it at once. The UI thread fills the pending table before `start`; the
// worker only reads it. Stopping (also the destructor) aborts a running
// transfer and joins the worker within about a second.

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "dui/recommend_softer.h"

namespace base {
class Thread;
}
namespace SOUI {
class SAnimExternalImgBtn;
}

namespace LM {

class AsynchDownDisplayIcon {
 public:
  static constexpr const char* kThreadName = "AsynchDownDisplayIcon";
  // Names longer than this are refused as cache and installer names.
  static constexpr size_t kMaxFileNameBytes = 200;

  AsynchDownDisplayIcon();
  ~AsynchDownDisplayIcon();
  AsynchDownDisplayIcon(const AsynchDownDisplayIcon&) = delete;
  AsynchDownDisplayIcon& operator=(const AsynchDownDisplayIcon&) = delete;

  void Add(SOUI::SAnimExternalImgBtn* button, const query::RecommendSofter* record);
  // A new worker (an earlier one is stopped first) running the table once.
  void start();
  void Stop();
  size_t PendingCount() const { return pending_.size(); }
  // The worker went through the whole table (it may still deliver events).
  bool HasFinished() const { return finished_; }

  // The cache file of a program: the user folder, the name and ".png".
  // Empty for a name that is not a plain file name.
  static std::wstring GetIconPath(const std::wstring& fileName);
  // A name that stays inside its folder: not empty, no separator or NUL,
  // not "." or "..", at most kMaxFileNameBytes in UTF-8.
  static bool IsPlainFileName(const std::wstring& fileName);
  // Where the cache lives; empty: the profile's user folder. Tests only.
  static void SetIconFolderForTesting(const std::wstring& folder);

 private:
  void Run();
  void RunTable();

  std::map<SOUI::SAnimExternalImgBtn*, const query::RecommendSofter*> pending_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::unique_ptr<base::Thread> worker_;
};

// The decimal tick that follows "?" in an icon request: monotonic
// milliseconds as a signed 32-bit number.
std::wstring IconRequestTick();

}  // namespace LM
