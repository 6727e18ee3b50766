#pragma once
// The viewer's side of the first look: once the viewer has painted the
// picture itself, the launcher's window over it goes.

#include <xcb/xcb.h>

#include <sys/types.h>

#include <string_view>

namespace LM::firstlook {

// Destroys the first look named by $LUMO_FIRST_LOOK_WINDOW when that window
// exists and carries _LUMO_FIRST_LOOK equal to getpid(), through `connection`
// (the toolkit's own, so that the removal reaches the server after the
// toolkit's paint requests), then flushes. Only the first call in a process
// does anything. True when a window was removed.
bool DismissFirstLook(xcb_connection_t* connection);

// The check and removal behind DismissFirstLook, without the once-only rule:
// `window_text` is the variable's value, `owner` the pid the window must carry.
bool RemoveFirstLook(xcb_connection_t* connection, std::string_view window_text, pid_t owner);

}  // namespace LM::firstlook
