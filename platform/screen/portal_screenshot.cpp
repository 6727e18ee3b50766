/*
 * Takes one screenshot through the desktop portal's Screenshot interface on D-Bus and loads the
 * file it reports into a QImage. PortalScreenshot runs on a private GLib main context pushed as
 * the thread default, so the Response signal is dispatched only while this function iterates that
 * context. It subscribes to the request path it predicts from its token, calls Screenshot without
 * interaction, then iterates until OnResponse fills the Answer or OnTimeout fires. Each failure
 * becomes a PortalShot carrying a GrabError kind and a readable message.
 */
#include "platform/screen/portal_screenshot.h"

#include <QString>
#include <algorithm>
#include <atomic>

// Qt's "signals" keyword would rewrite a member name in GIO's headers.
#undef signals
#include <gio/gio.h>
#include <unistd.h>

namespace LM::screen {
namespace {

// Shared by both callbacks through their data pointer: done is set by the first Response of the
// right type, and response stays 2 until then.
struct Answer {
  bool done = false;
  bool timed_out = false;
  guint32 response = 2;
  std::string uri;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  // Later signals, such as one arriving on both subscriptions, are ignored once an answer is
  // recorded.
  if (answer->done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  // The @ form returns a new reference to the results dictionary, which is released below.
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  const gchar* uri = nullptr;
  // The &s form borrows the string from results, so it is copied into answer before the unref.
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
  if (results) g_variant_unref(results);
  answer->done = true;
}

gboolean OnTimeout(gpointer data) {
  static_cast<Answer*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

std::wstring Wide(const char* text) { return QString::fromUtf8(text ? text : "").toStdWString(); }

PortalShot Failure(GrabError error, std::wstring reason) {
  PortalShot shot;
  shot.error = error;
  shot.reason = std::move(reason);
  return shot;
}

// The path the portal gives the request: the caller's unique name without
// its colon, dots as underscores, and the caller's token.
std::string RequestPath(const char* unique_name, const std::string& token) {
  std::string sender = unique_name ? unique_name : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace

PortalShot PortalScreenshot(const std::string& bus_address, int timeout_ms) {
  GMainContext* context = g_main_context_new();
  // Pushed before the bus is obtained and the signals are subscribed, so their callbacks run on
  // this context and not on any other loop of the thread.
  g_main_context_push_thread_default(context);
  PortalShot result;
  GError* error = nullptr;
  GDBusConnection* bus =
      bus_address.empty()
          ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
          : g_dbus_connection_new_for_address_sync(
                bus_address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
  // The shared session connection would end the process with SIGTERM when
  // the bus goes away.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  if (!bus) {
    result = Failure(GrabError::kNoPortal,
                     L"The screen cannot be captured: there is no session bus to reach the "
                     L"desktop portal (" + Wide(error ? error->message : nullptr) + L").");
  } else {
    // The process id and a counter shared by all calls keep tokens distinct across processes and
    // across calls, so two requests never share a path.
    static std::atomic<int> counter{0};
    const std::string token =
        "lumosnap" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Answer answer;
    // Subscribed before the call, so an answer that comes at once is not lost.
    std::string path = RequestPath(g_dbus_connection_get_unique_name(bus), token);
    guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Non-interactive: no selection dialog is asked for.
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    // Blocks for up to ten seconds waiting for the request handle; the empty string is the
    // parent-window argument.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Screenshot", "Screenshot",
        g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, &error);
    guint second_subscription = 0;
    if (!reply) {
      result = Failure(GrabError::kNoPortal,
                       L"The screen cannot be captured: the desktop's screenshot portal did not "
                       L"answer (" + Wide(error ? error->message : nullptr) + L").");
    } else {
      const gchar* handle = nullptr;
      g_variant_get(reply, "(&o)", &handle);
      // Older portals choose the path themselves.
      if (handle && path != handle)
        second_subscription = g_dbus_connection_signal_subscribe(
            bus, nullptr, "org.freedesktop.portal.Request", "Response", handle, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
      g_variant_unref(reply);
      // A negative timeout is clamped to zero.
      GSource* timeout = g_timeout_source_new(static_cast<guint>(std::max(timeout_ms, 0)));
      g_source_set_callback(timeout, OnTimeout, &answer, nullptr);
      g_source_attach(timeout, context);
      while (!answer.done && !answer.timed_out) g_main_context_iteration(context, TRUE);
      // Destroyed before answer leaves scope, so OnTimeout cannot run later with a dangling
      // pointer.
      g_source_destroy(timeout);
      g_source_unref(timeout);
      if (!answer.done) {
        result = Failure(GrabError::kRefused,
                         L"The screen cannot be captured: the desktop portal gave no answer in "
                         L"time.");
      } else if (answer.response != 0) {
        // Response 1 means the user cancelled; any other nonzero code is reported as the portal
        // ending the request.
        result = Failure(GrabError::kRefused,
                         answer.response == 1
                             ? L"The screen capture was refused."
                             : L"The screen cannot be captured: the desktop portal ended the "
                               L"request.");
      } else {
        // An empty or non-file URI gives no file name, so the image stays null and the unreadable
        // error below is reported.
        gchar* file = g_filename_from_uri(answer.uri.c_str(), nullptr, nullptr);
        QImage image;
        if (file) image.load(QString::fromUtf8(file));
        g_free(file);
        if (image.isNull())
          result = Failure(GrabError::kUnreadable,
                           L"The screen cannot be captured: the portal's picture \"" +
                               Wide(answer.uri.c_str()) + L"\" cannot be read.");
        else
          result.image = std::move(image);
      }
    }
    // Both subscriptions are dropped before answer goes out of scope, since they hold its address.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (second_subscription) g_dbus_connection_signal_unsubscribe(bus, second_subscription);
    // Anything the bus still holds for this context is run off before it goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_object_unref(bus);
  }
  // Only one of the two blocking calls can have set error, because the portal is called only once
  // the bus was obtained.
  if (error) g_error_free(error);
  // Popped only after the bus is released and its pending work has run off.
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return result;
}

}  // namespace LM::screen
