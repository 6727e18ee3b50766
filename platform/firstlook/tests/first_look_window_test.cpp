/*
 * Tests FirstLookDisplay, RemoveFirstLook and DismissFirstLook against a virtual X server that
 * SetUp starts at 1024 by 768 for each test. A second xcb connection, Client, plays both the other
 * applications and the viewer. It sets root properties such as _NET_WORKAREA and RESOURCE_MANAGER,
 * maps windows that cover or compete with the first look, reads the screen's pixels back, and
 * checks whether windows still exist. The server handles the display's own connection on its own
 * schedule, so checks on what that connection did go through Eventually, which polls for up to ten
 * seconds.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/firstlook/first_look_dismiss.h"
#include "platform/firstlook/first_look_display.h"
#include "platform/firstlook/first_look_window.h"
#include "tests/support/randr_monitor.h"
#include "tests/support/xvfb_server.h"

namespace LM::firstlook {
namespace {

using namespace std::chrono_literals;

// Long enough that the window never goes away by itself during a test; only
// GoesByItselfWhenTheBoundPasses uses a short bound.
constexpr auto kLongBound = 60s;

// A second client of the test's server: the "other applications".
class Client {
 public:
  // A null display name makes xcb use DISPLAY. The root is taken from the first screen.
  Client() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Client() { xcb_disconnect(c_); }
  xcb_connection_t* get() const { return c_; }
  xcb_window_t root() const { return root_; }
  bool ok() const { return !xcb_connection_has_error(c_); }

  // only_if_exists is 0, so the atom is created if it is new; a failed reply gives XCB_ATOM_NONE.
  xcb_atom_t Atom(const char* name) const {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
  }
  void SetProperty(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, int format,
                   std::uint32_t count, const void* data) const {
    // Sync follows so that the property is on the server before another connection reads it.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, name, type, format, count, data);
    Sync();
  }
  // A round trip: the reply comes only after every earlier request on this connection has been
  // processed.
  void Sync() const { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  // The values must follow the order of the mask bits, back pixel before override-redirect.
  // Passing true keeps any window manager out.
  xcb_window_t MapWindow(int x, int y, int w, int h, bool override_redirect = false) const {
    const xcb_window_t id = xcb_generate_id(c_);
    const std::uint32_t values[] = {0x808080u, override_redirect ? 1u : 0u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, root_, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id);
    Sync();
    return id;
  }
  bool Exists(xcb_window_t w) const {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), &error);
    std::free(error);
    const bool exists = r != nullptr;
    std::free(r);
    return exists;
  }
  // query_tree lists the children from bottom to top, so the last child is the topmost window.
  xcb_window_t TopChild() const {
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    xcb_window_t top = XCB_NONE;
    if (r && xcb_query_tree_children_length(r) > 0) {
      top = xcb_query_tree_children(r)[xcb_query_tree_children_length(r) - 1];
    }
    std::free(r);
    return top;
  }
  // The screen's pixels in 0x00RRGGBB, as a viewer of the screen sees them.
  std::vector<std::uint32_t> RootPixels(int x, int y, int w, int h) const {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, w, h, ~0u), nullptr);
    std::vector<std::uint32_t> pixels;
    // Assumes 32 bits a pixel. Any other data length leaves the vector empty, which never equals a
    // real picture.
    if (r && xcb_get_image_data_length(r) == w * h * 4) {
      pixels.resize(static_cast<std::size_t>(w) * h);
      std::memcpy(pixels.data(), xcb_get_image_data(r), pixels.size() * 4);
      for (std::uint32_t& p : pixels) p &= 0xffffffu;
    }
    std::free(r);
    return pixels;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
};

// The server works through other clients' requests in its own time.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Rows y < height / 2 get `top`; for a height of 30, that is rows 0 to 14.
Picture Halves(int width, int height, std::uint32_t top, std::uint32_t bottom) {
  Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.pixels[y * width + x] = y < height / 2 ? top : bottom;
  }
  return p;
}

// Every row different, so a band put at the wrong place or left out shows.
Picture Gradient(int width, int height) {
  Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.pixels[y * width + x] = (static_cast<std::uint32_t>(y) << 12 ^ x * 0x010203u) & 0xffffffu;
    }
  }
  return p;
}

class FirstLookWindowTest : public ::testing::Test {
 protected:
  void StartServer(int width, int height) {
    std::string error;
    ASSERT_TRUE(server_.Start(width, height, &error)) << error;
    client_ = std::make_unique<Client>();
    ASSERT_TRUE(client_->ok());
  }
  void SetUp() override { StartServer(1024, 768); }
  // Drops the client's connection while the server is still running.
  void TearDown() override { client_.reset(); }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
  // returns a value; callers check only for null.
  std::unique_ptr<FirstLookDisplay> ShowHalves(int x, int y, std::chrono::milliseconds bound) {
    auto display = FirstLookDisplay::Connect();
    EXPECT_TRUE(display);
    if (!display) return nullptr;
    EXPECT_TRUE(display->Show(Halves(40, 30, 0xff0000, 0x0000ff), x, y, bound));
    return display;
  }

  lumo::test::XvfbServer server_;
  std::unique_ptr<Client> client_;
};

TEST_F(FirstLookWindowTest, AvailableAreaIsThePrimaryMonitorCutToTheWorkArea) {
  {
    auto display = FirstLookDisplay::Connect();
    ASSERT_TRUE(display);
    const ScreenRect area = display->AvailableArea();
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.y, 0);
    EXPECT_EQ(area.width, 1024);
    EXPECT_EQ(area.height, 768);
  }
  struct Case {
    std::vector<std::uint32_t> workarea;
    ScreenRect expected;
  };
  const Case cases[] = {
      // Only the first desktop's entry counts.
      {{0, 30, 1024, 700, 0, 0, 10, 10}, {0, 30, 1024, 700}},
      // A work area reaching past the monitor is cut to it.
      {{static_cast<std::uint32_t>(-10), 30, 500, 800}, {0, 30, 490, 738}},
      // Far off the monitor, at the edge of the coordinates: nothing usable.
      {{0x7fffff00, 0, 0x1000, 100}, {0, 0, 0, 0}},
      // Too short to be a rectangle: ignored.
      {{0, 30, 1024}, {0, 0, 1024, 768}},
  };
  const xcb_atom_t workarea = client_->Atom("_NET_WORKAREA");
  // Each case replaces the property and connects afresh, so an earlier case leaves nothing behind.
  for (const Case& c : cases) {
    client_->SetProperty(client_->root(), workarea, XCB_ATOM_CARDINAL, 32,
                         static_cast<std::uint32_t>(c.workarea.size()), c.workarea.data());
    auto display = FirstLookDisplay::Connect();
    ASSERT_TRUE(display);
    const ScreenRect area = display->AvailableArea();
    EXPECT_EQ(area.x, c.expected.x) << c.workarea[1];
    EXPECT_EQ(area.y, c.expected.y);
    EXPECT_EQ(area.width, c.expected.width) << c.workarea[2];
    EXPECT_EQ(area.height, c.expected.height);
  }
}

TEST_F(FirstLookWindowTest, AvailableAreaFollowsTheRandrMonitor) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(client_->get(), &xcb_randr_id);
  if (!randr || !randr->present) GTEST_SKIP() << "no RandR on this server";
  // Asks for version 1.5, whose monitor requests SendSetMonitor uses.
  std::free(xcb_randr_query_version_reply(client_->get(),
                                          xcb_randr_query_version(client_->get(), 1, 5), nullptr));
  // A monitor of the user's own on the right part of the screen (this
  // server takes one such monitor, not two).
  xcb_randr_monitor_info_t monitor{};
  monitor.name = client_->Atom("RIGHT");
  monitor.primary = 1;
  monitor.x = 600;
  monitor.width = 424;
  monitor.height = 768;
  monitor.width_in_millimeters = 100;
  monitor.height_in_millimeters = 200;
  lumo::test::SendSetMonitor(client_->get(), client_->root(), monitor);
  client_->Sync();
  ASSERT_TRUE(client_->ok());
  // Expected: the monitor's columns 600 to 1024 together with the work area's rows 20 to 768.
  const std::uint32_t workarea[] = {0, 20, 1024, 748};
  client_->SetProperty(client_->root(), client_->Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4,
                       workarea);
  auto display = FirstLookDisplay::Connect();
  ASSERT_TRUE(display);
  const ScreenRect area = display->AvailableArea();
  EXPECT_EQ(area.x, 600);
  EXPECT_EQ(area.y, 20);
  EXPECT_EQ(area.width, 424);
  EXPECT_EQ(area.height, 748);
}

TEST_F(FirstLookWindowTest, XftDpiComesFromTheResourceDatabase) {
  {
    auto display = FirstLookDisplay::Connect();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->XftDpi(), 0);
  }
  struct Case {
    const char* resources;
    int dpi;
  };
  // Only a whole decimal integer under the exact key counts, with surrounding blanks allowed; a
  // fraction, an empty value, an overflowing number or a different key gives 0.
  const Case cases[] = {
      {"Xft.dpi:\t144\nXft.antialias:\t1\n", 144},
      {"Xft.antialias: 1\nXft.dpi:   120  \n*background: grey", 120},
      {"Xft.dpi:\t96.5\n", 0},
      {"Xft.dpi:\t\n", 0},
      {"Xft.dpi:\t99999999999999\n", 0},
      {"Xft.dpis:\t144\nXft.dpi\n", 0},
  };
  for (const Case& c : cases) {
    client_->SetProperty(client_->root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                         static_cast<std::uint32_t>(std::strlen(c.resources)), c.resources);
    auto display = FirstLookDisplay::Connect();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->XftDpi(), c.dpi) << c.resources;
  }
}

TEST_F(FirstLookWindowTest, ConnectNeedsADisplay) {
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_FALSE(FirstLookDisplay::Connect());
  // A display number with no server behind it; DISPLAY is restored afterwards for the tests that
  // follow.
  setenv("DISPLAY", ":999999", 1);
  EXPECT_FALSE(FirstLookDisplay::Connect());
  setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(FirstLookWindowTest, ShowPutsThePictureExactlyWhereAsked) {
  auto display = FirstLookDisplay::Connect();
  ASSERT_TRUE(display);
  const Picture picture = Halves(120, 80, 0x12c834, 0xfe0177);
  ASSERT_TRUE(display->Show(picture, 100, 50, kLongBound));
  const xcb_window_t window = display->window();
  ASSERT_NE(window, 0u);
  // Exact equality: every pixel at exactly the asked position, with no scaling or offset.
  EXPECT_TRUE(Eventually([&] { return client_->RootPixels(100, 50, 120, 80) == picture.pixels; }));

  // Unmanaged, and marked as this process's first look.
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      client_->get(), xcb_get_window_attributes(client_->get(), window), nullptr);
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(attributes->override_redirect);
  std::free(attributes);
  xcb_get_property_reply_t* owner = xcb_get_property_reply(
      client_->get(),
      xcb_get_property(client_->get(), 0, window, client_->Atom(kFirstLookAtom), XCB_ATOM_CARDINAL,
                       0, 1),
      nullptr);
  ASSERT_TRUE(owner);
  ASSERT_EQ(xcb_get_property_value_length(owner), 4);
  EXPECT_EQ(*static_cast<std::uint32_t*>(xcb_get_property_value(owner)),
            static_cast<std::uint32_t>(getpid()));
  std::free(owner);

  // Uncovered again, the lower rows come back.
  const xcb_window_t cover = client_->MapWindow(80, 90, 200, 200, true);
  xcb_destroy_window(client_->get(), cover);
  client_->Sync();
  EXPECT_TRUE(Eventually([&] { return client_->RootPixels(100, 50, 120, 80) == picture.pixels; }));

  // A display shows one window only; the second Show is refused, and a second Close does nothing.
  EXPECT_FALSE(display->Show(picture, 0, 0, kLongBound)) << "one window a display";
  display->Close();
  EXPECT_FALSE(client_->Exists(window));
  display->Close();
}

TEST_F(FirstLookWindowTest, APictureLargerThanARequestArrivesWhole) {
  // Tall enough that one request cannot carry it, even with big requests.
  const int width = 1500;
  // For example, a limit of 4,194,303 words is 16,777,212 bytes, which is 2,796 rows at 6,000
  // bytes a row, so the picture gets 2,860 rows.
  const std::uint64_t request_bytes =
      std::uint64_t{xcb_get_maximum_request_length(client_->get())} * 4;
  const int height = static_cast<int>(request_bytes / (width * 4)) + 64;
  // Keeps an unexpectedly large request limit from asking for an enormous screen.
  ASSERT_LT(height, 8000);
  server_.Stop();
  // The server is restarted with a root large enough to hold the picture at 50, 40.
  StartServer(width + 100, height + 100);
  auto display = FirstLookDisplay::Connect();
  ASSERT_TRUE(display);
  const Picture picture = Gradient(width, height);
  ASSERT_TRUE(display->Show(picture, 50, 40, kLongBound));
  EXPECT_TRUE(
      Eventually([&] { return client_->RootPixels(50, 40, width, height) == picture.pixels; }));
}

TEST_F(FirstLookWindowTest, ShowRefusesPicturesItCannotShow) {
  auto display = FirstLookDisplay::Connect();
  ASSERT_TRUE(display);
  EXPECT_FALSE(display->Show(Picture{}, 0, 0, kLongBound));
  // Fifteen pixels for a 4 by 4 size: the pixels do not match the size.
  EXPECT_FALSE(display->Show(Picture{4, 4, std::vector<std::uint32_t>(15)}, 0, 0, kLongBound));
  // Wider than an X window's 16-bit width allows.
  EXPECT_FALSE(
      display->Show(Picture{70000, 1, std::vector<std::uint32_t>(70000)}, 0, 0, kLongBound));
  EXPECT_EQ(display->window(), 0u);
  display->Close();
  EXPECT_FALSE(display->Show(Halves(4, 4, 0, 0), 0, 0, kLongBound)) << "after Close";
}

TEST_F(FirstLookWindowTest, StaysAboveOtherWindows) {
  auto display = ShowHalves(100, 50, kLongBound);
  ASSERT_TRUE(display);
  const xcb_window_t ours = display->window();
  // A managed window, not override-redirect, mapped over most of the first look.
  const xcb_window_t other = client_->MapWindow(90, 40, 300, 300);
  EXPECT_TRUE(Eventually([&] { return client_->TopChild() == ours; }));

  // Even when the other window is raised explicitly, the first look must end up on top again.
  const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(client_->get(), other, XCB_CONFIG_WINDOW_STACK_MODE, above);
  client_->Sync();
  EXPECT_TRUE(Eventually([&] { return client_->TopChild() == ours; }));
}

TEST_F(FirstLookWindowTest, GoesByItselfWhenTheBoundPasses) {
  // A 100 ms bound: the display's own thread removes the window without any Close.
  auto display = ShowHalves(10, 10, 100ms);
  ASSERT_TRUE(display);
  const xcb_window_t window = display->window();
  EXPECT_TRUE(Eventually([&] { return !client_->Exists(window); }));
  display->Close();
}

TEST_F(FirstLookWindowTest, CloseAfterSomeoneElseDestroyedIt) {
  auto display = ShowHalves(10, 10, kLongBound);
  ASSERT_TRUE(display);
  // Another client destroys the window; Close must still return, even when called twice.
  xcb_destroy_window(client_->get(), display->window());
  client_->Sync();
  EXPECT_FALSE(client_->Exists(display->window()));
  display->Close();
  display->Close();
}

TEST_F(FirstLookWindowTest, RemoveTakesOnlyThisProcesssWindowNamedExactly) {
  auto display = ShowHalves(10, 10, kLongBound);
  ASSERT_TRUE(display);
  const std::string ours = std::to_string(display->window());
  const pid_t pid = getpid();
  // Windows that look like a first look but are not this process's.
  const xcb_atom_t owner = client_->Atom(kFirstLookAtom);
  const xcb_window_t plain = client_->MapWindow(0, 0, 10, 10);
  const xcb_window_t other_pid = client_->MapWindow(0, 0, 10, 10);
  const std::uint32_t other = static_cast<std::uint32_t>(pid) + 1;
  client_->SetProperty(other_pid, owner, XCB_ATOM_CARDINAL, 32, 1, &other);
  const xcb_window_t as_text = client_->MapWindow(0, 0, 10, 10);
  const std::string pid_text = std::to_string(pid);
  client_->SetProperty(as_text, owner, XCB_ATOM_STRING, 8,
                       static_cast<std::uint32_t>(pid_text.size()), pid_text.data());

  // Through a connection of its own, as the viewer's toolkit would.
  Client viewer;
  struct Case {
    std::string text;
    pid_t owner;
  };
  // Anything other than the exact decimal id, or an owner different from the pid on the window, is
  // refused. Windows without the property, with another pid, or with the pid stored as STRING
  // instead of CARDINAL are refused too.
  const Case refused[] = {
      {"", pid},
      {ours + "abc", pid},
      {" " + ours, pid},
      {"+" + ours, pid},
      {"0", pid},
      {"99999999999999999999999", pid},
      {"536870911", pid},  // no such window
      {ours, pid + 1},
      {std::to_string(plain), pid},
      {std::to_string(other_pid), pid},
      {std::to_string(as_text), pid},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(RemoveFirstLook(viewer.get(), c.text, c.owner)) << c.text;
  }
  // None of the refused calls destroyed any window, including the real one.
  for (xcb_window_t w : {display->window(), plain, other_pid, as_text}) {
    EXPECT_TRUE(viewer.Exists(w)) << w;
  }
  // No failed look-up may end up in the toolkit's event queue.
  viewer.Sync();
  // Polled after Sync, so any error reply left over from a failed look-up would already be queued.
  xcb_generic_event_t* stray = xcb_poll_for_event(viewer.get());
  EXPECT_EQ(stray, nullptr) << "response " << (stray ? int{stray->response_type} : 0);
  std::free(stray);

  // The exact decimal id together with the matching pid removes the window.
  EXPECT_TRUE(RemoveFirstLook(viewer.get(), ours, pid));
  EXPECT_FALSE(viewer.Exists(display->window()));
  display->Close();
}

// The only test in this program that calls DismissFirstLook: it acts once
// per process.
TEST_F(FirstLookWindowTest, DismissRemovesTheNamedWindowOnce) {
  auto display = ShowHalves(10, 10, kLongBound);
  ASSERT_TRUE(display);
  setenv(kFirstLookWindowVariable, std::to_string(display->window()).c_str(), 1);
  Client viewer;
  EXPECT_TRUE(DismissFirstLook(viewer.get()));
  EXPECT_FALSE(viewer.Exists(display->window()));
  // The owner's thread saw it go; Close has nothing left to wait for.
  display->Close();

  auto second = ShowHalves(10, 10, kLongBound);
  ASSERT_TRUE(second);
  setenv(kFirstLookWindowVariable, std::to_string(second->window()).c_str(), 1);
  // Refused even though the variable names a valid window of this process: the second call does
  // nothing.
  EXPECT_FALSE(DismissFirstLook(viewer.get()));
  // The window is made on the owner's thread: under load it may reach the
  // server a moment after Show returned. Removed, it would never come.
  EXPECT_TRUE(Eventually([&] { return viewer.Exists(second->window()); }));
  // So that no later test sees the variable.
  unsetenv(kFirstLookWindowVariable);
}

}  // namespace
}  // namespace LM::firstlook
