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
  Walker(xcb_connection_t* connection, xcb_window_t root) : c_(connection), root_(root) {}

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

  void Offer(xcb_window_t window, std::vector<QRect>& out) const {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) return;
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
    if (!origin) return;
    out.emplace_back(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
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
      for (xcb_window_t inner : walker.Descendants(top))
        for (xcb_window_t deep : walker.Descendants(inner)) walker.Offer(deep, rects);
      walker.Offer(top, rects);
    }
  }
  xcb_disconnect(connection);
  return rects;
}

}  // namespace LM::screen
