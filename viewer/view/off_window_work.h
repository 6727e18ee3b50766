#pragma once
// Work on a large picture (encoding, writing) that the user waits for, run
// on a thread of its own: the window's thread goes on painting and
// answering the window manager meanwhile. The work's end comes back to the
// window's thread as a queued call (no event loop runs inside a command
// for it), and a progress window says what is under way when it lasts.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QPointer>
#include <QProgressDialog>

class QWidget;

namespace LM {

class COffWindowWork {
 public:
  // A progress window shows this long after the start; work done sooner
  // passes without one flashing up.
  static constexpr int kProgressAfterMs = 300;

  COffWindowWork() = default;
  // Waits for work still running, so nothing is left half-written; its end
  // is not told any more.
  ~COffWindowWork();
  COffWindowWork(const COffWindowWork&) = delete;
  COffWindowWork& operator=(const COffWindowWork&) = delete;

  // Starts `work` on its own thread and returns at once; `done` runs on the
  // window's thread once the work has ended. `text` is what the progress
  // window says, over `owner`. False, nothing started, while earlier work
  // still runs or when no thread can be had.
  bool Start(std::function<void()> work, std::function<void()> done, const std::wstring& text,
             QWidget* owner);
  bool Busy() const { return running_ != nullptr; }
  // Waits for the work under way and tells its end now; false when none ran.
  bool Finish();
  // The progress window while it shows; null otherwise.
  QProgressDialog* Progress() const { return progress_.data(); }

 private:
  struct Run;
  void Ended(const std::shared_ptr<Run>& run);
  void ShowProgress(const std::shared_ptr<Run>& run);

  std::shared_ptr<Run> running_;
  QPointer<QProgressDialog> progress_;
  // Lets the queued calls find this object still alive.
  std::shared_ptr<COffWindowWork*> self_ = std::make_shared<COffWindowWork*>(this);
};

}  // namespace LM
