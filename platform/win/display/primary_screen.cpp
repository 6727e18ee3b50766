/*
 * Opens its own XCB connection to the display in DISPLAY, walks to the screen that xcb_connect
 * reports, and asks RandR for the primary monitor's size. When RandR gives nothing it falls back
 * to the root screen's pixel size. The connection and every reply are owned by unique_ptr
 * deleters, so each early return releases them.
 */
#include "platform/win/display/primary_screen.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace LM::win {
namespace {

struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
// XCB replies and errors are allocated with malloc, so they are released with free.
struct ReplyFree {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using Owned = std::unique_ptr<Reply, ReplyFree>;

// RandR 1.5's monitors; nothing from an older server or one without RandR.
std::optional<SIZE> PrimaryMonitorSize(xcb_connection_t* c, xcb_window_t root) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (!randr || !randr->present) return std::nullopt;
  // Both requests are sent before either reply is awaited, so the two answers cost one round trip.
  const auto version = xcb_randr_query_version(c, 1, 5);
  const auto monitors = xcb_randr_get_monitors(c, root, 1);
  xcb_generic_error_t* refused = nullptr;
  Owned<xcb_randr_query_version_reply_t> v{xcb_randr_query_version_reply(c, version, nullptr)};
  Owned<xcb_randr_get_monitors_reply_t> m{xcb_randr_get_monitors_reply(c, monitors, &refused)};
  // The monitors request's error is only released; on failure `m` is null and the check below
  // returns nothing.
  std::free(refused);
  if (!v || !m || v->major_version < 1 || (v->major_version == 1 && v->minor_version < 5)) {
    return std::nullopt;
  }
  const xcb_randr_monitor_info_t* chosen = nullptr;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(m.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    // The first monitor is kept until a primary one turns up. With monitors [A, B(primary)], A is
    // chosen first, then B, and the loop stops.
    if (!chosen || it.data->primary) chosen = it.data;
    if (it.data->primary) break;
  }
  // A zero width or height is treated as no answer.
  if (!chosen || chosen->width == 0 || chosen->height == 0) return std::nullopt;
  return SIZE{chosen->width, chosen->height};
}

}  // namespace

std::optional<SIZE> PrimaryScreenSize() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return std::nullopt;
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, ConnectionCloser> c(xcb_connect(display, &screenNumber));
  if (!c || xcb_connection_has_error(c.get())) return std::nullopt;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  // A screen number beyond the screens the server lists leaves `it.rem` at 0, which gives nothing.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::nullopt;
  const xcb_screen_t* screen = it.data;
  if (auto monitor = PrimaryMonitorSize(c.get(), screen->root)) return monitor;
  if (screen->width_in_pixels == 0 || screen->height_in_pixels == 0) return std::nullopt;
  return SIZE{screen->width_in_pixels, screen->height_in_pixels};
}

}  // namespace LM::win
