#include "app/message_loop.h"

#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/tests/startup_test_support.h"
#include "platform/base/message_loop.h"
#include "platform/win/ui/window_messages.h"

namespace LM {
namespace {

class KeyCounter : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// Takes every key-down it is offered when `take` is set.
class KeyFilter : public SOUI::IMessageFilter {
 public:
  explicit KeyFilter(bool take) : take_(take) {}
  BOOL PreTranslateMessage(SOUI::MSG* msg) override {
    if (msg->message != WM_KEYDOWN) return FALSE;
    ++seen;
    return take_ ? TRUE : FALSE;
  }
  int seen = 0;

 private:
  bool take_;
};

// Input reaches the toolkit's filters while the base loop runs the show; a
// filter that takes a key keeps it from its window, one that does not
// passes it on, and posted tasks run in the same loop.
TEST(MessageLoopTest, FiltersSeeInputOnTheBaseLoop) {
  startup_test::EnsureQtApp();
  for (bool take : {true, false}) {
    base::MessageLoopForUI base_loop;
    MessageLoop loop(&base_loop);
    KeyFilter filter(take);
    loop.AddMessageFilter(&filter);
    KeyCounter widget;
    widget.show();

    base_loop.PostTask([&] {
      EXPECT_TRUE(loop.IsRunning());
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QCoreApplication::sendEvent(&widget, &press);
      loop.Quit();
    });
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_EQ(filter.seen, 1);
    EXPECT_EQ(widget.keys, take ? 0 : 1);
  }
}

}  // namespace
}  // namespace LM
