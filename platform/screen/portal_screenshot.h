#pragma once
// A screenshot through the desktop portal (D-Bus org.freedesktop.portal.
// Screenshot, not interactive), the only way a Wayland client may read the
// screen. The portal may ask the user first, so the wait for its answer is
// bounded by the caller's time limit.

#include <QImage>
#include <string>

#include "platform/screen/screen_grab.h"

namespace LM::screen {

struct PortalShot {
  GrabError error = GrabError::kNone;
  std::wstring reason;  // for the user, when error is not kNone
  QImage image;         // the whole desktop as the portal saved it
};

// `bus_address` empty: the session bus. Blocks the calling thread up to
// `timeout_ms` for the portal's answer.
PortalShot PortalScreenshot(const std::string& bus_address, int timeout_ms);

}  // namespace LM::screen
