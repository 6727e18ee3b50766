// The window manager's ping for compare_viewers.py: finds the top-level
// window of a process and pings it every 20 ms (tests/support/window_ping.h),
// driven by lines on standard input: "reset" forgets the waits so far,
// "read" prints "<longest unanswered ping in ms> <pings answered>", end of
// input ends it. Usage: bench_window_ping DISPLAY PID
// Prints "none" and ends when the process has no window that takes pings
// within 20 seconds.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/window_ping.h"

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

std::vector<std::uint32_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type) {
  std::vector<std::uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr);
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// A mapped child of the root (no window manager reparents it, or one does
// and the client is one level down) of `pid` that takes pings.
xcb_window_t FindWindow(xcb_connection_t* c, xcb_window_t root, std::uint32_t pid) {
  const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  std::vector<xcb_window_t> candidates;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    candidates.push_back(children[i]);
    if (xcb_query_tree_reply_t* sub = xcb_query_tree_reply(c, xcb_query_tree(c, children[i]), nullptr)) {
      const xcb_window_t* inner = xcb_query_tree_children(sub);
      candidates.insert(candidates.end(), inner, inner + xcb_query_tree_children_length(sub));
      std::free(sub);
    }
  }
  std::free(tree);
  for (xcb_window_t window : candidates) {
    const auto owner = Property(c, window, pidAtom, XCB_ATOM_CARDINAL);
    if (owner.empty() || owner[0] != pid) continue;
    for (std::uint32_t protocol : Property(c, window, protocols, XCB_ATOM_ATOM)) {
      if (protocol == ping) return window;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DISPLAY PID\n", argv[0]);
    return 2;
  }
  const std::string display = argv[1];
  const auto pid = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    std::printf("none\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_window_t window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(window = FindWindow(c, root, pid)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  xcb_disconnect(c);
  if (!window) {
    std::printf("none\n");
    std::fflush(stdout);
    return 1;
  }
  lumo::test::WindowPinger pinger;
  std::string error;
  if (!pinger.Start(display, window, std::chrono::milliseconds(20), &error)) {
    std::printf("none\n");
    return 1;
  }
  std::printf("window %u\n", window);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "reset") {
      pinger.Reset();
    } else if (line == "read") {
      std::printf("%lld %d\n", static_cast<long long>(pinger.Longest().count()), pinger.Answered());
      std::fflush(stdout);
    }
  }
  return 0;
}
