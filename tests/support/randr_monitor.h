#pragma once
// RandR's SetMonitor, sent as its bytes: libxcb-randr's own sender of this
// request now and then sends a length the server or libxcb itself refuses
// (the connection then closes), whatever the monitor holds.

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>

namespace lumo::test {

inline void SendSetMonitor(xcb_connection_t* connection, xcb_window_t root,
                           const xcb_randr_monitor_info_t& monitor) {
  struct {
    std::uint8_t major = 0, minor = 0;  // filled by xcb_send_request
    std::uint16_t length = 0;
    xcb_window_t window = 0;
    xcb_randr_monitor_info_t info{};
  } request;
  static_assert(sizeof(request) == 32, "SetMonitor without outputs is 32 bytes");
  request.window = root;
  request.info = monitor;
  request.info.nOutput = 0;
  iovec parts[4]{};
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof(request);
  static const xcb_protocol_request_t kSetMonitor = {1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
  xcb_send_request(connection, 0, parts + 2, &kSetMonitor);
}

}  // namespace lumo::test
