/*
 * Checks how events reach handlers: button clicks routed by name and id through a host window
 * built from a zipped layout, a close button that destroys its own window, and the notify centre
 * handing events from worker threads to the UI thread. The fixture makes the application and
 * registers a zip resource provider, so each test can open "LAYOUT:dlg". ProbeEvent counts its
 * live instances, so every test can check that fired, dropped and stale events are all freed.
 * Notify-centre deliveries happen only when the test pumps the UI thread's queue.
 */
#include <atomic>
#include <thread>

#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_notify_center.h"
#include "platform/soui/s_res_provider_zip.h"
#include "platform/win/ui/window_messages.h"
#include "platform/soui/tests/test_app.h"
#include "tests/support/zip_fixture.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {
namespace {

// Sends a press and then a release at the widget's centre, synchronously through the event system,
// so their handlers have run when this returns.
void Click(QWidget* widget) {
  QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    std::string zip = soui_test::MakeZip({{"layout/dlg.xml", R"(
      <SOUI size="200,100">
        <root>
          <button name="btn_ok" id="1001" pos="0,0,@50,@30"/>
          <button name="btn_other" pos="[0,0,@50,@30"/>
          <window pos="0,40,-0,-0"><button name="btn_deep" pos="0,0,@50,@30"/></window>
          <button name="btn_close" id="btn_close" pos="-30,0,-0,@30"/>
        </root>
      </SOUI>)"}});
    // The provider is added to the application, which lets the host windows below load
    // "LAYOUT:dlg" from the zip.
    SAutoRefPtr<SResProviderZip> provider(new SResProviderZip, false);
    ASSERT_TRUE(provider->InitFromMemory(zip.data(), zip.size()));
    app_->AddResProvider(provider, nullptr);
  }
  std::unique_ptr<SApplication> app_;
};

TEST_F(EventsTest, CommandByNameReachesTheRightHandlerOnce) {
  SHostWnd host(L"LAYOUT:dlg");
  ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
  ::SendMessage(host.m_hWnd, WM_INITDIALOG, 0, 0);
  ASSERT_TRUE(host.IsLayoutBuilt());
  std::vector<std::wstring> calls;
  host.SubscribeEvent(EVT_CMD, L"btn_ok", [&](EventArgs* e) {
    calls.push_back(L"ok:" + e->nameFrom);
    return true;
  });
  host.SubscribeEvent(EVT_CMD, L"btn_deep", [&](EventArgs* e) {
    calls.push_back(L"deep:" + e->nameFrom);
    return true;
  });
  host.SubscribeEventById(EVT_CMD, 1001, [&](EventArgs* e) {
    calls.push_back(L"id:" + std::to_wstring(e->idFrom));
    return true;
  });
  host.SubscribeEvent(EVT_MOUSE_HOVER, L"btn_ok", [&](EventArgs*) {
    calls.push_back(L"hover");
    return true;
  });
  host.ShowWindow(SW_SHOW);

  Click(host.FindChildByName(L"btn_ok"));
  // For btn_ok the name subscriber runs before the id subscriber, and the click does not fire the
  // hover subscriber.
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"ok:btn_ok", L"id:1001"}));
  calls.clear();
  Click(host.FindChildByName(L"btn_deep"));
  // btn_deep is found through its parent window, so name routing reaches nested children.
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"deep:btn_deep"}));
  calls.clear();
  Click(host.FindChildByName(L"btn_other"));
  // btn_other has no subscriber under its name, so its click reaches nothing.
  EXPECT_TRUE(calls.empty());

  // A window's own subscriber comes first and, when it handles the event,
  // the host does not see it.
  SWindow* ok = host.FindChildByName(L"btn_ok");
  ok->subscribeEvent(EVT_CMD, [&](EventArgs*) {
    calls.push_back(L"own");
    return true;
  });
  Click(ok);
  // The button's own handler returns true, so the host's name and id subscribers are skipped.
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"own"}));

  // A press outside followed by a release inside is no click.
  calls.clear();
  ok->FindChildByName(L"x");
  // A release with no press before it on this button.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), ok->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ok, &release);
  EXPECT_TRUE(calls.empty());
  host.DestroyWindow();
}

TEST_F(EventsTest, CloseButtonDestroysTheWindowFromInsideItsClick) {
  SHostWnd host(L"LAYOUT:dlg");
  host.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
  host.SendMessage(WM_INITDIALOG);
  HWND hwnd = host.m_hWnd;
  // The click destroys the host while its own handler is still running. Both the wrapper and the
  // native handle report the window gone.
  Click(host.FindChildByName(L"btn_close"));
  EXPECT_FALSE(host.IsWindow());
  EXPECT_FALSE(::IsWindow(hwnd));
  soui_test::PumpPending();  // the widgets go once the click has returned
}

// An event that reports its own end, to see drops release it.
class ProbeEvent : public EventArgs {
 public:
  // The id is passed to addEvent and subscribeEvent, and the constructor sets it on the base.
  static constexpr int EventID = 10030004;
  explicit ProbeEvent(std::atomic<int>* alive) : EventArgs(nullptr, EventID), alive_(alive) {
    // Counts the instance in; the destructor counts it out, so alive returns to 0 only once every
    // instance is gone.
    ++*alive_;
  }
  ~ProbeEvent() override { --*alive_; }
  int payload = 0;

 private:
  std::atomic<int>* alive_;
};

TEST_F(EventsTest, NotifyCentreDeliversWorkerFiresOnTheUiThread) {
  SNotifyCenter center;
  // Constructing the centre makes it the singleton.
  ASSERT_EQ(SNotifyCenter::getSingletonPtr(), &center);
  // An id must be declared with addEvent before it can be fired; see the undeclared case below.
  ASSERT_TRUE(center.addEvent(ProbeEvent::EventID, L"EventUpdateFootbarExtBtn"));
  std::atomic<int> alive{0};
  std::vector<int> payloads;
  QThread* deliveredOn = nullptr;
  int cookie = center.subscribeEvent(ProbeEvent::EventID, [&](EventArgs* e) {
    deliveredOn = QThread::currentThread();
    payloads.push_back(static_cast<ProbeEvent*>(e)->payload);
    return true;
  });

  std::atomic<bool> fired{false};
  std::thread worker([&] {
    auto* event = new ProbeEvent(&alive);
    event->payload = 42;
    fired = center.FireEventAsync(event);
    // The worker drops its reference right after firing. The event stays alive only through
    // whatever the centre holds.
    event->Release();
  });
  worker.join();
  EXPECT_TRUE(fired);
  EXPECT_TRUE(payloads.empty());  // not on the worker
  // Delivery happens only as the UI thread pumps its queue, and the handler runs on the
  // application's thread.
  ASSERT_TRUE(soui_test::PumpUntil([&] { return !payloads.empty(); }));
  EXPECT_EQ(payloads, std::vector<int>{42});
  EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
  soui_test::PumpPending();
  EXPECT_EQ(payloads.size(), 1u);
  // Pumping again delivers nothing more, and alive at 0 shows that the centre freed the event
  // after delivery.
  EXPECT_EQ(alive, 0);

  // A sync fire from a worker waits for the UI thread.
  std::thread syncWorker([&] {
    ProbeEvent event(&alive);
    event.payload = 7;
    fired = center.FireEventSync(&event);
  });
  // The worker's sync fire blocks until the UI thread delivers it. The pump must therefore come
  // before the join, or join would wait forever.
  ASSERT_TRUE(soui_test::PumpUntil([&] { return payloads.size() == 2; }));
  syncWorker.join();
  EXPECT_TRUE(fired);
  EXPECT_EQ(payloads.back(), 7);

  // Nobody listens any more: dropped at the fire, and the event is freed.
  center.unsubscribeEvent(ProbeEvent::EventID, cookie);
  auto* dropped = new ProbeEvent(&alive);
  // With no subscriber left, the async fire returns false. The caller's Release then frees the
  // event.
  EXPECT_FALSE(center.FireEventAsync(dropped));
  dropped->Release();
  EXPECT_EQ(alive, 0);
}

TEST_F(EventsTest, NotifyCentreDropsWhatNobodyHearsAtDelivery) {
  SNotifyCenter center;
  center.addEvent(ProbeEvent::EventID, L"EventUpdateFootbarExtBtn");
  std::atomic<int> alive{0};
  int calls = 0;
  int cookie = center.subscribeEvent(ProbeEvent::EventID, [&](EventArgs*) { return ++calls > 0; });
  auto* event = new ProbeEvent(&alive);
  EXPECT_TRUE(center.FireEventAsync(event));
  event->Release();
  // The listener leaves before the UI thread gets to the event.
  center.unsubscribeEvent(ProbeEvent::EventID, cookie);
  soui_test::PumpPending();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(alive, 0);

  // An undeclared event is never delivered.
  center.subscribeEvent(4242, [&](EventArgs*) { return ++calls > 0; });
  EventArgs undeclared(nullptr, 4242);
  // 4242 has a subscriber but was never declared, so the sync fire fails.
  EXPECT_FALSE(center.FireEventSync(&undeclared));
  EXPECT_EQ(calls, 0);
}

TEST_F(EventsTest, RunEndsWithTheMainWindowAndLaterFiresAreDropped) {
  SNotifyCenter center;
  center.addEvent(ProbeEvent::EventID, L"EventUpdateFootbarExtBtn");
  int calls = 0;
  center.subscribeEvent(ProbeEvent::EventID, [&](EventArgs*) { return ++calls > 0; });
  SHostWnd host(L"LAYOUT:dlg");
  host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
  host.SendMessage(WM_INITDIALOG);
  std::atomic<int> alive{0};
  // Runs once the loop starts: it queues an event and then destroys the main window, which ends
  // Run.
  QTimer::singleShot(0, [&] {
    // Queued before the window goes: the loop's end drops it.
    auto* pending = new ProbeEvent(&alive);
    center.FireEventAsync(pending);
    pending->Release();
    host.DestroyWindow();
  });
  // Run returns 0 when the window it was given is destroyed.
  EXPECT_EQ(app_->Run(host.m_hWnd), 0);
  auto* late = new ProbeEvent(&alive);
  // Fires after Run has ended are refused. Together with the event dropped at the loop's end, this
  // leaves calls at 0 and alive at 0.
  EXPECT_FALSE(center.FireEventAsync(late));
  late->Release();
  soui_test::PumpPending();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace SOUI
