/*
 * Lets the viewer take down the launcher's first-look window. The window id comes from an
 * environment variable as decimal text. The window is destroyed only when its owner property holds
 * this process's pid. DismissFirstLook applies the once-per-process rule, and RemoveFirstLook does
 * the parsing, the property check and the destroy.
 */
#include "platform/firstlook/first_look_dismiss.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/firstlook/first_look_window.h"

namespace LM::firstlook {

bool RemoveFirstLook(xcb_connection_t* connection, std::string_view window_text, pid_t owner) {
  if (!connection || xcb_connection_has_error(connection)) return false;
  std::uint32_t window = 0;
  const auto [rest, error] =
      std::from_chars(window_text.data(), window_text.data() + window_text.size(), window);
  // The whole text must be a decimal number that fits 32 bits, so "12x" and "" both fail; window 0
  // is never accepted.
  if (error != std::errc() || rest != window_text.data() + window_text.size() || window == 0) {
    return false;
  }
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, std::strlen(kFirstLookAtom), kFirstLookAtom),
      nullptr);
  // With only_if_exists set, an atom the server does not know yet means no window can carry it, so
  // nothing is removed.
  const xcb_atom_t owner_atom = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  if (owner_atom == XCB_ATOM_NONE) return false;
  // Errors come back here rather than into the toolkit's event queue.
  xcb_generic_error_t* failure = nullptr;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, owner_atom, XCB_ATOM_CARDINAL, 0, 1),
      &failure);
  std::free(failure);
  // The property must be exactly one 32-bit CARDINAL equal to the pid. A missing window or
  // property gives a null reply or a wrong type, and nothing is touched.
  const bool ours = property && property->type == XCB_ATOM_CARDINAL && property->format == 32 &&
                    xcb_get_property_value_length(property) == 4 &&
                    *static_cast<const std::uint32_t*>(xcb_get_property_value(property)) ==
                        static_cast<std::uint32_t>(owner);
  std::free(property);
  if (!ours) return false;
  // The launcher's thread may take it away at its bound at the same moment:
  // a BadWindow then must not reach the toolkit's error handler.
  xcb_discard_reply(connection, xcb_destroy_window_checked(connection, window).sequence);
  xcb_flush(connection);
  return true;
}

bool DismissFirstLook(xcb_connection_t* connection) {
  static std::atomic<bool> done{false};
  // exchange makes the once-only rule hold across threads: only the first caller sees false, even
  // if the variable is missing or the removal fails.
  if (done.exchange(true)) return false;
  const char* text = std::getenv(kFirstLookWindowVariable);
  if (!text) return false;
  return RemoveFirstLook(connection, text, getpid());
}

}  // namespace LM::firstlook
