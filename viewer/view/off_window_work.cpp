#include "viewer/view/off_window_work.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <exception>
#include <thread>

#include "platform/base/logging.h"

namespace LM {

namespace {

// Work done sooner passes without a window flashing up.
constexpr int kProgressAfterMs = 400;

}  // namespace

void RunOffWindowThread(const std::function<void()>& work, const std::wstring& text,
                        QWidget* owner) {
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&work, &done, &loop] {
    try {
      work();
    } catch (const std::exception& e) {
      LOG(WARNING) << "Work off the window's thread failed: " << e.what();
    } catch (...) {
      LOG(WARNING) << "Work off the window's thread failed";
    }
    done.store(true);
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  {
    QProgressDialog progress(QString::fromStdWString(text), QString(), 0, 0, owner);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(kProgressAfterMs);
    // Keys and clicks wait for the work's end: the command they would give
    // would act on a picture that is still being written.
    if (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // The loop also ends when the program is asked to end: the work is
  // finished first, so nothing is left half-written.
  worker.join();
}

}  // namespace LM
