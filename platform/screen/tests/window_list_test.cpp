// The snapping list read from a real X server: a manager's frame holding a
// client (WM_STATE) offers the client's area before the frame, and what
// shows nothing (unmapped, input-only) is left out.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/screen/window_list.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

namespace {

class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(server_.Start(800, 600, &error)) << error;
    c_ = xcb_connect(server_.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  void TearDown() override {
    if (c_) xcb_disconnect(c_);
  }

  xcb_window_t Make(xcb_window_t parent, int x, int y, int w, int h, bool map = true,
                    uint16_t window_class = XCB_WINDOW_CLASS_INPUT_OUTPUT) {
    const xcb_window_t id = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, parent, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                      window_class, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (map) xcb_map_window(c_, id);
    return id;
  }

  void MarkClient(xcb_window_t window) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 8, "WM_STATE"), nullptr);
    ASSERT_NE(atom, nullptr);
    const uint32_t state[2] = {1, 0};  // NormalState, no icon
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom->atom, atom->atom, 32, 2, state);
    std::free(atom);
  }

  lumo::test::XvfbServer server_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

TEST_F(X11Windows, FramedClientComesBeforeItsFrame) {
  // A frame with a title-bar strip and the client below it, the client
  // holding one control with a part inside it.
  const xcb_window_t frame = Make(root_, 100, 50, 300, 230);
  Make(frame, 0, 0, 300, 25);  // title bar
  const xcb_window_t client = Make(frame, 5, 25, 290, 200);
  MarkClient(client);
  const xcb_window_t control = Make(client, 10, 10, 100, 80);
  Make(control, 4, 4, 20, 20);
  // An unmanaged pop-up above it, and what never shows.
  Make(root_, 600, 400, 120, 90);
  Make(root_, 500, 20, 50, 50, /*map=*/false);
  Make(root_, 20, 500, 60, 60, true, XCB_WINDOW_CLASS_INPUT_ONLY);
  xcb_flush(c_);

  const std::vector<QRect> rects = LM::screen::ListWindowRects();
  const std::vector<QRect> expected = {
      QRect(600, 400, 120, 90),           // the pop-up, topmost
      QRect(100 + 5 + 10 + 4, 50 + 25 + 10 + 4, 20, 20),  // two levels below the client
      QRect(105, 75, 290, 200),           // the client's area
      QRect(100, 50, 300, 230),           // the frame
  };
  EXPECT_EQ(rects, expected);
}

TEST_F(X11Windows, WithoutManagerEachRootChildIsTheTopLevel) {
  const xcb_window_t top = Make(root_, 40, 40, 200, 150);
  const xcb_window_t child = Make(top, 10, 10, 100, 100);
  Make(child, 5, 5, 30, 30);
  xcb_flush(c_);
  const std::vector<QRect> expected = {QRect(55, 55, 30, 30), QRect(40, 40, 200, 150)};
  EXPECT_EQ(LM::screen::ListWindowRects(), expected);
}

}  // namespace
