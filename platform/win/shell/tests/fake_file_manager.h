/*
 * Imitates a file manager for tests. A thread opens its own connection to the given bus address,
 * exports ShowItems at the usual object path, asks the bus for the file manager's well-known name
 * and then runs its own main loop. Each ShowItems call appends its URIs, one per line, to a
 * mutex-guarded string that the test reads through shown(). The constructor returns only once the
 * name has been requested, and the destructor stops the loop and joins.
 */
#pragma once
// A stand-in file manager (org.freedesktop.FileManager1) on its own bus
// connection and thread that records the URIs it is asked to show.

#include <gio/gio.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace lumo::test {

inline constexpr char kFakeFileManagerIntrospection[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address) {
    // The thread captures this, so the object must not move while it runs. The spin below waits
    // for ready_, which Run sets only after assigning context_ and loop_, so the destructor can
    // rely on them.
    thread_ = std::thread([this, address] { Run(address); });
    while (!ready_) std::this_thread::yield();
  }
  ~FakeFileManager() {
    // The quit is queued onto the fake's own context, which belongs to the other thread; join then
    // waits for Run to free the node, bus, loop and context.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }
  std::string shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  void Run(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFakeFileManagerIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          // Only the first argument, the array of URIs, is read; the second string argument is
          // ignored.
          GVariant* uris = g_variant_get_child_value(parameters, 0);
          gsize count = 0;
          const gchar** items = g_variant_get_strv(uris, &count);
          auto* manager = static_cast<FakeFileManager*>(self);
          {
            std::lock_guard<std::mutex> lock(manager->mutex_);
            for (gsize i = 0; i < count; ++i) manager->shown_ += std::string(items[i]) + "\n";
          }
          g_free(items);
          g_variant_unref(uris);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  std::atomic<bool> ready_{false};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::string shown_;
};

}  // namespace lumo::test
