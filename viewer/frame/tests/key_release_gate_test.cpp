// A release comes through only after the window saw the press: the release
// of a key that closed a dialog stays out of the window below.

#include "viewer/frame/key_release_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "viewer/frame/tests/frame_test_app.h"

namespace {

class KeyRecorder : public QWidget {
 public:
  int releases = 0;
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++presses;
    event->accept();
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    ++releases;
    event->accept();
  }
};

void Send(QObject* target, QEvent::Type type, int key, bool repeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
  QCoreApplication::sendEvent(target, &event);
}

TEST(KeyReleaseGate, PassesOnlyWhatTheWindowSawGoDown) {
  frame_test::EnsureQtApp();
  KeyRecorder widget;
  widget.setFocusPolicy(Qt::StrongFocus);
  widget.show();
  widget.activateWindow();
  widget.setFocus();
  LM::CKeyReleaseGate gate;
  gate.Watch(&widget);
  QWindow* window = widget.windowHandle();
  ASSERT_NE(window, nullptr);

  Send(window, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(widget.releases, 0) << "pressed in another window";

  Send(window, QEvent::KeyPress, Qt::Key_Return);
  Send(window, QEvent::KeyPress, Qt::Key_Return, true);
  Send(window, QEvent::KeyRelease, Qt::Key_Return, true);
  Send(window, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(widget.presses, 2);
  EXPECT_EQ(widget.releases, 2) << "a press of its own, repeats included";
  Send(window, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(widget.releases, 2) << "one release per press";

  // A key held since it closed a dialog repeats here: nothing of it passes.
  Send(window, QEvent::KeyPress, Qt::Key_Right, true);
  Send(window, QEvent::KeyRelease, Qt::Key_Right);
  EXPECT_EQ(widget.presses, 2);
  EXPECT_EQ(widget.releases, 2);

  // Down here, then the focus went to a dialog: its release is not ours.
  Send(window, QEvent::KeyPress, Qt::Key_F5);
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(window, &out);
  Send(window, QEvent::KeyRelease, Qt::Key_F5);
  EXPECT_EQ(widget.releases, 2);

  // What a program hands the widget itself is left alone.
  Send(&widget, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(widget.releases, 3);
}

}  // namespace
