/*
 * Wraps GIO calls that turn paths into file URIs, reveal or open them through the desktop, guess
 * theme icon names and look up XDG user folders. The two calls that reach the desktop keep a
 * SessionBusHold alive for the whole call. That way GIO's shared session-bus connection is set not
 * to end the process if the bus goes away while they talk.
 */
#include "platform/win/shell/file_manager.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include "platform/win/shell/session_bus_hold.h"

namespace LM::win::shell {

std::string FileUriOf(const std::string& nativePath) {
  gchar* uri = g_filename_to_uri(nativePath.c_str(), nullptr, nullptr);
  // GLib gives null for a relative path or a name it cannot encode; the empty string is the
  // caller's sign of that.
  if (uri == nullptr) return {};
  std::string result(uri);
  g_free(uri);
  return result;
}

bool ShowItemInFileManager(const std::string& uri, int timeoutMs) {
  if (uri.empty()) return false;
  const SessionBusHold bus;
  if (bus.connection() == nullptr) return false;
  GError* error = nullptr;
  // A null-terminated array fills the ^as of the (ass) call signature; the trailing empty string
  // is ShowItems' startup id.
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.connection(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
  g_clear_error(&error);
  // A null reply covers no file manager on the bus, a GIO error and a timeout alike; the error is
  // cleared either way.
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

bool OpenWithDefaultApplication(const std::string& uri) {
  if (uri.empty()) return false;
  // Never read, only held: it keeps the shared connection, set not to exit on close, alive while
  // GIO's launch may use the bus.
  const SessionBusHold bus;
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  g_clear_error(&error);
  return ok;
}

std::string IconNameForFile(const std::string& nativePath) {
  struct stat st {};
  // A folder is recognised by stat, not by name; a path stat cannot read falls through to the
  // name-based guess.
  if (::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "folder";
  std::string name = "text-x-generic";
  // The guess gets no data (null, size 0), so only the name and its extension decide the type.
  // When no icon name comes back, text-x-generic stays, which keeps the result non-empty.
  gchar* type = g_content_type_guess(nativePath.c_str(), nullptr, 0, nullptr);
  if (type != nullptr) {
    gchar* icon = g_content_type_get_generic_icon_name(type);
    if (icon != nullptr) name = icon;
    g_free(icon);
    g_free(type);
  }
  return name;
}

std::string UserDirectoryPath(UserDirectory which) {
  // The initial value only matters for an enum value the switch does not list.
  GUserDirectory directory = G_USER_DIRECTORY_DOCUMENTS;
  switch (which) {
    case UserDirectory::kDocuments: directory = G_USER_DIRECTORY_DOCUMENTS; break;
    case UserDirectory::kMusic: directory = G_USER_DIRECTORY_MUSIC; break;
    case UserDirectory::kVideos: directory = G_USER_DIRECTORY_VIDEOS; break;
    case UserDirectory::kTemplates: directory = G_USER_DIRECTORY_TEMPLATES; break;
    case UserDirectory::kDownloads: directory = G_USER_DIRECTORY_DOWNLOAD; break;
  }
  // GLib keeps ownership of this string, so it is copied and not freed; null means that folder is
  // not configured.
  const gchar* path = g_get_user_special_dir(directory);
  return path != nullptr ? std::string(path) : std::string();
}

}  // namespace LM::win::shell
