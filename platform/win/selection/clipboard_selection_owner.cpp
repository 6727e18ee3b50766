#include "platform/win/selection/clipboard_selection_owner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win/selection/selection_transfer.h"

namespace LM::win {

using selection_detail::Clock;
using selection_detail::SelectionServer;

SelectionTarget ReadyTarget(std::string name, std::string bytes) {
  auto held = std::make_shared<const std::string>(std::move(bytes));
  std::promise<SelectionBytes> made;
  made.set_value({held, held->data(), held->size()});
  return {std::move(name), made.get_future().share()};
}

const wchar_t* SelectionFailureText(SelectionFailure failure) {
  switch (failure) {
    case SelectionFailure::kNone: return L"none";
    case SelectionFailure::kNoDisplay: return L"no X display is named";
    case SelectionFailure::kConnectionFailed: return L"the X server could not be reached";
    case SelectionFailure::kNoThread: return L"no thread could be started to serve the copy";
    case SelectionFailure::kConnectionLost: return L"the X server went away";
    case SelectionFailure::kNotTaken: return L"the X server did not give the clipboard";
    case SelectionFailure::kTimedOut: return L"the clipboard's thread did not answer in time";
  }
  return L"unknown";
}

struct ClipboardSelectionOwner::State {
  xcb_connection_t* connection = nullptr;
  std::optional<SelectionServer> server;
  int wake = -1;
  std::thread thread;

  std::mutex lock;
  std::condition_variable changed;
  std::optional<std::vector<SelectionTarget>> offer;  // for the thread to take
  std::uint64_t offered = 0;                           // generations asked
  std::uint64_t answered = 0;                          // and answered
  bool taken = false;                                  // the last answer
  bool stopping = false;
  bool lost = false;
  std::atomic<bool> owns{false};
  std::atomic<std::size_t> busy{0};

  ~State() {
    if (wake >= 0) close(wake);
    server.reset();
    if (connection) xcb_disconnect(connection);
  }

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
  }

  // Handles what the server has sent and answers what is ready; false once
  // the connection is lost.
  bool Step() {
    SelectionServer& s = *server;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      s.Handle(*event);
      std::free(event);
    }
    s.ServePending();
    s.EndStale(Clock::now());
    // Told before the answers leave: a reader that has its answer finds
    // the transfer counted.
    owns = s.Owns();
    busy = s.Busy();
    xcb_flush(connection);
    return !xcb_connection_has_error(connection);
  }

  // Waits for the server or a wake: shortly while a request waits for its
  // bytes, which wake nothing when they are made; a second at a time while a
  // transfer may go stale; else for `idle` (-1: until something comes).
  void Wait(int idle) {
    // Replies read on the way may have queued events the socket no longer
    // shows.
    if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(connection)) {
      server->Handle(*queued);
      std::free(queued);
      return;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake, POLLIN, 0}};
    int wait = idle;
    if (server->Busy() > 0) wait = idle < 0 ? 1000 : std::min(idle, 1000);
    if (server->Waiting()) wait = 10;
    poll(fds, 2, wait);
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);
    }
  }

  void Run() {
    for (;;) {
      {
        std::lock_guard hold(lock);
        if (stopping) break;
        if (offer) {
          server->Take(std::move(*offer), offered);
          offer.reset();
        }
      }
      if (!Step()) {
        Lose();
        return;
      }
      Wait(-1);
    }
    HandOver();
  }

  // At the end, a copy still ours goes to a clipboard manager, waited for
  // while it reads and for a bounded time in all.
  void HandOver() {
    SelectionServer& s = *server;
    const SelectionOwnerOptions bounds = options;
    if (!Step() || !s.BeginHandOver()) return;
    const auto start = Clock::now();
    while (!s.HandOverDone()) {
      const auto now = Clock::now();
      if (now - start > bounds.handOverLimit) break;
      if (now - s.LastProgress() > bounds.handOverWait) break;
      Wait(100);
      if (!Step()) return;
    }
  }

  void Lose() {
    {
      std::lock_guard hold(lock);
      lost = true;
    }
    owns = false;
    changed.notify_all();
  }

  SelectionOwnerOptions options;
};

ClipboardSelectionOwner::ClipboardSelectionOwner(std::shared_ptr<State> state)
    : state_(std::move(state)) {}

std::unique_ptr<ClipboardSelectionOwner> ClipboardSelectionOwner::Start(
    const std::string& display, SelectionFailure* why, SelectionOwnerOptions options) {
  const auto fail = [why](SelectionFailure failure) {
    if (why) *why = failure;
    return nullptr;
  };
  if (display.empty()) return fail(SelectionFailure::kNoDisplay);
  auto state = std::make_shared<State>();
  state->options = options;
  state->connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(state->connection)) return fail(SelectionFailure::kConnectionFailed);
  State* raw = state.get();
  state->server.emplace(state->connection, options, [raw](std::uint64_t generation, bool taken) {
    {
      std::lock_guard hold(raw->lock);
      raw->answered = std::max(raw->answered, generation);
      raw->taken = taken;
    }
    raw->owns = taken;
    raw->changed.notify_all();
  });
  if (!state->server->Open()) return fail(SelectionFailure::kConnectionFailed);
  state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake < 0) return fail(SelectionFailure::kNoThread);
  try {
    // Stop joins the thread before the state can go.
    state->thread = std::thread([raw] { raw->Run(); });
  } catch (const std::system_error&) {
    return fail(SelectionFailure::kNoThread);
  }
  if (why) *why = SelectionFailure::kNone;
  return std::unique_ptr<ClipboardSelectionOwner>(new ClipboardSelectionOwner(std::move(state)));
}

ClipboardSelectionOwner::~ClipboardSelectionOwner() { Stop(); }

SelectionFailure ClipboardSelectionOwner::Offer(std::vector<SelectionTarget> targets) {
  State& s = *state_;
  std::unique_lock hold(s.lock);
  if (s.lost) return SelectionFailure::kConnectionLost;
  if (s.stopping) return SelectionFailure::kNotTaken;
  const std::uint64_t generation = ++s.offered;
  s.offer = std::move(targets);
  s.Wake();
  // The grant is one round trip to the server, with nothing of the copy's
  // size in it; the bound only ends a wait on a server that stopped.
  const bool answered = s.changed.wait_for(hold, std::chrono::seconds(5), [&] {
    return s.lost || s.answered >= generation;
  });
  if (s.lost) return SelectionFailure::kConnectionLost;
  if (!answered) return SelectionFailure::kTimedOut;
  if (s.answered > generation) return SelectionFailure::kNone;  // a newer copy won
  return s.taken ? SelectionFailure::kNone : SelectionFailure::kNotTaken;
}

bool ClipboardSelectionOwner::Owns() const { return state_->owns; }

std::size_t ClipboardSelectionOwner::Busy() const { return state_->busy; }

void ClipboardSelectionOwner::Stop() {
  State& s = *state_;
  {
    std::lock_guard hold(s.lock);
    s.stopping = true;
  }
  if (s.wake >= 0) s.Wake();
  if (s.thread.joinable()) s.thread.join();
  s.owns = false;
}

}  // namespace LM::win
