#pragma once
// A stand-in desktop service on a bus address, on its own connection and
// thread: it owns `name`, serves one interface at `path` and answers each
// call through `handler` (the reply tuple, or null for an empty one).

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace lumo::test {

class FakeSessionService {
 public:
  using Handler = std::function<GVariant*(const std::string& method, GVariant* parameters)>;

  FakeSessionService(std::string address, std::string name, std::string path,
                     std::string introspection, Handler handler)
      : address_(std::move(address)), name_(std::move(name)), path_(std::move(path)),
        introspection_(std::move(introspection)), handler_(std::move(handler)) {
    thread_ = std::thread([this] { Run(); });
    while (!ready_) std::this_thread::yield();
  }
  ~FakeSessionService() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }
  // Copies are deleted because both the thread and the registered object hold this.
  FakeSessionService(const FakeSessionService&) = delete;
  FakeSessionService& operator=(const FakeSessionService&) = delete;

 private:
  void Run() {
    context_ = g_main_context_new();
    // The context becomes the thread default before registration so that GDBus dispatches the
    // method calls into this thread's loop, and handler_ runs on the service thread, not the
    // test's.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          auto* service = static_cast<FakeSessionService*>(self);
          // Whatever the handler returns is handed straight to the invocation as the reply.
          g_dbus_method_invocation_return_value(invocation, service->handler_(method, parameters));
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, path_.c_str(), node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name_.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string address_, name_, path_, introspection_;
  Handler handler_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

}  // namespace lumo::test
