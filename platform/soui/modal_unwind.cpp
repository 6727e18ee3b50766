#include "platform/soui/modal_unwind.h"

#include <chrono>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "platform/base/logging.h"
#include "platform/base/run_loop.h"

namespace SOUI {
namespace {

// How often the waiting exit looks again; a dialog's loop returns within a
// turn or two of the loop once cancelled.
constexpr std::chrono::milliseconds kRetryInterval{10};
// A wait this long is told in the log once: something refuses to close.
constexpr std::chrono::milliseconds kSlowWait{5000};
constexpr char kWaiterName[] = "lumo_modal_unwind";
constexpr char kCancelledMark[] = "lumo_cancelled_for_exit";

std::string Describe(const QWidget* widget) {
  return std::string(widget->metaObject()->className()) + " \"" +
         widget->windowTitle().toStdString() + "\"";
}

// True when one was open.
bool CancelOpenModals() {
  bool any = false;
  // Menus first: one may sit over a dialog, and it closes at once.
  for (int guard = 0; guard < 16; ++guard) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    any = true;
    LOG(INFO) << "Menu " << Describe(popup) << " closed for the exit";
    popup->close();
    if (QApplication::activePopupWidget() == popup) break;
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || !widget->isModal()) continue;
    any = true;
    if (!widget->property(kCancelledMark).toBool()) {
      widget->setProperty(kCancelledMark, true);
      LOG(INFO) << "Dialog " << Describe(widget) << " cancelled for the exit";
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
    // A host dialog ends on its close, as by its close button.
    else widget->close();
  }
  return any;
}

class Waiter : public QObject {
 public:
  Waiter(QObject* context, std::function<void()> then)
      : QObject(context), then_(std::move(then)) {
    setObjectName(QString::fromLatin1(kWaiterName));
    timer_.setInterval(kRetryInterval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
    timer_.start();
    started_ = std::chrono::steady_clock::now();
  }

 private:
  void Check() {
    CancelOpenModals();
    if (ModalLoopsRunning()) {
      if (!toldSlow_ && std::chrono::steady_clock::now() - started_ > kSlowWait) {
        toldSlow_ = true;
        QWidget* modal = QApplication::activeModalWidget();
        LOG(WARNING) << "The exit still waits for "
                     << (modal ? Describe(modal) : std::string("a dialog's loop")) << " to end";
      }
      return;
    }
    timer_.stop();
    std::function<void()> then = std::move(then_);
    // Gone before `then` runs: `then` may destroy the context, and this with it.
    setParent(nullptr);
    deleteLater();
    if (then) then();
  }

  std::function<void()> then_;
  QTimer timer_;
  std::chrono::steady_clock::time_point started_;
  bool toldSlow_ = false;
};

}  // namespace

bool ModalLoopsRunning() {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
  return QThread::currentThread()->loopLevel() > base::RunLoop::OutermostEventLoopLevel();
}

bool CancelModalsThen(QObject* context, std::function<void()> then) {
  const bool cancelled = CancelOpenModals();
  if (!cancelled && !ModalLoopsRunning()) return false;
  if (!context) return true;
  if (context->findChild<Waiter*>(QString::fromLatin1(kWaiterName), Qt::FindDirectChildrenOnly))
    return true;
  new Waiter(context, std::move(then));
  return true;
}

}  // namespace SOUI
