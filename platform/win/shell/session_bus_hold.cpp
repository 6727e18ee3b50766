#include "platform/win/shell/session_bus_hold.h"

#include <gio/gio.h>

namespace LM::win::shell {

SessionBusHold::SessionBusHold() {
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  // The connection is a singleton GIO shares: the setting reaches every user
  // of it while this hold keeps it alive.
  if (connection_ != nullptr) g_dbus_connection_set_exit_on_close(connection_, FALSE);
}

SessionBusHold::~SessionBusHold() {
  if (connection_ != nullptr) g_object_unref(connection_);
}

}  // namespace LM::win::shell
