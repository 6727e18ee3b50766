// The window manager's ping for bench/compare_viewers.py: finds the top-level
// window of a process and pings it every 20 ms (tests/support/window_ping.h),
// driven by lines on standard input: "reset" forgets the waits so far,
// "read" prints "<longest unanswered ping in ms> <pings answered>", end of
// input ends it. Usage: window_ping DISPLAY PID
// Prints "none" and ends when the process has no window that takes pings
// within 20 seconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/window_ping.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DISPLAY PID\n", argv[0]);
    return 2;
  }
  const std::string display = argv[1];
  const auto pid = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  unsigned long window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(window = lumo::test::FindPingableWindow(display, pid)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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
  std::printf("window %lu\n", window);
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
