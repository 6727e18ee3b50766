/*
 * Finds a window of a given process that accepts _NET_WM_PING, and measures how quickly its
 * program answers pings sent from a separate X connection. FindPingableWindow is a one-shot scan
 * over a connection it opens and closes itself. WindowPinger::Start opens its own connection,
 * listens on the root window and starts a thread running State::Run, which alternates between
 * sending numbered pings and draining replies. Each send records a time in State::waiting, and
 * each matching reply removes it and may raise State::longest; the query methods read this shared
 * state under State::lock. Stop must join the thread before the connection is closed.
 */
#include "tests/support/window_ping.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Blocks for the server's reply and yields XCB_ATOM_NONE when there is none; std::free accepts the
// null reply.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Reads up to 64 values of a 32-bit property; another format, a missing property or a failed
// request gives an empty vector.
std::vector<std::uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
  std::vector<std::uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr);
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so dividing by four counts the 32-bit items.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// Returns only direct children; a failed query leaves the result empty.
std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t parent) {
  std::vector<xcb_window_t> children;
  if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
    const xcb_window_t* first = xcb_query_tree_children(tree);
    children.assign(first, first + xcb_query_tree_children_length(tree));
    std::free(tree);
  }
  return children;
}

}  // namespace

// Returns 0 both when the display cannot be reached and when no window matches.
unsigned long FindPingableWindow(const std::string& display, unsigned pid) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return 0;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t pidAtom = InternAtom(c, "_NET_WM_PID");
  const xcb_atom_t protocols = InternAtom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = InternAtom(c, "_NET_WM_PING");
  std::vector<xcb_window_t> candidates;
  // Searches two levels, each top-level window followed by its own children, so a client window
  // inside a window manager's frame is found too.
  for (xcb_window_t top : Children(c, root)) {
    candidates.push_back(top);
    for (xcb_window_t inner : Children(c, top)) candidates.push_back(inner);
  }
  unsigned long found = 0;
  for (xcb_window_t window : candidates) {
    const auto owner = Property32(c, window, pidAtom, XCB_ATOM_CARDINAL);
    // Only the first value of _NET_WM_PID is compared; windows without that property are skipped.
    if (owner.empty() || owner[0] != pid) continue;
    for (std::uint32_t protocol : Property32(c, window, protocols, XCB_ATOM_ATOM)) {
      if (protocol == ping) found = window;
    }
    // The first window whose pid matches and whose WM_PROTOCOLS lists the ping wins.
    if (found) break;
  }
  xcb_disconnect(c);
  return found;
}

// waiting, longest and answered are shared with the query methods and touched only under lock; the
// other fields are set by Start before the thread exists, apart from stop.
struct WindowPinger::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_window_t root = 0;
  xcb_atom_t protocols = XCB_ATOM_NONE;
  xcb_atom_t ping = XCB_ATOM_NONE;
  std::chrono::milliseconds interval{20};
  std::atomic<bool> stop{false};
  std::thread thread;
  mutable std::mutex lock;
  // An entry leaves the map when its answer arrives.
  std::map<std::uint32_t, Clock::time_point> waiting;  // by the ping's number
  // The largest round trip among pings answered since Start or the last Reset.
  Clock::duration longest{};
  int answered = 0;

  // The entry is recorded before the event is sent, so an answer seen on the next poll already
  // finds its number.
  void Send(std::uint32_t number) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = ping;
    event.data.data32[1] = number;  // the timestamp field carries the number back
    event.data.data32[2] = window;
    {
      std::lock_guard hold(lock);
      waiting.emplace(number, Clock::now());
    }
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
  }

  void Receive() {
    // Non-blocking: drains every event already queued, then returns so that Run can send the next
    // ping on time.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The high bit marks events delivered through SendEvent, so it is masked off to recognise
      // the program's echoed reply.
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        // Checking the window in the third field ignores pings that the window manager exchanges
        // with other windows.
        if (message->type == protocols && message->data.data32[0] == ping &&
            message->data.data32[2] == window) {
          std::lock_guard hold(lock);
          const auto sent = waiting.find(message->data.data32[1]);
          // A number no longer waiting, such as a repeated answer, is ignored, so each ping is
          // counted at most once.
          if (sent != waiting.end()) {
            longest = std::max(longest, Clock::now() - sent->second);
            waiting.erase(sent);
            ++answered;
          }
        }
      }
      std::free(event);
    }
  }

  void Run() {
    std::uint32_t number = 1;
    auto next = Clock::now();
    while (!stop.load()) {
      if (Clock::now() >= next) {
        Send(number++);
        // Advancing from the previous deadline keeps the rate fixed; after a stall, one overdue
        // ping goes out per pass until the schedule has caught up.
        next += interval;
      }
      Receive();
      // Passes run about 2 ms apart, which bounds how late a ping is sent or a reply is noticed.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

WindowPinger::WindowPinger() = default;

WindowPinger::~WindowPinger() { Stop(); }

bool WindowPinger::Start(const std::string& display, unsigned long window,
                         std::chrono::milliseconds interval, std::string* error) {
  // A second Start first ends the previous run and closes its connection.
  Stop();
  auto state = std::make_unique<State>();
  state->connection = xcb_connect(display.c_str(), nullptr);
  if (!state->connection || xcb_connection_has_error(state->connection)) {
    if (state->connection) xcb_disconnect(state->connection);
    if (error) *error = "cannot reach the display " + display;
    return false;
  }
  state->root = xcb_setup_roots_iterator(xcb_get_setup(state->connection)).data->root;
  state->window = static_cast<xcb_window_t>(window);
  state->interval = interval;
  state->protocols = InternAtom(state->connection, "WM_PROTOCOLS");
  state->ping = InternAtom(state->connection, "_NET_WM_PING");
  // Answers go to the root window, to those listening for its changes or
  // its children's (programs differ in the mask they send them with; the
  // window manager takes the redirect, listening is shared).
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(state->connection, state->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(state->connection);
  // The raw pointer stays valid after the unique_ptr moves into state_, because the same object
  // changes owner; Stop joins the thread before that object is freed.
  State* running = state.get();
  state->thread = std::thread([running] { running->Run(); });
  state_ = std::move(state);
  return true;
}

std::chrono::milliseconds WindowPinger::Longest() const {
  if (!state_) return {};
  std::lock_guard hold(state_->lock);
  Clock::duration longest = state_->longest;
  const auto now = Clock::now();
  // Pending pings count up to now; e.g. 40 ms answered at most and one ping waiting for 250 ms
  // gives 250 ms.
  for (const auto& [number, sent] : state_->waiting) longest = std::max(longest, now - sent);
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

int WindowPinger::Answered() const {
  if (!state_) return 0;
  std::lock_guard hold(state_->lock);
  return state_->answered;
}

void WindowPinger::Reset() {
  if (!state_) return;
  std::lock_guard hold(state_->lock);
  state_->longest = {};
  // A ping waiting now is measured from now.
  const auto now = Clock::now();
  // Pending pings stay in the map, so their answers still add to Answered, while their wait
  // restarts from zero.
  for (auto& entry : state_->waiting) entry.second = now;
}

// Does nothing without a state, so the destructor may follow an explicit Stop.
void WindowPinger::Stop() {
  if (!state_) return;
  state_->stop.store(true);
  if (state_->thread.joinable()) state_->thread.join();
  // Disconnects only after the join, because the thread sends and polls on this connection until
  // it sees stop.
  xcb_disconnect(state_->connection);
  state_.reset();
}

}  // namespace lumo::test
