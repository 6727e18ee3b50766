/*
 * Sends job failure texts to a message box on the application's UI thread. A receiver object is
 * made on first use and moved to that thread, and each text reaches it as a queued call. Deleting
 * the receiver on that thread drops the calls that have not run yet.
 */
#include "render/output/error_message.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace LM {

namespace {

std::mutex g_receiverMutex;
QPointer<QObject> g_receiver;

// The object queued calls are addressed to; it lives on the UI thread.
QObject* Receiver(QCoreApplication* app) {
  std::lock_guard lock(g_receiverMutex);
  if (!g_receiver) {
    auto* receiver = new QObject;
    receiver->moveToThread(app->thread());
    g_receiver = receiver;
  }
  return g_receiver.data();
}

}  // namespace

void ShowJobError(const std::wstring& text) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    qWarning("%ls", text.c_str());
    return;
  }
  const QString message = QString::fromStdWString(text);
  QMetaObject::invokeMethod(
      Receiver(app),
      [message] {
        QMessageBox::warning(nullptr, QString::fromWCharArray(kJobErrorCaption), message,
                             QMessageBox::Ok);
      },
      Qt::QueuedConnection);
}

void DropPendingJobErrors() {
  std::lock_guard lock(g_receiverMutex);
  // Deleting the receiver discards the calls still queued to it. This happens only from its own
  // thread; on any other thread nothing is dropped.
  if (g_receiver && g_receiver->thread() == QThread::currentThread()) delete g_receiver.data();
}

}  // namespace LM
