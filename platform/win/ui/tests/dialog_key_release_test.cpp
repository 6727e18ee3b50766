/*
 * Tests what happens after a dialog closes: the release of the key that closed it must not reach
 * the window underneath. Releases are dropped until the next key press, or until a given time has
 * passed. KeyRecorder stands in for that window, and Send hands it a Return key event
 * synchronously through sendEvent.
 */
#include "platform/win/ui/dialog_key_release.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QObject>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the key events it receives: the window that gets the focus back.
class KeyRecorder : public QObject {
 public:
  // Takes press and release events for itself, so a release that was dropped shows up as a missing
  // entry in seen.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      seen.push_back(event->type());
      return true;
    }
    return QObject::event(event);
  }
  std::vector<QEvent::Type> seen;
};

void EnsureApp() {
  static int argc = 1;
  static char name[] = "win_ui_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void Send(QObject& to, QEvent::Type type) {
  QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&to, &key);
}

TEST(DialogKeyRelease, TheReleaseOfTheKeyThatClosedADialogIsDroppedUntilTheNextPress) {
  EnsureApp();
  KeyRecorder window;
  LM::DropKeyReleasesOfClosedDialog();
  Send(window, QEvent::KeyRelease);
  EXPECT_TRUE(window.seen.empty()) << "the dialog's Enter";
  Send(window, QEvent::KeyPress);
  Send(window, QEvent::KeyRelease);
  EXPECT_EQ(window.seen, (std::vector<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease}));

  // Without a press, only for a moment.
  window.seen.clear();
  LM::DropKeyReleasesOfClosedDialog(std::chrono::milliseconds(20));
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  Send(window, QEvent::KeyRelease);
  EXPECT_EQ(window.seen, (std::vector<QEvent::Type>{QEvent::KeyRelease}));
}

}  // namespace
