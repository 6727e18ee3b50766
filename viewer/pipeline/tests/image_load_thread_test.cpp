/*
 * Tests the background decode worker against a fake render source. Requests posted with PostDecode
 * run on the worker's thread, and FakeRenderState records the order and outcome of each load.
 * Completion is seen through CManualResetEvent handles, or through messages to a MessageSink
 * window. Hold, WaitHeldStarted and Unhold keep one decode in progress so that later posts queue
 * behind it. Withdraw, Promote, Stop and ReleaseFile are checked while that decode waits, and
 * counters of live views and holders show afterwards that nothing was kept.
 */
#include "viewer/pipeline/image_load_thread.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/tests/fake_render.h"
#include "viewer/pipeline/tests/message_sink.h"

namespace {

using LM::CImageLoadThread;
using LM::CManualResetEvent;
using lumo::test::FakeRenderState;
using lumo::test::FakeSource;
using lumo::test::MessageSink;

// A distinct colour, so the background handed to the worker can be recognised on the decoded view
// later.
constexpr COLORREF kBackground = RGB(1, 2, 3);

std::shared_ptr<CManualResetEvent> NewEvent() { return std::make_shared<CManualResetEvent>(); }

class ImageLoadThreadTest : public ::testing::Test {
 protected:
  FakeRenderState state;
  // Bound to the fixture's state, so loads through it are recorded there; declared after state so
  // it is constructed after it.
  FakeSource source{state};
};

TEST_F(ImageLoadThreadTest, PendingRequestsRunNewestFirstAndUrgentOnesOvertake) {
  struct Case {
    std::vector<std::pair<std::wstring, bool>> posted;  // path, urgent
    std::vector<std::wstring> expected;
  };
  // "busy" is held first, so everything posted after it waits together. Plain requests run newest
  // first (c, b, a). Urgent ones go ahead of them in the order posted (u1, u2), then b, a.
  const Case cases[] = {
      {{{L"a", false}, {L"b", false}, {L"c", false}}, {L"busy", L"c", L"b", L"a"}},
      {{{L"a", false}, {L"u1", true}, {L"b", false}, {L"u2", true}},
       {L"busy", L"u1", L"u2", L"b", L"a"}},
  };
  for (const Case& c : cases) {
    // A fresh state and source per case, so Loads() holds only this case's order.
    FakeRenderState run;
    FakeSource runSource(run);
    CImageLoadThread worker(&runSource, kBackground);
    run.Hold(L"busy");
    std::vector<std::shared_ptr<CManualResetEvent>> events = {NewEvent()};
    worker.PostDecode(L"busy", 0, nullptr, events.back(), false, false);
    // Waiting until "busy" has started means every later post is pending at once, and the order is
    // decided among them alone.
    run.WaitHeldStarted();
    for (const auto& [path, urgent] : c.posted) {
      events.push_back(NewEvent());
      worker.PostDecode(path, 0, nullptr, events.back(), false, urgent);
    }
    run.Unhold();
    // Includes the event for "busy", so the loop ends only after every request has finished.
    for (const auto& event : events) ASSERT_TRUE(event->Wait(CManualResetEvent::kInfinite));
    EXPECT_EQ(run.Loads(), c.expected);
  }
}

// What reading ahead asks of a worker: a request no longer wanted is never
// decoded, or its picture released when it was running; a wanted one goes
// before the other pending ones.
TEST_F(ImageLoadThreadTest, WithdrawnRequestsAreDroppedAndPromotedOnesGoFirst) {
  CImageLoadThread worker(&source, kBackground);
  state.Hold(L"running");
  const int running = worker.PostDecode(L"running", 0, nullptr, NewEvent(), false, false);
  state.WaitHeldStarted();
  const auto wantedDone = NewEvent();
  const int wanted = worker.PostDecode(L"wanted", 1, nullptr, wantedDone, false, false);
  const int dropped = worker.PostDecode(L"dropped", 2, nullptr, NewEvent(), false, false);
  const auto laterDone = NewEvent();
  const int later = worker.PostDecode(L"later", 3, nullptr, laterDone, false, false);
  // Withdrawn before it starts, "dropped" is never decoded.
  worker.Withdraw(dropped);
  // "running" is already decoding, so withdrawing it cannot stop the load; its result is not
  // handed out (Take gives null below).
  worker.Withdraw(running);
  // Without this, newest-first order would run "later" before "wanted".
  worker.Promote(wanted);
  state.Unhold();
  ASSERT_TRUE(wantedDone->Wait(CManualResetEvent::kInfinite));
  ASSERT_TRUE(laterDone->Wait(CManualResetEvent::kInfinite));
  EXPECT_EQ(state.Loads(), (std::vector<std::wstring>{L"running", L"wanted", L"later"}));
  EXPECT_EQ(worker.Take(running), nullptr);
  // The taken view is a temporary destroyed at the end of the statement, so it no longer counts in
  // liveViews.
  EXPECT_NE(worker.Take(wanted), nullptr);
  EXPECT_NE(worker.Take(later), nullptr);
  // The withdrawn running picture goes with its request at the next pass;
  // only the last one is left.
  const auto lastDone = NewEvent();
  worker.PostDecode(L"last", 4, nullptr, lastDone, false, false);
  ASSERT_TRUE(lastDone->Wait(CManualResetEvent::kInfinite));
  ASSERT_TRUE(lumo::test::PumpUntil([this] { return state.liveViews == 1; }));
}

TEST_F(ImageLoadThreadTest, TakeHandsTheResultOverOnce) {
  CImageLoadThread worker(&source, kBackground);
  state.Hold(L"a.jpg");
  auto event = NewEvent();
  const int key = worker.PostDecode(L"a.jpg", 4, nullptr, event, false, false);
  EXPECT_EQ(LM::CurrentRequestKey(), key);
  state.WaitHeldStarted();
  // Taking before the decode ends gives null and does not use up the result; the Take after the
  // event still gets it.
  EXPECT_EQ(worker.Take(key), nullptr);  // not done yet
  state.Unhold();
  ASSERT_TRUE(event->Wait(CManualResetEvent::kInfinite));

  std::unique_ptr<LM::IImageView> view = worker.Take(key);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(lumo::test::PathOf(view.get()), L"a.jpg");
  EXPECT_EQ(static_cast<lumo::test::FakeImageView*>(view.get())->background(), kBackground);
  // A second Take of the same key gives null: a result is handed over once.
  EXPECT_EQ(worker.Take(key), nullptr);

  auto header = NewEvent();
  // The fifth argument asks for the header only; keys keep rising, and the flags of the two loads
  // are recorded in order.
  const int headerKey = worker.PostDecode(L"b.jpg", 0, nullptr, header, true, false);
  EXPECT_GT(headerKey, key);
  ASSERT_TRUE(header->Wait(CManualResetEvent::kInfinite));
  EXPECT_EQ(state.flags, (std::vector<unsigned>{LM::kLoadFullPicture, LM::kLoadHeaderOnly}));
}

TEST_F(ImageLoadThreadTest, FailedDecodesCompleteWithNullAndStillReportWhy) {
  lumo::test::ScopedTempDir logFolder;
  logging::SetLogFolder(logFolder.path());
  MessageSink sink;
  // Built with false; its case expects kDecoderDied and the log line checked at the end.
  FakeSource absent(state, false);
  state.failing.insert(L"broken.jpg");
  state.failing.insert(L"locked.jpg");
  state.reasons[L"locked.jpg"] = LM::ImageFailure::kUnreadable;
  struct Case {
    FakeSource* source;
    std::wstring path;
    LM::ImageFailure expected;
  };
  const Case cases[] = {
      {&absent, L"a.jpg", LM::ImageFailure::kDecoderDied},
      // Refused without a reason: still a refusal.
      {&source, L"broken.jpg", LM::ImageFailure::kDamaged},
      {&source, L"locked.jpg", LM::ImageFailure::kUnreadable},
  };
  for (const Case& c : cases) {
    CImageLoadThread worker(c.source, kBackground);
    auto event = NewEvent();
    // With a window given, the outcome arrives as WM_IMAGE_REQUEST_DONE with the key in lParam; a
    // failure brings wParam 0.
    const int key = worker.PostDecode(c.path, 0, sink.hwnd(), event, false, false);
    ASSERT_TRUE(lumo::test::PumpUntil([&] {
      return !sink.received.empty() && sink.received.back().lParam == key;
    }));
    EXPECT_EQ(sink.received.back().msg, LM::WM_IMAGE_REQUEST_DONE);
    EXPECT_EQ(sink.received.back().wParam, 0u);
    EXPECT_TRUE(event->IsSet());
    LM::ImageFailure failure = LM::ImageFailure::kNone;
    EXPECT_EQ(worker.Take(key, &failure), nullptr);
    EXPECT_EQ(failure, c.expected);
  }
  EXPECT_EQ(state.liveViews, 0);
  EXPECT_EQ(source.holders, 0);
  EXPECT_EQ(state.hosts, (std::vector<HWND>{sink.hwnd(), sink.hwnd()}));

  std::ifstream log(logFolder.path() / "debug.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // Logging is pointed away before the temporary folder is removed at the end of the test.
  logging::SetLogFolder({});
  // Without a render library the worker tells the refusal; a view that
  // refused a picture writes the open's one log line, and the worker adds
  // none of its own.
  EXPECT_NE(text.find("Picture a.jpg refused: the decoder died"), std::string::npos) << text;
  EXPECT_EQ(text.find("broken.jpg refused"), std::string::npos) << text;
  EXPECT_EQ(text.find("locked.jpg refused"), std::string::npos) << text;
  EXPECT_EQ(text.find("opened"), std::string::npos);
}

TEST_F(ImageLoadThreadTest, StopOnIdleWorkerReturnsAtOnce) {
  CImageLoadThread worker(&source, kBackground);
  EXPECT_TRUE(worker.IsIdle());
  // With nothing posted, Stop reports success without waiting.
  EXPECT_TRUE(worker.Stop());
}

TEST_F(ImageLoadThreadTest, StopDropsPendingWorkWithoutEventsOrMessages) {
  MessageSink sink;
  auto busy = NewEvent();
  auto pending = NewEvent();
  {
    CImageLoadThread worker(&source, kBackground);
    state.Hold(L"busy");
    worker.PostDecode(L"busy", 0, sink.hwnd(), busy, false, false);
    state.WaitHeldStarted();
    worker.PostDecode(L"pending", 1, sink.hwnd(), pending, false, false);

    // Stop runs on its own thread because it waits for the held decode. The loop unholds only once
    // stopping has begun, so "pending" is dropped instead of being picked up.
    std::thread stopper([&] { EXPECT_TRUE(worker.Stop()); });
    while (!worker.IsStopping()) std::this_thread::yield();
    state.Unhold();
    stopper.join();
  }
  // Delivers any queued message, so a zero count means none was posted, not merely that none has
  // been delivered yet.
  QCoreApplication::processEvents();
  EXPECT_TRUE(busy->IsSet());
  EXPECT_FALSE(pending->IsSet());
  EXPECT_EQ(state.Loads(), std::vector<std::wstring>{L"busy"});
  EXPECT_EQ(sink.Count(LM::WM_IMAGE_REQUEST_DONE), 0u);
  // The busy picture was never taken: it went with its request.
  EXPECT_EQ(state.liveViews, 0);
}

TEST_F(ImageLoadThreadTest, StopTimeOutKeepsStateForTheRunningDecode) {
  auto event = NewEvent();
  {
    CImageLoadThread worker(&source, kBackground);
    state.Hold(L"slow");
    worker.PostDecode(L"slow", 0, nullptr, event, false, false);
    state.WaitHeldStarted();
    // A 20 ms bound passes while "slow" is held, so Stop returns false and the worker keeps its
    // state.
    EXPECT_FALSE(worker.Stop(20));
    state.Unhold();
  }  // the destructor waits for the decode to end
  EXPECT_TRUE(event->IsSet());
  EXPECT_EQ(state.liveViews, 0);
  EXPECT_EQ(source.holders, 0);
}

TEST_F(ImageLoadThreadTest, ReleaseFileReturnsAfterTheDecodeInProgress) {
  CImageLoadThread worker(&source, kBackground);
  state.Hold(L"open.jpg");
  worker.PostDecode(L"open.jpg", 0, nullptr, NewEvent(), false, false);
  state.WaitHeldStarted();
  // ReleaseFile waits for the decode of that file to end; a load count of one shows it did not
  // start another load.
  std::thread releaser([&] {
    EXPECT_TRUE(worker.ReleaseFile(L"open.jpg"));
    EXPECT_EQ(state.LoadCount(L"open.jpg"), 1u);
  });
  state.Unhold();
  releaser.join();
}

}  // namespace
