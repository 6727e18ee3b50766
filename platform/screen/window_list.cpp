#include "platform/screen/window_list.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace LM::screen {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class Walker {
 public:
  Walker(xcb_connection_t* connection, xcb_window_t root) : c_(connection), root_(root) {
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 1, sizeof("WM_STATE") - 1, "WM_STATE"), nullptr));
    wm_state_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The application window inside a top-level window: the window itself
  // when it carries WM_STATE, else the first descendant that does (the way
  // a manager's frame holds its client); none when there is no such window.
  xcb_window_t ClientOf(xcb_window_t window, int depth = 0) const {
    if (HasWmState(window)) return window;
    // Frames nest the client a few levels down at most; deeper trees are an
    // application's own windows.
    if (depth >= 4) return XCB_WINDOW_NONE;
    for (xcb_window_t child : Children(window))
      if (const xcb_window_t found = ClientOf(child, depth + 1); found != XCB_WINDOW_NONE)
        return found;
    return XCB_WINDOW_NONE;
  }

  std::vector<xcb_window_t> Children(xcb_window_t window) const {
    std::vector<xcb_window_t> out;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    if (!tree) return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The server lists children bottom first; the snapping wants topmost first.
    for (int i = count - 1; i >= 0; --i) out.push_back(kids[i]);
    return out;
  }

  std::vector<xcb_window_t> Descendants(xcb_window_t window) const {
    std::vector<xcb_window_t> out;
    for (xcb_window_t child : Children(window)) {
      out.push_back(child);
      const auto below = Descendants(child);
      out.insert(out.end(), below.begin(), below.end());
    }
    return out;
  }

  // The top-level window's inner windows, then the window itself.
  void OfferTopLevel(xcb_window_t top, std::vector<QRect>& out) const {
    for (xcb_window_t inner : Descendants(top))
      for (xcb_window_t deep : Descendants(inner)) Offer(deep, out);
    Offer(top, out);
  }

  void Offer(xcb_window_t window, std::vector<QRect>& out) const {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    // Input-only windows (the manager's grips, pointer traps) show nothing.
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
        attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
      return;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) return;
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
    if (!origin) return;
    out.emplace_back(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  }

 private:
  bool HasWmState(xcb_window_t window) const {
    if (wm_state_ == XCB_ATOM_NONE) return false;
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, wm_state_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return property && property->type != XCB_ATOM_NONE;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_atom_t wm_state_ = XCB_ATOM_NONE;
};

}  // namespace

std::vector<QRect> ListWindowRects() {
  std::vector<QRect> rects;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return rects;
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen_number);
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return rects;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem) {
    const xcb_window_t root = it.data->root;
    Walker walker(connection, root);
    for (xcb_window_t top : walker.Children(root)) {
      const xcb_window_t client = walker.ClientOf(top);
      if (client != XCB_WINDOW_NONE && client != top) {
        // Framed: the client first, so a point over the application's area
        // selects that area; the frame's title bar and borders select the
        // whole frame.
        walker.OfferTopLevel(client, rects);
        walker.Offer(top, rects);
      } else {
        walker.OfferTopLevel(top, rects);
      }
    }
  }
  xcb_disconnect(connection);
  return rects;
}

}  // namespace LM::screen
