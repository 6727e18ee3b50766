/*
 * Talks to the X server for the launcher. Connect opens $DISPLAY and accepts only a root visual
 * that takes 0x00RRGGBB words unchanged. ReadScreen then batches the atom, RandR, resource and
 * work-area queries to learn the usable area and Xft.dpi. Show uploads the picture into a pixmap
 * that becomes an override-redirect window's background; it tags the window with the pid, maps it,
 * waits one round trip and starts a thread running Run. Run keeps the window above the others and
 * destroys it at the deadline or when Close wakes it through the eventfd. The mutex orders Show
 * against Close, and destroyed_ belongs to the thread.
 */
#include "platform/firstlook/first_look_display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace LM::firstlook {
namespace {

// The red, green and blue masks the root visual must have for a pixel word to be written as it is.
constexpr std::uint32_t kChannelMasks[3] = {0xff0000u, 0x00ff00u, 0x0000ffu};
// Bytes of a PutImage request before its data, with the BIG-REQUESTS length.
constexpr std::uint32_t kPutImageHeaderBytes = 28;
// Enough for any sane resource database; Xft.dpi sits near its start.
constexpr std::uint32_t kResourceWords = 1 << 18;

template <typename Reply>
struct FreeReply {
  void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

xcb_intern_atom_cookie_t InternAtom(xcb_connection_t* c, std::string_view name,
                                    bool only_if_exists) {
  return xcb_intern_atom(c, only_if_exists ? 1 : 0, static_cast<std::uint16_t>(name.size()),
                         name.data());
}

xcb_atom_t AtomReply(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  // Blocks for the reply; a failed request gives XCB_ATOM_NONE.
  ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The toolkit reads Xft.dpi as a whole number; the last valid line wins.
int ParseXftDpi(std::string_view resources) {
  int dpi = 0;
  while (!resources.empty()) {
    // find gives npos on a last line with no newline, and min turns that into the text's end.
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    // This also skips the newline; min keeps remove_prefix in range on the last line.
    resources.remove_prefix(std::min(end + 1, resources.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string_view value = Trim(line.substr(colon + 1));
    int parsed = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // A value such as "96.5" or "0" is ignored and keeps the earlier result.
    if (error == std::errc() && rest == value.data() + value.size() && parsed > 0) dpi = parsed;
  }
  return dpi;
}

// Wide arithmetic: any client may write the work area, values included.
ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  // Example: a at x=0, width 1920 and b at x=1900, width 100 give left 1900 and right min(1920,
  // 2000) = 1920, so width 20.
  const std::int64_t right = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t bottom = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  // No overlap gives an empty rect.
  if (right <= left || bottom <= top) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

const xcb_screen_t* ScreenAt(const xcb_setup_t* setup, int number) {
  // number counts down as the iterator advances, so the screen reached at zero is the one asked
  // for; a number past the last screen gives nullptr.
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; --number, xcb_screen_next(&it)) {
    if (number == 0) return it.data;
  }
  return nullptr;
}

// True when the root visual takes a Picture's 0x00RRGGBB words as they are.
bool WritableRootVisual(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  // Picture words are in native byte order, so the server reads the bytes as the same pixel only
  // when a little-endian client sends LSB-first images.
  if constexpr (std::endian::native != std::endian::little) return false;
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  if (screen->root_depth != 24 && screen->root_depth != 32) return false;
  bool format_ok = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth != screen->root_depth) continue;
    // Only the first pixmap format of the root depth decides. A pad of at most 32 bits means rows
    // of 32-bit pixels need no extra padding.
    format_ok = it.data->bits_per_pixel == 32 && it.data->scanline_pad <= 32;
    break;
  }
  if (!format_ok) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    if (d.data->depth != screen->root_depth) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      const xcb_visualtype_t* visual = v.data;
      if (visual->visual_id != screen->root_visual) continue;
      return visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->bits_per_rgb_value == 8 &&
             visual->red_mask == kChannelMasks[0] && visual->green_mask == kChannelMasks[1] &&
             visual->blue_mask == kChannelMasks[2];
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<FirstLookDisplay> FirstLookDisplay::Connect() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  int screen_number = 0;
  // xcb_connect returns a connection object even when it fails, and that object must still be
  // disconnected.
  xcb_connection_t* connection = xcb_connect(display, &screen_number);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* screen = ScreenAt(setup, screen_number);
  if (!screen || !WritableRootVisual(setup, screen)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  // From here the object owns the connection. If ReadScreen fails, the unique_ptr's destructor
  // closes it through Close.
  std::unique_ptr<FirstLookDisplay> result(new FirstLookDisplay(connection, screen));
  if (!result->ReadScreen()) return nullptr;
  return result;
}

FirstLookDisplay::FirstLookDisplay(xcb_connection_t* connection, const xcb_screen_t* screen)
    : connection_(connection),
      root_(screen->root),
      visual_(screen->root_visual),
      depth_(screen->root_depth),
      available_{0, 0, screen->width_in_pixels, screen->height_in_pixels} {}

FirstLookDisplay::~FirstLookDisplay() { Close(); }

// Two round trips in all: the atoms, the extension and the resources come
// back together, then the monitors and the work area that need them.
bool FirstLookDisplay::ReadScreen() {
  xcb_connection_t* c = connection_;
  // The prefetches send their requests now, so their replies come back together with the atoms and
  // the resources.
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_maximum_request_length(c);
  const auto owner = InternAtom(c, kFirstLookAtom, false);
  const auto type = InternAtom(c, "_NET_WM_WINDOW_TYPE", false);
  const auto splash = InternAtom(c, "_NET_WM_WINDOW_TYPE_SPLASH", false);
  // An atom the server does not know cannot name a property on the root, so the work-area query is
  // then skipped.
  const auto workarea = InternAtom(c, "_NET_WORKAREA", true);
  const auto resources =
      xcb_get_property(c, 0, root_, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kResourceWords);

  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  atoms_.owner = AtomReply(c, owner);
  atoms_.window_type = AtomReply(c, type);
  atoms_.window_type_splash = AtomReply(c, splash);
  const xcb_atom_t workarea_atom = AtomReply(c, workarea);
  if (ReplyPtr<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, resources, nullptr)};
      reply && reply->format == 8) {
    xft_dpi_ = ParseXftDpi({static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))});
  }

  const bool have_randr = randr && randr->present;
  xcb_randr_query_version_cookie_t version{};
  xcb_randr_get_monitors_cookie_t monitors{};
  if (have_randr) {
    // Asks for RandR 1.5, the version that has monitors. The monitors request goes out in the same
    // batch, so both replies share the second round trip.
    version = xcb_randr_query_version(c, 1, 5);
    monitors = xcb_randr_get_monitors(c, root_, 1);
  }
  xcb_get_property_cookie_t area{};
  if (workarea_atom != XCB_ATOM_NONE) {
    area = xcb_get_property(c, 0, root_, workarea_atom, XCB_ATOM_CARDINAL, 0, 4);
  }

  if (have_randr) {
    // A server before RandR 1.5 refuses the monitors: keep that error out of
    // the event queue.
    xcb_generic_error_t* refused = nullptr;
    ReplyPtr<xcb_randr_query_version_reply_t> v{xcb_randr_query_version_reply(c, version, nullptr)};
    ReplyPtr<xcb_randr_get_monitors_reply_t> m{xcb_randr_get_monitors_reply(c, monitors, &refused)};
    std::free(refused);
    // The monitors are used only if the server agreed to 1.5 or later.
    if (v && m && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5))) {
      const xcb_randr_monitor_info_t* chosen = nullptr;
      for (auto it = xcb_randr_get_monitors_monitors_iterator(m.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        // The first monitor is kept as a fallback, and the loop stops at the first primary one.
        if (!chosen) chosen = it.data;
        if (it.data->primary) {
          chosen = it.data;
          break;
        }
      }
      if (chosen) available_ = {chosen->x, chosen->y, chosen->width, chosen->height};
    }
  }
  if (workarea_atom != XCB_ATOM_NONE) {
    ReplyPtr<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, area, nullptr)};
    // There are at least four 32-bit values: x, y, width and height of the first desktop; values
    // for further desktops are ignored.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL &&
        xcb_get_property_value_length(reply.get()) >= 16) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
      const ScreenRect work{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                            static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
      // The work area cuts the monitor. For example, a 1920x1080 monitor at 0,0 and a work area of
      // 0,32 1920x1048 leave 0,32 1920x1048; if they do not overlap, the area becomes empty.
      if (work.width > 0 && work.height > 0) available_ = Intersect(available_, work);
    }
  }
  // Missing data only leaves the defaults; only a broken connection makes the read fail.
  return !xcb_connection_has_error(c);
}

bool FirstLookDisplay::Show(Picture picture, int x, int y, std::chrono::milliseconds bound) {
  std::lock_guard lock(mutex_);
  // Each object shows at most one window and never after Close. The sizes must fit the 16-bit
  // fields of X requests, and the pixel count must match them.
  if (closed_ || window_ != XCB_NONE || picture.empty() || picture.width > 0xffff ||
      picture.height > 0xffff ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    return false;
  }
  xcb_connection_t* c = connection_;
  // The maximum request length is counted in 4-byte units.
  const std::uint64_t max_bytes = std::uint64_t{xcb_get_maximum_request_length(c)} * 4;
  // At least one whole row must fit in a single PutImage; this keeps Paint's band from being zero.
  if (max_bytes < kPutImageHeaderBytes + std::uint64_t{4} * picture.width) return false;
  // Close writes to this eventfd to wake the thread out of poll. It is non-blocking, so that write
  // never waits.
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  // A 32-bit root visual may read the spare byte as alpha.
  if (depth_ == 32) {
    for (std::uint32_t& pixel : picture.pixels) pixel |= 0xff000000u;
  }

  const auto clamp16 = [](int v) {
    // Window positions are signed 16-bit values; for example, x = 40000 is pinned to 32767.
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
  };
  window_ = xcb_generate_id(c);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  // The picture is the window's background: the server draws it as part of
  // the map and of every later exposure, so the window is never seen
  // without it, not even for one request.
  const xcb_pixmap_t background = xcb_generate_id(c);
  xcb_create_pixmap(c, depth_, background, root_, static_cast<std::uint16_t>(picture.width),
                    static_cast<std::uint16_t>(picture.height));
  const std::uint32_t gc_values[] = {0};
  // With GraphicsExposures off, drawing with this GC sends no exposure events back.
  xcb_create_gc(c, gc, background, XCB_GC_GRAPHICS_EXPOSURES, gc_values);
  Paint(picture, background, gc);
  // The values follow the order of the mask bits: background pixmap, border pixel 0,
  // override-redirect on, and StructureNotify so the thread sees the window's own DestroyNotify.
  const std::uint32_t values[] = {background, 0, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(
      c, depth_, window_, root_, clamp16(x), clamp16(y), static_cast<std::uint16_t>(picture.width),
      static_cast<std::uint16_t>(picture.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
      values);
  // The window holds the pixmap for as long as it lives.
  xcb_free_pixmap(c, background);
  xcb_free_gc(c, gc);
  // The viewer compares this pid with its own before it removes the window.
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, atoms_.owner, XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  // WM_CLASS holds two NUL-terminated strings, instance then class; sizeof counts the final NUL as
  // well.
  static constexpr char kClass[] = "Imagebox\0Imagebox";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof(kClass), kClass);
  // The splash type is set only when both atom lookups succeeded.
  if (atoms_.window_type != XCB_ATOM_NONE && atoms_.window_type_splash != XCB_ATOM_NONE) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, atoms_.window_type, XCB_ATOM_ATOM, 32, 1,
                        &atoms_.window_type_splash);
  }
  // Other top-level windows mapping or moving over ours.
  const std::uint32_t root_mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, root_mask);
  xcb_map_window(c, window_);
  // One round trip: once Show returns, the server has made the window, so
  // any other client that is handed its id finds it.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (xcb_connection_has_error(c)) {
    close(wake_fd_);
    wake_fd_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  try {
    // The thread gets an absolute deadline, so the time spent in Show counts against the bound.
    thread_ = std::thread([this, deadline] { Run(deadline); });
  } catch (const std::system_error&) {
    // Shown, but nothing would keep it or take it away: take it away now.
    xcb_destroy_window(c, window_);
    xcb_flush(c);
    destroyed_ = true;
    return false;
  }
  return true;
}

void FirstLookDisplay::Paint(const Picture& picture, xcb_drawable_t target, xcb_gcontext_t gc) {
  const std::uint64_t max_bytes = std::uint64_t{xcb_get_maximum_request_length(connection_)} * 4;
  const std::uint64_t row_bytes = std::uint64_t{4} * picture.width;
  // Rows per request: a 262144-byte limit and a width of 1000 give (262144 - 28) / 4000 = 65 rows.
  // The count is capped at 0xffff because the height field is 16 bits.
  const int band = static_cast<int>(
      std::min<std::uint64_t>((max_bytes - kPutImageHeaderBytes) / row_bytes, 0xffff));
  for (int row = 0; row < picture.height; row += band) {
    const int count = std::min(band, picture.height - row);
    // Each band goes to its own row offset in the target, and its data starts at that row of the
    // picture.
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc,
                  static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(count), 0,
                  static_cast<std::int16_t>(row), 0, depth_,
                  static_cast<std::uint32_t>(row_bytes * count),
                  reinterpret_cast<const std::uint8_t*>(
                      picture.pixels.data() + static_cast<std::size_t>(row) * picture.width));
  }
}

void FirstLookDisplay::HandleEvent(const xcb_generic_event_t* event) {
  // The top bit marks events sent by other clients; masking it handles those events the same way.
  switch (event->response_type & 0x7f) {
    case XCB_DESTROY_NOTIFY:
      // The window is gone, whoever destroyed it. Run then returns without destroying it again.
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_) {
        destroyed_ = true;
      }
      return;
    case XCB_MAP_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      // Only other top-level windows that are not override-redirect make the first look restack.
      if (e->event != root_ || e->window == window_ || e->override_redirect) return;
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->event != root_ || e->window == window_ || e->override_redirect) return;
      break;
    }
    case XCB_CIRCULATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
      // A circulation matters only when another window goes to the top.
      if (e->event != root_ || e->window == window_ || e->place != XCB_PLACE_ON_TOP) return;
      break;
    }
    default:
      return;
  }
  const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  // Any such change puts the first look back above all its siblings.
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
}

void FirstLookDisplay::Run(std::chrono::steady_clock::time_point deadline) {
  xcb_connection_t* c = connection_;
  const int x_fd = xcb_get_file_descriptor(c);
  for (;;) {
    // Every queued event is handled first, because poll sees only unread bytes on the socket, not
    // events xcb has already read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      HandleEvent(event);
      std::free(event);
    }
    // If the window is already gone or the connection is broken, there is nothing left to take
    // away.
    if (xcb_connection_has_error(c) || destroyed_) return;
    // The restack requests from HandleEvent go out before the thread sleeps.
    xcb_flush(c);
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Waits for X traffic or the wake, at most one minute at a time.
    const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    // EINTR just loops again; any other poll failure ends the wait, and the window is taken away.
    if (ready < 0 && errno != EINTR) break;
    // Close has written to the eventfd.
    if (fds[1].revents & POLLIN) break;
    // A hung-up socket with no data left means the server is gone, so no destroy is sent.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL) && !(fds[0].revents & POLLIN)) return;
  }
  xcb_destroy_window(c, window_);
  // One round trip, as in Show: once the thread ends, the server has taken
  // the window away, so a client asking right after Close finds it gone.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  destroyed_ = true;
}

void FirstLookDisplay::Close() {
  std::lock_guard lock(mutex_);
  // Idempotent, because the destructor calls Close again after any explicit call.
  if (closed_) return;
  closed_ = true;
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // The write wakes the thread's poll. join then waits until the thread has destroyed the window
    // and finished its round trip.
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof(one));
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
  // Disconnecting ends the client on the server; under the default close-down mode this also
  // removes any window the client still has.
  xcb_disconnect(connection_);
  connection_ = nullptr;
}

}  // namespace LM::firstlook
