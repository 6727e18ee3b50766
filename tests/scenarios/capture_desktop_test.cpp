// Screen capture on a desktop with a window manager: the frozen picture and
// the copy hold the wallpaper and the windows as they were, the capture
// window covers the manager's docks, and hovering snaps to a framed
// window's own area rather than to its frame.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kDockHeight = 40;
constexpr int kStripe = 32;  // the wallpaper: vertical stripes of two colours
const QColor kPaperA(180, 120, 60), kPaperB(90, 150, 200);
const QColor kKnown(30, 160, 60);
const QColor kDock(40, 60, 200);

QColor Darkened(QColor c) {
  return QColor(std::max(c.red() - 50, 0), std::max(c.green() - 50, 0), std::max(c.blue() - 50, 0));
}
QColor PaperAt(int x) { return (x / kStripe) % 2 ? kPaperB : kPaperA; }
uint32_t Pixel(QColor c) {
  return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
         static_cast<uint32_t>(c.blue());
}

// The test's own X client: the wallpaper and two windows of one colour each,
// owned (by _NET_WM_PID) by this process so the session lists them.
class PaintedDesktop {
 public:
  bool Open(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return false;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    return true;
  }
  ~PaintedDesktop() {
    if (c_) xcb_disconnect(c_);
  }

  // Asks again for the windows that are still unmapped: a manager that is
  // still starting when the first request comes may drop it.
  void MapAgain(xcb_window_t id) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, id), nullptr);
    if (a && a->map_state == XCB_MAP_STATE_UNMAPPED) xcb_map_window(c_, id);
    std::free(a);
    xcb_flush(c_);
  }

  // A panel raising itself, as panels do when the pointer comes near.
  void Raise(xcb_window_t id) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c_);
  }

  void SetWallpaper() {
    const xcb_pixmap_t tile = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, tile, screen_->root, 2 * kStripe, 1);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, tile, 0, nullptr);
    for (int half = 0; half < 2; ++half) {
      const uint32_t colour = Pixel(half ? kPaperB : kPaperA);
      xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colour);
      const xcb_rectangle_t r{static_cast<int16_t>(half * kStripe), 0, kStripe, 1};
      xcb_poly_fill_rectangle(c_, tile, gc, 1, &r);
    }
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXMAP, &tile);
    xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
    xcb_free_gc(c_, gc);
    xcb_free_pixmap(c_, tile);
    xcb_flush(c_);
  }

  xcb_window_t MakeWindow(const char* title, QColor colour, int x, int y, int w, int h,
                          bool dock) {
    const xcb_window_t id = xcb_generate_id(c_);
    const uint32_t values[] = {Pixel(colour)};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen_->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(title)), title);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    if (dock) {
      const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE_DOCK");
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, Atom("_NET_WM_WINDOW_TYPE"),
                          XCB_ATOM_ATOM, 32, 1, &type);
      const uint32_t strut[4] = {0, 0, 0, static_cast<uint32_t>(h)};  // left right top bottom
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, Atom("_NET_WM_STRUT"),
                          XCB_ATOM_CARDINAL, 32, 4, strut);
    }
    xcb_map_window(c_, id);
    xcb_flush(c_);
    return id;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

class CaptureDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.width = kWidth;
    options.height = kHeight;
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options, &error)) << error;
    ASSERT_TRUE(painted_.Open(desktop_.display()));
    painted_.SetWallpaper();
    const xcb_window_t known = painted_.MakeWindow("Known", kKnown, 300, 200, 320, 220, false);
    dock_id_ =
        painted_.MakeWindow("Dock", kDock, 0, kHeight - kDockHeight, kWidth, kDockHeight, true);
    int polls = 0;
    ASSERT_TRUE(DesktopSession::WaitUntil([&] {
      if (++polls % 50 == 0) {
        painted_.MapAgain(known);
        painted_.MapAgain(dock_id_);
      }
      for (const WindowInfo& w : desktop_.Windows(getpid())) {
        if (w.title == "Known") known_ = w;
        if (w.title == "Dock") dock_ = w;
      }
      return known_.width > 0 && dock_.width > 0 && ShowsNow(known_, kKnown) &&
             ShowsNow(dock_, kDock);
    }, std::chrono::seconds(30))) << desktop_.SaveShot("capture_desktop_before");
    // The manager framed the known window: its title bar lies above it.
    ASSERT_GT(known_.y, 0);
    title_ = At(known_.x + known_.width / 2, known_.y - 10);
  }

  bool ShowsNow(const WindowInfo& w, QColor colour) const {
    const QImage screen = desktop_.Grab();
    return screen.pixelColor(w.x + w.width / 2, w.y + w.height / 2) == colour;
  }
  QColor At(int x, int y) const { return desktop_.Grab().pixelColor(x, y); }

  // Starts the capture and waits until its darkened picture covers the screen.
  pid_t StartCapture() {
    const pid_t snap = desktop_.StartProgram("Lumosnap", {"-open"});
    EXPECT_GT(snap, 0);
    const bool up = DesktopSession::WaitUntil(
        [&] { return At(20, 20) == Darkened(PaperAt(20)); }, std::chrono::seconds(20));
    EXPECT_TRUE(up) << desktop_.SaveShot("capture_desktop_no_window");
    return snap;
  }

  DesktopSession desktop_;
  PaintedDesktop painted_;
  WindowInfo known_, dock_;
  xcb_window_t dock_id_ = 0;
  QColor title_;  // the frame's title bar, before the capture
};

TEST_F(CaptureDesktop, FrozenPictureAndCopyHoldTheWallpaperAndTheWindowAndCoverTheDock) {
  StartCapture();
  // The frozen screen: wallpaper, window and dock darkened; the dock shows
  // darkened too, so the capture window lies above it.
  const QImage frozen = desktop_.Grab();
  EXPECT_EQ(frozen.pixelColor(kStripe + 5, 60), Darkened(kPaperB));
  EXPECT_EQ(frozen.pixelColor(known_.x + 40, known_.y + 40), Darkened(kKnown));
  EXPECT_EQ(frozen.pixelColor(dock_.x + 500, dock_.y + kDockHeight / 2), Darkened(kDock))
      << desktop_.SaveShot("capture_desktop_dock_on_top");
  // Still covered when the dock raises itself.
  painted_.Raise(dock_id_);
  DesktopSession::Pause(std::chrono::milliseconds(500));
  EXPECT_EQ(At(dock_.x + 500, dock_.y + kDockHeight / 2), Darkened(kDock))
      << desktop_.SaveShot("capture_desktop_dock_raised");

  // A drag from the wallpaper into the window, then Enter: the copy holds
  // both, undarkened, without the frame.
  const int x0 = known_.x - 100, y0 = known_.y + 20, x1 = known_.x + 60, y1 = known_.y + 120;
  ASSERT_TRUE(desktop_.Drag(x0, y0, x1, y1));
  ASSERT_TRUE(desktop_.Key("Return"));
  QImage copied;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    copied = desktop_.ClipboardImage();
    return !copied.isNull();
  })) << desktop_.SaveShot("capture_desktop_no_copy");
  ASSERT_EQ(copied.size(), QSize(x1 - x0, y1 - y0));
  for (int x = 3; x < 97; x += 7) EXPECT_EQ(copied.pixelColor(x, 50), PaperAt(x0 + x)) << x;
  EXPECT_EQ(copied.pixelColor(130, 60), kKnown);
  EXPECT_EQ(copied.pixelColor(0, 0), PaperAt(x0)) << "no frame in the copy";
}

TEST_F(CaptureDesktop, HoverSnapsToTheFramedWindowsOwnArea) {
  StartCapture();
  // Over the window's area: the selection is that area (undarkened inside,
  // its title bar outside and dark).
  ASSERT_TRUE(desktop_.MoveTo(known_.x + known_.width / 2, known_.y + known_.height / 2));
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return At(known_.x + 10, known_.y + 10) == kKnown; }))
      << desktop_.SaveShot("capture_desktop_no_snap");
  // The selection is drawn in stages on a loaded machine: the title bar may
  // still show the last frame's colour for a moment.
  DesktopSession::WaitUntil([&] { return At(known_.x + known_.width / 2, known_.y - 10) == Darkened(title_); });
  EXPECT_EQ(At(known_.x + known_.width / 2, known_.y - 10), Darkened(title_))
      << "the title bar is not part of the selection";
  // A click without moving selects what the hover showed; Enter copies it.
  ASSERT_TRUE(desktop_.Click(known_.x + known_.width / 2, known_.y + known_.height / 2));
  ASSERT_TRUE(desktop_.Key("Return"));
  QImage copied;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    copied = desktop_.ClipboardImage();
    return !copied.isNull();
  })) << desktop_.SaveShot("capture_desktop_snap_no_copy");
  ASSERT_EQ(copied.size(), QSize(known_.width, known_.height));
  const QImage rgb = copied.convertToFormat(QImage::Format_RGB32);
  int others = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) others += rgb.pixelColor(x, y) != kKnown;
  EXPECT_EQ(others, 0) << "the copy holds the window's area only";
}

}  // namespace
