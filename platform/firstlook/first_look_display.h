#pragma once
// The launcher's connection to the X server while the viewer loads: it tells
// where the viewer will put the picture (the usable area and the font DPI as
// the toolkit will see them) and shows the first look there, an
// override-redirect window whose background is the picture, kept on top by
// a thread of its own.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/firstlook/first_look_window.h"
#include "platform/firstlook/picture.h"

namespace LM::firstlook {

class FirstLookDisplay {
 public:
  // Connects to $DISPLAY. nullptr when there is none, or when the root visual
  // is not one whose pixels a Picture's words can be written into unchanged
  // (TrueColor, 8-bit channels at 0xff0000/0xff00/0xff, 32 bits a pixel,
  // least significant byte first).
  static std::unique_ptr<FirstLookDisplay> Connect();
  ~FirstLookDisplay();
  FirstLookDisplay(const FirstLookDisplay&) = delete;
  FirstLookDisplay& operator=(const FirstLookDisplay&) = delete;

  // The primary monitor's usable area: the RandR primary monitor (the first
  // one when none is primary; the root's size without RandR 1.5), cut to the
  // first desktop's _NET_WORKAREA when the root has one.
  ScreenRect AvailableArea() const { return available_; }
  // Xft.dpi from the root's RESOURCE_MANAGER; 0 when not set or not a number.
  int XftDpi() const { return xft_dpi_; }

  // Shows the picture at (x, y), mapped with the picture as its background;
  // the server has made the window before it returns. A thread then keeps
  // it above the other top-level windows until Close(), until `bound` has
  // passed, or until someone else destroys it. False when nothing was shown.
  bool Show(Picture picture, int x, int y, std::chrono::milliseconds bound);
  std::uint32_t window() const { return window_; }  // 0 until shown

  // Destroys the window if it is still there (the server has done so when
  // Close returns), ends the thread and the connection. Idempotent.
  void Close();

 private:
  struct Atoms {
    xcb_atom_t owner = XCB_ATOM_NONE;
    xcb_atom_t window_type = XCB_ATOM_NONE;
    xcb_atom_t window_type_splash = XCB_ATOM_NONE;
  };

  FirstLookDisplay(xcb_connection_t* connection, const xcb_screen_t* screen);
  bool ReadScreen();
  void Run(std::chrono::steady_clock::time_point deadline);
  // Sends the picture in bands of rows a request can hold.
  void Paint(const Picture& picture, xcb_drawable_t target, xcb_gcontext_t gc);
  void HandleEvent(const xcb_generic_event_t* event);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_visualid_t visual_ = 0;
  std::uint8_t depth_ = 0;
  ScreenRect available_;
  int xft_dpi_ = 0;
  Atoms atoms_;

  std::mutex mutex_;  // Show against Close
  bool closed_ = false;
  xcb_window_t window_ = XCB_NONE;
  bool destroyed_ = false;  // owned by the thread once it runs
  int wake_fd_ = -1;
  std::thread thread_;
};

}  // namespace LM::firstlook
