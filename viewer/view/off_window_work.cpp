/*
 * Runs one piece of work at a time on a thread of its own and brings its end back to the Qt
 * application's thread as a queued call to Ended, which joins the thread, closes any progress
 * window and runs `done`. Start makes a shared Run record that the thread, the queued call and the
 * progress timer each hold. Each of those callbacks goes through the weak `self` pointer, so a
 * destroyed object is never touched, and checks that its Run is still `running_`. Finish lets the
 * caller wait for the work instead.
 */
#include "viewer/view/off_window_work.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/base/logging.h"

namespace LM {

// Shared by the thread, the queued call and the timer, so it outlives this object while any of
// them is pending; `ended` is set by the worker thread and read on the window's thread.
struct COffWindowWork::Run {
  std::thread thread;
  std::function<void()> done;
  std::wstring text;
  QPointer<QWidget> owner;
  std::atomic<bool> ended{false};
};

COffWindowWork::~COffWindowWork() {
  *self_ = nullptr;
  if (running_ && running_->thread.joinable()) running_->thread.join();
  if (progress_) progress_->deleteLater();
}

bool COffWindowWork::Start(std::function<void()> work, std::function<void()> done,
                           const std::wstring& text, QWidget* owner) {
  if (running_) return false;
  auto run = std::make_shared<Run>();
  run->done = std::move(done);
  run->text = text;
  run->owner = owner;
  std::weak_ptr<COffWindowWork*> self = self_;
  try {
    run->thread = std::thread([work = std::move(work), run, self] {
      try {
        work();
      } catch (const std::exception& e) {
        LOG(WARNING) << "Work off the window's thread failed: " << e.what();
      } catch (...) {
        LOG(WARNING) << "Work off the window's thread failed";
      }
      // Set before the end is posted, so a progress timer firing after the work finished shows no
      // window.
      run->ended.store(true);
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return;
      QMetaObject::invokeMethod(
          app,
          [run, self] {
            const std::shared_ptr<COffWindowWork*> alive = self.lock();
            if (alive && *alive) (*alive)->Ended(run);
          },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error& e) {
    LOG(WARNING) << "No thread for work off the window's thread: " << e.what();
    return false;
  }
  running_ = run;
  if (QCoreApplication::instance()) {
    QTimer::singleShot(kProgressAfterMs, QCoreApplication::instance(), [run, self] {
      const std::shared_ptr<COffWindowWork*> alive = self.lock();
      if (alive && *alive) (*alive)->ShowProgress(run);
    });
  }
  return true;
}

void COffWindowWork::ShowProgress(const std::shared_ptr<Run>& run) {
  // A Run already ended, or replaced by newer work, shows nothing.
  if (run != running_ || run->ended.load()) return;
  // A busy bar: an encoder tells nothing of how far it is. The window stays
  // usable beneath it.
  progress_ = new QProgressDialog(QString::fromStdWString(run->text), QString(), 0, 0, run->owner);
  progress_->setAttribute(Qt::WA_DeleteOnClose);
  progress_->setWindowModality(Qt::NonModal);
  progress_->setCancelButton(nullptr);
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->show();
  LOG(INFO) << "Progress shown: " << run->text;
}

void COffWindowWork::Ended(const std::shared_ptr<Run>& run) {
  if (run != running_) return;
  if (run->thread.joinable()) run->thread.join();
  // Cleared before `done` runs, so `done` may Start new work at once.
  running_.reset();
  if (progress_) {
    progress_->close();
    progress_ = nullptr;
  }
  if (run->done) run->done();
}

bool COffWindowWork::Finish() {
  const std::shared_ptr<Run> run = running_;
  if (!run) return false;
  if (run->thread.joinable()) run->thread.join();
  // The end the thread queued still arrives later, but Ended ignores it because `running_` no
  // longer holds this run.
  Ended(run);
  return true;
}

}  // namespace LM
