/*
 * Tests the emulated window API. RegisterWindow gives a QObject a handle, and posted messages,
 * sent messages and timers reach that object on the UI thread. They arrive either through a
 * handler set with SetWindowMessageHandler or, without one, as a WindowMessageEvent. A handle goes
 * stale when its object dies and is never reused. Work for a dead window is dropped. Worker
 * threads post or send, and the test pumps the UI loop to let deliveries happen.
 */
#include "platform/win/ui/window_api.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/win/ui/window_message_event.h"

namespace {

// Built once and kept for the whole process, since every test's SetUp calls this.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "win_ui_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Runs the UI thread's loop until the condition holds or a generous bound
// passes; the bound only keeps a broken build from hanging.
bool PumpUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Each pass handles events for at most 10 ms, so the condition is checked again soon after
    // every delivery.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void PumpFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool onUiThread;
};

// A window that answers messages through its own event() override.
class EventWindow : public QObject {
 public:
  std::vector<Received> received;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != LM::win::WindowMessageEvent::EventType()) return QObject::event(e);
    auto* message = static_cast<LM::win::WindowMessageEvent*>(e);
    received.push_back({message->message(), message->wParam(), message->lParam(),
                        QThread::currentThread() == qApp->thread()});
    // Answers twice the wParam, so a send of 21 returns 42, which shows the answer came from here.
    message->setResult(static_cast<LRESULT>(message->wParam() * 2));
    return true;
  }
};

class WindowApiTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

TEST_F(WindowApiTest, HandleLifetime) {
  auto window = std::make_unique<QObject>();
  HWND hwnd = RegisterWindow(window.get());
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(RegisterWindow(window.get()), hwnd);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetWindowObject(hwnd), window.get());
  EXPECT_EQ(GetWindowHandle(window.get()), hwnd);

  window.reset();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetWindowObject(hwnd), nullptr);
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 0), 0);

  // A later window never inherits the stale handle, even at the same address.
  auto next = std::make_unique<QObject>();
  HWND nextHandle = RegisterWindow(next.get());
  EXPECT_NE(nextHandle, hwnd);
  EXPECT_FALSE(IsWindow(hwnd));

  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_EQ(RegisterWindow(nullptr), nullptr);
}

TEST_F(WindowApiTest, PostFromWorkerArrivesOnUiThreadInOrder) {
  EventWindow window;
  HWND hwnd = RegisterWindow(&window);
  std::atomic<int> accepted{0};
  std::thread worker([&] {
    // Each of the 50 posts must be accepted at once from the worker, before the UI loop has run at
    // all.
    for (WPARAM i = 0; i < 50; ++i) accepted += PostMessage(hwnd, WM_PAINT, i, -7) ? 1 : 0;
  });
  worker.join();
  EXPECT_EQ(accepted, 50);
  ASSERT_TRUE(PumpUntil([&] { return window.received.size() == 50; }));
  for (size_t i = 0; i < window.received.size(); ++i) {
    EXPECT_EQ(window.received[i].msg, WM_PAINT);
    EXPECT_EQ(window.received[i].wParam, i);
    EXPECT_EQ(window.received[i].lParam, -7);
    EXPECT_TRUE(window.received[i].onUiThread);
  }
}

TEST_F(WindowApiTest, MessageQueuedForWindowThatDiesIsDropped) {
  auto counter = std::make_shared<int>(0);
  auto window = std::make_unique<EventWindow>();
  HWND hwnd = RegisterWindow(window.get());
  SetWindowMessageHandler(hwnd, [counter](UINT, WPARAM, LPARAM) -> LRESULT {
    ++*counter;
    return 0;
  });
  std::thread worker([&] { PostMessage(hwnd, WM_USER + 1, 1, 0); });
  worker.join();
  window.reset();  // gone before the UI thread reaches the message

  // A sentinel posted afterwards proves the queue was drained past it.
  QObject sentinel;
  HWND sentinelHandle = RegisterWindow(&sentinel);
  bool sentinelSeen = false;
  SetWindowMessageHandler(sentinelHandle, [&](UINT, WPARAM, LPARAM) -> LRESULT {
    sentinelSeen = true;
    return 0;
  });
  ASSERT_TRUE(PostMessage(sentinelHandle, WM_USER, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return sentinelSeen; }));
  // The handler never ran, though it was set, because its window died before the message was
  // delivered.
  EXPECT_EQ(*counter, 0);
}

TEST_F(WindowApiTest, HandlerTakesPrecedenceAndMayUnregisterItsWindow) {
  EventWindow window;
  HWND hwnd = RegisterWindow(&window);
  int calls = 0;
  ASSERT_TRUE(SetWindowMessageHandler(hwnd, [&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
    ++calls;
    if (msg == WM_CLOSE) UnregisterWindow(hwnd);
    return static_cast<LRESULT>(w + 1);
  }));
  // The handler answers 41 + 1, and EventWindow's event() sees nothing: the handler replaces event
  // delivery.
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 41, 0), 42);
  EXPECT_TRUE(window.received.empty());

  // The handler unregisters its own window while it runs; the send must still return normally, and
  // the handle must go stale.
  SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(calls, 2);

  // Registering again after unregistering gives a handle with no handler, so event() answers 5 *
  // 2.
  HWND again = RegisterWindow(&window);
  EXPECT_EQ(SendMessage(again, WM_USER, 5, 0), 10);  // back to event delivery
  EXPECT_FALSE(SetWindowMessageHandler(hwnd, nullptr));
}

TEST_F(WindowApiTest, SendFromWorkerWaitsForUiThreadAnswer) {
  EventWindow window;
  HWND hwnd = RegisterWindow(&window);
  std::atomic<LRESULT> answer{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = SendMessage(hwnd, WM_USER + 2, 21, 0);
    done = true;
  });
  // The worker cannot finish until this pump has run event() on the UI thread, so the join comes
  // only afterwards.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, 42);
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_TRUE(window.received[0].onUiThread);
}

TEST_F(WindowApiTest, SendGivesUpWhenUiThreadDoesNotAnswerAndIsNotDeliveredLate) {
  EventWindow window;
  HWND hwnd = RegisterWindow(&window);
  BOOL ok = TRUE;
  LRESULT result = 99;
  // The UI thread is busy joining the worker, so it cannot answer in time.
  std::thread worker([&] { ok = SendMessageTimeout(hwnd, WM_USER, 1, 0, 50, &result); });
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(result, 99);
  PumpFor(50);
  // Pumps for as long as the timeout, and the abandoned message must still not arrive.
  EXPECT_TRUE(window.received.empty());
}

TEST_F(WindowApiTest, TimersFireByIdAndStopWhenKilledOrWindowDies) {
  auto window = std::make_unique<QObject>();
  HWND hwnd = RegisterWindow(window.get());
  std::vector<WPARAM> ticks;
  SetWindowMessageHandler(hwnd, [&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
    if (msg != WM_TIMER) return 0;
    ticks.push_back(id);
    if (id == 1128) KillTimer(hwnd, 1128);  // the common one-shot pattern
    return 0;
  });
  // SetTimer returns the id it was given; both timers run at a 1 ms interval.
  EXPECT_EQ(SetTimer(hwnd, 1128, 1), 1128u);
  EXPECT_EQ(SetTimer(hwnd, 1125, 1), 1125u);
  // Waits for three ticks of 1125, by which time 1128 would have ticked again if its kill had not
  // taken effect.
  ASSERT_TRUE(PumpUntil([&] { return std::count(ticks.begin(), ticks.end(), 1125u) >= 3; }));
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 1128u), 1);
  EXPECT_FALSE(KillTimer(hwnd, 1128));
  EXPECT_TRUE(KillTimer(hwnd, 1125));

  // An id of 0 is refused, and so is a timer set from a worker thread; both return 0.
  EXPECT_EQ(SetTimer(hwnd, 0, 10), 0u);
  UINT_PTR fromWorker = 1;
  std::thread([&] { fromWorker = SetTimer(hwnd, 7, 10); }).join();
  EXPECT_EQ(fromWorker, 0u);

  SetTimer(hwnd, 1131, 1);
  // Destroying the window while 1131 runs must stop it: no ticks follow, and the stale handle can
  // take no new timer.
  window.reset();
  ticks.clear();
  PumpFor(30);
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(SetTimer(hwnd, 1131, 1), 0u);
}

TEST_F(WindowApiTest, TimerProcReplacesMessage) {
  QObject window;
  HWND hwnd = RegisterWindow(&window);
  // The callback captures nothing, so it reports through these statics; they are reset so each run
  // starts from zero.
  static std::atomic<int> procCalls{0};
  static HWND procWindow = nullptr;
  procWindow = nullptr;
  procCalls = 0;
  // With a callback, each tick calls it with the window, WM_TIMER and the id instead of delivering
  // a message.
  SetTimer(hwnd, 1000, 1, [](HWND h, UINT msg, UINT_PTR id, DWORD) {
    if (msg == WM_TIMER && id == 1000) {
      procWindow = h;
      ++procCalls;
    }
  });
  ASSERT_TRUE(PumpUntil([] { return procCalls.load() > 0; }));
  EXPECT_EQ(procWindow, hwnd);
  KillTimer(hwnd, 1000);
}

}  // namespace
